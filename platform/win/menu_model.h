// menu_model.h: what a menu is inside the windowing layer (its items), shared by the menu calls, the
// menu bar's drawing and the tracking of open menus.
#pragma once

#include "win/win16.h"

#include <string>
#include <vector>

struct HDC__;
using HDC = HDC__*;

namespace win {

struct MenuItem {
    UINT flags; // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
    UINT id;
    HMENU popup; // for MF_POPUP
    std::string text;

    bool separator() const { return (flags & MF_SEPARATOR) != 0; }
    bool opens_popup() const { return (flags & MF_POPUP) != 0; }
    bool greyed() const { return (flags & (MF_GRAYED | MF_DISABLED)) != 0; }
};

struct MenuData {
    std::vector<MenuItem> items;
};

MenuData* menu_data(HMENU menu); // null for no such menu

// A label as shown: "&" marks the mnemonic (underlined) and "&&" is a plain "&"; a tab separates the
// label from an accelerator's name shown at the right.
struct MenuLabel {
    std::string shown;
    int underline_at = -1; // index into shown
    std::string accelerator;
    char mnemonic() const; // upper case, 0 for none
};
MenuLabel parse_menu_label(const std::string& text);
// Draws a label's text at (x, y) with its mnemonic underlined in the DC's text colour; returns its width.
int draw_menu_label(HDC dc, int x, int y, const MenuLabel& label);

// The menu bar's place in the window (window coordinates) and each bar item's place on it.
RECT menu_bar_rect(HWND hwnd);
std::vector<RECT> menu_bar_items(HWND hwnd);
// The bar item shown highlighted while menus are open (menu_tracking.cpp), -1 for none.
int highlighted_bar_item(HWND hwnd);

// Opens the window's menu bar or system menu for WM_SYSCOMMAND's SC_KEYMENU (lParam: the mnemonic
// typed, 0 for the bar alone, ' ' for the system menu) and SC_MOUSEMENU (lParam: the screen point), and
// tracks it until a command is chosen or the menu is left.
void track_window_menu(HWND hwnd, WPARAM command, LPARAM lParam);

} // namespace win
