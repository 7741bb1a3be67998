// sched_alarm.cpp: the scheduler's clock and alarms, the purge of the appointment table, and the chime that
// ships with the program. Each tick of the scheduler window's timer draws the time and rings the first alarm
// of the day shown whose time has come: the configured wave sound, a box with the appointment's
// description, and the alarm switched off so that it rings once.
#include "pvwin.h"

#include "dos/dos_file.h"
#include "dos/shipped_file.h"
#include "win/kernel.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr int kClockX = 320, kClockY = 13;
constexpr COLORREF kWindowGrey = RGB(192, 192, 192); // the window's light-grey background
const char kChime[] = "ALARM.WAV";

// Positions the table on the appointment whose alarm rings: the first armed one of the day with this alarm
// time in the alarm order, else the first of the day with that time at all. (An appointment with the same
// alarm time whose alarm is off may come first in that order; the armed one is the one that rings and is
// switched off.)
bool seek_ringing(const char* date, const char* time) {
    if (!atimetag) return false;
    D4TAG_SELECT(sched, atimetag);
    return SeekAppointment(date, time, "ATIME", true) == 0;
}

void draw_clock(const char* now) {
    HDC hdc = GetDC(hSchedWindow);
    SetBkColor(hdc, kWindowGrey); // the digits of the last second are painted over
    TextOut(hdc, kClockX, kClockY, now, 8);
    ReleaseDC(hSchedWindow, hdc);
}

} // namespace

void CheckAlarm() {
    char now[9];
    DATE4TIME_NOW(now);
    draw_clock(now);
    now[5] = '\0'; // HH:MM
    int entry = 0;
    while (entry < kAlarmTimes && std::strcmp(AlarmTimes[entry], now) != 0) ++entry;
    if (entry == kAlarmTimes) return;

    KillTimer(hSchedWindow, dwTimerId); // no second alarm while the box is open
    PlayAlarmSound();
    // The day the alarms were collected for: the calendar may have moved the day shown meanwhile.
    char day[9], text[80];
    DATE4FORMAT(AlarmDate, day, "MM/DD/YY");
    std::snprintf(text, sizeof text, "%s%.5s", day, AlarmTimes[entry]);
    if (sched && seek_ringing(AlarmDate, AlarmTimes[entry])) {
        std::snprintf(text, sizeof text, "%s", F4STR(D4FIELD(sched, "DESCR")));
        rtrim(text);
        F4ASSIGN(D4FIELD(sched, "ALARM"), "0"); // written when the table next moves
    }
    if (sched) D4TAG_SELECT(sched, schedtag);
    AlarmTimes[entry][0] = '\0';
    MessageBox(hSchedWindow, text, "Alarm!", MB_OK);
    if (IsWindow(hSchedWindow)) dwTimerId = SetTimer(hSchedWindow, kSchedTimerId, kSchedTickMilliseconds, nullptr);
}

BOOL PlayAlarmSound() {
    return sndPlaySound(ConfigAlarm, SND_ASYNC);
}

// Removes every appointment when the scheduler is open, without a question, and shows the emptied day.
void PurgeScheduler() {
    if (SchedWindowOpen != 1) {
        MessageBox(nullptr, "You must open the scheduler to purge it!", "NOTICE", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (sched) {
        D4ZAP(sched, 1, D4RECCOUNT(sched));
        D4UNLOCK(sched);
    }
    HWND list = GetDlgItem(hSchedWindow, IDC_SCHEDLIST);
    ReadyScheduler(hSchedWindow, list);
    InvalidateRect(hSchedWindow, nullptr, TRUE);
}

// The chime shipped with the program (beside it, or in the shared data folder of an installed tree) is
// copied into the data folder (the current one) at the first start, so that the local configuration's list
// of wave files shows it. Written under another name and then renamed, so that a half-copied chime is never
// left under the real name.
void InstallAlarmSound() {
    if (dos::file_exists(kChime)) return;
    const std::string shipped = dos::find_shipped_file(kChime);
    if (shipped.empty()) return;
    std::error_code error;
    const std::filesystem::path partial = std::string(kChime) + ".partial";
    if (std::filesystem::copy_file(shipped, partial, std::filesystem::copy_options::overwrite_existing, error))
        std::filesystem::rename(partial, kChime, error);
    if (error) std::filesystem::remove(partial, error);
}
