// dbfbrow: the browse window. Ten contacts at a time as a column of push buttons, in the order of the tag
// the last search chose, with a scroll bar for the place in that order. The top line's contact is always
// the table's current record; choosing a line makes its contact the contact window's.
#include "pvwin.h"

#include <cstdio>
#include <cstring>
#include <string>

HWND hDBFBrowseWnd = nullptr;
HWND hwlbut[10] = {};
HWND hDBFScrollBar = nullptr;
HWND hCancelButton = nullptr;
long recnums[10] = {};
long numinlist = 0;
int16_t ListCurSel = 0;
int16_t ListPrevSel = 9;
int16_t ListFill = 0;
long SelectedRecord = 0;

namespace {

constexpr int kLines = 10;
HWND g_browse_parent = nullptr; // repainted when the window closes

// First name, a blank, last name, and the field of the last search's kind; at most 50 characters.
std::string line_text() {
    static const char* const kSearchField[] = {nullptr, nullptr, "E", "C", "F", "G", "H"};
    auto trimmed = [](const char* field) {
        char text[256];
        std::snprintf(text, sizeof text, "%s", contact_field(field));
        rtrim(text);
        return std::string(text);
    };
    std::string line = trimmed("B") + " " + trimmed("A");
    if (SearchType >= 2 && SearchType <= 6) line += " - " + trimmed(kSearchField[SearchType]);
    return line.substr(0, 50);
}

void set_thumb() {
    double position = 0.0;
    D4POSITION2(customer, &position);
    SetScrollPos(hDBFScrollBar, SB_CTL, static_cast<int>(position * 100), TRUE);
}

void refill() {
    FillList();
    SelectListItem();
}

// Moves the table by `records` (stopping at either end) and shows the page from there.
void move_page(long records) {
    const bool ran_off = D4SKIP(customer, records) != 0;
    if (ran_off && records < 0) D4TOP(customer);
    if (ran_off && records > 0) D4BOTTOM(customer);
    refill();
}

void line_up() {
    ListPrevSel = ListCurSel;
    if (--ListCurSel < 0) {
        ListPrevSel = 9;
        ListCurSel = 0;
        move_page(-1);
        return;
    }
    SelectListItem();
}

void line_down() {
    ListPrevSel = ListCurSel;
    if (++ListCurSel > 9) {
        ListPrevSel = 0;
        ListCurSel = 9;
        move_page(1);
        return;
    }
    SelectListItem();
}

void choose(long record, HWND hwnd) {
    SelectedRecord = record;
    DestroyWindow(hwnd);
}

void create_children(HWND hwnd) {
    for (int i = 0; i < kLines; ++i)
        hwlbut[i] =
            CreateWindow("button", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10 + 26 * i, 400, 25, hwnd,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(IDC_BROWSELINE + i)), hInst, nullptr);
    hDBFScrollBar = CreateWindow("scrollbar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 420, 10, 20, 259, hwnd,
                                 reinterpret_cast<HMENU>(IDC_BROWSESCROLL), hInst, nullptr);
    hCancelButton = CreateWindow("BorBtn", "Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 190, 275, 70, 50,
                                 hwnd, reinterpret_cast<HMENU>(IDCANCEL), hInst, nullptr);
}

void scrolled(WORD code, int position) {
    switch (code) {
    case SB_LINEUP: line_up(); break;
    case SB_LINEDOWN: line_down(); break;
    case SB_PAGEUP: move_page(-10); break;
    case SB_PAGEDOWN: move_page(10); break;
    case SB_THUMBPOSITION:
        D4POSITION_SET(customer, position / 100.0);
        refill();
        break;
    case SB_TOP: D4TOP(customer); break; // the lines stay until the next refill
    case SB_BOTTOM: D4BOTTOM(customer); break;
    default: return; // the thumb is not followed while it is dragged
    }
    set_thumb();
}

bool key(HWND hwnd, WPARAM vk) {
    switch (vk) {
    case VK_RETURN: choose(recnums[ListCurSel], hwnd); return true;
    case VK_ESCAPE: choose(0, hwnd); return true;
    case VK_PRIOR: move_page(-10); break;
    case VK_NEXT: move_page(10); break;
    case VK_UP: line_up(); break;
    case VK_DOWN: line_down(); break;
    default: return false;
    }
    set_thumb();
    return true;
}

} // namespace

void FillList() {
    for (int i = 0; i < kLines; ++i) {
        SetWindowText(hwlbut[i], "");
        recnums[i] = 1;
    }
    for (numinlist = 1; !D4EOF(customer) && numinlist <= kLines; ++numinlist) {
        SetWindowText(hwlbut[numinlist - 1], line_text().c_str());
        recnums[numinlist - 1] = D4RECNO(customer);
        D4SKIP(customer, 1);
    }
    --numinlist;
    D4SKIP(customer, -numinlist); // back to the top line's record
}

void SelectListItem() {
    SendMessage(hwlbut[ListCurSel], BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    SendMessage(hwlbut[ListCurSel], BM_SETSTATE, TRUE, 0);
    if (ListPrevSel != ListCurSel) {
        SendMessage(hwlbut[ListPrevSel], BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        SendMessage(hwlbut[ListPrevSel], BM_SETSTATE, FALSE, 0);
    }
}

LRESULT CALLBACK DBFBROWSEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        hDBFBrowseWnd = hwnd;
        create_children(hwnd);
        ListPrevSel = 9;
        ListCurSel = 0;
        ListFill = 1;
        SetScrollRange(hDBFScrollBar, SB_CTL, 0, 100, FALSE);
        set_thumb();
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        if (ListFill) refill();
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_KEYDOWN:
        if (key(hwnd, wParam)) return 0;
        break;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDCANCEL) choose(0, hwnd);
        if (id >= IDC_BROWSELINE && id < IDC_BROWSELINE + kLines) choose(recnums[id - IDC_BROWSELINE], hwnd);
        return 0;
    }
    case WM_VSCROLL: scrolled(LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam))); return 0;
    case WM_DESTROY:
        if (SelectedRecord != 0) D4GO(customer, SelectedRecord);
        hDBFBrowseWnd = nullptr;
        if (g_browse_parent) InvalidateRect(g_browse_parent, nullptr, TRUE);
        return 0;
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

int InitDBFBrowse(HWND parent, HINSTANCE instance) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DBFBROWSEWNDPROC;
    wc.cbWndExtra = 4;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = "DBFBCLASS";
    RegisterClass(&wc); // registered again at every opening; the second time simply fails
    SelectedRecord = 0; // closing through the system menu chooses nothing
    HWND hwnd = CreateWindow("DBFBCLASS", "Browse", WS_POPUP | WS_CLIPSIBLINGS | WS_OVERLAPPEDWINDOW,
                             CW_USEDEFAULT, CW_USEDEFAULT, 460, 370, parent, nullptr, instance, nullptr);
    if (!hwnd) return 0;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    return 1;
}

int CustBrowse(HWND parent) {
    g_browse_parent = parent;
    InitDBFBrowse(parent, hInst);
    return 0;
}
