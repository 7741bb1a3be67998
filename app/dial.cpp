// dial.cpp: the telephone dialer. The dial dialog shows one of the current contact's numbers and can put an
// outside-line code, the long-distance prefix and the calling-card sequences around it; Dial sends the Hayes
// dial command to the modem on the configured serial port, and once the user has picked up the receiver
// the modem is told to hang up, leaving the call on the handset.
#include "pvwin.h"

#include "win/comm.h"

#include <cstdio>
#include <cstring>
#include <string>

char dialnum[255] = "";
char dialstr[255] = "";
int16_t CID = 0;
DCB dcb{};

namespace {

constexpr UINT kQueueSize = 1024;
constexpr int kDialFieldRead = 50; // the edited dial string is read up to 49 characters
constexpr int kCodeRead = 20;      // the outside-line code, up to 19
constexpr int kCardRead = 50;      // each calling-card sequence, up to 49
const char kHangup[] = "ATH\r\n";  // 5 bytes

// The dial string's buffer keeps what fits of a longer text (a dial string that long is outside the design).
void set_dialstr(const std::string& text) {
    std::snprintf(dialstr, sizeof dialstr, "%.*s", static_cast<int>(sizeof dialstr - 1), text.c_str());
}

void show_dialstr(HWND dlg) {
    SetDlgItemText(dlg, IDC_DIALSTRING, dialstr);
}

// The dial string rebuilt from the number handed in: the outside-line code (read now) and "-" when
// External is checked, then "1-" when Long Distance is; any editing of the field is discarded.
void rebuild_dialstr(HWND dlg) {
    char code[kCodeRead + 1] = "";
    GetDlgItemText(dlg, IDC_OUTSIDECODE, code, kCodeRead);
    std::strcat(code, "-");
    set_dialstr(std::string(IsDlgButtonChecked(dlg, IDC_EXTERNAL) ? code : "") +
                (IsDlgButtonChecked(dlg, IDC_LONGDISTANCE) ? "1-" : "") + dialnum);
    show_dialstr(dlg);
}

void dial_now(HWND dlg) {
    GetDlgItemText(dlg, IDC_DIALSTRING, dialstr, kDialFieldRead);
    if (IsDlgButtonChecked(dlg, IDC_PHONECARDUSE)) {
        char number[sizeof dialstr];
        std::snprintf(number, sizeof number, "%s", dialstr);
        rtrim(number);
        set_dialstr(std::string(creditaccess) + number + creditcode);
    }
    Dial(ConfigComPt, "ATDT", dialstr);
    // [sic] "reciever": the program's own text; do not correct.
    MessageBox(dlg, "Select OK and pick up reciever after\ndialing has stopped.", "Dialing...", MB_OK);
    Hangup();
}

} // namespace

int DialCustPhone() {
    return DialDialog(hPVWindow, contact_field("E"));
}

int DialCustAux() {
    return DialDialog(hPVWindow, contact_field("K"));
}

int DialCustFax() {
    return DialDialog(hPVWindow, contact_field("M"));
}

int DialDialog(HWND hwnd, const char* number) {
    std::snprintf(dialstr, sizeof dialstr, "%s", number ? number : "");
    return BWCCDialogBox(hInst, "DIALDLG", hwnd, DIALDLGPROC);
}

BOOL CALLBACK DIALDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        std::memcpy(dialnum, dialstr, sizeof dialnum);
        show_dialstr(dlg);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_LONGDISTANCE:
    case IDC_EXTERNAL: rebuild_dialstr(dlg); return TRUE;
    case IDC_CARDSETUP:
        CreditCardSetup(dlg);
        // [sic] "permanant": the program's own text; do not correct.
        MessageBox(dlg,
                   "Please Note: Credit card setup information is\nonly modified temporarily. To make "
                   "permanant\nchanges, you must use PERSONAL CONFIGURE.",
                   "Notice", MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
    case IDOK:
        dial_now(dlg);
        EndDialog(dlg, 1);
        return TRUE;
    case IDCANCEL: EndDialog(dlg, 0); return TRUE;
    default: return FALSE;
    }
}

int CreditCardSetup(HWND hwnd) {
    return BWCCDialogBox(hInst, "CCDLG", hwnd, CCDLGPROC);
}

// The code is a secret: it is shown only in its own field, which masks it.
BOOL CALLBACK CCDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        SetDlgItemText(dlg, IDC_CARDACCESS, creditaccess);
        SetDlgItemText(dlg, IDC_CARDCODE, creditcode);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK:
        GetDlgItemText(dlg, IDC_CARDACCESS, creditaccess, kCardRead);
        GetDlgItemText(dlg, IDC_CARDCODE, creditcode, kCardRead);
        EndDialog(dlg, 1);
        return TRUE;
    case IDCANCEL: EndDialog(dlg, 0); return TRUE;
    default: return FALSE;
    }
}

// Sends the dial command on the port; a port still open from a dial not hung up, or one that cannot be
// opened, sends nothing and reports nothing.
int Dial(const char* port, const char* command, const char* number) {
    char settings[64], line[300];
    std::snprintf(settings, sizeof settings, "%s:12,n,8,1", port);
    // The number comes from a table others may write: a control character in it (a CR or LF above all)
    // would end the dial command early and make the rest a command of its own, so none is sent.
    std::string dialled;
    for (const char* c = number; *c; ++c)
        if (static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7F) dialled += *c;
    std::snprintf(line, sizeof line, "%s%s\r\n", command, dialled.c_str());
    BuildCommDCB(settings, &dcb);
    if (CID > 0) return 0;
    CID = static_cast<int16_t>(OpenComm(port, kQueueSize, kQueueSize));
    if (CID < 0) return 0;
    dcb.Id = static_cast<BYTE>(CID);
    SetCommState(&dcb);
    if (WriteComm(CID, line, static_cast<int>(std::strlen(line))) <= 0)
        MessageBox(GetFocus(), "Dial Error", "Error", MB_OK);
    return 0;
}

// 1 when no port needed closing or it was closed; 0 when closing failed (the port stays the open one, so
// the next dial sends nothing until a hang-up succeeds).
int Hangup() {
    if (CID < 0) return 1;
    WriteComm(CID, kHangup, static_cast<int>(sizeof kHangup - 1));
    if (CloseComm(CID) < 0) {
        MessageBox(GetFocus(), "Hangup Error", "Error", MB_OK);
        return 0;
    }
    CID = 0;
    return 1;
}
