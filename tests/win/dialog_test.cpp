// Dialogs from the test resource script, driven as a person would: Tab order, Enter on a hidden default
// button, Esc ignored, edit fields limited and masked, a list box filled from a folder, radio groups and
// check boxes, an owner-drawn button pressed and released, a scroll bar sending each code; and the
// resource compiler's reports of faulty scripts.
#include "win/display.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/resources.h"
#include "win/test_support.h"

#include "../support/temp_dir.h"
#include "resources/test.h"
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;
std::function<void(HWND)> g_finish; // run at the kFinish marker, then the dialog ends
std::function<void(HWND)> g_marker; // run at the kMarker marker
constexpr UINT kWatchdog = 99;
bool g_log_drawing = false;
// Markers the tests post to the dialog, above the numbers dialogs use for themselves.
constexpr UINT kMarkFocus = 0x8000, kFinish = 0x8001, kMarker = 0x8002;
bool g_honour_cancel = true;

std::string focus_id() {
    return std::to_string(GetDlgCtrlID(GetFocus()));
}

// Logs commands, drawing requests and scrolling; kMarkFocus records the focus; kFinish finishes.
BOOL CALLBACK TestDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: SetTimer(dlg, kWatchdog, 5000, nullptr); return TRUE;
    case WM_TIMER:
        g_log.push_back("timeout");
        EndDialog(dlg, -2);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDCANCEL && !g_honour_cancel) return TRUE; // left open, as some dialogs do
        if (code == EN_CHANGE || code == EN_SETFOCUS || code == EN_KILLFOCUS || code == LBN_SETFOCUS ||
            code == LBN_KILLFOCUS)
            return TRUE;
        g_log.push_back("command " + std::to_string(id) + (code ? " code " + std::to_string(code) : ""));
        if (id == IDOK || id == IDCANCEL) EndDialog(dlg, id);
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (g_log_drawing)
            g_log.push_back("draw action " + std::to_string(dis->itemAction) + " state " +
                            std::to_string(dis->itemState & ODS_SELECTED));
        // Drawn as the card draws its buttons: a black mark that moves by a pixel while pressed.
        const int shift = (dis->itemState & ODS_SELECTED) ? 1 : 0;
        FillRect(dis->hDC, &dis->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RECT mark{4 + shift, 4 + shift, 8 + shift, 8 + shift};
        FillRect(dis->hDC, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return TRUE;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
        g_log.push_back("scroll " + std::to_string(LOWORD(wParam)) +
                        (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_THUMBPOSITION
                             ? " at " + std::to_string(HIWORD(wParam))
                             : ""));
        return TRUE;
    case kMarkFocus: g_log.push_back("focus " + focus_id()); return TRUE;
    case kFinish:
        if (g_finish) g_finish(dlg);
        EndDialog(dlg, 7);
        return TRUE;
    case kMarker:
        if (g_marker) g_marker(dlg);
        return TRUE;
    default: return FALSE;
    }
}

class Dialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        g_log.clear();
        g_finish = nullptr;
        g_marker = nullptr;
        g_honour_cancel = true;
        g_log_drawing = false;
    }
    void TearDown() override { win::test::on_window_shown(nullptr); }
    // Runs a dialog; `act` is called once it is on the screen, and posts what a person would do.
    int run(const char* name, std::function<void(HWND)> act) {
        win::test::on_window_shown([act](HWND shown) {
            win::test::on_window_shown(nullptr);
            act(shown);
        });
        return DialogBox(nullptr, name, nullptr, TestDlgProc);
    }
    static void mark_focus(HWND dlg) { PostMessage(dlg, kMarkFocus, 0, 0); }
    static void finish(HWND dlg) { PostMessage(dlg, kFinish, 0, 0); }
    static void type(const char* text) {
        for (const char* p = text; *p; ++p) win::test::press_key(static_cast<UINT>(std::toupper(*p)));
    }
    // The screen point at (x, y) of a control's client area.
    static POINT on(HWND dlg, int id, int x, int y) {
        POINT p{x, y};
        ClientToScreen(GetDlgItem(dlg, id), &p);
        return p;
    }
};

} // namespace

