// window_state.h: the one store of what controls keep per window. A control class asks for its state by
// type; the state is made on first use and freed with the window, so no control keeps a table of its own
// that could outlive its windows or grow with every window ever made.
#pragma once

#include "win/window_manager.h"

#include <memory>
#include <type_traits>

namespace win {

// The state of kind T that `hwnd` holds, made blank on first use. A window that does not exist (a message
// sent after it was destroyed) gets a blank scratch state that nothing keeps.
template <typename T>
T& window_state(HWND hwnd) {
    static_assert(std::is_base_of_v<WindowState, T>, "window states derive from WindowState");
    Window* w = WindowManager::instance().get(hwnd);
    if (!w) {
        static T scratch;
        scratch = T{};
        return scratch;
    }
    for (const std::unique_ptr<WindowState>& s : w->states)
        if (T* found = dynamic_cast<T*>(s.get())) return *found;
    w->states.push_back(std::make_unique<T>());
    return static_cast<T&>(*w->states.back());
}

// The state of kind T that `hwnd` holds; null when it holds none (or does not exist).
template <typename T>
T* find_window_state(HWND hwnd) {
    Window* w = WindowManager::instance().get(hwnd);
    if (!w) return nullptr;
    for (const std::unique_ptr<WindowState>& s : w->states)
        if (T* found = dynamic_cast<T*>(s.get())) return found;
    return nullptr;
}

} // namespace win
