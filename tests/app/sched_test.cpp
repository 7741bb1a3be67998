// The scheduler in the running program, headless: the appointment table and the day list, the appointment
// dialog, the calendar, the alarm check and the purge.
#include "program_fixture.h"

#include "dos/dos_file.h"

#include <array>
#include <fstream>

namespace {

WPARAM command_of(int id, int code) {
    return static_cast<WPARAM>(code) << 16 | static_cast<WORD>(id);
}

class Scheduler : public Program {
  protected:
    void SetUp() override {
        Program::SetUp();
        start();
        dialog_answer = [](HWND, const std::string&) {}; // dialogs shown stay open unless a test answers
    }
    void open_scheduler() {
        SendMessage(hPVWindow, WM_COMMAND, IDM_SCHEDULE, 0);
        pump();
        ASSERT_TRUE(SchedWindowOpen);
        ASSERT_NE(sched, nullptr);
    }
    HWND list() const { return GetDlgItem(hSchedWindow, IDC_SCHEDLIST); }
    void refill() { ReadyScheduler(hSchedWindow, list()); }
    std::vector<std::string> lines() {
        std::vector<std::string> all;
        const int count = static_cast<int>(SendMessage(list(), LB_GETCOUNT, 0, 0));
        for (int k = 0; k < count; ++k) {
            char text[128] = "";
            SendMessage(list(), LB_GETTEXT, k, reinterpret_cast<LPARAM>(text));
            all.push_back(text);
        }
        return all;
    }
    static int slot_of(const char* time) {
        for (int k = 0; k < kSlots; ++k) {
            char text[kSlotText];
            SlotText(k, text);
            if (std::strcmp(text, time) == 0) return k;
        }
        return -1;
    }
    // An appointment written straight into the table.
    void add(const char* date, const char* time, const char* descr, const char* alarm = "0",
             const char* atime = "", const char* first = "", const char* last = "") {
        D4APPEND_START(sched, 0);
        D4BLANK(sched);
        F4ASSIGN(D4FIELD(sched, "DATE"), date);
        F4ASSIGN(D4FIELD(sched, "TIME"), time);
        F4ASSIGN(D4FIELD(sched, "DESCR"), descr);
        F4ASSIGN(D4FIELD(sched, "ALARM"), alarm);
        F4ASSIGN(D4FIELD(sched, "ATIME"), atime);
        F4ASSIGN(D4FIELD(sched, "CONTACT1"), first);
        F4ASSIGN(D4FIELD(sched, "CONTACT2"), last);
        ASSERT_EQ(D4APPEND(sched), 0);
        D4UNLOCK(sched);
    }
    void show_day(const char* date) {
        std::memcpy(SchedDate, date, 9);
        refill();
    }
    void select_line(const char* time) { SendMessage(list(), LB_SETCURSEL, slot_of(time), 0); }
    // The appointments of the table in record order, as "DATE TIME DESCR ALARM ATIME" with blanks kept.
    std::vector<std::string> records() {
        std::vector<std::string> all;
        D4TAG_SELECT(sched, nullptr);
        for (int rc = D4TOP(sched); rc == 0 && !D4EOF(sched); rc = D4SKIP(sched, 1)) {
            std::string r;
            for (const char* f : {"DATE", "TIME", "DESCR", "ALARM", "ATIME"})
                r += std::string(F4STR(D4FIELD(sched, f))) + (std::strcmp(f, "ATIME") ? "|" : "");
            all.push_back(r);
        }
        D4TAG_SELECT(sched, schedtag);
        return all;
    }
    static std::string pad(const char* text, size_t width) {
        std::string s = text;
        s.resize(width, ' ');
        return s;
    }
    // Runs the appointment dialog through the window's Add button (or a double click on a line) with
    // `fill` answering it.
    void run_appointment_dialog(WPARAM command, std::function<void(HWND)> fill) {
        dialog_answer = [fill](HWND dlg, const std::string& caption) {
            if (caption == "AddAppt") fill(dlg);
        };
        SendMessage(hSchedWindow, WM_COMMAND, command, reinterpret_cast<LPARAM>(list()));
        pump();
        dialog_answer = [](HWND, const std::string&) {};
    }
    static void choose(HWND dlg, int id, const char* time) {
        SendDlgItemMessage(dlg, id, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(time));
        if (id == IDC_APPTTIME)
            SendMessage(dlg, WM_COMMAND, command_of(IDC_APPTTIME, LBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_APPTTIME)));
    }
    static std::string selected(HWND dlg, int id) {
        char text[16] = "";
        const LRESULT k = SendDlgItemMessage(dlg, id, LB_GETCURSEL, 0, 0);
        if (k != LB_ERR) SendDlgItemMessage(dlg, id, LB_GETTEXT, k, reinterpret_cast<LPARAM>(text));
        return text;
    }
};

