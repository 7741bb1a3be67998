// Contacts in the running program, headless: numbers from the number file, the edit dialog's keys and
// what it stores, the search dialog, deletion with the picture question, pack, and the browse window.
#include "program_fixture.h"

#include "dos/dos_file.h"

#include <set>

namespace {

class Contacts : public Program {
  protected:
    void SetUp() override {
        Program::SetUp();
        start();
        dialog_answer = [](HWND, const std::string&) {}; // windows shown stay open unless a test answers
    }
    void TearDown() override {
        win::test::on_message_box(nullptr);
        Program::TearDown();
    }
    std::string status() const { return pvtest::read_file(dir / "STATUS"); }
    // Records in the NAME order (deleted ones are not in it), as "LAST FIRST" pairs.
    std::vector<std::string> name_order() {
        std::vector<std::string> names;
        SelectTag("NAME");
        for (int r = D4TOP(customer); r == 0 && !D4EOF(customer); r = D4SKIP(customer, 1))
            names.push_back(current("A") + " " + current("B"));
        return names;
    }
    // Answers message boxes with `answer`, recording their text.
    void answer_boxes(int answer) {
        win::test::on_message_box([this, answer](HWND, const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return answer;
        });
    }
    void seed_contacts() { // besides the seed record (blank, number 0)
        add_contact("SMITH", "ADAM", "555-0300", 10);
        add_contact("SMITH", "JOHN", "555-0100", 11);
        add_contact("SMITHERS", "JOANNE", "555-0500", 12);
        add_contact("JONES", "MARY", "555-0200", 13);
    }
    // Runs the search dialog: `choose` picks the kind (a radio button), then the keys are set and OK pressed.
    void search(int radio, const char* first, const char* last = "") {
        dialog_answer = [=](HWND dlg, const std::string& caption) {
            if (caption != "SEARCH") return;
            if (radio != IDC_BYNAME) {
                CheckRadioButton(dlg, IDC_BYNAME, IDC_BYZIP, radio);
                SendMessage(dlg, WM_COMMAND, radio, 0);
            }
            SetDlgItemText(dlg, IDC_FIRSTTEXT, first);
            SetDlgItemText(dlg, IDC_LASTTEXT, last);
            SendMessage(dlg, WM_COMMAND, IDOK, 0);
        };
        SendMessage(hPVWindow, WM_COMMAND, IDM_FIND, 0);
        pump();
    }
};

// Records what has the focus each time it is asked, so a test can follow keys through a modal dialog.
std::vector<int> g_focus_seen;
LRESULT CALLBACK FocusProbe(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) g_focus_seen.push_back(GetDlgCtrlID(GetFocus()));
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace

TEST_F(Contacts, NumbersComeFromTheNumberFileOfTheOpenTable) {
    EXPECT_EQ(status(), "2\r\n") << "a new table's number file";
    struct Case {
        const char* before; // null: no file
        int number;
        const char* after;
    } cases[] = {
        {nullptr, 3, "3"}, // the fresh table's file, as created
        {"41 and more\r\n7", 42, "42"},
        {"", 1, "1"},
        {"  12", 13, "13"},
        {"32767", -32768, "-32768"}, // the counter is 16 bits wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(as created)");
        if (c.before) pvtest::write_file(dir / "STATUS", c.before);
        ASSERT_EQ(user_cust_append(), 0);
        EXPECT_EQ(std::stol(current("NTNUM")), c.number);
        EXPECT_EQ(status(), c.after);
        D4UNLOCK(customer);
    }

    // The public table's folder has its own number file.
    std::filesystem::create_directory(dir / "PUB");
    pvtest::write_file(dir / "PUB/STATUS", "100");
    std::snprintf(publicpath, sizeof publicpath, "%sPUB\\", here.c_str());
    PUBDATABASE = 1;
    ASSERT_EQ(user_cust_append(), 0);
    PUBDATABASE = 0;
    EXPECT_EQ(std::stol(current("NTNUM")), 101);
    EXPECT_EQ(pvtest::read_file(dir / "PUB/STATUS"), "101");
    EXPECT_EQ(status(), "-32768") << "the private one untouched";
    D4UNLOCK(customer);

    // Without a number file nothing is appended.
    std::filesystem::remove(dir / "STATUS");
    const long records = D4RECCOUNT(customer);
    boxes.clear();
    EXPECT_EQ(user_cust_append(), -1);
    EXPECT_EQ(D4RECCOUNT(customer), records);
    EXPECT_EQ(boxes, std::vector<std::string>{"Can not open the customer number\nstatus file"});
}

TEST_F(Contacts, TheEditDialogMovesWithItsKeysAndStoresUpperCase) {
    WNDCLASS wc{};
    wc.lpfnWndProc = FocusProbe;
    wc.lpszClassName = "FocusProbe";
    RegisterClass(&wc);
    HWND probe = CreateWindow("FocusProbe", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    g_focus_seen.clear();
    auto step = [&](UINT key) {
        win::test::press_key(key);
        PostMessage(probe, WM_USER, 0, 0);
    };
    dialog_answer = [&](HWND dlg, const std::string& caption) {
        if (caption != "CONTACT EDIT") return;
        SetDlgItemText(dlg, IDC_LASTNAME, "abcdefghijklmnopqrstuvwxyz1234"); // 30 characters
        for (UINT key : {'J', 'O', 'H', 'N'}) win::test::press_key(key);
        step(VK_RETURN);                 // First Name -> Last Name
        step(VK_UP);                     // -> First Name
        step(VK_UP);                     // wraps to Fax
        step(VK_DOWN);                   // wraps to First Name
        step(VK_UP);                     // Fax again
        win::test::press_key(VK_RETURN); // Enter in Fax saves and closes
    };
    SendMessage(hPVWindow, WM_COMMAND, IDM_ADD, 0);
    pump();
    EXPECT_EQ(g_focus_seen, (std::vector<int>{IDC_LASTNAME, IDC_FIRSTNAME, IDC_FAX, IDC_FIRSTNAME, IDC_FAX}));
    EXPECT_EQ(current("B"), "JOHN");
    EXPECT_EQ(current("A"), "ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(std::stol(current("NTNUM")), 3);
    EXPECT_FALSE(D4DELETED(customer));
    DestroyWindow(probe);

    // Add, then Cancel: the new record is deleted again and leaves every order.
    dialog_answer = [](HWND, const std::string& caption) {
        if (caption == "CONTACT EDIT") win::test::press_key(VK_ESCAPE);
    };
    SendMessage(hPVWindow, WM_COMMAND, IDM_ADD, 0);
    pump();
    EXPECT_EQ(D4RECCOUNT(customer), 3);
    D4GO(customer, 3);
    EXPECT_TRUE(D4DELETED(customer));
    EXPECT_EQ(name_order().size(), 2u);

    // Edit changes the current contact; its lock is released afterwards.
    D4GO(customer, 2);
    dialog_answer = [](HWND dlg, const std::string& caption) {
        if (caption != "CONTACT EDIT") return;
        EXPECT_EQ(text_of_window(GetDlgItem(dlg, IDC_FIRSTNAME)), "JOHN");
        SetDlgItemText(dlg, IDC_CITY, "springfield");
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
    };
    SendMessage(hPVWindow, WM_COMMAND, IDM_EDIT, 0);
    pump();
    D4GO(customer, 2);
    EXPECT_EQ(current("F"), "SPRINGFIELD");
    c4base.lock_attempts = 1;
    EXPECT_EQ(D4LOCK(customer, 2), 0) << "the record lock was released";
    c4base.lock_attempts = -1;
    D4UNLOCK(customer);
}

TEST_F(Contacts, SearchesByNameAndByPhone) {
    seed_contacts();
    search(IDC_BYNAME, "", "smi"); // a last-name prefix
    EXPECT_EQ(current("A") + " " + current("B"), "SMITH ADAM");
    search(IDC_BYNAME, "jo", "smi"); // SMI + JO: the first SMITH whose first name begins with JO
    EXPECT_EQ(current("A") + " " + current("B"), "SMITH JOHN");
    search(IDC_BYNAME, "mary"); // a first name alone: the first-name order
    EXPECT_EQ(current("A"), "JONES");
    EXPECT_TRUE(boxes.empty());

    search(IDC_BYPHONE, "555-0150"); // between two numbers: the next higher, no message
    EXPECT_EQ(current("E"), "555-0200");
    EXPECT_TRUE(boxes.empty());
    nextcust(); // the phone order stays selected
    EXPECT_EQ(current("E"), "555-0300");
    search(IDC_BYPHONE, "555-0999"); // beyond the highest
    EXPECT_EQ(boxes, std::vector<std::string>{"Match not found!"});
    EXPECT_EQ(current("E"), "555-0500") << "the last contact of the order";

    // Choosing Phone fills in the current contact's number with its blanks; OK finds it again.
    D4GO(customer, 3);
    std::string prefilled;
    dialog_answer = [&](HWND dlg, const std::string& caption) {
        if (caption != "SEARCH") return;
        CheckRadioButton(dlg, IDC_BYNAME, IDC_BYZIP, IDC_BYPHONE);
        SendMessage(dlg, WM_COMMAND, IDC_BYPHONE, 0);
        prefilled = text_of_window(GetDlgItem(dlg, IDC_FIRSTTEXT));
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
    };
    SendMessage(hPVWindow, WM_COMMAND, IDM_FIND, 0);
    pump();
    EXPECT_EQ(prefilled, "555-0100" + std::string(17, ' '));
    EXPECT_EQ(D4RECNO(customer), 3);
    EXPECT_EQ(SearchType, 2);

    search(IDC_BYNAME, "", ""); // nothing given: nothing moves
    EXPECT_EQ(D4RECNO(customer), 3);
}

// Choosing a search by anything but the name hides the last name's label and field: the dialog shows its
// own background where they stood, not a picture of them.
TEST_F(Contacts, TheHiddenLastNameLeavesNothingBehind) {
    seed_contacts();
    std::vector<std::string> left_drawn;
    dialog_answer = [&](HWND dlg, const std::string& caption) {
        if (caption != "SEARCH") return;
        RECT frame, field, label;
        GetWindowRect(dlg, &frame);
        GetWindowRect(GetDlgItem(dlg, IDC_LASTTEXT), &field);
        GetWindowRect(GetDlgItem(dlg, IDC_LASTLABEL), &label);
        for (int radio : {IDC_BYBUSINESS, IDC_BYPHONE, IDC_BYCITY, IDC_BYSTATE, IDC_BYZIP}) {
            CheckRadioButton(dlg, IDC_BYNAME, IDC_BYZIP, radio);
            SendMessage(dlg, WM_COMMAND, radio, 0);
            UpdateWindow(dlg);
            const win::WindowImage image = win::window_image(dlg);
            const std::pair<const char*, RECT> places[] = {{": field", field}, {": label", label}};
            for (const auto& [what, r] : places) {
                std::set<uint32_t> colours;
                for (LONG y = r.top; y < r.bottom; ++y)
                    for (LONG x = r.left; x < r.right; ++x)
                        colours.insert(image.pixels[static_cast<size_t>(y - frame.top) * image.width +
                                                    static_cast<size_t>(x - frame.left)]);
                if (colours.size() != 1 || *colours.begin() == 0xFFFFFFu)
                    left_drawn.push_back(std::to_string(radio) + what);
            }
            CheckRadioButton(dlg, IDC_BYNAME, IDC_BYZIP, IDC_BYNAME); // and back: shown again
            SendMessage(dlg, WM_COMMAND, IDC_BYNAME, 0);
            UpdateWindow(dlg);
        }
        SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    };
    SendMessage(hPVWindow, WM_COMMAND, IDM_FIND, 0);
    pump();
    EXPECT_EQ(left_drawn, std::vector<std::string>{}) << "drawn where nothing stands any more";
}

TEST_F(Contacts, DeletionHidesAContactAndPackRemovesIt) {
    seed_contacts();
    boxes.clear();
    D4GO(customer, 1);
    CustomerDelete(); // the seed record stays
    EXPECT_EQ(boxes,
              std::vector<std::string>{"You can not delete this record because\nit would empty the file!"});
    EXPECT_FALSE(D4DELETED(customer));

    SelectTag("NAME");
    D4GO(customer, 3); // SMITH JOHN
    CustomerDelete();
    EXPECT_EQ(current("A") + " " + current("B"), "SMITHERS JOANNE") << "the next in the order";
    const std::vector<std::string> expected = {"FIRST RECORD", "JONES MARY", "SMITH ADAM", "SMITHERS JOANNE"};
    EXPECT_EQ(name_order(), expected);
    SelectTag("PHONE");
    SeekClient("555-0100");
    EXPECT_NE(current("E"), "555-0100") << "gone from the phone order too";

    SelectTag("NAME");
    D4GO(customer, 4); // SMITHERS, last in name order
    CustomerDelete();
    EXPECT_EQ(D4RECNO(customer), 1);

    CustomerPack();
    EXPECT_EQ(D4RECCOUNT(customer), 3);
    SelectTag("NAME");
    EXPECT_EQ(name_order(), (std::vector<std::string>{"FIRST RECORD", "JONES MARY", "SMITH ADAM"}));
}

TEST_F(Contacts, DeletingAContactWithAPictureAsksAboutItsFiles) {
    seed_contacts();
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        const long record = answer == IDYES ? 2 : 3;
        D4GO(customer, record);
        const std::string number = std::to_string(std::stol(current("NTNUM"))); // the names have no blanks
        pvtest::write_file(dir / ("P" + number + ".BMP"), "BM picture");
        pvtest::write_file(dir / ("N" + number + ".PVN"), "notes");
        boxes.clear();
        answer_boxes(answer);
        CustomerDelete();
        EXPECT_EQ(boxes, std::vector<std::string>{"Delete picture and/or notes?"});
        EXPECT_EQ(std::filesystem::exists(dir / ("P" + number + ".BMP")), answer == IDNO);
        EXPECT_EQ(std::filesystem::exists(dir / ("N" + number + ".PVN")), answer == IDNO);
    }
    // Without a picture nothing is asked and the notes stay.
    D4GO(customer, 4);
    pvtest::write_file(dir / "N12.PVN", "notes");
    boxes.clear();
    CustomerDelete();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "N12.PVN"));
}

