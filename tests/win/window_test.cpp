// Windows: classes, the window tree and its messages, destruction order, text, subclassing, focus,
// showing, the message queue and timers.
#include "win/display.h"
#include "win/resources.h"
#include "win/test_support.h"
#include "win/win16.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What the windows of a test were told, as "NAME:MESSAGE" lines.
std::vector<std::string> g_log;

std::string name_of(HWND hwnd) {
    char text[64];
    GetWindowText(hwnd, text, sizeof text);
    return text;
}

LRESULT CALLBACK LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: g_log.push_back(name_of(hwnd) + ":create"); break;
    case WM_DESTROY: g_log.push_back(name_of(hwnd) + ":destroy"); break;
    case WM_NCDESTROY: g_log.push_back(name_of(hwnd) + ":ncdestroy"); break;
    case WM_SETFOCUS: g_log.push_back(name_of(hwnd) + ":setfocus"); break;
    case WM_KILLFOCUS: g_log.push_back(name_of(hwnd) + ":killfocus"); break;
    case WM_COMMAND: g_log.push_back(name_of(hwnd) + ":command " + std::to_string(LOWORD(wParam))); return 0;
    case WM_TIMER: g_log.push_back(name_of(hwnd) + ":timer " + std::to_string(wParam)); return 0;
    case WM_USER: g_log.push_back(name_of(hwnd) + ":user " + std::to_string(wParam)); return 0;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class Windows : public ::testing::Test {
  protected:
    void SetUp() override {
        g_log.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = LoggingProc;
        wc.cbWndExtra = 8;
        wc.lpszClassName = "TestWindow";
        RegisterClass(&wc); // a second registration in the same process fails; the first stands
    }
    void TearDown() override {
        for (HWND h : made)
            if (IsWindow(h)) DestroyWindow(h);
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND make(const char* name, DWORD style, HWND parent = nullptr, int id = 0) {
        HWND h = CreateWindow("testwindow", name, style, 10, 20, 300, 200, parent,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        made.push_back(h);
        return h;
    }
    std::vector<HWND> made;
};

} // namespace

TEST_F(Windows, AClassIsRegisteredOnce) {
    WNDCLASS wc{};
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = "TESTWINDOW";
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(CreateWindow("NoSuchClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

TEST_F(Windows, OwnedWindowsAndChildrenAreDestroyedInOrder) {
    HWND main = make("MAIN", WS_POPUP);
    HWND contact = make("CONTACT", WS_OVERLAPPEDWINDOW | WS_VISIBLE, main);
    HWND picture = make("PICTURE", WS_OVERLAPPEDWINDOW, contact);
    HWND button = make("BUTTON", WS_CHILD | WS_VISIBLE, contact, 170);
    EXPECT_EQ(GetParent(button), contact);
    EXPECT_EQ(GetWindow(picture, GW_OWNER), contact);
    EXPECT_EQ(GetWindowLong(button, GWL_ID), 170);
    g_log.clear();
    EXPECT_TRUE(DestroyWindow(main));
    EXPECT_EQ(g_log, (std::vector<std::string>{"PICTURE:destroy", "PICTURE:ncdestroy", "CONTACT:destroy",
                                               "BUTTON:destroy", "BUTTON:ncdestroy", "CONTACT:ncdestroy",
                                               "MAIN:destroy", "MAIN:ncdestroy"}));
    for (HWND h : {main, contact, picture, button}) EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(DestroyWindow(main));
}

TEST_F(Windows, GeometryTextAndExtraBytes) {
    HWND w = make("Parvela - PRIVATE", WS_OVERLAPPEDWINDOW);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 300 - 2 * 4);
    EXPECT_EQ(client.bottom, 200 - 4 - 20 - 4);
    POINT p{0, 0};
    ClientToScreen(w, &p);
    EXPECT_EQ(p.x, 14);
    EXPECT_EQ(p.y, 44);
    HWND child = make("child", WS_CHILD, w, 5);
    POINT q{1, 2};
    ClientToScreen(child, &q);
    EXPECT_EQ(q.x, 14 + 10 + 1);
    EXPECT_EQ(q.y, 44 + 20 + 2);

    char text[8];
    EXPECT_EQ(GetWindowText(w, text, sizeof text), 7); // cut to the buffer
    EXPECT_STREQ(text, "Parvela");
    SetWindowText(w, "Parvela - PUBLIC");
    EXPECT_EQ(GetWindowTextLength(w), 16);

    EXPECT_EQ(SetWindowLong(w, 4, 1234), 0);
    EXPECT_EQ(GetWindowLong(w, 4), 1234);
    EXPECT_EQ(GetWindowLong(w, 8), 0); // past the extra bytes
    SetWindowWord(w, 0, 77);
    EXPECT_EQ(GetWindowWord(w, 0), 77);
}

namespace {

WNDPROC g_old_proc = nullptr;

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) return CallWindowProc(g_old_proc, hwnd, WM_USER, wParam * 10, lParam);
    return CallWindowProc(g_old_proc, hwnd, message, wParam, lParam);
}

} // namespace

TEST_F(Windows, SubclassingThroughTheWindowProcedure) {
    HWND w = make("EDIT", WS_POPUP);
    g_old_proc =
        reinterpret_cast<WNDPROC>(SetWindowLong(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    EXPECT_EQ(g_old_proc, LoggingProc);
    g_log.clear();
    SendMessage(w, WM_USER, 4, 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"EDIT:user 40"}));
    auto proc = reinterpret_cast<FARPROC>(SubclassProc);
    EXPECT_EQ(MakeProcInstance(proc, nullptr), proc);
}

TEST_F(Windows, FocusMovesWithItsMessages) {
    HWND a = make("A", WS_POPUP);
    HWND b = make("B", WS_POPUP);
    g_log.clear();
    SetFocus(a);
    SetFocus(b);
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(g_log, (std::vector<std::string>{"A:setfocus", "A:killfocus", "B:setfocus"}));
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), nullptr);
    ShowWindow(a, SW_SHOW); // showing activates, activation focuses
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
}

