// PVWIN's modules in one process, headless: the configuration files and their secrets, the contact
// table's opening and repair, the seeks, the administrator gate, the system menu and the card.
#include "program_fixture.h"
#include "pvwin.h"
#include "secrets.h"

#include "machine/card/card.h"
#include "machine/machine.h"
#include "temp_dir.h"
#include "win/display.h"
#include "win/test_support.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What a field's parent was sent, as command * 10 + lParam.
std::vector<int> g_edit_owner_commands;
LRESULT CALLBACK EditOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && lParam == 1) // what the arrow keys send; not the field's own notices
        g_edit_owner_commands.push_back(static_cast<int>(LOWORD(wParam)) * 10 + static_cast<int>(lParam));
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace

TEST(Secrets, PasswordsAreDigestedAndCodesEncrypted) {
    pvtest::TempDir dir;
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    const std::string digest = secrets::password_digest("Secret9");
    EXPECT_TRUE(secrets::is_password_digest(digest));
    EXPECT_NE(digest, "NONE");
    EXPECT_TRUE(secrets::password_matches(digest, "Secret9"));
    EXPECT_FALSE(secrets::password_matches(digest, "secret9")); // letter case counts
    EXPECT_TRUE(secrets::password_matches("plain", "plain"));   // an old line in clear
    const std::string line = secrets::protect("1234 5678");
    EXPECT_TRUE(secrets::is_protected(line));
    EXPECT_EQ(line.find("1234"), std::string::npos);
    std::string clear;
    EXPECT_TRUE(secrets::reveal(line, clear));
    EXPECT_EQ(clear, "1234 5678");
    std::string damaged = line;
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(secrets::reveal(damaged, clear));
    const std::string empty = secrets::protect(""); // a box of nonce and tag alone
    EXPECT_TRUE(secrets::reveal(empty, clear));
    EXPECT_EQ(clear, "");
    // The key file is the user's alone.
    EXPECT_EQ(std::filesystem::status(dir / "config/parvela/key").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Program, ConfigurationLinesAreReadWholeAndSecretsProtectedWhenWritten) {
    // A long value keeps its own line; a password and a calling-card code found in clear are accepted.
    const std::string long_path = "C:\\" + std::string(100, 'P') + "\\";
    pvtest::write_file(dir / "netset.pvw",
                       "1\r\n" + long_path + "\r\n" + here + "\r\nletmein\r\n1\r\n0\r\nx\r\n1\r\n");
    ReadNetConfig();
    EXPECT_EQ(NETWORKABLE, 1);
    EXPECT_EQ(std::string(publicpath), long_path);
    EXPECT_EQ(std::string(privatepath), here);
    EXPECT_EQ(std::string(admpassword), "letmein");
    EXPECT_EQ(std::vector<int>({ADDPERM, EDITPERM, DELPERM, PACKPERM}), std::vector<int>({1, 0, 0, 1}));
    pvtest::write_file(dir / "setup.pvw", "BELL.WAV\r\nCOM3\r\n9,,\r\n5551234\r\n");
    ReadConfigLocal();
    EXPECT_EQ(std::string(ConfigComPt), "COM3");
    EXPECT_EQ(std::string(creditcode), "5551234");

    // Writing through the dialogs' OK stores the digest and the encrypted code, and reading takes them back.
    dialog_answer = [](HWND shown, const std::string& caption) {
        if (caption == "NETWORK Setup" || caption == "Local Configure")
            win::test::press_key(VK_RETURN, GetFocus());
        else if (caption == "Enter Password") {
            for (char c : std::string("LETMEIN")) win::test::press_key(static_cast<UINT>(c), GetFocus());
            win::test::press_key(VK_RETURN, GetFocus());
        }
        (void)shown;
    };
    EXPECT_EQ(ConfigSystem(nullptr), 1);
    const std::string setup = pvtest::read_file(dir / "setup.pvw");
    EXPECT_EQ(setup.find("5551234"), std::string::npos);
    ReadConfigLocal();
    EXPECT_EQ(std::string(creditcode), "5551234");
}

TEST_F(Program, FirstStartMakesTheTableAndAMissingIndexIsRebuiltKeepingTheRecords) {
    start();
    EXPECT_EQ(text_of_window(hPVWindow), "Parvela - PRIVATE");
    EXPECT_EQ(D4RECCOUNT(customer), 1);
    EXPECT_EQ(current("A"), "FIRST");
    EXPECT_EQ(pvtest::read_file(dir / "STATUS"), "2\r\n");
    add_contact("SMITH", "JOHN", "555-0100", 2);
    add_contact("JONES", "MARY", "555-0200", 3);
    D4CLOSE(customer);
    customer = nullptr;
    std::filesystem::remove(dir / "PHN.MDX");
    ASSERT_EQ(PrivateDatabase(), 0);
    EXPECT_EQ(D4RECCOUNT(customer), 3);
    EXPECT_TRUE(std::filesystem::exists(dir / "PHN.MDX"));
    EXPECT_EQ(current("A"), "FIRST"); // ordered by last name: FIRST, JONES, SMITH
    nextcust();
    EXPECT_EQ(current("A"), "JONES");
}

TEST_F(Program, AnUnreadableTableIsReportedNotReplaced) {
    start();
    D4CLOSE(customer);
    customer = nullptr;
    pvtest::write_file(dir / "PHN.DBF", "this is not a table");
    std::filesystem::remove(dir / "PHN.MDX");
    EXPECT_EQ(PrivateDatabase(), -1);
    EXPECT_EQ(pvtest::read_file(dir / "PHN.DBF"), "this is not a table"); // kept for repair
    EXPECT_EQ(PUBDATABASE, 1);                                            // the other table counts as chosen
}

TEST_F(Program, SeeksAndStepping) {
    start();
    add_contact("SMITH", "JOHN", "555-0300", 2);
    add_contact("SMITH", "JOANNA", "555-0100", 3);
    add_contact("SMYTHE", "ANN", "555-0200", 4);
    SelectTag("NAME");
    EXPECT_EQ(SeekClient("SMI"), 0);
    EXPECT_EQ(current("B"), "JOANNA"); // the first SMI... in last-name order
    EXPECT_EQ(SeekClient2("SMI", "JOH"), 0);
    EXPECT_EQ(current("B"), "JOHN");
    boxes.clear();
    EXPECT_EQ(SeekClient("ZZZ"), -1);
    EXPECT_EQ(boxes, std::vector<std::string>{"Match not found!"});
    EXPECT_EQ(current("A"), "SMYTHE"); // the last contact
    nextcust();
    EXPECT_EQ(current("A"), "SMYTHE"); // stays at the end
    SelectTag("PHONE");
    EXPECT_EQ(SeekClient("555-0150"), 0);
    EXPECT_EQ(current("E"), "555-0200"); // the next higher number, no message
    boxes.clear();
    SelectTag("NOSUCH");
    EXPECT_EQ(boxes, std::vector<std::string>{"Can not open index!"});
    nextcust();
    EXPECT_EQ(current("E"), "555-0300"); // still in telephone order
    EXPECT_EQ(NEStrCmp("SMI", "SMITH"), 1);
    EXPECT_EQ(NEStrCmp("", "X"), 1);
    EXPECT_EQ(NEStrCmp("SMA", "SMITH"), 0);
}

TEST_F(Program, TheAdministratorGateAsksOnlyWhereItMust) {
    struct Case {
        int16_t public_table;
        bool password_set;
        int16_t add_permission;
        const char* typed;
        bool asks;
    } cases[] = {
        {0, true, 0, "", false},     // the private table is never guarded
        {1, false, 0, "", false},    // no password set
        {1, true, 1, "", false},     // adding allowed without it
        {1, true, 0, "ADMIN", true}, // asks; right
        {1, true, 0, "WRONG", true}, // asks; wrong
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.public_table ? " public" : " private"));
        PUBDATABASE = c.public_table;
        std::snprintf(admpassword, sizeof admpassword, "%s",
                      c.password_set ? secrets::password_digest("admin").c_str()
                                     : "NONE"); // keys type lower case
        ADDPERM = c.add_permission;
        shown_captions.clear();
        const std::string typed = c.typed;
        dialog_answer = [typed](HWND, const std::string& caption) {
            if (caption == "CONTACT EDIT") win::test::press_key(VK_ESCAPE, GetFocus()); // nothing added
            if (caption != "Enter Password") return;
            for (char ch : typed) win::test::press_key(static_cast<UINT>(ch), GetFocus());
            win::test::press_key(VK_RETURN, GetFocus());
        };
        SendMessage(hPVWindow, WM_COMMAND, IDM_ADD, 0);
        pump();
        auto shown = [&](const char* caption) {
            return std::find(shown_captions.begin(), shown_captions.end(), caption) != shown_captions.end();
        };
        EXPECT_EQ(shown("Enter Password"), c.asks);
        EXPECT_EQ(shown("CONTACT EDIT"), std::strcmp(c.typed, "WRONG") != 0)
            << "a wrong password adds nothing";
    }
    PUBDATABASE = 0;
}