TEST_F(Contacts, TheBrowseWindowListsTenAtATime) {
    add_contact("SMITH", "JOHN", "555-0100", 11);
    add_contact("JONES", "MARY", "555-0200", 12);
    add_contact("BROWN", "ALICE", "555-0300", 13);
    SearchType = 2;
    SelectTag("NAME");
    D4TOP(customer);
    SendMessage(hPVWindow, WM_COMMAND, IDM_BROWSE, 0);
    pump();
    ASSERT_TRUE(hDBFBrowseWnd);
    EXPECT_EQ(text_of_window(hDBFBrowseWnd), "Browse");
    EXPECT_EQ(numinlist, 4);
    EXPECT_EQ(text_of_window(hwlbut[0]), "ALICE BROWN - 555-0300");
    EXPECT_EQ(text_of_window(hwlbut[1]), "RECORD FIRST - ");
    EXPECT_EQ(text_of_window(hwlbut[3]), "JOHN SMITH - 555-0100");
    EXPECT_EQ(text_of_window(hwlbut[4]), "");
    SendMessage(hDBFBrowseWnd, WM_COMMAND, IDC_BROWSELINE + 9, 0); // an empty line: record 1
    pump();
    EXPECT_FALSE(hDBFBrowseWnd);
    EXPECT_EQ(D4RECNO(customer), 1);

    // A long line is cut to 50 characters.
    D4GO(customer, 2);
    F4ASSIGN(D4FIELD(customer, "B"), "ABCDEFGHIJKLMNOPQRSTUVWXY");
    F4ASSIGN(D4FIELD(customer, "A"), "ABCDEFGHIJKLMNOPQRSTUVWXY");
    D4FLUSH(customer);
    D4UNLOCK(customer);
    D4TOP(customer);
    CustBrowse(hPVWindow);
    pump();
    EXPECT_EQ(text_of_window(hwlbut[0]).size(), 50u);
    SendMessage(hDBFBrowseWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
}

TEST_F(Contacts, BrowsingMovesLinesPagesAndTheThumb) {
    for (int i = 0; i < 29; ++i) { // with the seed record, 30 contacts: NAME01 .. NAME29 after it
        char last[16];
        std::snprintf(last, sizeof last, "NAME%02d", i + 1);
        add_contact(last, "X", "", 100 + i);
    }
    SearchType = 1;
    SelectTag("NAME");
    D4TOP(customer);
    CustBrowse(hPVWindow);
    pump();
    auto key = [](WPARAM vk) {
        SendMessage(hDBFBrowseWnd, WM_KEYDOWN, vk, 0);
        pump();
    };
    for (int i = 0; i < 9; ++i) key(VK_DOWN);
    EXPECT_EQ(ListCurSel, 9);
    EXPECT_EQ(text_of_window(hwlbut[0]), "RECORD FIRST") << "no scrolling yet: the seed record on top";
    key(VK_DOWN); // at the bottom line: one record on, the bottom line stays lit
    EXPECT_EQ(ListCurSel, 9);
    EXPECT_EQ(text_of_window(hwlbut[0]), "X NAME01");
    EXPECT_EQ(text_of_window(hwlbut[9]), "X NAME10");

    key(VK_NEXT);
    key(VK_NEXT);
    EXPECT_EQ(text_of_window(hwlbut[0]), "X NAME21");
    EXPECT_EQ(numinlist, 9);
    key(VK_NEXT); // near the end: the last record on the top line
    EXPECT_EQ(text_of_window(hwlbut[0]), "X NAME29");
    EXPECT_EQ(numinlist, 1);
    key(VK_NEXT);
    EXPECT_EQ(text_of_window(hwlbut[0]), "X NAME29");

    SendMessage(hDBFBrowseWnd, WM_VSCROLL, MAKELPARAM(SB_THUMBPOSITION, 50),
                reinterpret_cast<LPARAM>(hDBFScrollBar));
    pump();
    const std::string middle = text_of_window(hwlbut[0]);
    EXPECT_TRUE(middle >= "X NAME10" && middle <= "X NAME20") << middle; // about the middle
    EXPECT_NEAR(GetScrollPos(hDBFScrollBar, SB_CTL), 50, 5);

    const std::string lit = text_of_window(hwlbut[ListCurSel]);
    key(VK_RETURN); // the highlighted line becomes the contact window's contact
    EXPECT_FALSE(hDBFBrowseWnd);
    EXPECT_EQ(current("B") + " " + current("A"), lit);
}
