// accelerators.cpp: accelerator tables and TranslateAccelerator.
#include "win/display.h"
#include "win/handles.h"
#include "win/input.h"
#include "win/names.h"
#include "win/resources.h"
#include "win/window_manager.h"

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

win::HandleTable<std::vector<ACCEL>>& tables() {
    static win::HandleTable<std::vector<ACCEL>> t(win::HandleKind::Accelerators);
    return t;
}
std::map<std::string, HACCEL>& named() {
    static std::map<std::string, HACCEL> t;
    return t;
}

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
    return reinterpret_cast<HACCEL>(tables().add(std::vector<ACCEL>(entries, entries + count)));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    return tables().erase(table) ? TRUE : FALSE;
}

HACCEL LoadAccelerators(HINSTANCE, LPCSTR name) {
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    auto it = named().find(win::name_key(name));
    return it == named().end() ? nullptr : it->second;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg) {
    const std::vector<ACCEL>* entries = tables().find(table);
    if (!msg || !hwnd || !entries) return 0;
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !character) return 0;
    const bool alt = msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR || win::key_is_down(VK_MENU);
    for (const ACCEL& a : *entries) {
        bool hit = (a.fVirt & FVIRTKEY) ? key && msg->wParam == a.key && modifiers_match(a.fVirt, alt)
                                        : character && msg->wParam == a.key && ((a.fVirt & FALT) != 0) == alt;
        if (!hit) continue;
        if (!win::command_greyed(hwnd, a.cmd))
            SendMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(a.cmd) | static_cast<WPARAM>(1) << 16, 0);
        return 1; // taken, even when a greyed item's command is dropped
    }
    return 0;
}
