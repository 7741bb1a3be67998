// u4config (of u4main): the two configuration files -- netset.pvw in the working directory, setup.pvw in
// the private folder -- their defaults and readers, and the four dialogs that edit them: local
// configuration, network setup, public-table permissions and the administrator password.
#include "pvwin.h"
#include "secrets.h"

#include "dos/dos_file.h"
#include "dos/dos_path.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

int16_t NETWORKABLE = 0;
char publicpath[256] = "C:\\PVW50\\";
char privatepath[256] = "C:\\PVW50\\";
char admpassword[256] = "NONE";
int16_t ADDPERM = 0, EDITPERM = 0, DELPERM = 0, PACKPERM = 0, REINPERM = 0;
char ConfigAlarm[256] = "";
char ConfigComPt[256] = "";
char creditaccess[256] = "";
char creditcode[256] = "";

namespace {

constexpr int kFieldLimit = 49; // what the dialogs read from a field
const char kNetFileRead[] = "NETSET.pvw";
const char kNetFileWritten[] = "netset.pvw";
const char kDefaultCreditCode[] = "#,,,";

void copy_text(char* to, const std::string& from) {
    std::snprintf(to, 256, "%s", from.c_str());
}

// One whole line, without its line end; a value longer than the 255-byte buffer is cut, and never moves
// the lines after it. False at the end of the file.
bool read_line(FILE* f, char* to) {
    std::string line;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF && line.empty()) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    copy_text(to, line);
    return true;
}

int16_t flag_of(const char* line) {
    return line[0] == '1' ? 1 : 0;
}

void read_net_lines(FILE* f) {
    char line[256];
    if (read_line(f, line)) NETWORKABLE = flag_of(line);
    if (read_line(f, line)) copy_text(publicpath, line);
    if (read_line(f, line)) copy_text(privatepath, line);
    if (read_line(f, line)) copy_text(admpassword, line);
    int16_t* flags[] = {&ADDPERM, &EDITPERM, &DELPERM, &PACKPERM, &REINPERM};
    for (int16_t* flag : flags)
        if (read_line(f, line)) *flag = flag_of(line);
}

// A protected code that could not be opened (the user's key is missing or another one): it reads as empty,
// and is written back as it was unless a new code has been set, so that it is not lost for good.
std::string unreadable_code_line;

// The calling-card code is kept encrypted; a line in clear (an old file, or the default) is taken as it is.
void take_credit_code(const char* line) {
    std::string clear;
    unreadable_code_line.clear();
    if (!secrets::is_protected(line)) {
        copy_text(creditcode, line);
    } else if (secrets::reveal(line, clear)) {
        copy_text(creditcode, clear);
    } else {
        copy_text(creditcode, "");
        unreadable_code_line = line;
    }
}

void read_local_lines(FILE* f) {
    char line[256];
    if (read_line(f, line)) copy_text(ConfigAlarm, line);
    if (read_line(f, line)) copy_text(ConfigComPt, line);
    if (read_line(f, line)) copy_text(creditaccess, line);
    if (read_line(f, line)) take_credit_code(line);
}

std::string local_file() {
    return std::string(privatepath) + "setup.pvw";
}

// A secret is never written in clear. When one cannot be protected (no usable key folder, hashing that
// fails), its file is not written at all and keeps what it held; the user is told why, and the values
// stay in force until the program ends.

// The password line as it is written: "NONE", or the digest (a password met in clear is digested now);
// false when the password cannot be digested.
bool password_line(std::string& line) {
    if (std::strcmp(admpassword, "NONE") != 0 && !secrets::is_password_digest(admpassword)) {
        const std::string digest = secrets::password_digest(admpassword);
        if (digest.empty()) return false;
        copy_text(admpassword, digest);
    }
    line = admpassword;
    return true;
}

// The default code is no secret and stays readable; any other is written encrypted, or not at all.
bool credit_code_line(std::string& line) {
    if (creditcode[0] == '\0' && !unreadable_code_line.empty()) {
        line = unreadable_code_line;
        return true;
    }
    if (std::strcmp(creditcode, kDefaultCreditCode) == 0) {
        line = creditcode;
        return true;
    }
    line = secrets::protect(creditcode);
    return !line.empty();
}

void settings_not_saved(HWND owner, const std::string& file) {
    const std::string text = "The settings were not saved in " + file + ": " + secrets::last_failure() +
                             ".\nThey stay in force until the program ends.";
    MessageBox(owner, text.c_str(), "KM-ERROR", MB_OK | MB_ICONSTOP);
}

