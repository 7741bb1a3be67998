// print_dialog.cpp: PrintDlg: the Print dialog that lists the desktop's CUPS destinations and "PDF file",
// the dialog that asks for the PDF file's name, the overrides for automation, and what the program gets
// back: the printer device context, a DEVMODE and a DEVNAMES.
#include "win/print.h"

#include "win/codepage.h"
#include "win/cups_jobs.h"
#include "win/print_dialog.h"
#include "win/printer_dc.h"
#include "win/resources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {

namespace {

using namespace print_dialog;

constexpr DWORD kDialogFailure = 0xFFFF; // CDERR_DIALOGFAILURE: the dialog could not run
constexpr int kFileNameRoom = 4096;
constexpr const char* kCaption = "Print";
constexpr const char* kFileCaption = "Print to PDF File";

DWORD g_last_error = 0;

// A line of the list: a CUPS destination, or "PDF file" (no destination).
struct Entry {
    std::string destination;
    bool is_default = false;
};

// What was chosen.
struct Choice {
    size_t entry = 0;
    std::string file; // UTF-8: the PDF file, for "PDF file" or print to file
    bool to_file = false;
    bool some_pages = false;
    UINT from = 0, to = 0;
};

// What the dialogs work on while PrintDlg runs (one at a time, on the program's thread).
struct Session {
    PRINTDLG* pd = nullptr;
    std::vector<Entry> entries;
    Choice choice;
};
Session* g_session = nullptr;

bool shows_page_range(const PRINTDLG& pd) {
    return !(pd.Flags & PD_NOPAGENUMS);
}
bool shows_print_to_file(const PRINTDLG& pd) {
    return !(pd.Flags & PD_HIDEPRINTTOFILE);
}

// UTF-8 (the desktop's names) to the program's code page; what it lacks becomes "?".
std::string ansi_of_utf8(std::string_view utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size();)
        out += static_cast<char>(ansi_of_unicode(next_utf8_character(utf8, at)).value_or('?'));
    return out;
}

std::string label_of(const Entry& e) {
    if (e.destination.empty()) return kPdfFileEntry;
    return ansi_of_utf8(e.destination) + (e.is_default ? " (default)" : "");
}

// The file a PDF goes to unless the user says otherwise: in the home folder, else the current one.
std::string default_file() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/" + kDefaultFileName : kDefaultFileName;
}

