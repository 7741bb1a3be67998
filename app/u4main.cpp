// u4main: the program's start and end, its frame of windows (a hidden main window that owns everything,
// the contact window), the contact window's procedure with its command table and the administrator
// gate, the About box, the arrow keys of the contact edit fields, and the wait cursor.
#include "pvwin.h"

#include "orlanda/init_error.h"
#include "orlanda/ordinals.h"

#include "dos/dos_file.h"
#include "win/kernel.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

HINSTANCE hInst = nullptr;
HWND hMainWindow = nullptr;
HWND hPVWindow = nullptr;
HWND hSchedWindow = nullptr;
HWND hPICWindow = nullptr;
HACCEL hAccel = nullptr;
HINSTANCE BwccLibrary = nullptr;
CODE4 c4base{};
int16_t VIDCAP = 0;
int16_t PicWindowOpen = 0;
int16_t SchedWindowOpen = 0;
WNDPROC lpfnOldEdit = nullptr;

namespace {

constexpr DWORD kTopWindowStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_OVERLAPPEDWINDOW;

// The card buttons, in the order they are made.
struct CardButton {
    int id;
    const char* text;
    int x, y, width, height;
    bool owner_drawn;
};
const CardButton kCardButtons[] = {
    {IDM_DIALPHONE, "Dial", 260, 230, 40, 20, true},
    {IDM_DIALAUX, "Dial", 260, 250, 40, 20, true},
    {IDM_DIALFAX, "Dial", 260, 270, 40, 20, true},
    {IDM_BROWSE, "Browse*", 19, 5, 100, 35, true},
    {IDM_FIND, "Search*", 129, 5, 100, 35, true},
    {IDM_ADD, "Add*", 239, 5, 100, 35, true},
    {IDM_EDIT, "Edit*", 349, 5, 100, 35, true},
    {IDM_PICTURE, "Picture Window", 315, 154, 150, 20, false},
    {IDM_NOTES, "Notes*", 315, 220, 150, 35, true},
    {IDM_SCHEDULE, "Schedule*", 315, 260, 150, 35, true},
};

// The engine's own errors, where the program has not switched them off, in a box with its text.
void report_engine_error(CODE4*, int, const char* text) {
    MessageBox(nullptr, text, "KM-ERROR", MB_OK | MB_ICONSTOP);
}

void create_card_buttons(HWND hwnd) {
    for (const CardButton& b : kCardButtons)
        CreateWindow("BUTTON", b.text, WS_CHILD | WS_VISIBLE | (b.owner_drawn ? BS_OWNERDRAW : BS_PUSHBUTTON),
                     b.x, b.y, b.width, b.height, hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(b.id)),
                     hInst, nullptr);
}

// Close-down: the contact window, then the hidden main window, whose end ends the program.
void close_down(HWND hwnd) {
    DestroyWindow(hwnd);
    DestroyWindow(hMainWindow);
}

// Whether an operation on the table may go ahead: only the public table with a password set asks for it,
// and only when the operation's permission flag does not waive it.
bool administrator_allows(HWND hwnd, int16_t permission) {
    if (PUBDATABASE != 1 || std::strcmp(admpassword, "NONE") == 0 || permission != 0) return true;
    return CheckAdmPassword(hwnd) != 0;
}

void repaint(HWND hwnd, bool erase) {
    InvalidateRect(hwnd, nullptr, erase ? TRUE : FALSE);
}

