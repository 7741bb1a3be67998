// Input: keys become characters through TranslateMessage; mouse buttons reach the window under the
// pointer, client or frame, and the caption's buttons act.
#include "win/display.h"
#include "win/input.h"
#include "win/test_support.h"

#include "win_test_util.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;

LRESULT CALLBACK InputProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto name = [&] {
        char text[32];
        GetWindowText(hwnd, text, sizeof text);
        return std::string(text);
    };
    auto at = [&] {
        return std::to_string(static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam)))) + "," +
               std::to_string(static_cast<short>(HIWORD(static_cast<uintptr_t>(lParam))));
    };
    switch (message) {
    case WM_CHAR: g_log.push_back("char " + std::to_string(wParam)); return 0;
    case WM_SYSCHAR: g_log.push_back("syschar " + std::to_string(wParam)); return 0;
    case WM_LBUTTONDOWN: g_log.push_back(name() + " down " + at()); return 0;
    case WM_NCLBUTTONDOWN:
        g_log.push_back(name() + " nc " + std::to_string(wParam));
        break; // on to the default: the caption buttons act
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASS wc{};
        wc.lpfnWndProc = InputProc;
        wc.lpszClassName = "InputWindow";
        RegisterClass(&wc);
        top = CreateWindow("InputWindow", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
        pump();
        g_log.clear();
    }
    void TearDown() override {
        DestroyWindow(top);
        pump();
    }
    static void pump() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    HWND top = nullptr;
};

} // namespace

TEST_F(Input, KeysTypeTheirCharacters) {
    struct Case {
        std::vector<UINT> held;
        UINT key;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, 'A', {"char 97"}},
        {{VK_SHIFT}, 'A', {"char 65"}},
        {{VK_CONTROL}, 'C', {"char 3"}},
        {{VK_SHIFT}, '7', {"char 38"}},
        {{VK_SHIFT}, VK_OEM_2, {"char 63"}},
        {{}, VK_RETURN, {"char 13"}},
        {{}, VK_DECIMAL, {"char 46"}},
        {{}, VK_LEFT, {}},
        {{VK_MENU}, 'F', {"syschar 102"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        g_log.clear();
        for (UINT k : c.held) win::test::hold_key(k, true);
        win::test::press_key(c.key);
        pump(); // the held keys count while the messages are translated
        for (UINT k : c.held) win::test::hold_key(k, false);
        pump();
        EXPECT_EQ(g_log, c.expected);
    }
    // Caps Lock turns letters to capitals, and Shift back.
    win::test::press_key(VK_CAPITAL);
    g_log.clear();
    win::test::press_key('Q');
    pump();
    win::test::hold_key(VK_SHIFT, true);
    win::test::press_key('Q');
    pump();
    win::test::hold_key(VK_SHIFT, false);
    win::test::press_key(VK_CAPITAL);
    pump();
    EXPECT_EQ(g_log, (std::vector<std::string>{"char 81", "char 113"}));

    // A display whose layout gives another character than the US one passes it with the key.
    g_log.clear();
    win::deliver_key('2', true, 0xE9); // an e with an acute accent
    win::deliver_key('2', false);
    pump();
    EXPECT_EQ(g_log, std::vector<std::string>{"char 233"});
}

// Keys read through the display's input method: the key's virtual key (0 for keys the old keyboard did
// not have, and for composed letters) and the UTF-8 text the input method gave.
TEST_F(Input, TypedTextArrivesInTheCodePage) {
    SetWindowLong(top, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) {
                      if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) g_log.push_back("key " + std::to_string(w));
                      return InputProc(h, m, w, l);
                  }));
    struct Case {
        const char* what;
        std::vector<UINT> held;
        UINT key;
        std::string text;
        std::vector<std::string> expected;
        unsigned beeps;
    } cases[] = {
        {"u umlaut key of a German layout", {}, 0, "\u00FC", {"char 252"}, 0},
        {"e acute composed after a dead key", {}, 0, "\u00E9", {"char 233"}, 0},
        {"euro sign", {}, 0, "\u20AC", {"char 128"}, 0},
        {"AltGr+Q on a German layout", {}, 'Q', "@", {"key 81", "char 64"}, 0},
        {"y key of a German layout", {}, 'Z', "z", {"key 90", "char 122"}, 0},
        {"Ctrl+A stays the old character", {VK_CONTROL}, 'A', "\x01", {"key 65", "char 1"}, 0},
        {"Ctrl+A on a layout giving another letter", {VK_CONTROL}, 'A', "q", {"key 65", "char 1"}, 0},
        {"Ctrl with a key the old keyboard lacked", {VK_CONTROL}, 0, "\u00FC", {}, 0},
        {"Return", {}, VK_RETURN, "\r", {"key 13", "char 13"}, 0},
        {"a key that types nothing", {}, VK_LEFT, "", {"key 37"}, 0},
        {"l with stroke (AltGr+L, Polish)", {}, 'L', "\u0142", {"key 76"}, 1},
        {"Cyrillic letter", {}, 0, "\u0436", {}, 1},
        {"two characters at once", {}, 0, "a\u00E9\u0436", {"char 97", "char 233"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        const unsigned bells = win::bells_rung();
        for (UINT k : c.held) win::test::hold_key(k, true);
        win::deliver_typed_key(c.key, c.text);
        if (c.key) win::deliver_key(c.key, false);
        pump();
        for (UINT k : c.held) win::test::hold_key(k, false);
        pump();
        std::erase_if(g_log, [&](const std::string& line) { // the held keys' own messages
            for (UINT k : c.held)
                if (line == "key " + std::to_string(k)) return true;
            return false;
        });
        EXPECT_EQ(g_log, c.expected);
        EXPECT_EQ(win::bells_rung() - bells, c.beeps);
    }
}

TEST_F(Input, AnUpperCaseFieldTakesAccentedLetters) {
    HWND field = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | ES_UPPERCASE, 10, 10, 200, 24, top,
                              reinterpret_cast<HMENU>(7), nullptr, nullptr);
    SetFocus(field);
    for (const char* typed : {"m", "\u00FC", "l", "\u00E9", "\u00FF", "\u0161", "\u00DF", "\u00B5", "\u00F7"})
        win::deliver_typed_key(0, typed);
    pump();
    char text[32] = "";
    GetWindowText(field, text, sizeof text);
    EXPECT_STREQ(text, "M\xDCL\xC9\x9F\x8A\xDF\xB5\xF7");
}