// A name as typed: "~/" is the home folder, a relative name is in the current folder.
std::string path_of(std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    if (name.empty()) return name;
    if (name == "~" || name.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        name = std::string(home ? home : "") + name.substr(1);
    }
    if (name[0] != '/') {
        char cwd[kFileNameRoom];
        if (getcwd(cwd, sizeof cwd)) name = std::string(cwd) + "/" + name;
    }
    return name;
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why a PDF file cannot be written at `path` (UTF-8); empty when it can.
std::string refusal_for(const std::string& path) {
    if (path.empty()) return "Type the name of the PDF file.";
    if (path.back() == '/' || is_folder(path)) return path + " is a folder. Type the name of a file in it.";
    const size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    if (!is_folder(folder)) return "The folder " + folder + " does not exist.";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return "The folder " + folder + " cannot be written to.";
    return "";
}

// ---- the templates, made for the flags of each call

DialogItem control(const char* cls, const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
    return DialogItem{cls, text, id, x, y, cx, cy, style | WS_CHILD | WS_VISIBLE};
}

void register_templates(const PRINTDLG& pd) {
    DialogTemplate t;
    t.style = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.caption = kCaption;
    t.font_points = 8;
    t.font_face = "MS Sans Serif";
    t.items.push_back(control("STATIC", "&Printer:", -1, 8, 8, 140, 8, SS_LEFT | WS_GROUP));
    t.items.push_back(
        control("LISTBOX", "", kPrinterList, 8, 19, 140, 56, LBS_NOTIFY | WS_BORDER | WS_TABSTOP));
    t.items.push_back(
        control("BUTTON", "OK", IDOK, 156, 19, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP));
    t.items.push_back(control("BUTTON", "Cancel", IDCANCEL, 156, 37, 50, 14, BS_PUSHBUTTON | WS_TABSTOP));
    int y = 82;
    if (shows_page_range(pd)) {
        t.items.push_back(control("BUTTON", "Print range", -1, 8, y, 140, 40, BS_GROUPBOX));
        t.items.push_back(control("BUTTON", "&All", kAllPages, 16, y + 11, 60, 10,
                                  BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP));
        t.items.push_back(control("BUTTON", "Pa&ges", kSomePages, 16, y + 25, 36, 10, BS_AUTORADIOBUTTON));
        t.items.push_back(control("STATIC", "&from:", -1, 54, y + 26, 20, 8, SS_LEFT | WS_GROUP));
        t.items.push_back(
            control("EDIT", "", kFromPage, 74, y + 24, 24, 12, ES_LEFT | WS_BORDER | WS_TABSTOP));
        t.items.push_back(control("STATIC", "&to:", -1, 102, y + 26, 12, 8, SS_LEFT | WS_GROUP));
        t.items.push_back(
            control("EDIT", "", kToPage, 116, y + 24, 24, 12, ES_LEFT | WS_BORDER | WS_TABSTOP));
        y += 46;
    }
    if (shows_print_to_file(pd)) {
        t.items.push_back(control("BUTTON", "Print to fi&le", kPrintToFile, 8, y, 100, 10,
                                  BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP));
        y += 16;
    }
    t.cx = 214;
    t.cy = y;
    register_dialog(kPrintTemplate, t);

    DialogTemplate f;
    f.style = t.style;
    f.caption = kFileCaption;
    f.font_points = 8;
    f.font_face = "MS Sans Serif";
    f.cx = 214;
    f.cy = 62;
    f.items.push_back(control("STATIC", "File &name:", -1, 8, 8, 198, 8, SS_LEFT | WS_GROUP));
    f.items.push_back(
        control("EDIT", "", kFileName, 8, 19, 198, 12, ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP));
    f.items.push_back(
        control("BUTTON", "OK", IDOK, 100, 40, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP));
    f.items.push_back(control("BUTTON", "Cancel", IDCANCEL, 156, 40, 50, 14, BS_PUSHBUTTON | WS_TABSTOP));
    register_dialog(kFileTemplate, f);
}

// ---- the dialogs

BOOL CALLBACK FileProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    Session& s = *g_session;
    if (message == WM_INITDIALOG) {
        SetDlgItemText(dlg, kFileName,
                       ansi_of_utf8(s.choice.file.empty() ? default_file() : s.choice.file).c_str());
        SendDlgItemMessage(dlg, kFileName, EM_SETSEL, 0, -1);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
    }
    if (LOWORD(wParam) != IDOK) return FALSE;
    char typed[kFileNameRoom];
    GetDlgItemText(dlg, kFileName, typed, sizeof typed);
    const std::string path = path_of(utf8_of_ansi(typed));
    if (const std::string refusal = refusal_for(path); !refusal.empty()) {
        MessageBox(dlg, ansi_of_utf8(refusal).c_str(), kFileCaption, MB_OK | MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(dlg, kFileName));
        return TRUE;
    }
    if (::access(path.c_str(), F_OK) == 0) {
        const std::string ask = ansi_of_utf8(path) + " already exists.\nReplace it?";
        if (MessageBox(dlg, ask.c_str(), kFileCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return TRUE;
    }
    s.choice.file = path;
    EndDialog(dlg, IDOK);
    return TRUE;
}

// Takes what the Print dialog shows; false (the dialog stays) when something is not right.
bool take_choice(HWND dlg, Session& s) {
    const LRESULT selected = SendDlgItemMessage(dlg, kPrinterList, LB_GETCURSEL, 0, 0);
    if (selected < 0 || static_cast<size_t>(selected) >= s.entries.size()) {
        MessageBeep(0);
        return false;
    }
    Choice& c = s.choice;
    c.entry = static_cast<size_t>(selected);
    c.to_file = shows_print_to_file(*s.pd) && IsDlgButtonChecked(dlg, kPrintToFile) == BST_CHECKED;
    c.some_pages = shows_page_range(*s.pd) && IsDlgButtonChecked(dlg, kSomePages) == BST_CHECKED;
    if (c.some_pages) {
        BOOL from_ok = FALSE, to_ok = FALSE;
        c.from = GetDlgItemInt(dlg, kFromPage, &from_ok, FALSE);
        c.to = GetDlgItemInt(dlg, kToPage, &to_ok, FALSE);
        const UINT first = s.pd->nMinPage, last = std::max(s.pd->nMinPage, s.pd->nMaxPage);
        if (!from_ok || !to_ok || c.from < first || c.to > last || c.from > c.to) {
            char text[96];
            std::snprintf(text, sizeof text, "Type page numbers from %u to %u.", first, last);
            MessageBox(dlg, text, kCaption, MB_OK | MB_ICONEXCLAMATION);
            SetFocus(GetDlgItem(dlg, kFromPage));
            return false;
        }
    }
    if (s.entries[c.entry].destination.empty() || c.to_file)
        return DialogBox(nullptr, kFileTemplate, dlg, FileProc) == IDOK;
    return true;
}

BOOL CALLBACK PrintProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    Session& s = *g_session;
    const PRINTDLG& pd = *s.pd;
    switch (message) {
    case WM_INITDIALOG:
        for (const Entry& e : s.entries)
            SendDlgItemMessage(dlg, kPrinterList, LB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(label_of(e).c_str()));
        SendDlgItemMessage(dlg, kPrinterList, LB_SETCURSEL, s.choice.entry, 0);
        if (shows_page_range(pd)) {
            SetDlgItemInt(dlg, kFromPage, pd.nFromPage, FALSE);
            SetDlgItemInt(dlg, kToPage, pd.nToPage, FALSE);
            CheckRadioButton(dlg, kAllPages, kSomePages, pd.Flags & PD_PAGENUMS ? kSomePages : kAllPages);
        }
        if (shows_print_to_file(pd)) {
            CheckDlgButton(dlg, kPrintToFile, pd.Flags & PD_PRINTTOFILE ? BST_CHECKED : BST_UNCHECKED);
            if (pd.Flags & PD_DISABLEPRINTTOFILE) EnableWindow(GetDlgItem(dlg, kPrintToFile), FALSE);
        }
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if ((id == kFromPage || id == kToPage) && code == EN_CHANGE && GetFocus() == GetDlgItem(dlg, id))
            CheckRadioButton(dlg, kAllPages, kSomePages, kSomePages); // typing a page chooses the range
        if (id == IDOK || (id == kPrinterList && code == LBN_DBLCLK)) {
            if (take_choice(dlg, s)) EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default: return FALSE;
    }
}

// ---- choosing without the dialog, and before it

size_t pdf_entry(const Session& s) {
    return s.entries.size() - 1;
}

size_t default_entry(const Session& s) {
    for (size_t i = 0; i < s.entries.size(); ++i)
        if (s.entries[i].is_default) return i;
    return 0; // the first destination, or "PDF file" when there is none
}

std::optional<size_t> entry_named(const Session& s, const std::string& name) {
    for (size_t i = 0; i + 1 < s.entries.size(); ++i)
        if (s.entries[i].destination == name) return i;
    return std::nullopt;
}

// The program's DEVNAMES names the printer chosen last time: a destination, or "PDF file" and its file.
void take_devnames(Session& s, HGLOBAL names) {
    const DWORD size = names ? GlobalSize(names) : 0;
    const char* block = size > sizeof(DEVNAMES) ? static_cast<const char*>(GlobalLock(names)) : nullptr;
    if (!block) return;
    DEVNAMES dn;
    std::memcpy(&dn, block, sizeof dn);
    auto text = [&](WORD offset) {
        return offset < size ? std::string(block + offset, strnlen(block + offset, size - offset))
                             : std::string();
    };
    const std::string device = utf8_of_ansi(text(dn.wDeviceOffset));
    if (device == kPdfFileEntry) {
        s.choice.entry = pdf_entry(s);
        s.choice.file = utf8_of_ansi(text(dn.wOutputOffset));
    } else if (std::optional<size_t> i = entry_named(s, device)) {
        s.choice.entry = *i;
    }
    GlobalUnlock(names);
}

// PARVELA_PRINTER: a destination, or "pdf:" and a file. False when it names something that is not there.
bool take_override(Session& s, const char* wanted) {
    if (!wanted || !*wanted) return true;
    const std::string w = wanted;
    if (w.rfind("pdf:", 0) == 0) {
        s.choice.entry = pdf_entry(s);
        s.choice.file = path_of(w.substr(4));
        return true;
    }
    std::optional<size_t> i = entry_named(s, w);
    if (!i && cups::destination_exists(w)) { // an instance or a destination the list leaves out
        s.entries.insert(s.entries.end() - 1, Entry{w, false});
        i = entry_named(s, w);
    }
    if (i) s.choice.entry = *i;
    return i.has_value();
}

// ---- what the program gets back

HGLOBAL make_devnames(HGLOBAL old, const std::string& driver, const std::string& device,
                      const std::string& output, bool is_default) {
    if (old) GlobalFree(old);
    const size_t size = sizeof(DEVNAMES) + driver.size() + device.size() + output.size() + 3;
    HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(size));
    char* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!p) return block;
    DEVNAMES dn{};
    dn.wDriverOffset = sizeof(DEVNAMES);
    dn.wDeviceOffset = static_cast<WORD>(dn.wDriverOffset + driver.size() + 1);
    dn.wOutputOffset = static_cast<WORD>(dn.wDeviceOffset + device.size() + 1);
    dn.wDefault = is_default ? DN_DEFAULTPRN : 0;
    std::memcpy(p, &dn, sizeof dn);
    std::memcpy(p + dn.wDriverOffset, driver.c_str(), driver.size() + 1);
    std::memcpy(p + dn.wDeviceOffset, device.c_str(), device.size() + 1);
    std::memcpy(p + dn.wOutputOffset, output.c_str(), output.size() + 1);
    GlobalUnlock(block);
    return block;
}