TEST_F(Dialogs, TabVisitsTheStopsInOrderAndEnterIsTheDefault) {
    const int result = run("setup", [](HWND dlg) {
        mark_focus(dlg);
        for (int k = 0; k < 8; ++k) {
            win::test::press_key(VK_TAB);
            mark_focus(dlg);
        }
        win::test::hold_key(VK_SHIFT, true);
        win::test::press_key(VK_TAB);
        win::test::hold_key(VK_SHIFT, false);
        mark_focus(dlg);
        win::test::press_key(VK_RETURN); // on the Cancel button: Cancel
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(g_log, (std::vector<std::string>{"focus 101", "focus 102", "focus 110", "focus 120",
                                               "focus 103", "focus 130", "focus 1", "focus 2", "focus 101",
                                               "focus 2", "command 2"}));
}

TEST_F(Dialogs, TheFocusComesBackWhereItWasWhenADialogOpenedFromItEnds) {
    HWND wanted = nullptr, focus_after = nullptr;
    run("setup", [&](HWND dlg) {
        wanted = GetDlgItem(dlg, 102);
        SetFocus(wanted);
        win::test::on_window_shown([](HWND inner) {
            win::test::on_window_shown(nullptr);
            PostMessage(inner, WM_COMMAND, IDCANCEL, 0);
        });
        DialogBox(nullptr, "setup", dlg, TestDlgProc);
        focus_after = GetFocus();
        finish(dlg);
    });
    ASSERT_NE(wanted, nullptr);
    EXPECT_EQ(focus_after, wanted);
}

TEST_F(Dialogs, EnterOnAFieldIsTheHiddenDefaultButtonAndEscCanBeIgnored) {
    g_honour_cancel = false;
    const int result = run("FIELDS", [](HWND dlg) {
        win::test::press_key(VK_RETURN); // in the first field: the tiny default button's command
        win::test::press_key(VK_ESCAPE); // command 2, which this procedure ignores
        finish(dlg);
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(g_log, (std::vector<std::string>{"command 90"}));
}

TEST_F(Dialogs, EditFieldsAreLimitedMaskedAndEditable) {
    std::string name, secret;
    bool clipboard_has_secret = true;
    run("setup", [&](HWND dlg) {
        OpenClipboard(dlg);
        EmptyClipboard();
        CloseClipboard();
        SendDlgItemMessage(dlg, IDC_NAME, EM_LIMITTEXT, 5, 0);
        type("abcdefg"); // only five fit
        win::test::press_key(VK_HOME);
        win::test::press_key(VK_DELETE);
        win::test::press_key(VK_END);
        win::test::press_key(VK_BACK);
        win::test::press_key(VK_TAB);
        type("pw");
        win::test::hold_key(VK_SHIFT, true);
        win::test::press_key(VK_HOME); // selects it all
        win::test::hold_key(VK_SHIFT, false);
        win::test::hold_key(VK_CONTROL, true);
        win::test::press_key('C'); // a password is not copied out
        win::test::hold_key(VK_CONTROL, false);
        g_finish = [&](HWND d) {
            char buffer[32];
            GetDlgItemText(d, IDC_NAME, buffer, sizeof buffer);
            name = buffer;
            GetDlgItemText(d, IDC_SECRET, buffer, sizeof buffer);
            secret = buffer;
            OpenClipboard(d);
            clipboard_has_secret = GetClipboardData(CF_TEXT) != nullptr;
            CloseClipboard();
        };
        finish(dlg);
    });
    EXPECT_EQ(name, "bcd"); // "abcde", the first and last taken away
    EXPECT_EQ(secret, "pw");
    EXPECT_FALSE(clipboard_has_secret);
}

TEST_F(Dialogs, AListBoxFilledFromAFolderIsSortedAndDoubleClicked) {
    pvtest::TempDir dir;
    for (const char* f : {"chime.wav", "ALARM.WAV", "bell.Wav", "notes.txt"})
        std::ofstream(dir.path() / f) << "x";
    std::vector<std::string> items;
    int chosen = -1;
    run("setup", [&](HWND dlg) {
        const std::string pattern = (dir.path() / "*.wav").string();
        SendDlgItemMessage(dlg, IDC_FILES, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>(pattern.c_str()));
        const int count = static_cast<int>(SendDlgItemMessage(dlg, IDC_FILES, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[64];
            SendDlgItemMessage(dlg, IDC_FILES, LB_GETTEXT, static_cast<WPARAM>(i),
                               reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        // Double-click the second line (lines are a text line high).
        HDC dc = GetDC(GetDlgItem(dlg, IDC_FILES));
        SelectObject(dc, reinterpret_cast<HFONT>(SendDlgItemMessage(dlg, IDC_FILES, WM_GETFONT, 0, 0)));
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        ReleaseDC(GetDlgItem(dlg, IDC_FILES), dc);
        POINT second = on(dlg, IDC_FILES, 10, static_cast<int>(tm.tmHeight) * 3 / 2);
        win::test::click_screen(second);
        win::test::click_screen(second);
        g_finish = [&](HWND d) {
            chosen = static_cast<int>(SendDlgItemMessage(d, IDC_FILES, LB_GETCURSEL, 0, 0));
        };
        finish(dlg);
    });
    EXPECT_EQ(items, (std::vector<std::string>{"ALARM.WAV", "bell.Wav", "chime.wav"}));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"command 103 code 1", "command 103 code 2"})); // select, double click
}

TEST_F(Dialogs, ListBoxMessagesKeepOrderAndReportErrors) {
    run("setup", [&](HWND dlg) {
        auto send = [&](UINT m, WPARAM w, const char* text = nullptr) {
            return SendDlgItemMessage(dlg, IDC_FILES, m, w, reinterpret_cast<LPARAM>(text));
        };
        EXPECT_EQ(send(LB_GETCURSEL, 0), LB_ERR);
        for (const char* t : {"delta", "Alpha", "charlie", "bravo"}) send(LB_ADDSTRING, 0, t);
        EXPECT_EQ(send(LB_INSERTSTRING, 0, "zulu"), 0); // inserting ignores the order
        EXPECT_EQ(send(LB_GETCOUNT, 0), 5);
        EXPECT_EQ(send(LB_FINDSTRING, static_cast<WPARAM>(-1), "CH"), 3);
        EXPECT_EQ(send(LB_FINDSTRING, static_cast<WPARAM>(-1), "x"), LB_ERR);
        EXPECT_EQ(send(LB_SETCURSEL, 9), LB_ERR);
        EXPECT_EQ(send(LB_SETCURSEL, 2), 2);
        char text[16];
        send(LB_GETTEXT, static_cast<WPARAM>(send(LB_GETCURSEL, 0)), text);
        EXPECT_STREQ(text, "bravo");
        EXPECT_EQ(send(LB_GETTEXT, 7, text), LB_ERR);
        send(LB_RESETCONTENT, 0);
        EXPECT_EQ(send(LB_GETCOUNT, 0), 0);
        finish(dlg);
    });
}

TEST_F(Dialogs, RadioGroupsAndCheckBoxes) {
    std::vector<UINT> com, multi;
    run("setup", [&](HWND dlg) {
        CheckRadioButton(dlg, IDC_COM1, IDC_COM3, IDC_COM2);
        SetFocus(GetDlgItem(dlg, IDC_COM2));
        win::test::press_key(VK_DOWN); // the arrows check within the group
        win::test::click(GetDlgItem(dlg, IDC_MULTI), 3, 3);
        g_finish = [&](HWND d) {
            for (int id : {IDC_COM1, IDC_COM2, IDC_COM3}) com.push_back(IsDlgButtonChecked(d, id));
            multi.push_back(IsDlgButtonChecked(d, IDC_MULTI));
            CheckDlgButton(d, IDC_MULTI, BST_UNCHECKED);
            multi.push_back(IsDlgButtonChecked(d, IDC_MULTI));
        };
        win::test::press_key(VK_SPACE); // the check box has the focus from the click: off again
        finish(dlg);
    });
    EXPECT_EQ(com, (std::vector<UINT>{0, 0, 1}));
    EXPECT_EQ(multi, (std::vector<UINT>{0, 0})); // clicked on, then Space off; then unchecked by call
    EXPECT_EQ(g_log, (std::vector<std::string>{"command 112", "command 120", "command 120"}));
}

TEST_F(Dialogs, AnOwnerDrawnButtonIsToldOfItsPressAndRelease) {
    uint32_t pressed_pixel = 1, released_pixel = 1;
    g_log_drawing = true;
    run("setup", [&](HWND dlg) {
        POINT corner{0, 0}, p = on(dlg, IDC_PICTURE, 10, 10);
        ClientToScreen(GetDlgItem(dlg, IDC_PICTURE), &corner);
        RECT window;
        GetWindowRect(dlg, &window);
        // (8, 8) of the button: inside the mark only while it has moved down and right.
        const int x = corner.x - window.left + 8, y = corner.y - window.top + 8;
        auto read = [dlg, x, y](uint32_t& out) {
            win::WindowImage image = win::window_image(dlg);
            out = image.pixels[static_cast<size_t>(y) * image.width + x];
        };
        win::deliver_mouse(WM_LBUTTONDOWN, p);
        g_marker = [read, &pressed_pixel](HWND) { read(pressed_pixel); };
        PostMessage(dlg, kMarker, 0, 0);
        win::deliver_mouse(WM_LBUTTONUP, p);
        g_finish = [read, &released_pixel](HWND) { read(released_pixel); };
        finish(dlg);
    });
    EXPECT_EQ(pressed_pixel, 0x000000u);
    EXPECT_EQ(released_pixel, 0xFFFFFFu);
    // Drawn whole, then told of the press and of the release; the click is the command.
    ASSERT_GE(g_log.size(), 3u);
    EXPECT_EQ(g_log.front(), "draw action 1 state 0");
    std::vector<std::string> after(g_log.end() - 3, g_log.end());
    EXPECT_EQ(after,
              (std::vector<std::string>{"draw action 2 state 1", "draw action 2 state 0", "command 130"}));
}

TEST_F(Dialogs, AScrollBarSendsEachCode) {
    run("setup", [&](HWND dlg) {
        HWND bar = GetDlgItem(dlg, IDC_SCROLL);
        SetScrollRange(bar, SB_CTL, 0, 100, TRUE);
        SetScrollPos(bar, SB_CTL, 50, TRUE);
        RECT r;
        GetClientRect(bar, &r);
        const int mid = r.bottom / 2, arrow = r.bottom; // a horizontal bar: arrows as wide as it is high
        auto click_at = [&](int x) { win::test::click(bar, x, mid); };
        click_at(2);                   // left arrow
        click_at(r.right - 2);         // right arrow
        click_at(arrow + 2);           // the track before the thumb
        click_at(r.right - arrow - 2); // after it
        // The thumb, in the middle of the track, dragged to the right end.
        POINT thumb{r.right / 2, mid}, end{r.right - 1, mid};
        ClientToScreen(bar, &thumb);
        ClientToScreen(bar, &end);
        win::deliver_mouse(WM_LBUTTONDOWN, thumb);
        win::deliver_mouse(WM_MOUSEMOVE, end);
        win::deliver_mouse(WM_LBUTTONUP, end);
        SetFocus(bar);
        win::test::press_key(VK_HOME, bar);
        win::test::press_key(VK_END, bar);
        finish(dlg);
    });
    EXPECT_EQ(g_log, (std::vector<std::string>{"scroll 0", "scroll 8", "scroll 1", "scroll 8", "scroll 2",
                                               "scroll 8", "scroll 3", "scroll 8", "scroll 5 at 100",
                                               "scroll 4 at 100", "scroll 8", "scroll 6", "scroll 8",
                                               "scroll 7", "scroll 8"}));
}

TEST_F(Dialogs, DialogUnitsFollowTheTemplateFont) {
    RECT client{}, mapped{0, 0, 4, 8};
    run("setup", [&](HWND dlg) {
        GetClientRect(dlg, &client);
        MapDialogRect(dlg, &mapped);
        finish(dlg);
    });
    // 200 x 150 units: 50 average characters wide, 18.75 lines high.
    EXPECT_EQ(client.right, 200 * mapped.right / 4);
    EXPECT_EQ(client.bottom, 150 * mapped.bottom / 8);
    EXPECT_GT(mapped.right, 3);
    EXPECT_GT(mapped.bottom, 9);
}

TEST(ResourceCompiler, FaultsAreReportedWithTheirLine) {
    struct Case {
        const char* script;
        const char* expected; // what the message holds after the file name
    } cases[] = {
        {"X DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1, 2, 3 4, 5\nEND\n", ":3: a ',' is missing"},
        {"X MENU\nBEGIN\n  MENUITEM \"a\", NOSUCH\nEND\n", ":3: \"NOSUCH\" is not defined"},
        {"X BITMAP \"a.bmp\"\n", ":1: \"BITMAP\" is not a resource type"},
        {"X DIALOG 0, 0, 10, 10\nBEGIN\n\n  COMBOBOX 1, 2, 3, 4, 5\nEND\n",
         ":4: \"COMBOBOX\" is not a control"},
        {"X ICON \"missing.xpm\"\n", ":1: icon X: cannot read"},
        {"#if 1\n", ":1: #if is not supported"},
        {"X MENU\nBEGIN\n  MENUITEM \"a\", 1\n", ":4: END is missing"},
        {"X ACCELERATORS\nBEGIN\n  \"ab\", 1\nEND\n", ":3: an accelerator's key is one character"},
    };
    pvtest::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = (dir.path() / "bad.rc").string();
        std::ofstream(path) << c.script;
        const std::string command =
            std::string(PVRC_PATH) + " -o " + (dir.path() / "out.cpp").string() + " " + path + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        const int status = pclose(pipe);
        EXPECT_NE(status, 0) << c.script;
        EXPECT_NE(output.find(std::string("bad.rc") + c.expected), std::string::npos) << output;
    }
}

TEST(Resources, TheScriptsResourcesAreRegisteredByName) {
    const win::DialogTemplate* setup = win::find_dialog("Setup");
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->caption, "Local Configure");
    EXPECT_EQ(setup->class_name, "bordlg");
    EXPECT_EQ(setup->font_points, 8);
    ASSERT_EQ(setup->items.size(), 15u);
    EXPECT_EQ(setup->items[5].class_name, "BorRadio");
    EXPECT_EQ(setup->items[5].id, IDC_COM1);
    EXPECT_TRUE(setup->items[5].style & WS_GROUP);
    EXPECT_EQ(setup->items[7].id, IDC_COM1 + 2);      // an expression of defined names
    EXPECT_TRUE(setup->items[13].style & WS_TABSTOP); // NOT WS_TABSTOP | WS_TABSTOP
    EXPECT_EQ(setup->items[1].style & ES_AUTOHSCROLL, ES_AUTOHSCROLL);
    EXPECT_NE(LoadMenu(nullptr, "testmenu"), nullptr);
    EXPECT_NE(LoadAccelerators(nullptr, "TESTKEYS"), nullptr);
    HICON disc = LoadIcon(nullptr, "disc");
    ASSERT_NE(disc, nullptr);
}

// A quit pending when a dialog starts, or posted while it runs, ends it with -1 and is handed on to the
// loop outside, once.
TEST_F(Dialogs, AQuitEndsTheDialogAndReachesTheLoopOutside) {
    struct Case {
        const char* what;
        bool before;
    } cases[] = {{"pending before it starts", true}, {"posted while it runs", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) PostQuitMessage(9);
        EXPECT_EQ(run("setup", [&](HWND) {
                      if (!c.before) PostQuitMessage(9);
                  }),
                  -1);
        MSG msg{};
        EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
        EXPECT_EQ(msg.wParam, 9u);
        for (int i = 0; i < 100 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            EXPECT_NE(msg.message, static_cast<UINT>(WM_QUIT)) << "handed on once, not twice";
            DispatchMessage(&msg);
        }
    }
}