TEST_F(Program, SizeAndMaximizeDoNothingAndCloseEndsTheProgram) {
    start();
    RECT before, after;
    GetWindowRect(hPVWindow, &before);
    SendMessage(hPVWindow, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    SendMessage(hPVWindow, WM_SYSCOMMAND, SC_SIZE, 0);
    GetWindowRect(hPVWindow, &after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_FALSE(IsZoomed(hPVWindow));
    HWND main = hMainWindow;
    SendMessage(hPVWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(main));
    MSG m;
    bool quit = false;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) quit = quit || m.message == WM_QUIT;
    EXPECT_TRUE(quit);
}

TEST_F(Program, TheCardsFramesAndAPressedButton) {
    start();
    win::WindowImage image = win::window_image(hPVWindow);
    POINT origin{0, 0};
    ClientToScreen(hPVWindow, &origin);
    RECT window;
    GetWindowRect(hPVWindow, &window);
    auto pixel = [&](int x, int y) {
        return image.pixels[static_cast<size_t>(y + origin.y - window.top) * image.width +
                            (x + origin.x - window.left)];
    };
    // The names panel (7,48)-(303,112): black along the top and left, white along the bottom and right.
    EXPECT_EQ(pixel(7, 48), 0x000000u);
    EXPECT_EQ(pixel(150, 48), 0x000000u);
    EXPECT_EQ(pixel(7, 100), 0x000000u);
    EXPECT_EQ(pixel(150, 112), 0xFFFFFFu);
    EXPECT_EQ(pixel(303, 60), 0xFFFFFFu);
    EXPECT_EQ(pixel(150, 80), 0xC0C0C0u); // the panel's grey inside
    // The Add button pressed: its frame flattens to one grey line along top and left.
    HWND add = GetDlgItem(hPVWindow, IDM_ADD);
    SendMessage(add, BM_SETSTATE, TRUE, 0);
    image = win::window_image(hPVWindow);
    EXPECT_EQ(pixel(240, 6), 0x808080u); // the first line inside the outline
    EXPECT_EQ(pixel(241, 7), 0xC0C0C0u); // no second line
    SendMessage(add, BM_SETSTATE, FALSE, 0);
    image = win::window_image(hPVWindow);
    EXPECT_EQ(pixel(240, 6), 0xFFFFFFu); // raised: white lines
    EXPECT_EQ(pixel(241, 7), 0xFFFFFFu);
}

TEST_F(Program, TheCommandLineSeeksSurnameThenGivenNames) {
    start();
    add_contact("SMITH", "JOHN", "555-0100", 2);
    add_contact("SMITH", "ALICE", "555-0200", 3);
    add_contact("TAYLOR", "BOB", "555-0300", 4);
    struct Case {
        const char* line;
        const char* last;
        const char* first;
    } cases[] = {
        {"s", "FIRST", "RECORD"},        // one character: no seek, the first contact stays
        {"smith john", "SMITH", "JOHN"}, // upper-cased, surname padded, then the given name
        {"taylor", "TAYLOR", "BOB"},     // one word: the surname alone
        {"smith ", "SMITH", "ALICE"},    // a trailing blank changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        D4TOP(customer);
        CommandLineSeek(c.line);
        EXPECT_EQ(current("A"), c.last);
        EXPECT_EQ(current("B"), c.first);
    }
}

TEST_F(Program, PublicAndPrivateSwitchWithTheirCheckMarks) {
    write_configuration("NONE", "1");
    start();
    HMENU menu = GetMenu(hPVWindow);
    EXPECT_EQ(GetMenuState(menu, IDM_PUBLIC, MF_BYCOMMAND) & MF_GRAYED, 0u); // multi-user: Public enabled
    std::filesystem::create_directory(dir / "pub");
    std::snprintf(publicpath, sizeof publicpath, "%s", dos_form(dir.path() / "pub").c_str());
    SendMessage(hPVWindow, WM_COMMAND, IDM_PUBLIC, 0);
    EXPECT_EQ(text_of_window(hPVWindow), "Parvela - PUBLIC");
    EXPECT_EQ(PUBDATABASE, 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "pub/PHN.DBF"));
    EXPECT_EQ(GetMenuState(menu, IDM_PUBLIC, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(menu, IDM_PRIVATE, MF_BYCOMMAND) & MF_CHECKED, 0u);
    SendMessage(hPVWindow, WM_COMMAND, IDM_PRIVATE, 0);
    EXPECT_EQ(text_of_window(hPVWindow), "Parvela - PRIVATE");
    // A public folder that cannot hold a table: the message, and the program ends.
    std::snprintf(publicpath, sizeof publicpath, "%s", "C:\\no\\such\\folder\\");
    boxes.clear();
    HWND main = hMainWindow;
    SendMessage(hPVWindow, WM_COMMAND, IDM_PUBLIC, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("There was a serious error opening the public database!", 0), 0u);
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(Program, ThePublicItemIsGreyedAndItsKeyDeliversNothingWhenNotMultiUser) {
    start();
    EXPECT_EQ(GetMenuState(GetMenu(hPVWindow), IDM_PUBLIC, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    MSG key{hPVWindow, WM_KEYDOWN, VK_ADD, 1, 0, {0, 0}};
    EXPECT_TRUE(
        TranslateAccelerator(hPVWindow, hAccel ? hAccel : LoadAccelerators(nullptr, "PVACCEL"), &key));
    EXPECT_EQ(text_of_window(hPVWindow), "Parvela - PRIVATE");
}

TEST_F(Program, ConfigurationDialogsEdgeCases) {
    // The port: a fourth character that is no digit 1 to 4 checks COM2.
    pvtest::write_file(dir / "setup.pvw", "ALARM.WAV\r\nCOM9\r\n0,,,\r\n#,,,\r\n");
    dialog_answer = [](HWND, const std::string& caption) {
        if (caption == "Local Configure") win::test::press_key(VK_RETURN, GetFocus());
    };
    ConfigSystem(nullptr);
    EXPECT_EQ(std::string(ConfigComPt), "COM2");

    // The private folder is made when setup.pvw is not there yet.
    std::snprintf(privatepath, sizeof privatepath, "%s", dos_form(dir.path() / "mine").c_str());
    ConfigSystem(nullptr);
    EXPECT_EQ(pvtest::read_file(dir / "mine/setup.pvw"), "ALARM.WAV\r\nCOM1\r\n0,,,\r\n#,,,\r\n");

    // Folders typed without the closing backslash get one; a new password of 12 characters keeps 9.
    const std::string typed_public = "C:\\shared\\folder";
    dialog_answer = [&](HWND dlg, const std::string& caption) {
        if (caption == "NETWORK Setup") {
            SetDlgItemText(dlg, IDC_PUBLICPATH, typed_public.c_str());
            PostMessage(dlg, WM_COMMAND, IDC_SETPASSWORD, 0); // Admin. Password
        } else if (caption == "Enter New Password") {
            for (char c : std::string("ABCDEFGHIJKL")) win::test::press_key(static_cast<UINT>(c), GetFocus());
            win::test::press_key(VK_RETURN, GetFocus());
            PostMessage(GetWindow(dlg, GW_OWNER), WM_COMMAND, IDOK, 0); // then OK in the network dialog
        }
    };
    EXPECT_EQ(ConfigNetwork(nullptr), 1);
    EXPECT_EQ(std::string(publicpath), typed_public + "\\");
    EXPECT_TRUE(secrets::password_matches(admpassword, "abcdefghi")); // keys typed without Shift
    EXPECT_FALSE(secrets::password_matches(admpassword, "abcdefghijkl"));
    const std::string net = pvtest::read_file(dir / "netset.pvw");
    EXPECT_EQ(net.find("abcdefghi"), std::string::npos); // only the digest is written

    // With the password set, a wrong one closes the network dialog at once.
    shown_captions.clear();
    dialog_answer = [](HWND, const std::string& caption) {
        if (caption == "Enter Password") {
            for (char c : std::string("WRONG")) win::test::press_key(static_cast<UINT>(c), GetFocus());
            win::test::press_key(VK_RETURN, GetFocus());
        }
    };
    EXPECT_EQ(ConfigNetwork(nullptr), 0);
    EXPECT_EQ(pvtest::read_file(dir / "netset.pvw"), net); // nothing written
}

// A secret is never written in clear: when the key folder cannot be used or the password cannot be
// digested, the file keeps what it held, the user is told why, and the values stay in force for the run.
TEST_F(Program, SecretsThatCannotBeProtectedAreNeverWritten) {
    // A code kept under a key that this run cannot reach (the user's key folder lies under a plain file,
    // where no folder can ever be made, even by root), and a new code set that must be protected.
    const std::string setup = "BELL.WAV\r\nCOM3\r\n9,,\r\n" + secrets::protect("5551234") + "\r\n";
    pvtest::write_file(dir / "setup.pvw", setup);
    pvtest::write_file(dir / "plain-file", "x");
    setenv("XDG_CONFIG_HOME", (dir / "plain-file/config").c_str(), 1);
    dialog_answer = [](HWND dlg, const std::string& caption) {
        if (caption == "Credit Card") {
            SetDlgItemText(dlg, IDC_CARDCODE, "7654321");
            SendMessage(dlg, WM_COMMAND, IDOK, 0);
        } else if (caption == "Local Configure") {
            SendMessage(dlg, WM_COMMAND, IDC_PHONECARD, 0);
            win::test::press_key(VK_RETURN, GetFocus());
        }
    };
    boxes.clear();
    EXPECT_EQ(ConfigSystem(nullptr), 1);
    EXPECT_EQ(pvtest::read_file(dir / "setup.pvw"), setup) << "kept as it was";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("not saved"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(dir / "plain-file/config/parvela"), std::string::npos) << boxes[0];

    const std::string net = pvtest::read_file(dir / "netset.pvw");
    secrets::fail_hashing_for_tests(true);
    dialog_answer = [](HWND dlg, const std::string& caption) {
        if (caption == "NETWORK Setup") {
            PostMessage(dlg, WM_COMMAND, IDC_SETPASSWORD, 0);
        } else if (caption == "Enter New Password") {
            for (char c : std::string("SECRET9")) win::test::press_key(static_cast<UINT>(c), GetFocus());
            win::test::press_key(VK_RETURN, GetFocus());
            PostMessage(GetWindow(dlg, GW_OWNER), WM_COMMAND, IDOK, 0);
        }
    };
    boxes.clear();
    EXPECT_EQ(ConfigNetwork(nullptr), 1);
    secrets::fail_hashing_for_tests(false);
    EXPECT_EQ(pvtest::read_file(dir / "netset.pvw"), net) << "kept as it was";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("not saved in netset.pvw"), std::string::npos) << boxes[0];
    EXPECT_TRUE(secrets::password_matches(admpassword, "secret9")) << "in force for this run";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = pvtest::read_file(entry.path());
        EXPECT_EQ(bytes.find("5551234"), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find("7654321"), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find("secret9"), std::string::npos) << entry.path();
    }
}

// A first start where the configuration cannot be made (the working folder is gone, so netset.pvw can be
// neither read nor created) shows the error once and ends: no About box, no further dialog, no table, and
// the quit reaches the end of the start rather than being lost in a box.
TEST_F(Program, AFirstStartThatCannotMakeItsConfigurationEnds) {
    const auto gone = dir / "gone";
    std::filesystem::create_directories(gone);
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);
    UnregisterClass("TestClass", nullptr); // as in a fresh process: start-up registers them
    UnregisterClass("PVClass", nullptr);
    shown_captions.clear();
    EXPECT_EQ(WINMAIN(reinterpret_cast<HINSTANCE>(0x400000), nullptr, "", SW_SHOWNORMAL), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Error Creating Config Files!"});
    EXPECT_EQ(std::count(shown_captions.begin(), shown_captions.end(), "Parvela 1.0"), 0) << "no About box";
    EXPECT_FALSE(IsWindow(hMainWindow));
    EXPECT_FALSE(IsWindow(hPVWindow));
    EXPECT_EQ(customer, nullptr) << "no table opened or made";
    std::filesystem::current_path(dir.path());
    pump();
    D4INIT(&c4base); // for the fixture's own tear-down
}

TEST_F(Program, AnUnopenablePrivateTableAtStartIsFatal) {
    pvtest::write_file(dir / "PHN.DBF", "not a table either");
    UnregisterClass("TestClass", nullptr); // as in a fresh process: start-up registers them
    UnregisterClass("PVClass", nullptr);
    EXPECT_EQ(WINMAIN(reinterpret_cast<HINSTANCE>(0x400000), nullptr, "", SW_SHOWNORMAL), 0);
    EXPECT_NE(
        std::find(boxes.begin(), boxes.end(), "There was a serious error opening the PRIVATE\ndatabase."),
        boxes.end());
    EXPECT_FALSE(IsWindow(hMainWindow));
    EXPECT_FALSE(IsWindow(hPVWindow));
    D4INIT(&c4base); // for the fixture's own tear-down
}

// Start-up asks the video library how its initialization went; the library stays loaded until the
// program ends, and its unloading saves the card's settings.
TEST_F(Program, TheVideoCardIsUsableOnlyWhenTheLibraryFoundIt) {
    machine::use_manual_clock(true);
    machine::card::install(0x2AD6, 0, 1);
    setenv("STROBIXCF", (here.substr(0, here.size() - 1) + " A2AD6 I11").c_str(), 1);
    pvtest::write_file(dir / "PHN.DBF", "not a table"); // start-up ends right after asking
    for (const bool card : {true, false}) {
        SCOPED_TRACE(card ? "card" : "no card");
        if (!card) machine::card::remove();
        std::filesystem::remove(dir / "orlanda.cfg");
        UnregisterClass("TestClass", nullptr);
        UnregisterClass("PVClass", nullptr);
        VIDCAP = card ? 0 : 1;
        EXPECT_EQ(WINMAIN(reinterpret_cast<HINSTANCE>(0x400000), nullptr, "", SW_SHOWNORMAL), 0);
        EXPECT_EQ(VIDCAP, card ? 1 : 0);
        EXPECT_EQ(std::filesystem::exists(dir / "orlanda.cfg"), card)
            << "saved when the library was unloaded";
    }
    D4INIT(&c4base); // for the fixture's own tear-down
    unsetenv("STROBIXCF");
    machine::reset();
}

TEST_F(Program, EveryPanelIsFramedAtItsPixelsAndAPressedIconMoves) {
    start();
    POINT origin{0, 0};
    ClientToScreen(hPVWindow, &origin);
    RECT window;
    GetWindowRect(hPVWindow, &window);
    auto pixel_of = [&](const win::WindowImage& image, int x, int y) {
        return image.pixels[static_cast<size_t>(y + origin.y - window.top) * image.width +
                            (x + origin.x - window.left)];
    };
    win::WindowImage image = win::window_image(hPVWindow);
    const RECT panels[] = {{7, 48, 303, 112}, {7, 128, 303, 212}, {7, 228, 303, 292}, {314, 49, 467, 152}};
    for (const RECT& p : panels) {
        SCOPED_TRACE(p.top);
        EXPECT_EQ(pixel_of(image, p.left, p.top), 0x000000u);        // top left: black
        EXPECT_EQ(pixel_of(image, p.right - 1, p.top), 0x000000u);   // the top line stops short of the corner
        EXPECT_EQ(pixel_of(image, p.left, p.bottom - 1), 0x000000u); // the left line too
        EXPECT_EQ(pixel_of(image, p.left + 1, p.bottom), 0xFFFFFFu); // bottom: white
        EXPECT_EQ(pixel_of(image, p.right, p.bottom - 1), 0xFFFFFFu); // right: white
        EXPECT_EQ(pixel_of(image, p.right, p.top), 0xC0C0C0u);        // the last point of a line is not drawn
    }
    // The Add button (239,5) 100 x 35: its icon moves one pixel right and down while pressed.
    HDC measure = CreateCompatibleDC(nullptr);
    TEXTMETRIC tm{};
    GetTextMetrics(measure, &tm);
    DeleteDC(measure);
    const int icon_x = 239 + (100 - (3 * static_cast<int>(tm.tmAveCharWidth) + 32)) / 2 - 5,
              icon_y = 5 + (35 - 32) / 2;
    HWND add = GetDlgItem(hPVWindow, IDM_ADD);
    const win::WindowImage released = win::window_image(hPVWindow);
    SendMessage(add, BM_SETSTATE, TRUE, 0);
    const win::WindowImage pressed = win::window_image(hPVWindow);
    SendMessage(add, BM_SETSTATE, FALSE, 0);
    int differing = 0, dark = 0;
    for (int y = 4; y < 30; ++y)
        for (int x = 4; x < 30; ++x) {
            const uint32_t before = pixel_of(released, icon_x + x, icon_y + y);
            differing += before != pixel_of(pressed, icon_x + x + 1, icon_y + y + 1);
            dark += before == 0x000000u;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(dark, 20); // the icon is there
}

TEST_F(Program, TheEditFieldsArrowKeysBecomeCommands) {
    start();
    WNDCLASS wc{};
    wc.lpfnWndProc = EditOwnerProc;
    wc.lpszClassName = "EditOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindow("EditOwner", "", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
    HWND field = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, owner,
                              reinterpret_cast<HMENU>(IDC_FIRSTNAME), nullptr, nullptr);
    lpfnOldEdit = reinterpret_cast<WNDPROC>(
        SetWindowLong(field, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(EDITSUBCLASS)));
    EXPECT_EQ(SendMessage(field, WM_KEYDOWN, VK_UP, 0), 1);
    EXPECT_EQ(SendMessage(field, WM_KEYDOWN, VK_DOWN, 0), 1);
    SendMessage(field, WM_CHAR, 'q', 0); // everything else reaches the field
    EXPECT_EQ(g_edit_owner_commands, (std::vector<int>{ID_PREVFIELD * 10 + 1, ID_NEXTFIELD * 10 + 1}));
    char text[8];
    GetWindowText(field, text, sizeof text);
    EXPECT_STREQ(text, "q");
    DestroyWindow(owner);
}

TEST_F(Program, ADamagedIndexIsRebuiltKeepingTheRecords) {
    start();
    add_contact("ZED", "ANNA", "555-0900", 2);
    D4CLOSE(customer);
    customer = nullptr;
    pvtest::write_file(dir / "PHN.MDX", std::string(2048, '\x55')); // not an index any more
    ASSERT_EQ(PrivateDatabase(), 0);
    EXPECT_EQ(D4RECCOUNT(customer), 2);
    D4BOTTOM(customer);
    EXPECT_EQ(current("A"), "ZED"); // in last-name order again
}
