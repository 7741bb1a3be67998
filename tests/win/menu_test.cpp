// Open menus: the bar and its popups by keyboard (Alt, mnemonics, arrows, Enter, Esc) and by mouse,
// submenus, the system menu, TrackPopupMenu; a chosen item arrives as WM_COMMAND, a greyed one as nothing.
#include "win/display.h"
#include "win/gdi.h"
#include "win/menu_model.h"
#include "win/resources.h"
#include "win/test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;
constexpr UINT kWatchdog = 99;

// Logs what a menu tells its window; a watchdog timer presses Esc if a test leaves a menu open, so that
// a fault shows as a logged "timeout" rather than a hang.
LRESULT CALLBACK MenuOwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: g_log.push_back("command " + std::to_string(LOWORD(wParam))); return 0;
    case WM_INITMENU: g_log.push_back("initmenu"); return 0;
    case WM_INITMENUPOPUP: g_log.push_back("initmenupopup " + std::to_string(LOWORD(lParam))); return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) != SC_KEYMENU && (wParam & 0xFFF0) != SC_MOUSEMENU)
            g_log.push_back("syscommand " + std::to_string(wParam & 0xFFF0));
        break;
    case WM_TIMER:
        if (wParam == kWatchdog) {
            KillTimer(hwnd, kWatchdog);
            g_log.push_back("timeout");
            for (int k = 0; k < 4; ++k) win::test::press_key(VK_ESCAPE);
        }
        return 0;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void alt_with(UINT key) {
    win::test::hold_key(VK_MENU, true);
    win::test::press_key(key);
    win::test::hold_key(VK_MENU, false);
}

void keys(std::initializer_list<UINT> list) {
    for (UINT k : list) win::test::press_key(k);
}

class Menus : public ::testing::Test {
  protected:
    void SetUp() override {
        using T = win::MenuTemplateItem;
        win::register_menu(
            "TESTBAR",
            {T{MF_POPUP,
               0,
               "&File",
               {T{0, 170, "&Add\tCtrl+A", {}}, T{MF_SEPARATOR, 0, "", {}}, T{0, 100, "E&xit", {}},
                T{MF_POPUP, 0, "&More", {T{0, 180, "&Zoom", {}}, T{0, 181, "&Pan", {}}}}}},
             T{MF_POPUP, 0, "&Reports", {T{MF_GRAYED, 1010, "&Contact Phone", {}}, T{0, 1020, "&Phone", {}}}},
             T{0, 900, "&About", {}}});
        WNDCLASS wc{};
        wc.lpfnWndProc = MenuOwnerProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        wc.lpszMenuName = "TestBar";
        wc.lpszClassName = "MenuOwner";
        RegisterClass(&wc);
        owner = CreateWindow("MenuOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                             nullptr, nullptr, nullptr);
        pump();
        g_log.clear();
    }
    void TearDown() override {
        win::test::on_window_shown(nullptr);
        DestroyWindow(owner);
        pump();
    }
    // Runs the program's loop until nothing is left to do; menus opened on the way run their own.
    void pump() {
        SetTimer(owner, kWatchdog, 3000, nullptr);
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        KillTimer(owner, kWatchdog);
    }
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const std::string& s : g_log)
            if (s.rfind("command", 0) == 0 || s.rfind("syscommand", 0) == 0 || s == "timeout")
                out.push_back(s);
        return out;
    }
    // The screen point in the middle of the bar's item k.
    POINT bar_item_point(int k) {
        RECT window;
        GetWindowRect(owner, &window);
        RECT r = win::menu_bar_items(owner).at(static_cast<size_t>(k));
        return POINT{window.left + (r.left + r.right) / 2, window.top + (r.top + r.bottom) / 2};
    }
    // The screen point in the middle of item k of an open popup (items are a text line and 4 pixels
    // high, separators 8, below a 1-pixel margin inside the border).
    static POINT popup_item_point(HWND popup, int k, const std::vector<bool>& separators) {
        HDC dc = CreateCompatibleDC(nullptr);
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        DeleteDC(dc);
        int y = 1;
        for (int i = 0; i < k; ++i) y += separators[static_cast<size_t>(i)] ? 8 : tm.tmHeight + 4;
        POINT p{20, y + (tm.tmHeight + 4) / 2};
        ClientToScreen(popup, &p);
        return p;
    }
    HWND owner = nullptr;
};

} // namespace

