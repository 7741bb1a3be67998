// rc_parser.cpp: the statements of a resource script. The subset read:
//   NAME DIALOG|DIALOGEX x, y, cx, cy   then STYLE, EXSTYLE, CAPTION, FONT, CLASS, MENU lines and a
//       BEGIN ... END (or { ... }) of LTEXT, RTEXT, CTEXT, PUSHBUTTON, DEFPUSHBUTTON, CHECKBOX,
//       AUTOCHECKBOX, RADIOBUTTON, AUTORADIOBUTTON, GROUPBOX, EDITTEXT, LISTBOX, SCROLLBAR, ICON, CONTROL
//   NAME MENU   with POPUP, MENUITEM, MENUITEM SEPARATOR and the options CHECKED, GRAYED, INACTIVE
//   NAME ACCELERATORS   with "c", "^c" or key, command [, VIRTKEY, ASCII, NOINVERT, ALT, SHIFT, CONTROL]
//   NAME ICON "file.xpm"
// Names are matched without regard to case; numbers may be written with the style and key names of
// win16.h and the script's own #defines.
#include "rc_parser.h"

#include "rc_lexer.h"
#include "xpm.h"

#include "win/names.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace rc {

namespace {

// Turns the token stream of one script into a Script by recursive descent, looking one token
// ahead. parse_script builds a Parser, whose run reads statements until the tokens end; statement
// picks a reader by the type word, and that reader appends a finished entry to script_. The
// readers share the lexer's position, so they must consume tokens in exactly the written order.
// Numbers and styles are resolved through symbols_, which the lexer extends as it meets #define
// lines.
#define SYMBOL(name)                                                                                         \
    { #name, static_cast < long>(name) }
// The # operator takes the name before macro expansion, so the key is the spelling used in scripts
// even when the constant is itself a macro. Where long has 32 bits, a flag with the top bit set is
// stored as a negative number, and style's cast to DWORD brings the same bits back.
const std::map<std::string, long> kBuiltIn = {
    SYMBOL(WS_OVERLAPPED),
    SYMBOL(WS_POPUP),
    SYMBOL(WS_CHILD),
    SYMBOL(WS_MINIMIZE),
    SYMBOL(WS_VISIBLE),
    SYMBOL(WS_DISABLED),
    SYMBOL(WS_CLIPSIBLINGS),
    SYMBOL(WS_CLIPCHILDREN),
    SYMBOL(WS_MAXIMIZE),
    SYMBOL(WS_CAPTION),
    SYMBOL(WS_BORDER),
    SYMBOL(WS_DLGFRAME),
    SYMBOL(WS_VSCROLL),
    SYMBOL(WS_HSCROLL),
    SYMBOL(WS_SYSMENU),
    SYMBOL(WS_THICKFRAME),
    SYMBOL(WS_MINIMIZEBOX),
    SYMBOL(WS_MAXIMIZEBOX),
    SYMBOL(WS_OVERLAPPEDWINDOW),
    SYMBOL(WS_GROUP),
    SYMBOL(WS_TABSTOP),
    SYMBOL(WS_EX_DLGMODALFRAME),
    SYMBOL(WS_EX_NOPARENTNOTIFY),
    SYMBOL(WS_EX_TOPMOST),
    SYMBOL(DS_ABSALIGN),
    SYMBOL(DS_SYSMODAL),
    SYMBOL(DS_LOCALEDIT),
    SYMBOL(DS_SETFONT),
    SYMBOL(DS_MODALFRAME),
    SYMBOL(DS_NOIDLEMSG),
    SYMBOL(DS_CENTER),
    SYMBOL(BS_PUSHBUTTON),
    SYMBOL(BS_DEFPUSHBUTTON),
    SYMBOL(BS_CHECKBOX),
    SYMBOL(BS_AUTOCHECKBOX),
    SYMBOL(BS_RADIOBUTTON),
    SYMBOL(BS_3STATE),
    SYMBOL(BS_AUTO3STATE),
    SYMBOL(BS_GROUPBOX),
    SYMBOL(BS_AUTORADIOBUTTON),
    SYMBOL(BS_OWNERDRAW),
    SYMBOL(BS_LEFTTEXT),
    SYMBOL(ES_LEFT),
    SYMBOL(ES_CENTER),
    SYMBOL(ES_RIGHT),
    SYMBOL(ES_MULTILINE),
    SYMBOL(ES_UPPERCASE),
    SYMBOL(ES_LOWERCASE),
    SYMBOL(ES_PASSWORD),
    SYMBOL(ES_AUTOVSCROLL),
    SYMBOL(ES_AUTOHSCROLL),
    SYMBOL(ES_NOHIDESEL),
    SYMBOL(ES_OEMCONVERT),
    SYMBOL(ES_READONLY),
    SYMBOL(SS_LEFT),
    SYMBOL(SS_CENTER),
    SYMBOL(SS_RIGHT),
    SYMBOL(SS_ICON),
    SYMBOL(SS_BLACKRECT),
    SYMBOL(SS_GRAYRECT),
    SYMBOL(SS_WHITERECT),
    SYMBOL(SS_BLACKFRAME),
    SYMBOL(SS_GRAYFRAME),
    SYMBOL(SS_WHITEFRAME),
    SYMBOL(SS_SIMPLE),
    SYMBOL(SS_LEFTNOWORDWRAP),
    SYMBOL(SS_NOPREFIX),
    SYMBOL(LBS_NOTIFY),
    SYMBOL(LBS_SORT),
    SYMBOL(LBS_NOREDRAW),
    SYMBOL(LBS_MULTIPLESEL),
    SYMBOL(LBS_HASSTRINGS),
    SYMBOL(LBS_USETABSTOPS),
    SYMBOL(LBS_NOINTEGRALHEIGHT),
    SYMBOL(LBS_WANTKEYBOARDINPUT),
    SYMBOL(LBS_DISABLENOSCROLL),
    SYMBOL(LBS_STANDARD),
    SYMBOL(SBS_HORZ),
    SYMBOL(SBS_VERT),
    SYMBOL(BSS_GROUP),
    SYMBOL(BSS_HDIP),
    SYMBOL(BSS_VDIP),
    SYMBOL(BSS_HBUMP),
    SYMBOL(BSS_VBUMP),
    SYMBOL(BSS_RGROUP),
    SYMBOL(IDOK),
    SYMBOL(IDCANCEL),
    SYMBOL(IDABORT),
    SYMBOL(IDRETRY),
    SYMBOL(IDIGNORE),
    SYMBOL(IDYES),
    SYMBOL(IDNO),
    SYMBOL(VK_BACK),
    SYMBOL(VK_TAB),
    SYMBOL(VK_RETURN),
    SYMBOL(VK_SHIFT),
    SYMBOL(VK_CONTROL),
    SYMBOL(VK_MENU),
    SYMBOL(VK_ESCAPE),
    SYMBOL(VK_SPACE),
    SYMBOL(VK_PRIOR),
    SYMBOL(VK_NEXT),
    SYMBOL(VK_END),
    SYMBOL(VK_HOME),
    SYMBOL(VK_LEFT),
    SYMBOL(VK_UP),
    SYMBOL(VK_RIGHT),
    SYMBOL(VK_DOWN),
    SYMBOL(VK_DELETE),
    SYMBOL(VK_F1),
    SYMBOL(VK_F2),
    SYMBOL(VK_F4),
    SYMBOL(VK_F10),
    SYMBOL(VK_ADD),
    SYMBOL(VK_SUBTRACT),
    SYMBOL(VK_MULTIPLY),
    SYMBOL(VK_DIVIDE),
    {"VK_INSERT", 0x2D},
    {"VK_F3", 0x72},
    {"VK_F5", 0x74},
    {"VK_F6", 0x75},
    {"VK_F7", 0x76},
    {"VK_F8", 0x77},
    {"VK_F9", 0x78},
    {"VK_F11", 0x7A},
    {"VK_F12", 0x7B},
};
#undef SYMBOL

constexpr DWORD kControlBase = WS_CHILD | WS_VISIBLE;

class Parser {
  public:
    // symbols_ is a copy of the table, so a script's #define lines leave kBuiltIn as it was. The
    // lexer keeps a reference to that copy, which has to outlive it.
    Parser(const std::string& path) : symbols_(kBuiltIn), lex_(path, symbols_) {}

    Script run() {
        while (lex_.peek().kind != Token::End) statement();
        // This waits until the loop is over, since includes are opened while tokens are read. Icon
        // files were already appended by icon, and inserting at the front puts the scripts before
        // them.
        script_.files.insert(script_.files.begin(), lex_.files().begin(), lex_.files().end());
        return std::move(script_);
    }

  private:
    // ---- small pieces

    bool is_word(const Token& t, const char* word) const {
        // The word has to be in the form name_key produces, upper case as in the calls here. The
        // kind is tested too, so a quoted "END" does not close a block.
        return t.kind == Token::Name && win::name_key(t.text) == word;
    }
    bool next_is(const char* word) { return is_word(lex_.peek(), word); }
    bool next_is_punct(const char* p) { return lex_.peek().kind == Token::Punct && lex_.peek().text == p; }
    void skip_comma() {
        if (next_is_punct(",")) lex_.next();
    }
    void expect_comma() {
        Token t = lex_.next();
        if (t.kind != Token::Punct || t.text != ",") lex_.fail(t, "a ',' is missing");
    }
    long number() { return parse_number_expression(lex_, symbols_); }
    int coordinate() { return static_cast<int>(number()); }
    std::string string() {
        Token t = lex_.next();
        if (t.kind != Token::String) lex_.fail(t, "a quoted text was expected");
        return t.text;
    }
    void begin() {
        Token t = lex_.next();
        if (!is_word(t, "BEGIN") && !(t.kind == Token::Punct && t.text == "{"))
            lex_.fail(t, "BEGIN is missing");
    }
    // Consumes the closing token when it is there, so callers use this as a loop condition and
    // must not read END again. Running out of tokens is an error, which stops a block left open
    // from looping on.
    bool at_end() {
        if (next_is("END") || next_is_punct("}")) {
            lex_.next();
            return true;
        }
        if (lex_.peek().kind == Token::End) lex_.fail(lex_.peek(), "END is missing");
        return false;
    }
    // Memory options of the old scripts, read and forgotten.
    void skip_load_options() {
        while (next_is("DISCARDABLE") || next_is("MOVEABLE") || next_is("FIXED") || next_is("PURE") ||
               next_is("IMPURE") || next_is("PRELOAD") || next_is("LOADONCALL"))
            lex_.next();
    }
    // A style: the defaults, with each term ORed in or, after NOT, taken out.
    DWORD style(DWORD defaults) {
        // The terms act on the caller's defaults from left to right. With defaults WS_CHILD |
        // WS_VISIBLE | WS_TABSTOP, the text NOT WS_TABSTOP | WS_GROUP first clears the tab stop,
        // then adds the group bit, giving WS_CHILD | WS_VISIBLE | WS_GROUP. The expressions that
        // number reads have no NOT, hence this separate loop.
        DWORD v = defaults;
        for (;;) {
            bool clear = false;
            if (next_is("NOT")) {
                lex_.next();
                clear = true;
            }
            Token at = lex_.peek();
            long term = 0;
            if (at.kind == Token::Punct && at.text == "(") {
                term = number();
            } else {
                Token t = lex_.next();
                if (t.kind == Token::Number) {
                    term = t.value;
                } else if (t.kind == Token::Name && symbols_.count(t.text)) {
                    // The name is looked up as spelled, without name_key, and at this moment, so a
                    // #define has to come before its use.
                    term = symbols_.at(t.text);
                } else {
                    lex_.fail(t, t.kind == Token::Name ? "\"" + t.text + "\" is not defined"
                                                       : "a style was expected");
                }
            }
            v = clear ? (v & ~static_cast<DWORD>(term)) : (v | static_cast<DWORD>(term));
            if (!next_is_punct("|")) return v;
            lex_.next();
        }
    }
    // Gives a resource one key however it is written: About and "ABOUT" both pass through
    // name_key, and the number 5 becomes "#5", which keeps it apart from a resource named by the
    // quoted text "5".
    std::string resource_name() {
        Token t = lex_.next();
        if (t.kind == Token::Name || t.kind == Token::String) return win::name_key(t.text);
        if (t.kind == Token::Number) return "#" + std::to_string(t.value);
        lex_.fail(t, "a resource name was expected");
    }

    // ---- statements

    void statement() {
        Token name_token = lex_.peek();
        // The first token is taken as the name whatever word it is, so a resource may be called
        // MENU. Entries are appended without a check for duplicates, so two dialogs of the same
        // name both stay, in script order.
        std::string name = resource_name();
        Token kind = lex_.next();
        if (is_word(kind, "DIALOG") || is_word(kind, "DIALOGEX"))
            dialog(name, is_word(kind, "DIALOGEX"));
        else if (is_word(kind, "MENU"))
            menu(name);
        else if (is_word(kind, "ACCELERATORS"))
            accelerators(name);
        else if (is_word(kind, "ICON"))
            icon(name, kind);
        else
            lex_.fail(kind, "\"" + kind.text + "\" is not a resource type this compiler reads");
        (void)name_token;
    }

    void dialog(const std::string& name, bool extended) {
        win::DialogTemplate d;
        skip_load_options();
        // Assignment binds tighter than the comma operator, which runs left to right: the value is
        // read and stored, then its separator is consumed.
        d.x = coordinate(), expect_comma();
        d.y = coordinate(), expect_comma();
        d.cx = coordinate(), expect_comma();
        d.cy = coordinate();
        if (extended && next_is_punct(",")) lex_.next(), number(); // a help identifier
        // Applies when there is no STYLE line; a STYLE line starts again from 0 and drops these
        // bits.
        d.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
        bool captioned = false;
        for (;;) {
            if (next_is("STYLE")) {
                lex_.next();
                d.style = style(0);
            } else if (next_is("EXSTYLE")) {
                lex_.next();
                style(0);
            } else if (next_is("CAPTION")) {
                lex_.next();
                d.caption = string();
                captioned = true;
            } else if (next_is("FONT")) {
                lex_.next();
                d.font_points = coordinate();
                expect_comma();
                d.font_face = string();
                while (next_is_punct(",")) lex_.next(), number(); // weight, italic, character set
            } else if (next_is("CLASS")) {
                lex_.next();
                d.class_name = string();
            } else if (next_is("MENU")) {
                lex_.next();
                d.menu = resource_name();
            } else {
                break;
            }
        }
        // Done after the loop so that a STYLE line written below CAPTION or FONT does not wipe out
        // the bits. STYLE WS_POPUP with a CAPTION line ends as WS_POPUP | WS_CAPTION in either
        // order.
        if (captioned) d.style |= WS_CAPTION;
        if (d.font_points) d.style |= DS_SETFONT;
        begin();
        while (!at_end()) d.items.push_back(control());
        script_.dialogs.emplace_back(name, std::move(d));
    }

    // The common form: [text,] id, x, y, cx, cy [, style]
    win::DialogItem item(const char* class_name, DWORD defaults, bool has_text) {
        // The defaults go in before the optional style is read, so that style adds to them and NOT
        // can remove them. LISTBOX 5, 0, 0, 40, 60, NOT WS_BORDER starts from WS_CHILD |
        // WS_VISIBLE | LBS_NOTIFY | WS_BORDER and keeps the first three.
        win::DialogItem i;
        i.class_name = class_name;
        if (has_text) i.text = string(), expect_comma();
        i.id = static_cast<int>(number()), expect_comma();
        i.x = coordinate(), expect_comma();
        i.y = coordinate(), expect_comma();
        i.cx = coordinate(), expect_comma();
        i.cy = coordinate();
        i.style = kControlBase | defaults;
        if (next_is_punct(",")) {
            lex_.next();
            i.style = style(i.style);
        }
        if (next_is_punct(",")) lex_.next(), style(0); // extended style
        return i;
    }

    // The regular controls come from the table and share item; ICON and CONTROL order their fields
    // differently and are read by hand. fail does not return, so the end needs no value.
    win::DialogItem control() {
        Token t = lex_.next();
        if (t.kind != Token::Name) lex_.fail(t, "a control was expected");
        const std::string word = win::name_key(t.text);
        struct Kind {
            const char* word;
            const char* class_name;
            DWORD defaults;
            bool has_text;
        };
        // A keyword of the common form needs just a row here. Rows without WS_TABSTOP, such as
        // RADIOBUTTON and LISTBOX, leave it to the script to add that bit where it is wanted.
        static const Kind kKinds[] = {
            {"LTEXT", "STATIC", SS_LEFT | WS_GROUP, true},
            {"RTEXT", "STATIC", SS_RIGHT | WS_GROUP, true},
            {"CTEXT", "STATIC", SS_CENTER | WS_GROUP, true},
            {"PUSHBUTTON", "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, true},
            {"DEFPUSHBUTTON", "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
            {"CHECKBOX", "BUTTON", BS_CHECKBOX | WS_TABSTOP, true},
            {"AUTOCHECKBOX", "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, true},
            {"RADIOBUTTON", "BUTTON", BS_RADIOBUTTON, true},
            {"AUTORADIOBUTTON", "BUTTON", BS_AUTORADIOBUTTON, true},
            {"GROUPBOX", "BUTTON", BS_GROUPBOX, true},
            {"EDITTEXT", "EDIT", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
            {"LISTBOX", "LISTBOX", LBS_NOTIFY | WS_BORDER, false},
            {"SCROLLBAR", "SCROLLBAR", SBS_HORZ, false},
        };
        for (const Kind& k : kKinds)
            if (word == k.word) return item(k.class_name, k.defaults, k.has_text);
        if (word == "ICON") { // ICON "name", id, x, y [, cx, cy [, style]]
            win::DialogItem i;
            i.class_name = "STATIC";
            i.text = string(), expect_comma();
            i.id = static_cast<int>(number()), expect_comma();
            i.x = coordinate(), expect_comma();
            i.y = coordinate();
            i.style = kControlBase | SS_ICON;
            // A comma after y promises both sizes, so cx without cy is an error. When they are
            // left out, both keep the value a new DialogItem has. A style can follow the sizes but
            // not replace them.
            if (next_is_punct(",")) lex_.next(), i.cx = coordinate(), expect_comma(), i.cy = coordinate();
            if (next_is_punct(",")) lex_.next(), i.style = style(i.style);
            return i;
        }
        if (word == "CONTROL") { // CONTROL "text", id, class, style, x, y, cx, cy [, exstyle]
            win::DialogItem i;
            i.text = string(), expect_comma();
            i.id = static_cast<int>(number()), expect_comma();
            Token c = lex_.next();
            if (c.kind != Token::String && c.kind != Token::Name)
                lex_.fail(c, "a control class was expected");
            i.class_name = c.kind == Token::Name ? win::name_key(c.text) : c.text;
            expect_comma();
            // The style is required here and starts from kControlBase alone, so a button made with
            // CONTROL gets no WS_TABSTOP unless the script writes it, unlike one made with
            // PUSHBUTTON.
            i.style = style(kControlBase);
            expect_comma();
            i.x = coordinate(), expect_comma();
            i.y = coordinate(), expect_comma();
            i.cx = coordinate(), expect_comma();
            i.cy = coordinate();
            if (next_is_punct(",")) lex_.next(), style(0);
            return i;
        }
        lex_.fail(t, "\"" + t.text + "\" is not a control this compiler reads");
    }

    // The commas are optional, so "CHECKED, GRAYED" and "CHECKED GRAYED" read the same. The first
    // token that is not an option ends the list and stays unread: for a popup that is its BEGIN,
    // for an item the next entry or the block's end.
    UINT menu_options() {
        UINT flags = 0;
        for (;;) {
            skip_comma();
            if (next_is("CHECKED"))
                flags |= MF_CHECKED;
            else if (next_is("GRAYED"))
                flags |= MF_GRAYED;
            else if (next_is("INACTIVE"))
                flags |= MF_DISABLED;
            else if (next_is("MENUBREAK") || next_is("MENUBARBREAK") || next_is("HELP"))
                ; // layout hints, not kept
            else
                return flags;
            lex_.next();
        }
    }

    // Calls itself for the block of a POPUP, so the result is a tree: POPUP "File" holding one
    // MENUITEM gives an entry with MF_POPUP, id 0 and one child. The nested call consumes the
    // popup's own END, and the outer loop carries on after it.
    std::vector<win::MenuTemplateItem> menu_body() {
        std::vector<win::MenuTemplateItem> items;
        begin();
        while (!at_end()) {
            Token t = lex_.next();
            if (is_word(t, "POPUP")) {
                win::MenuTemplateItem i{MF_POPUP, 0, string(), {}};
                i.flags |= menu_options();
                i.children = menu_body();
                items.push_back(std::move(i));
            } else if (is_word(t, "MENUITEM")) {
                if (next_is("SEPARATOR")) {
                    lex_.next();
                    items.push_back(win::MenuTemplateItem{MF_SEPARATOR, 0, "", {}});
                    continue;
                }
                win::MenuTemplateItem i{0, 0, string(), {}};
                expect_comma();
                i.id = static_cast<UINT>(number());
                i.flags |= menu_options();
                items.push_back(std::move(i));
            } else {
                lex_.fail(t, "POPUP or MENUITEM was expected");
            }
        }
        return items;
    }

    void menu(const std::string& name) {
        skip_load_options();
        script_.menus.emplace_back(name, menu_body());
    }

    void accelerators(const std::string& name) {
        skip_load_options();
        std::vector<ACCEL> table;
        begin();
        while (!at_end()) {
            Token event = lex_.peek();
            long key = 0;
            bool is_text = event.kind == Token::String;
            if (is_text) {
                std::string s = lex_.next().text;
                // "^c" becomes 'C' - '@', that is 67 - 64 = 3, and "^C" gives the same. A single
                // character keeps its case, so "a" is 97 and "A" is 65; the unsigned char cast
                // stops high bytes turning negative.
                if (s.size() == 2 && s[0] == '^')
                    key = std::toupper(static_cast<unsigned char>(s[1])) - '@'; // a control character
                else if (s.size() == 1)
                    key = static_cast<unsigned char>(s[0]);
                else
                    lex_.fail(event, "an accelerator's key is one character or ^ and a letter");
            } else {
                key = number();
            }
            expect_comma();
            ACCEL a{0, 0, static_cast<WORD>(number())};
            // The last of VIRTKEY and ASCII wins. Writing the key as a VK_ name does not set this,
            // so such an entry needs the word VIRTKEY as well.
            bool virtual_key = false;
            for (;;) {
                skip_comma();
                if (next_is("VIRTKEY"))
                    virtual_key = true;
                else if (next_is("ASCII"))
                    virtual_key = false;
                else if (next_is("NOINVERT"))
                    a.fVirt |= FNOINVERT;
                else if (next_is("ALT"))
                    a.fVirt |= FALT;
                else if (next_is("SHIFT"))
                    a.fVirt |= FSHIFT;
                else if (next_is("CONTROL"))
                    a.fVirt |= FCONTROL;
                else
                    break;
                lex_.next();
            }
            if (virtual_key) a.fVirt |= FVIRTKEY;
            // Checked after the loop because VIRTKEY may follow SHIFT, as in VK_F1, 100, SHIFT,
            // VIRTKEY. ALT is accepted with plain characters too.
            if ((a.fVirt & (FSHIFT | FCONTROL)) && !virtual_key)
                lex_.fail(event, "SHIFT and CONTROL go with VIRTKEY entries only");
            a.key = static_cast<WORD>(key);
            table.push_back(a);
        }
        script_.accelerators.emplace_back(name, std::move(table));
    }

    void icon(const std::string& name, const Token& at) {
        skip_load_options();
        Token file = lex_.next();
        if (file.kind != Token::String) lex_.fail(file, "an icon's file name was expected");
        // A relative icon path starts from the directory of the file recorded in the token:
        // "res/app.rc" gives "res/". With no slash rfind returns npos, adding 1 wraps to 0, and
        // dir is empty, so the path is used as written.
        std::string dir = file.file.substr(0, file.file.rfind('/') + 1);
        std::string path = file.text[0] == '/' ? file.text : dir + file.text;
        std::string why;
        std::vector<uint32_t> pixels;
        if (!read_xpm_icon(path, pixels, why)) lex_.fail(at, "icon " + name + ": " + why);
        script_.icons.emplace_back(name, std::move(pixels));
        script_.files.push_back(path);
    }

    // Declared before lex_ because members are built in this order and destroyed in reverse, and
    // lex_ refers to this map.
    std::map<std::string, long> symbols_;
    Lexer lex_;
    Script script_;
};

} // namespace

Script parse_script(const std::string& path) {
    Parser p(path);
    Script s = p.run();
    return s;
}

} // namespace rc