// The program's own DEVMODE keeps what it asked for and gets the device's name; without one (or with one
// too small to be ours) it gets a new one describing the page.
HGLOBAL make_devmode(HGLOBAL given, const std::string& device, const PageSetup& page) {
    if (given && GlobalSize(given) >= sizeof(DEVMODE)) {
        if (auto* dm = static_cast<DEVMODE*>(GlobalLock(given))) {
            std::strncpy(dm->dmDeviceName, device.c_str(), CCHDEVICENAME - 1);
            dm->dmDeviceName[CCHDEVICENAME - 1] = '\0';
            GlobalUnlock(given);
        }
        return given;
    }
    if (given) GlobalFree(given);
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DEVMODE));
    auto* dm = block ? static_cast<DEVMODE*>(GlobalLock(block)) : nullptr;
    if (!dm) return block;
    std::strncpy(dm->dmDeviceName, device.c_str(), CCHDEVICENAME - 1);
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmSize = sizeof(DEVMODE);
    dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_COPIES |
                   DM_PRINTQUALITY | DM_YRESOLUTION;
    const bool landscape = page.width > page.height;
    dm->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    dm->dmPaperSize = DMPAPER_USER;
    dm->dmPaperWidth =
        static_cast<int>(std::lround((landscape ? page.height : page.width) / kPointsPerTenthMillimetre));
    dm->dmPaperLength =
        static_cast<int>(std::lround((landscape ? page.width : page.height) / kPointsPerTenthMillimetre));
    dm->dmCopies = 1;
    dm->dmPrintQuality = dm->dmYResolution = kPrinterDotsPerInch;
    GlobalUnlock(block);
    return block;
}

