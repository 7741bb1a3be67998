// rc_emit.cpp: writing the registration source. Texts become C string literals with octal escapes for
// anything not plainly printable, so that no byte of a caption is lost or misread.
#include "rc_emit.h"

#include <cstdio>

namespace rc {

namespace {

// Turns parsed scripts into the text of one C++ source that holds each icon's pixels as a constant
// array and a global object whose constructor registers the resources when the program starts. The
// arrays are written in a first pass over the scripts, and a second pass writes the registration
// calls, with dialogs, menus, accelerators and icons in turn for each script. Both passes number
// the icons by walking them in the same order. Names and captions pass through one quoting step on
// their way out.
std::string literal(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') { // '?' kept out of trigraphs
            out += static_cast<char>(c);
        } else {
            char buf[8];
            // Exactly three octal digits are written because an escape takes no more than three: a
            // line feed before '1' becomes \0121 and still reads as two characters. '?' becomes
            // \077.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

// Writes a braced list and calls itself for an item's children, so submenus nest to whatever depth
// the script has. `depth` affects only the indentation: 2 puts the items at twelve blanks.
void emit_menu_items(const std::vector<win::MenuTemplateItem>& items, std::ostream& out, int depth) {
    std::string indent(static_cast<size_t>(depth) * 4, ' ');
    out << "{\n";
    for (const win::MenuTemplateItem& i : items) {
        out << indent << "    MenuTemplateItem{" << i.flags << "u, " << i.id << "u, " << literal(i.text)
            << ", ";
        if (i.children.empty())
            out << "{}";
        else
            emit_menu_items(i.children, out, depth + 1);
        out << "},\n";
    }
    out << indent << "}";
}

// Each dialog gets a block of its own in the generated constructor, so that the variable `d` can
// be declared again for the next one.
void emit_dialog(const std::string& name, const win::DialogTemplate& d, std::ostream& out) {
    out << "    {\n        DialogTemplate d;\n";
    out << "        d.style = " << d.style << "u;\n";
    out << "        d.x = " << d.x << ", d.y = " << d.y << ", d.cx = " << d.cx << ", d.cy = " << d.cy
        << ";\n";
    out << "        d.caption = " << literal(d.caption) << ";\n";
    out << "        d.class_name = " << literal(d.class_name) << ";\n";
    out << "        d.menu = " << literal(d.menu) << ";\n";
    out << "        d.font_points = " << d.font_points << ";\n";
    out << "        d.font_face = " << literal(d.font_face) << ";\n";
    // The values are written by position, so their order here must stay the order in which
    // DialogItem's braces take them.
    for (const win::DialogItem& i : d.items)
        out << "        d.items.push_back(DialogItem{" << literal(i.class_name) << ", " << literal(i.text)
            << ", " << i.id << ", " << i.x << ", " << i.y << ", " << i.cx << ", " << i.cy << ", " << i.style
            << "u});\n";
    out << "        win::register_dialog(" << literal(name) << ", d);\n    }\n";
}

} // namespace

void emit_registration(const std::vector<Script>& scripts, std::ostream& out) {
    out << "// Made by pvrc from the resource scripts; changes belong in the scripts.\n"
           "#include \"win/resources.h\"\n\n"
           "namespace {\n\n"
           "using win::DialogItem;\nusing win::DialogTemplate;\nusing win::MenuTemplateItem;\n\n";
    // Arrays are named by a running number, not by the icon's name, which need not be a valid
    // identifier and may occur in several scripts. The count runs on across scripts.
    int icon_number = 0;
    for (const Script& s : scripts)
        for (const auto& [name, pixels] : s.icons) {
            out << "const uint32_t kIcon" << icon_number++ << "[] = {";
            for (size_t k = 0; k < pixels.size(); ++k) {
                char buf[24];
                // Eight pixels go on a line: k = 0 opens the first, k = 8 and 16 start new ones,
                // and the others follow a comma.
                std::snprintf(buf, sizeof buf, "%s0x%08X",
                              k == 0  ? "\n    "
                              : k % 8 ? ", "
                                      : ",\n    ",
                              pixels[k]);
                out << buf;
            }
            out << "};\n";
        }
    out << "\nstruct Registration {\n    Registration() {\n";
    // Starts again at 0 so that each icon meets its own array; the order of this walk must match
    // the first one.
    icon_number = 0;
    for (const Script& s : scripts) {
        for (const auto& [name, d] : s.dialogs) emit_dialog(name, d, out);
        for (const auto& [name, items] : s.menus) {
            out << "        win::register_menu(" << literal(name) << ", std::vector<MenuTemplateItem>";
            emit_menu_items(items, out, 2);
            out << ");\n";
        }
        for (const auto& [name, table] : s.accelerators) {
            out << "        win::register_accelerators(" << literal(name) << ", {";
            // fVirt is a byte, which a stream would write as a character; the cast makes it a
            // number.
            for (const ACCEL& a : table)
                out << "ACCEL{" << static_cast<int>(a.fVirt) << ", " << a.key << ", " << a.cmd << "}, ";
            out << "});\n";
        }
        for (const auto& [name, pixels] : s.icons) {
            out << "        win::register_icon(" << literal(name) << ", std::vector<uint32_t>(kIcon"
                << icon_number << ", kIcon" << icon_number << " + " << pixels.size() << "));\n";
            ++icon_number;
        }
    }
    out << "    }\n} registration;\n\n} // namespace\n";
}

} // namespace rc
