// keyboard.cpp: the keyboard state, key messages, text typed through the display's input method, and
// TranslateMessage, which turns a key going down into the character it types.
#include "win/codepage.h"
#include "win/input.h"
#include "win/test_support.h"
#include "win/window_manager.h"

#include <cctype>
#include <vector>

namespace {

bool g_down[256] = {};
bool g_caps_lock = false;

// A display that knows its keyboard layout passes the character a key gives above the old lParam bits.
constexpr LPARAM kHasCharacter = LPARAM{1} << 40;

// What a key types on a US keyboard, without and with Shift; 0 for keys that type nothing.
struct Pair {
    char plain, shifted;
};
Pair us_layout(UINT vk) {
    if (vk >= 'A' && vk <= 'Z')
        return {static_cast<char>(std::tolower(static_cast<int>(vk))), static_cast<char>(vk)};
    static const char kDigitsShifted[] = ")!@#$%^&*(";
    if (vk >= '0' && vk <= '9') return {static_cast<char>(vk), kDigitsShifted[vk - '0']};
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        char c = static_cast<char>('0' + (vk - VK_NUMPAD0));
        return {c, c};
    }
    switch (vk) {
    case VK_SPACE: return {' ', ' '};
    case VK_RETURN: return {'\r', '\r'};
    case VK_BACK: return {'\b', '\b'};
    case VK_TAB: return {'\t', '\t'};
    case VK_ESCAPE: return {'\x1b', '\x1b'};
    case VK_MULTIPLY: return {'*', '*'};
    case VK_ADD: return {'+', '+'};
    case VK_SUBTRACT: return {'-', '-'};
    case VK_DECIMAL: return {'.', '.'};
    case VK_DIVIDE: return {'/', '/'};
    case VK_OEM_1: return {';', ':'};
    case VK_OEM_PLUS: return {'=', '+'};
    case VK_OEM_COMMA: return {',', '<'};
    case VK_OEM_MINUS: return {'-', '_'};
    case VK_OEM_PERIOD: return {'.', '>'};
    case VK_OEM_2: return {'/', '?'};
    case VK_OEM_3: return {'`', '~'};
    case VK_OEM_4: return {'[', '{'};
    case VK_OEM_5: return {'\\', '|'};
    case VK_OEM_6: return {']', '}'};
    case VK_OEM_7: return {'\'', '"'};
    default: return {0, 0};
    }
}

} // namespace

