// win_test_util.h: a window class that does nothing of its own, for tests that only draw or own.
#pragma once

#include "win/gdi.h"

namespace pvtest {

inline LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Registers a class of PlainProc windows (once; later calls find it registered).
inline void register_plain_class(const char* name, int background_stock = -1) {
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    if (background_stock >= 0) wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(background_stock));
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

} // namespace pvtest