TEST_F(Input, ClicksReachTheWindowUnderThePointer) {
    HWND child = CreateWindow("InputWindow", "child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 40, top,
                              reinterpret_cast<HMENU>(5), nullptr, nullptr);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    win::test::click(top, 15, 20); // inside the child: its own coordinates
    win::test::click(top, 100, 100);
    pump();
    EXPECT_EQ(g_log, (std::vector<std::string>{"child down 5,10", "top down 100,100"}));
    EXPECT_EQ(WindowFromPoint(POINT{origin.x + 15, origin.y + 20}), child);
    EXPECT_EQ(WindowFromPoint(POINT{5, 5}), nullptr);

    // The frame's parts, as the default window procedure tells them.
    RECT window;
    GetWindowRect(top, &window);
    auto hit = [&](int x, int y) {
        return SendMessage(top, WM_NCHITTEST, 0,
                           MAKELPARAM(static_cast<WORD>(window.left + x), static_cast<WORD>(window.top + y)));
    };
    EXPECT_EQ(hit(10, 10), HTSYSMENU);
    EXPECT_EQ(hit(150, 10), HTCAPTION);
    EXPECT_EQ(hit(300 - 4 - 10, 10), HTMAXBUTTON);
    EXPECT_EQ(hit(300 - 4 - 30, 10), HTMINBUTTON);
    EXPECT_EQ(hit(1, 100), HTBORDER);
    EXPECT_EQ(hit(150, 100), HTCLIENT);

    // A click on the minimise button minimises; while a window is disabled it hears no clicks.
    g_log.clear();
    win::test::click_screen(POINT{window.right - 4 - 30, window.top + 10});
    pump();
    EXPECT_EQ(g_log, std::vector<std::string>{"top nc " + std::to_string(HTMINBUTTON)});
    EXPECT_TRUE(IsIconic(top));
    ShowWindow(top, SW_RESTORE);
    EnableWindow(top, FALSE);
    g_log.clear();
    win::test::click(top, 100, 100);
    pump();
    EXPECT_EQ(g_log, std::vector<std::string>{});
    EnableWindow(top, TRUE);
}