// Opens a configuration file to read, creating it with its defaults first when it is missing; null when
// it can be neither read nor created.
FILE* open_or_create(const std::string& read_name, const std::string& write_name, const char* defaults) {
    FILE* f = dos::fopen(read_name, "r");
    if (f) return f;
    FILE* out = dos::fopen(write_name, "w");
    if (!out) return nullptr;
    std::fputs(defaults, out);
    std::fclose(out);
    return dos::fopen(read_name, "r");
}

void config_file_error(HWND dlg) {
    MessageBox(dlg, "Error Creating Config Files!", "KM-ERROR", MB_OK | MB_ICONSTOP);
    DestroyWindow(hMainWindow);
    EndDialog(dlg, 0);
}

std::string field_of(HWND dlg, int id) {
    char text[kFieldLimit + 1] = "";
    GetDlgItemText(dlg, id, text, sizeof text);
    return text;
}

// ---- local configuration

BOOL CALLBACK CONFIGDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: {
        if (!iffile(local_file().c_str())) {
            std::string folder = privatepath;
            if (!folder.empty()) folder.pop_back();
            dos::mkdir(folder); // it may be there already
        }
        FILE* f = open_or_create(local_file(), local_file(), "ALARM.WAV\nCOM1\n0,,,\n#,,,\n");
        if (!f) {
            config_file_error(dlg);
            return TRUE;
        }
        read_local_lines(f);
        std::fclose(f);
        SetDlgItemText(dlg, IDC_ALARM, ConfigAlarm);
        SendDlgItemMessage(dlg, IDC_WAVES, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>("*.WAV"));
        const char port = std::strlen(ConfigComPt) >= 4 ? ConfigComPt[3] : '\0';
        CheckRadioButton(dlg, IDC_COM1, IDC_COM4,
                         port >= '1' && port <= '4' ? IDC_COM1 + (port - '1') : IDC_COM1 + 1);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_WAVES:
            if (HIWORD(wParam) == LBN_DBLCLK) {
                const int chosen = static_cast<int>(SendDlgItemMessage(dlg, IDC_WAVES, LB_GETCURSEL, 0, 0));
                if (chosen != LB_ERR) {
                    char name[256] = "";
                    SendDlgItemMessage(dlg, IDC_WAVES, LB_GETTEXT, static_cast<WPARAM>(chosen),
                                       reinterpret_cast<LPARAM>(name));
                    copy_text(ConfigAlarm, name);
                    SetDlgItemText(dlg, IDC_ALARM, ConfigAlarm);
                }
            }
            return TRUE;
        case IDC_PHONECARD: CreditCardSetup(dlg); return TRUE; // changes the sequences in memory; OK writes them
        case IDOK: {
            copy_text(ConfigAlarm, field_of(dlg, IDC_ALARM));
            for (int id = IDC_COM1; id <= IDC_COM4; ++id)
                if (IsDlgButtonChecked(dlg, id))
                    std::snprintf(ConfigComPt, sizeof ConfigComPt, "COM%d", id - IDC_COM1 + 1);
            std::string code;
            if (!credit_code_line(code)) {
                settings_not_saved(dlg, local_file());
            } else if (FILE* f = dos::fopen(local_file(), "w")) {
                std::fprintf(f, "%s\n%s\n%s\n%s\n", ConfigAlarm, ConfigComPt, creditaccess, code.c_str());
                std::fclose(f);
            }
            EndDialog(dlg, 1);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// ---- network setup

std::string with_backslash(std::string folder) {
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder;
}

// The multi-user choice takes effect: the flag, the public folder made when it holds no table yet, the
// Public menu item.
void take_multi_user(HWND dlg) {
    HMENU menu = hPVWindow ? GetMenu(hPVWindow) : nullptr;
    if (IsDlgButtonChecked(dlg, IDC_MULTIUSER)) {
        NETWORKABLE = 1;
        if (!iffile((std::string(publicpath) + "PHN.DBF").c_str())) {
            std::string folder = publicpath;
            folder.pop_back();
            dos::mkdir(folder);
        }
        if (menu) EnableMenuItem(menu, IDM_PUBLIC, MF_BYCOMMAND | MF_ENABLED);
    } else {
        NETWORKABLE = 0;
        if (menu) EnableMenuItem(menu, IDM_PUBLIC, MF_BYCOMMAND | MF_GRAYED);
    }
}

void write_net_file(HWND dlg) {
    std::string password;
    if (!password_line(password)) {
        take_multi_user(dlg); // in force for this run, like the folders and the password
        settings_not_saved(dlg, kNetFileWritten);
        return;
    }
    FILE* f = dos::fopen(kNetFileWritten, "w");
    if (!f) return; // the folders stay in memory; nothing is written
    take_multi_user(dlg);
    std::fprintf(f, "%d\n%s\n%s\n%s\n", NETWORKABLE, publicpath, privatepath, password.c_str());
    for (int16_t flag : {ADDPERM, EDITPERM, DELPERM, PACKPERM, REINPERM}) std::fputs(flag ? "1\n" : "0\n", f);
    std::fclose(f);
}

BOOL CALLBACK CONFIGNETDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: {
        const std::string here = dos::current_dir();
        const std::string defaults = "0\n" + here + "\n" + here + "\nNONE\n0\n0\n0\n0\n0\n";
        FILE* f = open_or_create(kNetFileRead, kNetFileWritten, defaults.c_str());
        if (!f) {
            config_file_error(dlg);
            return TRUE;
        }
        read_net_lines(f);
        std::fclose(f);
        SetDlgItemText(dlg, IDC_PRIVATEPATH, privatepath);
        SetDlgItemText(dlg, IDC_PUBLICPATH, publicpath);
        CheckDlgButton(dlg, IDC_MULTIUSER, NETWORKABLE == 1 ? BST_CHECKED : BST_UNCHECKED);
        if (std::strcmp(admpassword, "NONE") != 0 && !CheckAdmPassword(dlg)) EndDialog(dlg, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_SETPASSWORD: SetAdmPassword(dlg); return TRUE;
        case IDC_PERMISSIONS: WritePerm(dlg); return TRUE;
        case IDOK:
            copy_text(privatepath, with_backslash(field_of(dlg, IDC_PRIVATEPATH)));
            copy_text(publicpath, with_backslash(field_of(dlg, IDC_PUBLICPATH)));
            write_net_file(dlg);
            EndDialog(dlg, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// ---- permissions and the password

int16_t* const kPermissions[] = {&ADDPERM, &EDITPERM, &DELPERM, &PACKPERM, &REINPERM};

BOOL CALLBACK WRITEPERMDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        for (int id = IDC_ADDPERM; id <= IDC_REINPERM; ++id)
            CheckDlgButton(dlg, id, *kPermissions[id - IDC_ADDPERM] == 1 ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
        for (int id = IDC_ADDPERM; id <= IDC_REINPERM; ++id)
            *kPermissions[id - IDC_ADDPERM] = IsDlgButtonChecked(dlg, id) ? 1 : 0;
        EndDialog(dlg, 1);
        return TRUE;
    }
    return msg == WM_COMMAND; // only OK closes it
}

BOOL CALLBACK CHECKPWDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        SetWindowText(dlg, "Enter Password");
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
        EndDialog(dlg, secrets::password_matches(admpassword, field_of(dlg, IDC_PASSWORD)) ? 1 : 0);
        return TRUE;
    }
    return msg == WM_COMMAND; // no Cancel: only OK closes it
}

BOOL CALLBACK SETPWDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        SetWindowText(dlg, "Enter New Password");
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
        const std::string typed = field_of(dlg, IDC_PASSWORD).substr(0, 9);
        if (typed == "NONE") {
            copy_text(admpassword, "NONE");
        } else {
            const std::string digest = secrets::password_digest(typed);
            copy_text(admpassword, digest.empty() ? typed : digest);
        }
        EndDialog(dlg, 1);
        return TRUE;
    }
    return msg == WM_COMMAND;
}

} // namespace

