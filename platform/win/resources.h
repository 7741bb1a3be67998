// resources.h: the program's resources -- dialog templates, menus, accelerator tables and icons -- as
// the resource compiler (tools/pvrc) hands them over at start-up, looked up later by name without regard
// to case.
#pragma once

#include "win/win16.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win {

// A control of a dialog template; coordinates in dialog units.
struct DialogItem {
    std::string class_name; // "BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", or a registered class
    std::string text;
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
};

struct DialogTemplate {
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    std::string caption;
    std::string class_name; // empty: the standard dialog class
    std::string menu;
    int font_points = 0; // 0: the system font
    std::string font_face;
    std::vector<DialogItem> items;
};
void register_dialog(const std::string& name, const DialogTemplate& dialog);
const DialogTemplate* find_dialog(const std::string& name); // null when there is none

// A menu item of a template: MF_GRAYED, MF_CHECKED, MF_SEPARATOR; MF_POPUP when it has children.
struct MenuTemplateItem {
    UINT flags;
    UINT id;
    std::string text;
    std::vector<MenuTemplateItem> children;
};
void register_menu(const std::string& name,
                   const std::vector<MenuTemplateItem>& bar); // LoadMenu makes each anew

void register_accelerators(const std::string& name, const std::vector<ACCEL>& entries);

// 32 x 32 pixels, 0xAARRGGBB (alpha 0: transparent).
void register_icon(const std::string& name, const std::vector<uint32_t>& argb_32x32);

} // namespace win
