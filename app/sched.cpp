// sched.cpp: the appointment table and the scheduler window. The table "sched" in the private folder holds
// one record per appointment and is open exactly while the window exists; the window shows one day as 96
// slots of 15 minutes, with buttons to add, delete, pick another day and close, and a one-second timer that
// keeps the clock and rings the day's alarms (sched_alarm.cpp).
#include "pvwin.h"

#include "dos/dos_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

DATA4* sched = nullptr;
TAG4* schedtag = nullptr;
TAG4* atimetag = nullptr;
char SchedDate[9] = "";
char AlarmTimes[kAlarmTimes][80] = {};
char AlarmDate[9] = "";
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

// An expression as written, without blanks and in upper case.
std::string plain_expression(const char* text) {
    std::string plain;
    for (; text && *text; ++text)
        if (*text != ' ') plain += static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
    return plain;
}

// The table has its production index, and each of the scheduler's tags found there orders by the key the
// scheduler seeks with. (A missing DTTM tag is reported when the tags are looked up.)
bool has_sched_index(DATA4* d) {
    if (!D4INDEX(d, nullptr)) return false;
    for (TAG4* tag = D4TAG_NEXT(d, nullptr); tag; tag = D4TAG_NEXT(d, tag))
        for (const TAG4INFO* ours = sched_tags; ours->name; ++ours)
            if (plain_expression(T4ALIAS(tag)) == ours->name &&
                plain_expression(T4EXPR(tag)) != plain_expression(ours->expression))
                return false;
    return true;
}

// The table without its production index, or null when even that cannot be read.
DATA4* open_without_index(const std::string& path) {
    c4base.auto_open = 0;
    DATA4* d = D4OPEN(&c4base, path.c_str());
    c4base.auto_open = 1;
    E4SET(&c4base, 0);
    return d;
}

// A table whose production index is missing, damaged or foreign keeps its appointments: it is closed, its
// index file removed, and the index built anew from the table.
DATA4* with_new_index(DATA4* d, const std::string& path) {
    D4CLOSE(d);
    dos::remove(path + ".mdx");
    d = open_without_index(path);
    if (!d) return nullptr;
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

// The key's year has two digits, so days a hundred years apart share their keys: the run of equal keys is
// walked for the appointment of the day itself.
int SeekAppointment(const char* date, const char* time, const char* time_field, bool prefer_armed) {
    if (!sched) return -1;
    char day[9], key[16];
    DATE4FORMAT(date, day, "MM/DD/YY");
    std::snprintf(key, sizeof key, "%s%.5s", day, time);
    if (D4SEEK(sched, key) != r4success) return -1;
    long first = 0;
    for (int rc = 0; rc == 0 && !D4EOF(sched); rc = D4SKIP(sched, 1)) {
        char found[9], found_key[16];
        DATE4FORMAT(F4STR(D4FIELD(sched, "DATE")), found, "MM/DD/YY");
        std::snprintf(found_key, sizeof found_key, "%s%.5s", found, F4STR(D4FIELD(sched, time_field)));
        if (std::strcmp(found_key, key) != 0) break;
        if (std::strncmp(F4STR(D4FIELD(sched, "DATE")), date, 8) != 0) continue;
        if (!prefer_armed || F4STR(D4FIELD(sched, "ALARM"))[0] == '1') return 0;
        if (!first) first = D4RECNO(sched);
    }
    if (!first) return -1;
    D4GO(sched, first);
    return 0;
}

int OpenScheduler(const char*, HWND hwnd) {
    const std::string path = std::string(privatepath) + "sched";
    c4base.open_error = 0;
    c4base.auto_open = 1;
    E4SET(&c4base, 0);
    sched = D4OPEN(&c4base, path.c_str());
    // Only a missing table is made anew. One that is there keeps its records: when it opens only without
    // its index, or its index orders by other keys, the index is built again.
    if (!sched && dos::file_exists(path + ".dbf")) {
        sched = open_without_index(path);
    } else if (!sched) {
        MessageBox(hwnd, "Create schedule database and indexes!", "Note!", MB_OK);
        sched = D4CREATE(&c4base, path.c_str(), sched_fields, sched_tags);
    }
    if (sched && !has_sched_layout(sched)) {
        D4CLOSE(sched);
        sched = nullptr;
    }
    if (sched && !has_sched_index(sched)) {
        MessageBox(hwnd, "Create schedule database and indexes!", "Note!", MB_OK);
        sched = with_new_index(sched, path);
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
    int alarms = 0;
    std::memset(AlarmTimes, 0, sizeof AlarmTimes);
    std::memcpy(AlarmDate, SchedDate, sizeof AlarmDate);
    for (int slot = 0; slot < kSlots; ++slot) {
        char time[kSlotText], line[64];
        SlotText(slot, time);
        if (SeekAppointment(SchedDate, time, "TIME", false) == 0) {
            const bool armed = F4STR(D4FIELD(sched, "ALARM"))[0] == '1';
            if (armed && alarms < kAlarmTimes)
                std::snprintf(AlarmTimes[alarms++], sizeof AlarmTimes[0], "%s",
                              F4STR(D4FIELD(sched, "ATIME")));
            std::snprintf(line, sizeof line, "%s%s %s", armed ? "* " : "  ", time,
                          F4STR(D4FIELD(sched, "DESCR")));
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
    return OpenTopWindow({"SCHClass", SCHEDWNDPROC, "SCHEDULE", "SCHEDULE", nullptr, 1, 45, 430, 370},
                         hParent, hInstance, hSchedWindow);
}

LRESULT CALLBACK SCHEDWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND list = GetDlgItem(hwnd, IDC_SCHEDLIST);
    switch (msg) {
    case WM_CREATE:
        SchedWindowOpen = 1;
        // The day shown starts as today even when the table cannot be opened (the list then shows empty
        // slots).
        if (DATE4LONG(SchedDate) <= 0) DATE4TODAY(SchedDate);
        OpenScheduler("ONE", hwnd);
        for (const Child& c : kChildren)
            CreateWindow(c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.width, c.height, hwnd,
                         reinterpret_cast<HMENU>(static_cast<uintptr_t>(c.id)), hInst, nullptr);
        dwTimerId = SetTimer(hwnd, kSchedTimerId, kSchedTickMilliseconds, nullptr);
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
        case IDC_SCHEDDAY:
            BWCCDialogBox(hInst, "CALENDLG", hwnd, reinterpret_cast<DLGPROC>(lpfnCalenDlg));
            break;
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
