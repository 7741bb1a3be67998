// accelerators.cpp: accelerator tables and TranslateAccelerator.
#include "win/display.h"
#include "win/input.h"
#include "win/names.h"
#include "win/resources.h"
#include "win/window_manager.h"

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<uintptr_t, std::vector<ACCEL>>& tables() {
    static std::map<uintptr_t, std::vector<ACCEL>> t;
    return t;
}
std::map<std::string, HACCEL>& named() {
    static std::map<std::string, HACCEL> t;
    return t;
}
uintptr_t g_next = 0x40000;

bool modifiers_match(BYTE flags, bool alt) {
    return ((flags & FSHIFT) != 0) == win::key_is_down(VK_SHIFT) &&
           ((flags & FCONTROL) != 0) == win::key_is_down(VK_CONTROL) && ((flags & FALT) != 0) == alt;
}

} // namespace

namespace win {

void register_accelerators(const std::string& name, const std::vector<ACCEL>& entries) {
    named()[win::name_key(name)] = CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

} // namespace win

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    if (!entries || count <= 0) return nullptr;
    HACCEL h = reinterpret_cast<HACCEL>(g_next += 4);
    tables()[reinterpret_cast<uintptr_t>(h)] = std::vector<ACCEL>(entries, entries + count);
    return h;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    return tables().erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}

HACCEL LoadAccelerators(HINSTANCE, LPCSTR name) {
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    auto it = named().find(win::name_key(name));
    return it == named().end() ? nullptr : it->second;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg) {
    auto it = tables().find(reinterpret_cast<uintptr_t>(table));
    if (!msg || !hwnd || it == tables().end()) return 0;
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !character) return 0;
    const bool alt = msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR || win::key_is_down(VK_MENU);
    for (const ACCEL& a : it->second) {
        bool hit = (a.fVirt & FVIRTKEY) ? key && msg->wParam == a.key && modifiers_match(a.fVirt, alt)
                                        : character && msg->wParam == a.key && ((a.fVirt & FALT) != 0) == alt;
        if (!hit) continue;
        if (!win::command_greyed(hwnd, a.cmd))
            SendMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(a.cmd) | static_cast<WPARAM>(1) << 16, 0);
        return 1; // taken, even when a greyed item's command is dropped
    }
    return 0;
}