TEST_F(Scheduler, AFirstOpeningMakesTheTableAndShowsTheDaysNinetySixSlots) {
    ASSERT_FALSE(std::filesystem::exists(dir / "sched.dbf"));
    open_scheduler();
    EXPECT_EQ(boxes, std::vector<std::string>{"Create schedule database and indexes!"});
    EXPECT_TRUE(std::filesystem::exists(dir / "sched.dbf"));
    EXPECT_TRUE(std::filesystem::exists(dir / "sched.mdx"));
    EXPECT_EQ(text_of_window(hSchedWindow), "SCHEDULE");
    char today[9];
    DATE4TODAY(today);
    EXPECT_STREQ(SchedDate, today);
    const std::vector<std::string> shown = lines();
    ASSERT_EQ(shown.size(), 96u);
    EXPECT_EQ(shown.front(), "  01:00");
    EXPECT_EQ(shown[1], "  01:15");
    EXPECT_EQ(shown[55], "  14:45");
    EXPECT_EQ(shown.back(), "  24:45");
    for (const std::string& line : shown) EXPECT_EQ(line.size(), 7u) << line;

    // A second opening finds the table: no note, and the Schedule command refuses a second window.
    HWND first = hSchedWindow;
    SendMessage(hPVWindow, WM_COMMAND, IDM_SCHEDULE, 0);
    EXPECT_EQ(hSchedWindow, first);
    EXPECT_EQ(boxes.back(), "The Sheduler is already open!\nSelect the icon or window to use it.");
    SendMessage(hSchedWindow, WM_COMMAND, IDC_SCHEDCLOSE, 0);
    EXPECT_FALSE(SchedWindowOpen);
    EXPECT_EQ(sched, nullptr);
    boxes.clear();
    open_scheduler();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Scheduler, LinesShowTheFirstAppointmentOfASlotAndMarkArmedAlarms) {
    open_scheduler();
    add("19940315", "14:30", "DENTIST", "1", "14:00");
    add("19940315", "09:00", "STAFF MEETING", "0", "08:45");
    add("19940315", "09:00", "SECOND IN THE SLOT", "1", "08:50");
    add("19940316", "10:00", "NEXT DAY", "1", "09:45");
    add("20940315", "16:00", "A CENTURY LATER", "1", "15:00"); // the key's year has two digits
    add("18940315", "16:00", "A CENTURY EARLIER");
    add("19940315", "16:00", "THIS CENTURY");
    show_day("19940315");
    const std::vector<std::string> shown = lines();
    ASSERT_EQ(shown.size(), 96u);
    EXPECT_EQ(shown[slot_of("14:30")], "* 14:30 " + pad("DENTIST", 25));
    EXPECT_EQ(shown[slot_of("09:00")], "  09:00 " + pad("STAFF MEETING", 25));
    EXPECT_EQ(shown[slot_of("10:00")], "  10:00");
    EXPECT_EQ(shown[slot_of("16:00")], "  16:00 " + pad("THIS CENTURY", 25));
    EXPECT_STREQ(AlarmTimes[0], "14:00"); // the unseen second appointment of 09:00 is not collected
    EXPECT_STREQ(AlarmTimes[1], "");

    // A day with fewer alarms leaves nothing of the day before; more than twenty armed alarms all count.
    for (int k = 0; k < 25; ++k) {
        char time[kSlotText];
        SlotText(k, time);
        add("19940401", time, "MANY", "1", time);
    }
    show_day("19940401");
    for (int k = 0; k < 25; ++k) {
        char time[kSlotText];
        SlotText(k, time);
        EXPECT_STREQ(AlarmTimes[k], time);
    }
    show_day("19940316");
    EXPECT_STREQ(AlarmTimes[0], "09:45");
    for (int k = 1; k < kAlarmTimes; ++k) EXPECT_STREQ(AlarmTimes[k], "") << k;
}