void switch_table(HWND hwnd, bool to_public) {
    HMENU menu = GetMenu(hwnd);
    CheckMenuItem(menu, IDM_PUBLIC, to_public ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(menu, IDM_PRIVATE, to_public ? MF_UNCHECKED : MF_CHECKED);
    if (to_public && PublicDatabase() == -1) {
        // [sic] "maintainence": the program's own text, spelt as users have always seen it; do not correct.
        MessageBox(hwnd,
                   "There was a serious error opening the public database!\nThe database may be down for "
                   "maintainence. Contact your\nLAN Manager.",
                   "KM-ERROR", MB_OK | MB_ICONSTOP);
        close_down(hwnd);
    } else if (!to_public && PrivateDatabase() == -1) {
        MessageBox(hwnd,
                   "There was a serious error opening your private database! The program will terminate.",
                   "KM-ERROR", MB_OK | MB_ICONSTOP);
        close_down(hwnd);
    }
}

// Edit: the contact locked with one attempt, the dialog, the lock released.
void edit_contact(HWND hwnd) {
    if (!administrator_allows(hwnd, EDITPERM) || !LockCustRec()) return;
    BWCCDialogBox(hInst, "USER_EDIT", hwnd, EDITDLGPROC);
    UnlockCust();
    repaint(hwnd, false);
}

// Add: a new contact with the next number, filled in through the dialog; cancelling deletes it again.
void add_contact(HWND hwnd) {
    if (administrator_allows(hwnd, ADDPERM) && user_cust_append() == 0) {
        if (BWCCDialogBox(hInst, "USER_EDIT", hwnd, EDITDLGPROC) == 0) CustomerDelete();
        UnlockCust();
    }
    repaint(hwnd, false);
}

// The command table.
void command(HWND hwnd, int id) {
    switch (id) {
    case IDM_PACK:
        if (administrator_allows(hwnd, 0)) CustomerPack();
        repaint(hwnd, false);
        break;
    case IDM_REINDEX:
        if (administrator_allows(hwnd, 0)) CustomerReindex();
        break;
    case IDM_DELETE:
        if (administrator_allows(hwnd, DELPERM)) CustomerDelete();
        repaint(hwnd, false);
        break;
    case IDM_PERSONAL: ConfigSystem(hwnd); break;
    case IDM_COPY: CopyClientToClip(hwnd); break;
    case IDM_PUBLIC: switch_table(hwnd, true); break;
    case IDM_PRIVATE: switch_table(hwnd, false); break;
    case IDM_NETWORK: ConfigNetwork(hwnd); break;
    case IDM_COPYPRIVATE: CopyToPrivate(); break;
    case IDM_NEXT:
        nextcust();
        repaint(hwnd, true);
        break;
    case IDM_PREVIOUS:
        prevcust();
        repaint(hwnd, true);
        break;
    case IDM_EDIT: edit_contact(hwnd); break;
    case IDM_BROWSE: CustBrowse(hwnd); break;
    case IDM_EXIT: close_down(hwnd); break;
    case IDM_ABOUT: AboutBox(hwnd); break;
    case IDM_NOTES: EditContactNotes(); break;
    case IDM_PICTURE:
        if (!PicWindowOpen) {
            PicWindowOpen = 1;
            // A window that could not be made must not stay counted as open: it could never be opened again.
            if (!InitPICWindow(hwnd, hInst)) PicWindowOpen = 0;
        } else {
            MessageBox(hwnd, "The Picture is already open!\nSelect the icon or window to use it.", "Note!",
                       MB_OK);
        }
        break;
    case IDM_ADD: add_contact(hwnd); break;
    case IDM_FIND:
        BWCCDialogBox(hInst, "SRCHDLG", hwnd, FNAMEDLGPROC);
        repaint(hwnd, false);
        break;
    case IDM_SCHEDULE:
        if (!SchedWindowOpen)
            InitSCHEDWindow(hMainWindow, hInst);
        else // [sic] "Sheduler": the program's own text; do not correct.
            MessageBox(hwnd, "The Sheduler is already open!\nSelect the icon or window to use it.", "Note!",
                       MB_OK);
        break;
    case IDM_PURGE: PurgeScheduler(); break;
    case IDM_DIALPHONE: DialCustPhone(); break;
    case IDM_DIALAUX: DialCustAux(); break;
    case IDM_DIALFAX: DialCustFax(); break;
    case IDM_LISTPHONE: PrintReport(hwnd, "SIMP.REP"); break;
    case IDM_LISTCOMPANYADDRESS: PrintReport(hwnd, "CADD.REP"); break;
    case IDM_LISTNAMEADDRESS: PrintReport(hwnd, "NADD.REP"); break;
    case IDM_ENVELOPE: PrintEnvelope(hwnd); break;
    default: break; // 90 to 106 ignored
    }
}

} // namespace