// ---- readers

void ReadNetConfig() {
    FILE* f = dos::fopen(kNetFileRead, "r");
    if (!f) {
        ConfigNetwork(hPVWindow);
        return;
    }
    read_net_lines(f);
    std::fclose(f);
}

void ReadConfigLocal() {
    FILE* f = dos::fopen(local_file(), "r");
    if (!f) {
        ConfigSystem(hPVWindow);
        return;
    }
    read_local_lines(f);
    std::fclose(f);
}

// ---- entries of the dialogs

int ConfigSystem(HWND hwnd) {
    return BWCCDialogBox(hInst, "PERSETUPDLG", hwnd, CONFIGDLGPROC);
}

int ConfigNetwork(HWND hwnd) {
    return BWCCDialogBox(hInst, "NETSETUPDLG", hwnd, CONFIGNETDLGPROC);
}

int WritePerm(HWND hwnd) {
    return BWCCDialogBox(hInst, "PERMISDLG", hwnd, WRITEPERMDLGPROC);
}

int CheckAdmPassword(HWND hwnd) {
    return BWCCDialogBox(hInst, "PASSWORDDLG", hwnd, CHECKPWDLGPROC);
}

int SetAdmPassword(HWND hwnd) {
    return BWCCDialogBox(hInst, "PASSWORDDLG", hwnd, SETPWDLGPROC);
}
