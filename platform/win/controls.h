// controls.h: what the built-in controls (buttons, static texts, edit fields, list boxes, scroll bars)
// and the dialogs share: their classes' registration, notifying the parent, their font, and the classic
// grey 3-D drawing.
#pragma once

#include "win/gdi.h"

#include <string>
#include <vector>

namespace win {

// Registers the built-in classes ("BUTTON", "STATIC", "EDIT", "LISTBOX", "SCROLLBAR", the dialog
// classes and the custom controls' "bordlg", "BorBtn", "BorShade", "BorCheck", "BorRadio") once.
void register_builtin_classes();
void register_button_classes();
void register_static_classes();
void register_edit_class();
void register_list_box_class();
void register_scroll_bar_class();
void register_dialog_classes();

// Sends WM_COMMAND with the control's id and `code` to its parent.
void notify_parent(HWND control, WORD code);
// The font set with WM_SETFONT (kept by the default window procedure), or the system font.
HFONT font_of(HWND control);
std::string text_of(HWND hwnd);
DWORD style_of(HWND hwnd); // the window's style bits
// The controls of `control`'s group, in order: from the one with WS_GROUP that starts it to the one
// before the next start.
std::vector<HWND> group_of(HWND control);

// The dialogs' and controls' grey, and the shades of their bevels.
constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kHighlight = RGB(255, 255, 255);
constexpr COLORREF kSelection = RGB(0, 0, 128);

// A bevel inside `r`: light top and left, shadow bottom and right (raised) or the other way (sunken).
void draw_bevel(HDC dc, const RECT& r, bool sunken);
void fill(HDC dc, const RECT& r, COLORREF colour);
void frame(HDC dc, const RECT& r, COLORREF colour); // a one-pixel outline
void draw_focus_rect(HDC dc, const RECT& r);        // dotted
// A label with "&" mnemonics, its top left at (x, y); returns its width.
int draw_label(HDC dc, int x, int y, const std::string& text);
SIZE label_size(HDC dc, const std::string& text);

} // namespace win