TEST_F(Scheduler, AddingThroughTheDialogStoresUpperCaseAndTheAlarmFollowsTheStartTime) {
    open_scheduler();
    show_day("19940315");
    std::string alarm_after_start;
    run_appointment_dialog(IDC_SCHEDADD, [&](HWND dlg) {
        EXPECT_EQ(selected(dlg, IDC_APPTTIME), "01:00");
        EXPECT_EQ(selected(dlg, IDC_APPTATIME), "");
        EXPECT_EQ(SendDlgItemMessage(dlg, IDC_APPTATIME, LB_GETCOUNT, 0, 0), 96);
        choose(dlg, IDC_APPTTIME, "09:30");
        alarm_after_start = selected(dlg, IDC_APPTATIME);
        choose(dlg, IDC_APPTATIME, "09:00"); // picked by the user: it stays
        SetDlgItemText(dlg, IDC_APPTDESCR, "lunch with bob and a very long text");
        SetDlgItemText(dlg, IDC_APPTFIRST, "John");
        SetDlgItemText(dlg, IDC_APPTLAST, "Smith");
        SendMessage(dlg, WM_COMMAND, IDOK, 0); // the alarm box stays clear
    });
    EXPECT_EQ(alarm_after_start, "09:30");
    EXPECT_EQ(lines()[slot_of("09:30")], "  09:30 LUNCH WITH BOB AND A VERY");
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0], "19940315|09:30|LUNCH WITH BOB AND A VERY|0|09:00");
    D4SEEK(sched, "03/15/9409:30");
    EXPECT_STREQ(F4STR(D4FIELD(sched, "CONTACT1")), pad("JOHN", 25).c_str());
    EXPECT_STREQ(F4STR(D4FIELD(sched, "CONTACT2")), pad("SMITH", 25).c_str());

    // Cancel leaves the appended record with only its date; no slot shows it.
    run_appointment_dialog(IDC_SCHEDADD, [](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDCANCEL, 0); });
    ASSERT_EQ(records().size(), 2u);
    EXPECT_EQ(records()[1], "19940315|     |" + pad("", 25) + "| |     ");
    int filled = 0;
    for (const std::string& line : lines()) filled += line.size() > 7;
    EXPECT_EQ(filled, 1);
}

