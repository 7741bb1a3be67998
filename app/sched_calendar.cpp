// sched_calendar.cpp: the month calendar behind the scheduler's Day button. It shows the month of the day
// shown as 42 day buttons under the weekday names, steps by month or by year, and makes a clicked day the
// one shown. The arithmetic runs on the engine's Julian day numbers.
#include "pvwin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

long iJulDayFirst = 0;
int16_t iEOM = 0;

namespace {

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999; // the date text has room for four digits
constexpr int kLongestMonth = 31;
constexpr int kButtonText = 11; // a day button's text is read up to 10 characters

} // namespace

BOOL CALLBACK CALENDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        ReadyCalendar(dlg);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    switch (id) {
    case IDC_MONTHPREV: HandleYMButs(1, 1); break;
    case IDC_MONTHNEXT: HandleYMButs(1, 0); break;
    case IDC_YEARPREV: HandleYMButs(0, 1); break;
    case IDC_YEARNEXT: HandleYMButs(0, 0); break;
    case IDCANCEL: EndDialog(dlg, 0); return TRUE;
    default:
        if (id < IDC_DAYFIRST || id > IDC_DAYLAST) return FALSE;
        SetSelectedDate(dlg, id);
        EndDialog(dlg, 0);
        return TRUE;
    }
    ReadyCalendar(dlg);
    return TRUE;
}

// Lays out the month of SchedDate: the 1st in its weekday's column of the first row, the days after it
// button by button. The buttons before the 1st are emptied; those after the last day keep the text they had.
void ReadyCalendar(HWND dlg) {
    char caption[16];
    DATE4FORMAT(SchedDate, caption, "MMM DD, CCYY");
    SetWindowText(dlg, caption);
    const int month = DATE4MONTH(SchedDate);
    iJulDayFirst = DATE4LONG(SchedDate) - (DATE4DAY(SchedDate) - 1);
    char date[9];
    DATE4ASSIGN(date, iJulDayFirst);
    const int weekday = DATE4DOW(date);
    long julian = iJulDayFirst;
    for (int step = 0; step < kLongestMonth; ++step) {
        DATE4ASSIGN(date, ++julian);
        if (DATE4MONTH(date) != month) break;
    }
    DATE4ASSIGN(date, julian - 1);
    iEOM = static_cast<int16_t>(DATE4DAY(date));
    for (int id = IDC_DAYFIRST; id <= IDC_DAYFIRST - 1 + weekday; ++id) SetDlgItemText(dlg, id, "");
    for (int n = 1; n <= iEOM; ++n) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", n);
        SetDlgItemText(dlg, IDC_DAYFIRST - 2 + weekday + n, text);
    }
}

// Steps SchedDate by a month (to the 1st) or by a year (keeping month and day), forwards or backwards.
// The year stays within 1 to 9999; a year's step from 29 February to a year without one gives the 28th.
void HandleYMButs(int monthly, int backwards) {
    int year = DATE4YEAR(SchedDate), month = DATE4MONTH(SchedDate), day = DATE4DAY(SchedDate);
    if (monthly) {
        day = 1;
        if (backwards && --month < 1) {
            month = 12;
            year = std::max(kFirstYear, year - 1);
        } else if (!backwards && ++month > 12) {
            if (year == kLastYear) return; // the last month there is
            month = 1;
            ++year;
        }
    } else {
        year = backwards ? std::max(kFirstYear, year - 1) : std::min(kLastYear, year + 1);
    }
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
    if (DATE4LONG(date) <= 0) std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, 28);
    std::memcpy(SchedDate, date, sizeof SchedDate); // eight digits and the terminator: the year has four
}

// The number on the button becomes the day shown when the button is that day's place in the month; an
// empty button, or one after the last day (which may still show a number of the month shown before),
// changes nothing.
void SetSelectedDate(HWND dlg, int id) {
    char text[kButtonText] = "";
    GetDlgItemText(dlg, id, text, sizeof text);
    const int n = std::atoi(text);
    char first[9];
    DATE4ASSIGN(first, iJulDayFirst);
    const bool in_place = id == IDC_DAYFIRST - 2 + DATE4DOW(first) + n;
    if (n >= 1 && n <= iEOM && in_place) DATE4ASSIGN(SchedDate, iJulDayFirst + n - 1);
}