TEST_F(Menus, KeyboardReachesCommands) {
    struct Case {
        const char* what;
        std::function<void()> press;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"Alt+F then the mnemonic X",
         [] {
             alt_with('F');
             keys({'X'});
         },
         {"command 100"}},
        {"Alt alone, Down opens File on Add, Down skips the separator, Enter",
         [] {
             keys({VK_MENU, VK_DOWN, VK_DOWN, VK_RETURN});
         },
         {"command 100"}},
        {"F10, Right to Reports, Enter opens it, Down past the greyed item, Enter",
         [] {
             keys({VK_F10, VK_RIGHT, VK_RETURN, VK_DOWN, VK_RETURN});
         },
         {"command 1020"}},
        {"Alt+F, Right moves to the next popup, Up wraps to its last item",
         [] {
             alt_with('F');
             keys({VK_RIGHT, VK_UP, VK_RETURN});
         },
         {"command 1020"}},
        {"a submenu by mnemonics",
         [] {
             alt_with('F');
             keys({'M', 'Z'});
         },
         {"command 180"}},
        {"a submenu by arrows, Left closes it again",
         [] {
             alt_with('F');
             keys({VK_UP, VK_RIGHT, VK_LEFT, VK_RIGHT, VK_DOWN, VK_RETURN});
         },
         {"command 181"}},
        {"a command on the bar itself", [] { alt_with('A'); }, {"command 900"}},
        {"a mnemonic typed as a character message",
         [] {
             alt_with('R');
             PostMessage(GetFocus(), WM_CHAR, 'p', 1);
         },
         {"command 1020"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        c.press();
        pump();
        EXPECT_EQ(commands(), c.expected);
    }
}

TEST_F(Menus, GreyedItemsAndEscapeDeliverNothing) {
    alt_with('R');
    keys({'C', VK_RETURN}); // the greyed item: pointed at, not chosen
    keys({VK_ESCAPE});      // closes Reports; the bar stays current
    keys({VK_ESCAPE});      // leaves the menu
    pump();
    EXPECT_EQ(commands(), std::vector<std::string>{});
    EXPECT_EQ(g_log.front(), "initmenu");
    EXPECT_EQ(g_log.at(1), "initmenupopup 1");
    EXPECT_EQ(win::highlighted_bar_item(owner), -1);

    // Keys after the menu has closed go to the window again: Alt+X opens nothing (no such menu).
    g_log.clear();
    alt_with('X');
    keys({VK_RETURN});
    pump();
    EXPECT_EQ(g_log, std::vector<std::string>{});
}

TEST_F(Menus, OpenPopupsAreDrawnWindowsAndTheBarItemIsLit) {
    std::vector<win::WindowImage> popups;
    win::WindowImage bar_while_open;
    win::test::on_window_shown([&](HWND shown) {
        if (shown == owner) return;
        popups.push_back(win::window_image(shown));
        bar_while_open = win::window_image(owner);
        win::test::press_key(VK_ESCAPE);
        win::test::press_key(VK_ESCAPE);
    });
    alt_with('F');
    pump();
    ASSERT_EQ(popups.size(), 1u);
    const win::WindowImage& popup = popups[0];
    int navy = 0, dark = 0, white = 0;
    for (uint32_t p : popup.pixels) navy += p == 0x000080, dark += p == 0, white += p == 0xFFFFFF;
    EXPECT_GT(navy, 100);           // the first item, selected
    EXPECT_GT(dark, 60);            // the border, the separator, labels
    EXPECT_GT(white, 500);          // the menu's ground
    EXPECT_EQ(popup.pixels[0], 0u); // the black border
    RECT item = win::menu_bar_items(owner).at(0);
    EXPECT_EQ(bar_while_open.pixels[static_cast<size_t>(item.top + 2) * bar_while_open.width + item.left + 2],
              0x000080u);
    EXPECT_EQ(commands(), std::vector<std::string>{});
}

TEST_F(Menus, MouseOpensAndChooses) {
    // A click on File opens it; a click on Exit chooses.
    win::test::on_window_shown([&](HWND popup) {
        win::test::on_window_shown(nullptr);
        win::test::click_screen(popup_item_point(popup, 2, {false, true, false, false}));
    });
    win::test::click_screen(bar_item_point(0));
    pump();
    EXPECT_EQ(commands(), std::vector<std::string>{"command 100"});

    // A click on a greyed item does nothing; a click outside every menu leaves it.
    g_log.clear();
    win::test::on_window_shown([&](HWND popup) {
        win::test::on_window_shown(nullptr);
        win::test::click_screen(popup_item_point(popup, 0, {false, false}));
        win::test::click(owner, 200, 150);
    });
    win::test::click_screen(bar_item_point(1));
    pump();
    EXPECT_EQ(commands(), std::vector<std::string>{});

    // A bar command is chosen by its click.
    g_log.clear();
    win::test::click_screen(bar_item_point(2));
    pump();
    EXPECT_EQ(commands(), std::vector<std::string>{"command 900"});
}

TEST_F(Menus, TheSystemMenuSendsSystemCommands) {
    alt_with(VK_SPACE);
    keys({'R', VK_ESCAPE}); // Restore is greyed while the window is neither minimised nor maximised
    pump();
    EXPECT_EQ(commands(), std::vector<std::string>{});
    alt_with(VK_SPACE);
    keys({'X'});
    pump();
    EXPECT_EQ(commands(), std::vector<std::string>{"syscommand " + std::to_string(SC_MAXIMIZE)});
    EXPECT_TRUE(IsZoomed(owner));
    g_log.clear();
    win::test::hold_key(VK_MENU, true);
    win::test::press_key(VK_F4);
    win::test::hold_key(VK_MENU, false);
    pump();
    EXPECT_EQ(commands(), std::vector<std::string>{"syscommand " + std::to_string(SC_CLOSE)});
    EXPECT_FALSE(IsWindow(owner));
}

TEST_F(Menus, TrackPopupMenuDeliversItsChoice) {
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 41, "&One");
    AppendMenu(popup, MF_STRING | MF_CHECKED, 42, "&Two");
    keys({VK_DOWN, VK_DOWN, VK_RETURN});
    EXPECT_TRUE(TrackPopupMenu(popup, 0, 50, 60, 0, owner, nullptr));
    pump();
    EXPECT_EQ(commands(), std::vector<std::string>{"command 42"});
    DestroyMenu(popup);
}