TEST_F(Scheduler, TheDialogsAnswerGoesToItsOwnAppointmentWhenAnAlarmMovedTheTable) {
    open_scheduler();
    add("19940315", "08:00", "RINGS MEANWHILE", "1", "07:45");
    add("19940315", "12:00", "NOBODY WE KNOW", "0", "", "ZED", "ZZZZ");
    show_day("19940315");
    // The contact is not found: while its message box is open, an alarm moves the table.
    win::test::on_message_box([this](HWND, const std::string& text, const std::string&, UINT) {
        boxes.push_back(text);
        D4SEEK(sched, "03/15/9408:00");
        return IDOK;
    });
    select_line("12:00");
    std::string shown_description;
    run_appointment_dialog(command_of(IDC_SCHEDLIST, LBN_DBLCLK), [&](HWND dlg) {
        char text[64];
        GetDlgItemText(dlg, IDC_APPTDESCR, text, sizeof text);
        shown_description = text;
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(boxes.back(), "Match not found!");
    EXPECT_EQ(shown_description, "NOBODY WE KNOW");
    EXPECT_EQ(records()[0], "19940315|08:00|" + pad("RINGS MEANWHILE", 25) + "|1|07:45");
    D4ZAP(sched, 2, 1);

    run_appointment_dialog(IDC_SCHEDADD, [](HWND dlg) {
        ASSERT_EQ(D4SEEK(sched, "03/15/9408:00"), 0); // as the alarm's seek does while the dialog is open
        choose(dlg, IDC_APPTTIME, "11:00");
        SetDlgItemText(dlg, IDC_APPTDESCR, "new one");
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    const std::vector<std::string> stored = records();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], "19940315|08:00|" + pad("RINGS MEANWHILE", 25) + "|1|07:45");
    EXPECT_EQ(stored[1], "19940315|11:00|" + pad("NEW ONE", 25) + "|0|11:00");
}

TEST_F(Scheduler, EditingMovesTheAppointmentAndBringsItsContactOntoTheCard) {
    add_contact("SMITH", "JOHN", "555-0100", 11);
    add_contact("JONES", "MARY", "555-0200", 12);
    SelectTag("PHONE");
    D4TOP(customer);
    open_scheduler();
    add("19940315", "14:00", "CALL JOHN", "1", "13:45", "JOHN", "SMITH");
    show_day("19940315");
    select_line("14:00");
    ShowWindow(hPVWindow, SW_MINIMIZE);
    bool edited = false;
    run_appointment_dialog(command_of(IDC_SCHEDLIST, LBN_DBLCLK), [&](HWND dlg) {
        edited = true;
        EXPECT_EQ(selected(dlg, IDC_APPTTIME), "14:00");
        EXPECT_EQ(selected(dlg, IDC_APPTATIME), "13:45");
        EXPECT_TRUE(IsDlgButtonChecked(dlg, IDC_APPTALARM));
        char text[64];
        GetDlgItemText(dlg, IDC_APPTDESCR, text, sizeof text);
        EXPECT_STREQ(text, "CALL JOHN");
        GetDlgItemText(dlg, IDC_APPTLAST, text, sizeof text);
        EXPECT_STREQ(text, "SMITH");
        EXPECT_EQ(current("A"), "SMITH"); // the contact is on the card while the dialog is open
        EXPECT_EQ(current("B"), "JOHN");
        choose(dlg, IDC_APPTTIME, "16:15");
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(edited);
    EXPECT_FALSE(IsIconic(hPVWindow)); // restored to show the contact
    EXPECT_EQ(custtag, D4TAG(customer, "NAME")); // the contact window's order is now by name
    const std::vector<std::string> shown = lines();
    EXPECT_EQ(shown[slot_of("14:00")], "  14:00");
    EXPECT_EQ(shown[slot_of("16:15")], "* 16:15 " + pad("CALL JOHN", 25));
    EXPECT_EQ(records().size(), 1u);
    EXPECT_STREQ(AlarmTimes[0], "16:15"); // the alarm time followed the new start time

    // A double click on an empty slot opens nothing.
    select_line("03:00");
    edited = false;
    run_appointment_dialog(command_of(IDC_SCHEDLIST, LBN_DBLCLK), [&](HWND) { edited = true; });
    EXPECT_FALSE(edited);
}

TEST_F(Scheduler, DeleteRemovesExactlyTheChosenSlotsAppointment) {
    open_scheduler();
    add("19940315", "09:00", "MORNING");
    add("19940315", "14:00", "AFTERNOON");
    add("19940316", "14:00", "OTHER DAY");
    add("20940315", "14:00", "NEXT CENTURY");
    show_day("19940315");
    SendMessage(hSchedWindow, WM_COMMAND, IDC_SCHEDDELETE, 0); // no line selected: nothing
    select_line("10:00");
    SendMessage(hSchedWindow, WM_COMMAND, IDC_SCHEDDELETE, 0); // an empty slot: nothing
    EXPECT_EQ(records().size(), 4u);
    select_line("14:00");
    SendMessage(hSchedWindow, WM_COMMAND, IDC_SCHEDDELETE, 0);
    const std::vector<std::string> left = records();
    ASSERT_EQ(left.size(), 3u); // packed at once
    EXPECT_EQ(left[0].substr(0, 22), "19940315|09:00|MORNING");
    EXPECT_EQ(left[1].substr(0, 24), "19940316|14:00|OTHER DAY");
    EXPECT_EQ(left[2].substr(0, 27), "20940315|14:00|NEXT CENTURY");
    EXPECT_EQ(lines()[slot_of("14:00")], "  14:00");
    EXPECT_TRUE(boxes.size() == 1); // only the first opening's note
}

// ---- the calendar

class Calendar : public Scheduler {
  protected:
    // Opens the calendar on `date`, lets `act` work in it, and returns the day shown afterwards.
    std::string run(const char* date, std::function<void(HWND)> act) {
        std::memcpy(SchedDate, date, 9);
        dialog_answer = [act](HWND dlg, const std::string&) {
            if (GetDlgItem(dlg, IDC_DAYFIRST)) act(dlg);
        };
        SendMessage(hSchedWindow, WM_COMMAND, IDC_SCHEDDAY, 0);
        pump();
        dialog_answer = [](HWND, const std::string&) {};
        return SchedDate;
    }
    static std::string button(HWND dlg, int n) {
        char text[16] = "";
        GetDlgItemText(dlg, IDC_DAYFIRST + n, text, sizeof text);
        return text;
    }
};

TEST_F(Calendar, TheMonthLiesUnderItsWeekdays) {
    open_scheduler();
    struct Case {
        const char* date;
        const char* caption;
        int first_button; // 0: Sunday's column of the first row
        int last_day;
    } cases[] = {
        {"19940501", "May 01, 1994", 0, 31},      // begins on a Sunday
        {"19940115", "Jan 15, 1994", 6, 31},      // begins on a Saturday
        {"19960210", "Feb 10, 1996", 4, 29},      // leap year
        {"19940228", "Feb 28, 1994", 2, 28},      // common year
        {"20000203", "Feb 03, 2000", 2, 29},      // a leap year divisible by 400
        {"19001115", "Nov 15, 1900", 4, 30},
    };
    for (const Case& c : cases) {
        run(c.date, [&](HWND dlg) {
            EXPECT_EQ(text_of_window(dlg), c.caption);
            for (int b = 0; b < c.first_button; ++b) EXPECT_EQ(button(dlg, b), "") << c.date << " " << b;
            EXPECT_EQ(button(dlg, c.first_button), "1") << c.date;
            EXPECT_EQ(button(dlg, c.first_button + c.last_day - 1), std::to_string(c.last_day)) << c.date;
            EXPECT_EQ(iEOM, c.last_day) << c.date;
            SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        });
    }
    // Buttons after the last day keep what they showed before: February after a 31-day month.
    run("19940301", [&](HWND dlg) {
        EXPECT_EQ(button(dlg, 2 + 28), "29"); // March 1994 begins on a Tuesday
        SendMessage(dlg, WM_COMMAND, IDC_MONTHPREV, 0);
        EXPECT_EQ(text_of_window(dlg), "Feb 01, 1994");
        EXPECT_EQ(button(dlg, 2 + 27), "28");
        EXPECT_EQ(button(dlg, 2 + 28), "29"); // left from March
        SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    });
}

TEST_F(Calendar, SteppingByMonthAndYear) {
    open_scheduler();
    struct Case {
        const char* from;
        int button;
        const char* to;
    } cases[] = {
        {"19940331", IDC_MONTHNEXT, "19940401"}, {"19941215", IDC_MONTHNEXT, "19950101"},
        {"19940115", IDC_MONTHPREV, "19931201"}, {"19940315", IDC_MONTHPREV, "19940201"},
        {"19940315", IDC_YEARNEXT, "19950315"},  {"19940315", IDC_YEARPREV, "19930315"},
        {"19960229", IDC_YEARNEXT, "19970228"},  {"19960229", IDC_YEARPREV, "19950228"},
        {"00010615", IDC_YEARPREV, "00010615"},  {"00010115", IDC_MONTHPREV, "00011201"},
        {"99991215", IDC_YEARNEXT, "99991215"},  {"99991215", IDC_MONTHNEXT, "99991215"},
    };
    for (const Case& c : cases) {
        // Stepping then cancelling leaves the day reached as the day shown.
        EXPECT_EQ(run(c.from, [&](HWND dlg) {
                      SendMessage(dlg, WM_COMMAND, c.button, 0);
                      SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
                  }),
                  c.to)
            << c.from << " " << c.button;
    }
}

TEST_F(Calendar, ADayButtonChoosesTheDayAndAnEmptyOneChangesNothing) {
    open_scheduler();
    add("19940520", "10:00", "ON THE TWENTIETH");
    // May 1994 begins on a Sunday: the 20th is on the third row's Friday.
    EXPECT_EQ(run("19940501", [](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDC_DAYFIRST + 19, 0); }), "19940520");
    EXPECT_EQ(lines()[slot_of("10:00")], "  10:00 " + pad("ON THE TWENTIETH", 25));
    // January 1994 begins on a Saturday: the first six buttons are empty; the 32nd place is after the 31st.
    EXPECT_EQ(run("19940115", [](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDC_DAYFIRST + 3, 0); }), "19940115");
    EXPECT_EQ(run("19940215", [](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDC_DAYFIRST + 40, 0); }), "19940215");
    // May 2021 begins on a Saturday, June on a Tuesday: after stepping, the buttons after 30 June still show
    // May's 27 to 31, and choose nothing.
    EXPECT_EQ(run("20210515",
                  [](HWND dlg) {
                      SendMessage(dlg, WM_COMMAND, IDC_MONTHNEXT, 0);
                      EXPECT_EQ(button(dlg, 32), "27");
                      SendMessage(dlg, WM_COMMAND, IDC_DAYFIRST + 32, 0);
                  }),
              "20210601");
}

// ---- alarms and purge

TEST_F(Scheduler, TheAlarmRingsOnceForTheArmedAppointmentAndIsSwitchedOff) {
    open_scheduler();
    std::vector<std::string> alarms;
    win::test::on_message_box([&](HWND box, const std::string& text, const std::string& caption, UINT) {
        alarms.push_back(caption + ":" + text);
        EXPECT_EQ(GetWindow(box, GW_OWNER), hSchedWindow);
        return IDOK;
    });
    // The minute may turn between reading the clock and the check: then try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        alarms.clear();
        D4ZAP(sched, 1, D4RECCOUNT(sched));
        char now[9];
        DATE4TIME_NOW(now);
        now[5] = '\0';
        char today[9];
        DATE4TODAY(today);
        // An appointment whose alarm is off but has the same alarm time comes first in the alarm order.
        add(today, "24:30", "ALARM OFF", "0", now);
        add(today, "24:45", "LUNCH WITH BOB", "1", now);
        show_day(today);
        ASSERT_STREQ(AlarmTimes[0], now);
        std::memcpy(SchedDate, "19940101", 9); // stepped in the calendar: the alarms are still today's
        CheckAlarm();
        CheckAlarm(); // rings once
        char after[9];
        DATE4TIME_NOW(after);
        if (std::strncmp(after, now, 5) != 0) continue;
        ASSERT_EQ(alarms, std::vector<std::string>{"Alarm!:LUNCH WITH BOB"});
        show_day(today); // the line loses its mark
        EXPECT_EQ(lines()[slot_of("24:45")], "  24:45 " + pad("LUNCH WITH BOB", 25));
        EXPECT_STREQ(AlarmTimes[0], "");
        const std::vector<std::string> stored = records();
        EXPECT_EQ(stored[0].substr(stored[0].size() - 8), std::string("|0|") + now);
        EXPECT_EQ(stored[1].substr(stored[1].size() - 8), std::string("|0|") + now);
        return;
    }
    FAIL() << "the clock kept turning its minute";
}