TEST_F(Windows, ShowMinimiseMaximiseRestore) {
    HWND w = make("W", WS_OVERLAPPEDWINDOW);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(w));
    SendMessage(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(w));
    SendMessage(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(w));
    SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0); // close: WM_CLOSE, which destroys by default
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(Windows, TheQueueDeliversInOrderAndEndsWithQuit) {
    HWND w = make("Q", WS_POPUP);
    PostMessage(w, WM_USER, 1, 0);
    PostMessage(w, WM_COMMAND, 170, 0);
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0); // sent: at once, ahead of the queue
    PostQuitMessage(3);
    MSG msg;
    std::vector<UINT> seen;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        seen.push_back(msg.message);
    }
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER, WM_COMMAND}));
    EXPECT_EQ(g_log, (std::vector<std::string>{"Q:create", "Q:user 0", "Q:user 1", "Q:command 170"}));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x7), WM_USER, 0, 0));
}

TEST_F(Windows, ATimerTicksUntilKilled) {
    HWND w = make("T", WS_POPUP);
    ASSERT_EQ(SetTimer(w, 1, 5, nullptr), 1u);
    g_log.clear();
    MSG msg;
    for (int ticks = 0; ticks < 3 && GetMessage(&msg, nullptr, 0, 0);) {
        DispatchMessage(&msg);
        if (msg.message == WM_TIMER) ++ticks;
    }
    EXPECT_EQ(g_log, (std::vector<std::string>{"T:timer 1", "T:timer 1", "T:timer 1"}));
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_FALSE(KillTimer(w, 1));
    PostQuitMessage(0);
    int timers_after_kill = 0;
    while (GetMessage(&msg, nullptr, 0, 0)) timers_after_kill += msg.message == WM_TIMER;
    EXPECT_EQ(timers_after_kill, 0);
}