BOOL fail(DWORD error) {
    g_last_error = error;
    return FALSE;
}

} // namespace

} // namespace win

DWORD CommDlgExtendedError() {
    return win::g_last_error;
}

BOOL PrintDlg(PRINTDLG* pd) {
    using namespace win;
    g_last_error = 0;
    if (!pd) return fail(CDERR_INITIALIZATION);
    if (pd->lStructSize != kPrintDlgOldSize && pd->lStructSize != sizeof(PRINTDLG))
        return fail(CDERR_STRUCTSIZE);
    if (g_session) return fail(CDERR_INITIALIZATION); // one Print dialog at a time

    Session s;
    s.pd = pd;
    for (const cups::Destination& d : cups::destinations()) s.entries.push_back(Entry{d.name, d.is_default});
    s.entries.push_back(Entry{}); // "PDF file"
    s.choice.entry = default_entry(s);

    // The page the program asks for, read before anything is handed back.
    std::optional<DEVMODE> asked;
    if (pd->hDevMode && GlobalSize(pd->hDevMode) >= sizeof(DEVMODE)) {
        if (const void* dm = GlobalLock(pd->hDevMode)) {
            asked.emplace();
            std::memcpy(&*asked, dm, sizeof(DEVMODE));
            GlobalUnlock(pd->hDevMode);
        }
    }

    const char* wanted = std::getenv("PARVELA_PRINTER");
    const char* no_ask = std::getenv("PARVELA_PRINT_NOASK");
    if (pd->Flags & PD_RETURNDEFAULT) {
        if (pd->hDevMode || pd->hDevNames) return fail(PDERR_RETDEFFAILURE);
    } else if (no_ask && std::strcmp(no_ask, "1") == 0) {
        if (!take_override(s, wanted)) {
            std::fprintf(stderr, "parvela: PARVELA_PRINTER names no printer: %s\n", wanted);
            return fail(PDERR_PRINTERNOTFOUND);
        }
        if (s.entries[s.choice.entry].destination.empty()) {
            if (s.choice.file.empty()) s.choice.file = default_file();
            if (const std::string refusal = refusal_for(s.choice.file); !refusal.empty()) {
                std::fprintf(stderr, "parvela: %s\n", refusal.c_str());
                return fail(PDERR_PRINTERNOTFOUND);
            }
        }
    } else {
        take_devnames(s, pd->hDevNames);
        take_override(s, wanted);
        register_templates(*pd);
        g_session = &s;
        const int answer = DialogBoxParam(pd->hInstance, kPrintTemplate, pd->hwndOwner, PrintProc, 0);
        g_session = nullptr;
        if (answer != IDOK) return fail(answer == IDCANCEL ? 0 : kDialogFailure);
    }

    const Choice& c = s.choice;
    const Entry& chosen = s.entries[c.entry];
    const bool pdf = chosen.destination.empty();
    PrintTarget target;
    target.kind = pdf || c.to_file ? PrintTarget::Kind::PdfFile : PrintTarget::Kind::Cups;
    target.destination = chosen.destination;
    target.file = c.file.empty() ? default_file() : c.file;
    const PageSetup media = pdf ? PageSetup{} : cups::default_media(chosen.destination).value_or(PageSetup{});
    const PageSetup page = page_from_devmode(asked ? &*asked : nullptr, media);

    const std::string device = pdf ? kPdfFileEntry : ansi_of_utf8(chosen.destination);
    const std::string output = target.kind == PrintTarget::Kind::PdfFile ? ansi_of_utf8(target.file) : "";
    pd->hDevNames = make_devnames(pd->hDevNames, pdf ? "PDF" : "CUPS", device, output, chosen.is_default);
    pd->hDevMode = make_devmode(pd->hDevMode, device, page);
    pd->Flags &= ~(PD_PRINTTOFILE | PD_PAGENUMS | PD_SELECTION);
    if (c.to_file) pd->Flags |= PD_PRINTTOFILE;
    if (c.some_pages) {
        pd->Flags |= PD_PAGENUMS;
        pd->nFromPage = c.from;
        pd->nToPage = c.to;
    }
    pd->nCopies = 1;
    pd->hDC = nullptr;
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
        pd->hDC = open_printer_dc(std::make_shared<PrinterDC>(target, media, page));
        if (!pd->hDC) return fail(PDERR_CREATEICFAILURE);
    }
    return TRUE;
}