// Page Up and Page Down page the browse window, or the scheduler's day list, while it has the focus, rather
// than stepping the contact window's contact behind it (their accelerators).
static bool list_keeps_key(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_PRIOR && msg.wParam != VK_NEXT) || !msg.hwnd)
        return false;
    return (hDBFBrowseWnd && msg.hwnd == hDBFBrowseWnd) ||
           (SchedWindowOpen && msg.hwnd == GetDlgItem(hSchedWindow, IDC_SCHEDLIST));
}

// ---- the wait cursor

void HourglassOn() {
    SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_WAIT)));
}

void HourglassOff() {
    SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW)));
}

// ---- windows

LRESULT CALLBACK MAINWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_COMMAND: return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

int InitApplication(HINSTANCE hInstance) {
    WNDCLASS wc{};
    wc.lpfnWndProc = MAINWNDPROC;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIcon(nullptr, MAKEINTRESOURCE(IDI_APPLICATION));
    wc.hCursor = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = "TestClass";
    return RegisterClass(&wc);
}

int InitInstance(HINSTANCE hInstance, int) {
    hInst = hInstance;
    hMainWindow = CreateWindow("TestClass", nullptr, WS_OVERLAPPEDWINDOW, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                               nullptr, nullptr, hInstance, nullptr);
    if (!hMainWindow) return 0;
    InitPVWindow(hMainWindow, hInst);
    return IsWindow(hMainWindow) ? 1 : 0; // gone: the configuration could not be made, the program ends
}

int OpenTopWindow(const TopWindow& w, HWND hParent, HINSTANCE hInstance, HWND& handle) {
    HMENU menu = w.menu ? LoadMenu(hInstance, w.menu) : nullptr;
    WNDCLASS wc{};
    wc.lpfnWndProc = w.procedure;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIcon(hInstance, w.icon);
    wc.hCursor = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = w.class_name;
    RegisterClass(&wc); // registered at each opening: the attempt that finds the class already there fails
    RECT origin{0, 0, 0, 0};
    GetClientRect(hParent, &origin);
    HWND hwnd = CreateWindow(w.class_name, w.caption, kTopWindowStyle, origin.left + w.x, origin.top + w.y,
                             w.width, w.height, hParent, menu, hInstance, nullptr);
    if (!hwnd) {
        if (menu) DestroyMenu(menu);
        return 0;
    }
    handle = hwnd; // before the first paint, which draws through it
    ShowWindow(hwnd, SW_RESTORE);
    UpdateWindow(hwnd);
    return 1;
}

int InitPVWindow(HWND hParent, HINSTANCE hInstance) {
    return OpenTopWindow({"PVClass", PVWNDPROC, "PVICON", "Parvela", "PVUSER", 1, 45, 485, 380}, hParent,
                         hInstance, hPVWindow);
}

LRESULT CALLBACK PVWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        // A configuration file that can be neither read nor made has ended the program (the dialog has
        // destroyed the hidden main window): nothing more is read, shown or created.
        ReadNetConfig();
        if (!IsWindow(hMainWindow)) return -1;
        if (!NETWORKABLE) EnableMenuItem(GetMenu(hwnd), IDM_PUBLIC, MF_BYCOMMAND | MF_GRAYED);
        ReadConfigLocal();
        if (!IsWindow(hMainWindow)) return -1;
        create_card_buttons(hwnd);
        AboutBox(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_DESTROY: ClearConPicture(); return 0;
    case WM_SETFOCUS: repaint(hwnd, true); return 0;
    case WM_PAINT: user_mwpaint(); return 0;
    case WM_DRAWITEM: WndDrawIconButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), nullptr); return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_SIZE || wParam == SC_MAXIMIZE) return 0; // these do nothing to the card
        if (wParam == SC_CLOSE) close_down(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_COMMAND: command(hwnd, LOWORD(wParam)); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// ---- the About box

int AboutBox(HWND hwnd) {
    return BWCCDialogBox(hInst, "ABOUT", hwnd, ABOUTDLGPROC);
}

BOOL CALLBACK ABOUTDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
        EndDialog(dlg, 0);
        return TRUE;
    }
    return FALSE;
}