TEST_F(Windows, AcceleratorsTurnKeysIntoCommands) {
    HWND w = make("CONTACT", WS_POPUP);
    const ACCEL entries[] = {
        {FVIRTKEY | FCONTROL, 'A', 170}, {FVIRTKEY, VK_F1, 300}, {0, 'x', 400}, {FVIRTKEY | FALT, 'X', 500}};
    HACCEL table = CreateAcceleratorTable(entries, 4);
    ASSERT_NE(table, nullptr);
    auto feed = [&](UINT message, WPARAM key) {
        MSG m{w, message, key, 1, 0, {0, 0}};
        if (!TranslateAccelerator(w, table, &m)) DispatchMessage(&m);
    };
    g_log.clear();
    feed(WM_KEYDOWN, 'A'); // without Ctrl: an ordinary key
    win::test::hold_key(VK_CONTROL, true);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    feed(WM_KEYDOWN, 'A');
    win::test::hold_key(VK_CONTROL, false);
    feed(WM_KEYDOWN, VK_F1);
    feed(WM_CHAR, 'x');
    feed(WM_CHAR, 'X');       // characters match exactly
    feed(WM_SYSKEYDOWN, 'X'); // Alt+X
    EXPECT_EQ(g_log, (std::vector<std::string>{"CONTACT:command 170", "CONTACT:command 300",
                                               "CONTACT:command 400", "CONTACT:command 500"}));
    win::register_accelerators("PVACCEL", std::vector<ACCEL>(entries, entries + 4));
    EXPECT_NE(LoadAccelerators(nullptr, "pvaccel"), nullptr);
    EXPECT_EQ(LoadAccelerators(nullptr, "NONE"), nullptr);
    EXPECT_TRUE(DestroyAcceleratorTable(table));
}

TEST_F(Windows, MenusFromTemplatesWithChecksGreyingAndTheirBar) {
    using T = win::MenuTemplateItem;
    win::register_menu(
        "PVUSER", {T{MF_POPUP,
                     0,
                     "&File",
                     {T{0, 170, "&Add\tCtrl+A", {}}, T{MF_SEPARATOR, 0, "", {}}, T{0, 100, "E&xit", {}}}},
                   T{MF_POPUP, 0, "&Reports", {T{MF_GRAYED, 1010, "&1. Contact Phone", {}}}}});
    WNDCLASS wc{};
    wc.lpfnWndProc = LoggingProc;
    wc.lpszMenuName = "pvuser";
    wc.lpszClassName = "MenuWindow";
    RegisterClass(&wc);
    HWND w = CreateWindow("MenuWindow", "MENU", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                          nullptr, nullptr, nullptr);
    made.push_back(w);
    HMENU bar = GetMenu(w);
    ASSERT_NE(bar, nullptr);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.bottom, 200 - 4 - 20 - 19 - 4); // the bar takes its line
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetMenuItemID(file, 2), 100u);
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(CheckMenuItem(bar, 170, MF_BYCOMMAND | MF_CHECKED), 0u); // found by command through the popups
    EXPECT_EQ(GetMenuState(bar, 170, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(bar, 1010, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EnableMenuItem(bar, 1010, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_EQ(GetMenuState(bar, 9999, MF_BYCOMMAND), 0xFFFFFFFFu);

    // A greyed item's accelerator delivers nothing; an enabled one's does.
    const ACCEL keys[] = {{FVIRTKEY, VK_F1, 1010}, {FVIRTKEY, VK_F2, 170}};
    HACCEL table = CreateAcceleratorTable(keys, 2);
    g_log.clear();
    MSG f1{w, WM_KEYDOWN, VK_F1, 1, 0, {0, 0}}, f2{w, WM_KEYDOWN, VK_F2, 1, 0, {0, 0}};
    EXPECT_TRUE(TranslateAccelerator(w, table, &f1));
    EXPECT_TRUE(TranslateAccelerator(w, table, &f2));
    EXPECT_EQ(g_log, (std::vector<std::string>{"MENU:command 170"}));
    DestroyAcceleratorTable(table);

    // The bar is drawn below the caption: dark text on white, the greyed popup's title too.
    win::WindowImage image = win::window_image(w);
    int dark = 0;
    for (int y = 24; y < 24 + 18; ++y)
        for (int x = 4; x < 120; ++x) dark += image.pixels[static_cast<size_t>(y) * image.width + x] == 0;
    EXPECT_GT(dark, 20);
    HMENU spare = CreatePopupMenu();
    EXPECT_TRUE(DestroyMenu(spare));
    EXPECT_FALSE(DestroyMenu(spare));
}
