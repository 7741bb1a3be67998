// sched.cpp: the appointment table and the scheduler window. The table "sched" in the private folder holds
// one record per appointment and is open exactly while the window exists; the window shows one day as 96
// slots of 15 minutes, with buttons to add, delete, pick another day and close, and a one-second timer that
// keeps the clock and rings the day's alarms (sched_alarm.cpp).
#include "pvwin.h"

#include "dos/dos_file.h"

#include <cstdio>
#include <cstring>
#include <string>

DATA4* sched = nullptr;
TAG4* schedtag = nullptr;
TAG4* atimetag = nullptr;
char SchedDate[9] = "";
char AlarmTimes[kAlarmTimes][80] = {};
int16_t SchedAddFlag = 0;
UINT dwTimerId = 0;

namespace {

const FIELD4INFO sched_fields[] = {
    {"DATE", 'D', 8, 0},      {"TIME", 'C', 5, 0},      {"DESCR", 'C', 25, 0}, {"ALARM", 'C', 1, 0},
    {"CONTACT1", 'C', 25, 0}, {"CONTACT2", 'C', 25, 0}, {"ATIME", 'C', 5, 0},  {nullptr, 0, 0, 0},
};

const char kNotDeleted[] = ".NOT. DELETED()";
const TAG4INFO sched_tags[] = {
    {"DTTM", "DTOC(DATE)+TIME", kNotDeleted, 0, 0},
    {"ATIME", "DTOC(DATE)+ATIME", kNotDeleted, 0, 0},
    {"CONTACT", "CONTACT1+CONTACT2", kNotDeleted, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

constexpr UINT kTimerId = 1;
constexpr UINT kTickMilliseconds = 1000;

// Child controls of the window, in pixels of its client area.
struct Child {
    int id;
    const char* cls;
    const char* text;
    int x, y, width, height;
    DWORD style;
};
const Child kChildren[] = {
    {IDC_SCHEDLIST, "listbox", "", 10, 60, 400, 200, WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
    {IDC_SCHEDADD, "button", "Add", 50, 280, 70, 30, BS_PUSHBUTTON},
    {IDC_SCHEDDELETE, "button", "Delete", 130, 280, 70, 30, BS_PUSHBUTTON},
    {IDC_SCHEDCLOSE, "button", "Close", 290, 280, 70, 30, BS_PUSHBUTTON},
    {IDC_SCHEDDAY, "button", "Day", 10, 10, 40, 20, BS_PUSHBUTTON},
};

FARPROC lpfnAddAptDlg = nullptr;
FARPROC lpfnCalenDlg = nullptr;

// Every field the scheduler reads or writes is there: a table of another layout is not the appointment
// table, and is refused rather than read field by field into nothing.
bool has_sched_layout(DATA4* d) {
    const int reports = c4base.field_name_error;
    c4base.field_name_error = 0;
    bool whole = true;
    for (const FIELD4INFO* f = sched_fields; f->name; ++f) whole = whole && D4FIELD(d, f->name) != nullptr;
    c4base.field_name_error = reports;
    E4SET(&c4base, 0);
    return whole;
}

// The table without its production index, or null when even that cannot be read.
DATA4* open_without_index(const std::string& path) {
    c4base.auto_open = 0;
    DATA4* d = D4OPEN(&c4base, path.c_str());
    c4base.auto_open = 1;
    E4SET(&c4base, 0);
    return d;
}

// A table whose production index is missing or damaged keeps its appointments: the index is built anew.
DATA4* with_new_index(DATA4* d, const std::string& path) {
    dos::remove(path + ".mdx");
    INDEX4* index = I4CREATE(d, nullptr, sched_tags);
    D4CLOSE(d);
    E4SET(&c4base, 0);
    return index ? D4OPEN(&c4base, path.c_str()) : nullptr;
}

} // namespace

void SlotText(int slot, char* text) {
    const unsigned k = static_cast<unsigned>(slot) % kSlots;
    std::snprintf(text, kSlotText, "%02u:%02u", 1 + k / 4, 15 * (k % 4));
}

int OpenScheduler(const char*, HWND hwnd) {
    const std::string path = std::string(privatepath) + "sched";
    c4base.open_error = 0;
    c4base.auto_open = 1;
    E4SET(&c4base, 0);
    sched = D4OPEN(&c4base, path.c_str());
    if (!sched) {
        // Only a missing table is made anew; one that is there keeps its records, and only its index is
        // built again when the table itself can be read.
        DATA4* bare = dos::file_exists(path + ".dbf") ? open_without_index(path) : nullptr;
        if (bare || !dos::file_exists(path + ".dbf")) {
            MessageBox(hwnd, "Create schedule database and indexes!", "Note!", MB_OK);
            sched = bare ? with_new_index(bare, path) : D4CREATE(&c4base, path.c_str(), sched_fields, sched_tags);
        }
    } else if (!D4INDEX(sched, nullptr)) { // a table written without its production index
        MessageBox(hwnd, "Create schedule database and indexes!", "Note!", MB_OK);
        sched = with_new_index(sched, path);
    }
    if (sched && !has_sched_layout(sched)) {
        D4CLOSE(sched);
        sched = nullptr;
    }
    if (!sched) {
        MessageBox(hwnd, "Can not open schedule!", "Error!", MB_OK);
        return -1;
    }
    const int tag_reports = c4base.tag_name_error;
    c4base.tag_name_error = 0;
    schedtag = D4TAG(sched, "DTTM");
    atimetag = D4TAG(sched, "ATIME");
    c4base.tag_name_error = tag_reports;
    E4SET(&c4base, 0);
    if (!schedtag) {
        MessageBox(hwnd, "Can not open DTTM index!", "Error!", MB_OK);
        CloseScheduler();
        return -1;
    }
    D4TAG_SELECT(sched, schedtag);
    D4TOP(sched);
    DATE4TODAY(SchedDate);
    return 0;
}

int ReadyScheduler(HWND, HWND list) {
    FillApptList(list);
    return 0;
}

// The 96 lines of the day shown: "* " for an armed alarm, else two blanks; the slot's time; then, where
// the slot has an appointment, a blank and its description as stored. Only the first appointment of a
// slot in the index's order is shown. The armed alarms of the lines go into AlarmTimes, and nothing of the
// day shown before stays there.
void FillApptList(HWND list) {
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    char day[9];
    DATE4FORMAT(SchedDate, day, "MM/DD/YY");
    int alarms = 0;
    std::memset(AlarmTimes, 0, sizeof AlarmTimes);
    for (int slot = 0; slot < kSlots; ++slot) {
        char time[kSlotText], key[16], line[64];
        SlotText(slot, time);
        std::snprintf(key, sizeof key, "%s%s", day, time);
        if (sched && D4SEEK(sched, key) == r4success) {
            const bool armed = F4STR(D4FIELD(sched, "ALARM"))[0] == '1';
            if (armed && alarms < kAlarmTimes)
                std::snprintf(AlarmTimes[alarms++], sizeof AlarmTimes[0], "%s", F4STR(D4FIELD(sched, "ATIME")));
            std::snprintf(line, sizeof line, "%s%s %s", armed ? "* " : "  ", time, F4STR(D4FIELD(sched, "DESCR")));
        } else {
            std::snprintf(line, sizeof line, "  %s", time);
        }
        const LRESULT added = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
        if (added == LB_ERR || added == LB_ERRSPACE) break;
    }
}

int CloseScheduler() {
    if (sched) D4CLOSE(sched);
    sched = nullptr;
    schedtag = atimetag = nullptr;
    return 0;
}

void schedpaint(HWND hwnd, HWND) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    InsetPanel(5, 5, 160, 35, hdc);
    InsetPanel(250, 5, 415, 35, hdc);
    InsetPanel(40, 270, 370, 320, hdc);
    SetBkMode(hdc, TRANSPARENT);
    TextOut(hdc, 260, 13, "Time:", 5);
    char shown[12];
    DATE4FORMAT(SchedDate, shown, "MMM DD CCYY");
    TextOut(hdc, 60, 13, shown, static_cast<int>(std::strlen(shown)));
    EndPaint(hwnd, &ps);
}

int InitSCHEDWindow(HWND hParent, HINSTANCE hInstance) {
    WNDCLASS wc{};
    wc.lpfnWndProc = SCHEDWNDPROC;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIcon(hInstance, "SCHEDULE");
    wc.hCursor = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = "SCHClass";
    RegisterClass(&wc); // registered at each opening: the attempt that finds the class already there fails
    RECT origin{0, 0, 0, 0};
    GetClientRect(hParent, &origin);
    HWND hwnd = CreateWindow("SCHClass", "SCHEDULE", WS_POPUP | WS_CLIPSIBLINGS | WS_OVERLAPPEDWINDOW,
                             origin.left + 1, origin.top + 45, 430, 370, hParent, nullptr, hInstance, nullptr);
    if (!hwnd) return 0;
    hSchedWindow = hwnd;
    ShowWindow(hwnd, SW_RESTORE);
    UpdateWindow(hwnd);
    return 1;
}

LRESULT CALLBACK SCHEDWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND list = GetDlgItem(hwnd, IDC_SCHEDLIST);
    switch (msg) {
    case WM_CREATE:
        SchedWindowOpen = 1;
        // The day shown starts as today even when the table cannot be opened (the list then shows empty slots).
        if (DATE4LONG(SchedDate) <= 0) DATE4TODAY(SchedDate);
        OpenScheduler("ONE", hwnd);
        for (const Child& c : kChildren)
            CreateWindow(c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.width, c.height, hwnd,
                         reinterpret_cast<HMENU>(static_cast<uintptr_t>(c.id)), hInst, nullptr);
        dwTimerId = SetTimer(hwnd, kTimerId, kTickMilliseconds, nullptr);
        ReadyScheduler(hwnd, GetDlgItem(hwnd, IDC_SCHEDLIST));
        lpfnAddAptDlg = MakeProcInstance(reinterpret_cast<FARPROC>(ADDAPTDLGPROC), hInst);
        lpfnCalenDlg = MakeProcInstance(reinterpret_cast<FARPROC>(CALENDLGPROC), hInst);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT: schedpaint(hwnd, list); return 0;
    case WM_TIMER: CheckAlarm(); return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDC_SCHEDLIST) {
            if (HIWORD(wParam) == LBN_DBLCLK) {
                if (EditAppointMent(list) != -1) {
                    SchedAddFlag = 0;
                    BWCCDialogBox(hInst, "ADDAPTDLG", hwnd, reinterpret_cast<DLGPROC>(lpfnAddAptDlg));
                }
                ReadyScheduler(hwnd, list);
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        }
        switch (id) {
        case IDC_SCHEDCLOSE: DestroyWindow(hwnd); return 0;
        case IDC_SCHEDDAY: BWCCDialogBox(hInst, "CALENDLG", hwnd, reinterpret_cast<DLGPROC>(lpfnCalenDlg)); break;
        case IDC_SCHEDADD:
            // Without a table, or when the new record cannot be added, there is nothing to fill in.
            if (AppendAddAptDlg() == 0) {
                SchedAddFlag = 1;
                BWCCDialogBox(hInst, "ADDAPTDLG", hwnd, reinterpret_cast<DLGPROC>(lpfnAddAptDlg));
            }
            break;
        case IDC_SCHEDDELETE: DeleteApt(list); break;
        default: return 0;
        }
        ReadyScheduler(hwnd, list);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_DESTROY:
        FreeProcInstance(lpfnAddAptDlg);
        FreeProcInstance(lpfnCalenDlg);
        lpfnAddAptDlg = lpfnCalenDlg = nullptr;
        SchedWindowOpen = 0;
        KillTimer(hwnd, dwTimerId);
        CloseScheduler();
        return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