// ---- the contact edit fields: Up and Down move between them

LRESULT CALLBACK EDITSUBCLASS(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
        SendMessage(GetParent(hwnd), WM_COMMAND, wParam == VK_UP ? ID_PREVFIELD : ID_NEXTFIELD, 1);
        return 1;
    }
    return CallWindowProc(lpfnOldEdit, hwnd, msg, wParam, lParam);
}

// ---- the program

// The name given on the command line, surname first: the surname padded to its field's width and the
// given names after it, both upper-cased, sought in last-name order. One character or less is no name.
void CommandLineSeek(const char* cmdline) {
    if (!cmdline || std::strlen(cmdline) <= 1) return;
    char first[100], second[100] = "", key[256];
    const char* blank = std::strchr(cmdline, ' ');
    std::snprintf(first, sizeof first, "%.*s", blank ? static_cast<int>(blank - cmdline) : 99, cmdline);
    if (blank) std::snprintf(second, sizeof second, "%s", blank + 1);
    AnsiUpper(first);
    AnsiUpper(second);
    SelectTag("NAME");
    std::snprintf(key, sizeof key, "%s", first);
    PadStr(key, 25);
    std::strncat(key, second, sizeof key - std::strlen(key) - 1);
    SeekClient(key);
}

int WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance, const char* cmdline, int show) {
    if (hPrevInstance) return 0; // another copy runs
    // The video library is bound for the program's whole life: it initialized the card when it was
    // loaded, and unloading it when the program ends saves its settings and switches the overlay off.
    struct VideoLibrary {
        HINSTANCE handle = LoadLibrary("ORLANDA.DLL");
        bool loaded() const { return reinterpret_cast<uintptr_t>(handle) >= 32; }
        ~VideoLibrary() {
            BindVideoLibrary(nullptr);
            if (loaded()) FreeLibrary(handle);
        }
    } video;
    BindVideoLibrary(video.handle);
    VIDCAP = 0;
    if (video.loaded()) {
        using InitErrorCall = int16_t (*)();
        auto ask = reinterpret_cast<InitErrorCall>(
            GetProcAddress(video.handle, MAKEINTRESOURCE(orlanda::ordinal::SKXGETDLLINITERROR)));
        VIDCAP = ask && ask() == orlanda::kInitOk ? 1 : 0;
    }
    if (!dos::file_exists("netset.pvw")) InstallAlarmSound(); // the first start in this data folder
    if (!InitApplication(hInstance)) return 0;
    if (!InitInstance(hInstance, show)) return 0;
    BwccLibrary = LoadLibrary("BWCC.DLL");
    if (reinterpret_cast<uintptr_t>(BwccLibrary) < 32) return 0;
    hAccel = LoadAccelerators(hInstance, "PVACCEL");
    if (!hAccel) return 0;
    D4INIT(&c4base);
    c4base.error_report = report_engine_error;
    if (PrivateDatabase() < 0) {
        MessageBox(nullptr, "There was a serious error opening the PRIVATE\ndatabase.", "KM-FATAL ERROR",
                   MB_OK | MB_ICONSTOP);
        DestroyWindow(hMainWindow);
    } else {
        CommandLineSeek(cmdline);
    }
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (list_keeps_key(msg) || !TranslateAccelerator(hPVWindow, hAccel, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    FreeLibrary(BwccLibrary);
    usercleanup();
    D4INIT_UNDO(&c4base);
    return static_cast<int>(msg.wParam);
}