TEST_F(Scheduler, PurgeNeedsTheOpenSchedulerAndEmptiesItsList) {
    open_scheduler();
    char today[9];
    DATE4TODAY(today);
    add(today, "10:00", "KEEP ME");
    SendMessage(hSchedWindow, WM_COMMAND, IDC_SCHEDCLOSE, 0);
    boxes.clear();
    SendMessage(hPVWindow, WM_COMMAND, IDM_PURGE, 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"You must open the scheduler to purge it!"});
    open_scheduler();
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(lines()[slot_of("10:00")], "  10:00 " + pad("KEEP ME", 25));
    SendMessage(hPVWindow, WM_COMMAND, IDM_PURGE, 0);
    EXPECT_EQ(D4RECCOUNT(sched), 0);
    EXPECT_EQ(lines()[slot_of("10:00")], "  10:00");
}

TEST_F(Scheduler, ATableThatCannotBeReadIsKeptAndAMissingIndexIsBuiltAgain) {
    open_scheduler();
    add("19940315", "14:30", "KEPT");
    SendMessage(hSchedWindow, WM_COMMAND, IDC_SCHEDCLOSE, 0);

    std::filesystem::remove(dir / "sched.mdx");
    boxes.clear();
    open_scheduler();
    EXPECT_EQ(boxes, std::vector<std::string>{"Create schedule database and indexes!"});
    show_day("19940315");
    EXPECT_EQ(lines()[slot_of("14:30")], "  14:30 " + pad("KEPT", 25));
    SendMessage(hSchedWindow, WM_COMMAND, IDC_SCHEDCLOSE, 0);

    // An index whose tag orders by another key is built again.
    {
        CODE4 other;
        D4INIT(&other);
        other.auto_open = 0;
        DATA4* d = D4OPEN(&other, (dir / "sched").c_str());
        ASSERT_NE(d, nullptr);
        std::filesystem::remove(dir / "sched.mdx");
        const TAG4INFO foreign[] = {{"DTTM", "DTOS(DATE)+TIME", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
        ASSERT_NE(I4CREATE(d, nullptr, foreign), nullptr);
        D4INIT_UNDO(&other);
    }
    boxes.clear();
    open_scheduler();
    EXPECT_EQ(boxes, std::vector<std::string>{"Create schedule database and indexes!"});
    EXPECT_STREQ(T4EXPR(schedtag), "DTOC(DATE)+TIME");
    show_day("19940315");
    EXPECT_EQ(lines()[slot_of("14:30")], "  14:30 " + pad("KEPT", 25));
    SendMessage(hSchedWindow, WM_COMMAND, IDC_SCHEDCLOSE, 0);

    // A table file that is no table is neither replaced nor read; the window shows empty slots.
    const std::string damaged = "not a table at all";
    pvtest::write_file(dir / "sched.dbf", damaged);
    boxes.clear();
    SendMessage(hPVWindow, WM_COMMAND, IDM_SCHEDULE, 0);
    pump();
    EXPECT_EQ(boxes, std::vector<std::string>{"Can not open schedule!"});
    EXPECT_EQ(sched, nullptr);
    EXPECT_EQ(lines().size(), 96u);
    SendMessage(hSchedWindow, WM_COMMAND, IDC_SCHEDADD, 0); // nothing to add to: no dialog, no crash
    EXPECT_EQ(pvtest::read_file(dir / "sched.dbf"), damaged);
}

TEST_F(Scheduler, TheWindowsPanelsAndTheClockEachTick) {
    open_scheduler();
    auto pixel_of = [](const win::WindowImage& image, int x, int y) {
        POINT origin{0, 0};
        ClientToScreen(hSchedWindow, &origin);
        RECT window;
        GetWindowRect(hSchedWindow, &window);
        return image.pixels[static_cast<size_t>(y + origin.y - window.top) * image.width + (x + origin.x - window.left)];
    };
    // Dark pixels where the clock is drawn: its eight characters from (320,13).
    auto clock_ink = [&](const win::WindowImage& image) {
        int ink = 0;
        for (int y = 13; y < 30; ++y)
            for (int x = 320; x < 410; ++x) ink += pixel_of(image, x, y) == 0x000000u;
        return ink;
    };
    win::WindowImage image = win::window_image(hSchedWindow);
    for (auto [x1, y1, x2, y2] : {std::array{5, 5, 160, 35}, {250, 5, 415, 35}, {40, 270, 370, 320}}) {
        EXPECT_EQ(pixel_of(image, (x1 + x2) / 2, y1), 0x000000u) << x1; // black along the top and left
        EXPECT_EQ(pixel_of(image, x1, (y1 + y2) / 2), 0x000000u) << x1;
        EXPECT_EQ(pixel_of(image, (x1 + x2) / 2, y2), 0xFFFFFFu) << x1; // white along the bottom and right
        EXPECT_EQ(pixel_of(image, x2, (y1 + y2) / 2), 0xFFFFFFu) << x1;
    }
    EXPECT_EQ(clock_ink(image), 0); // painting leaves the clock to the timer
    CheckAlarm();
    image = win::window_image(hSchedWindow);
    EXPECT_GT(clock_ink(image), 20);
    EXPECT_EQ(pixel_of(image, 321, 14), 0xC0C0C0u); // on the window's grey, not a white box
}

} // namespace