namespace win {

bool key_is_down(UINT virtual_key) {
    return g_down[virtual_key & 0xFF];
}

HWND focus_at_retrieval() {
    return reinterpret_cast<HWND>(uintptr_t{1}); // no window has this handle
}

void note_key_taken(const MSG& msg) {
    const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    if (!down && !up) return;
    const UINT vk = static_cast<UINT>(msg.wParam) & 0xFF;
    if (down && vk == VK_CAPITAL && !g_down[vk]) g_caps_lock = !g_caps_lock;
    g_down[vk] = down;
}

// The state as the keys go by, as posted (GetKeyState follows later, as the loop takes them).
bool g_posted_down[256] = {};

void deliver_key(UINT virtual_key, bool down, int character, HWND target) {
    const UINT vk = virtual_key & 0xFF;
    const bool was_down = g_posted_down[vk];
    g_posted_down[vk] = down;
    WindowManager& wm = WindowManager::instance();
    if (!target && !wm.focus() && !wm.active()) { // nobody to tell: only the state changes
        note_key_taken(MSG{nullptr, down ? WM_KEYDOWN : WM_KEYUP, vk, 0, 0, {0, 0}});
        return;
    }
    HWND to = target ? target : focus_at_retrieval();
    const bool alt = g_posted_down[VK_MENU];
    const bool system = alt || vk == VK_MENU || vk == VK_F10;
    // The old layout: repeat count 1, context bit 29 while Alt is down, previous state bit 30,
    // transition bit 31 on release.
    LPARAM lParam =
        1 | (alt ? LPARAM{1} << 29 : 0) | (was_down ? LPARAM{1} << 30 : 0) | (down ? 0 : LPARAM{1} << 31);
    if (character != kUsLayout) lParam |= kHasCharacter | static_cast<LPARAM>(character & 0xFF) << 32;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    wm.post(MSG{to, message, vk, lParam, GetTickCount(), {0, 0}});
}

namespace {

// Characters no key types: C0 and C1 controls and Delete.
bool is_control(uint32_t u) {
    return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

// A character without a key message of its own (composed, or from a key the old keyboard did not have),
// for the focus: WM_CHAR, or WM_SYSCHAR while Alt is down.
void deliver_character(unsigned char c) {
    const bool alt = g_posted_down[VK_MENU];
    const LPARAM lParam = 1 | (alt ? LPARAM{1} << 29 : 0); // repeat count 1, context bit with Alt
    WindowManager::instance().post(
        MSG{focus_at_retrieval(), alt ? WM_SYSCHAR : WM_CHAR, c, lParam, GetTickCount(), {0, 0}});
}

} // namespace

void deliver_typed_key(UINT virtual_key, std::string_view utf8_text) {
    std::vector<uint32_t> typed;
    for (size_t at = 0; at < utf8_text.size();) {
        const uint32_t u = next_utf8_character(utf8_text, at);
        if (!is_control(u)) typed.push_back(u);
    }
    const bool control = g_posted_down[VK_CONTROL] && !g_posted_down[VK_MENU];
    if (control || typed.empty()) { // Ctrl+letter, Return, Tab ...: the old keyboard's characters
        if (virtual_key) deliver_key(virtual_key, true);
        return;
    }
    if (virtual_key && typed.size() == 1) { // the usual case: one key, one character
        const std::optional<uint8_t> c = ansi_of_unicode(typed[0]);
        deliver_key(virtual_key, true, c ? *c : kTypesNothing);
        if (!c) MessageBeep(0);
        return;
    }
    if (virtual_key) deliver_key(virtual_key, true, kTypesNothing);
    for (uint32_t u : typed) {
        if (const std::optional<uint8_t> c = ansi_of_unicode(u))
            deliver_character(*c);
        else
            MessageBeep(0);
    }
}

unsigned char key_character(UINT virtual_key, LPARAM lParam) {
    if (lParam & kHasCharacter) return static_cast<unsigned char>((lParam >> 32) & 0xFF);
    Pair p = us_layout(virtual_key);
    if (!p.plain) return 0;
    bool shift = g_down[VK_SHIFT];
    if (std::isalpha(static_cast<unsigned char>(p.plain))) {
        if (g_down[VK_CONTROL] && !g_down[VK_MENU]) return static_cast<unsigned char>(p.shifted - 'A' + 1);
        shift = shift != g_caps_lock;
    }
    return static_cast<unsigned char>(shift ? p.shifted : p.plain);
}

} // namespace win

namespace win::test {

void hold_key(UINT virtual_key, bool down) {
    deliver_key(virtual_key, down);
}

void press_key(UINT virtual_key, HWND hwnd) {
    deliver_key(virtual_key, true, kUsLayout, hwnd);
    deliver_key(virtual_key, false, kUsLayout, hwnd);
}

} // namespace win::test

short GetKeyState(int virtual_key) {
    return win::key_is_down(static_cast<UINT>(virtual_key)) ? static_cast<short>(0x8000) : 0;
}

// A key going down is followed at once by the character it types: WM_CHAR, or WM_SYSCHAR with Alt.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    unsigned char c = win::key_character(static_cast<UINT>(msg->wParam), msg->lParam);
    if (c) {
        UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
        win::WindowManager::instance().post_next(
            MSG{msg->hwnd, message, c, msg->lParam & 0xFFFFFFFF, msg->time, msg->pt});
    }
    return TRUE;
}
