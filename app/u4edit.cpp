// u4edit: the contact edit dialog ("CONTACT EDIT") and the record lock around it. The dialog shows ten
// fields of the current contact and writes them back upper-cased; Up and Down (through the edit fields'
// subclass) and Enter (through a hidden default button) move between the fields. An existing contact is
// locked with one attempt, so two stations never edit one contact at the same time.
#include "pvwin.h"

#include <cctype>
#include <cstdio>
#include <cstring>

WNDPROC lpfnEditSub = nullptr;
int currenteditcontrol = 190;

namespace {

constexpr int kFirstField = 190, kLastField = 280;
constexpr int kNextField = 90, kPreviousField = 95;

struct EditField {
    int control;
    const char* field;
};
const EditField kEditFields[] = {
    {190, "B"}, {200, "A"}, {210, "C"}, {220, "D"}, {230, "F"},
    {240, "G"}, {250, "H"}, {260, "E"}, {270, "K"}, {280, "M"},
};

void move_focus(HWND dlg, int control) {
    currenteditcontrol = control;
    SetFocus(GetDlgItem(dlg, control));
}

// Next field (Enter or Down), or previous (Up); past the last one Enter saves and Down wraps.
void step_field(HWND dlg, int command, LPARAM from) {
    int target = GetDlgCtrlID(GetFocus()) + (command == kNextField ? 10 : -10);
    if (command == kNextField && target > kLastField) {
        if (from != 1) { // Enter, through the hidden default button
            SendMessage(dlg, WM_COMMAND, IDOK, 0);
            return;
        }
        target = kFirstField;
    } else if (command == kPreviousField && target < kFirstField) {
        target = kLastField;
    }
    move_focus(dlg, target);
}

} // namespace

void PrepareEditDlg(HWND dlg) {
    char text[256];
    std::snprintf(text, sizeof text, "%s", contact_field("NTNUM"));
    SetDlgItemText(dlg, 180, text);
    for (const EditField& f : kEditFields) {
        std::snprintf(text, sizeof text, "%s", contact_field(f.field));
        rtrim(text);
        SetDlgItemText(dlg, f.control, text);
    }
}

void SaveEditDlg(HWND dlg) {
    for (const EditField& f : kEditFields) {
        char text[250] = "";
        GetDlgItemText(dlg, f.control, text, sizeof text);
        text[std::strcspn(text, "\r\n")] = '\0'; // the first line
        AnsiUpper(text);
        F4ASSIGN(D4FIELD(customer, f.field), text); // the engine keeps what fits
    }
    D4FLUSH(customer);
}

BOOL CALLBACK EDITDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        lpfnOldEdit = reinterpret_cast<WNDPROC>(GetWindowLong(GetDlgItem(dlg, kFirstField), GWL_WNDPROC));
        lpfnEditSub = EDITSUBCLASS;
        for (int id = kFirstField; id <= kLastField; id += 10)
            SetWindowLong(GetDlgItem(dlg, id), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(lpfnEditSub));
        PrepareEditDlg(dlg);
        currenteditcontrol = kFirstField;
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            SaveEditDlg(dlg);
            EndDialog(dlg, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        case kNextField:
        case kPreviousField: step_field(dlg, LOWORD(wParam), lParam); return TRUE;
        default: return FALSE;
        }
    case WM_DESTROY: lpfnEditSub = nullptr; return FALSE;
    default: return FALSE;
    }
}

int LockCustRec() {
    c4base.lock_attempts = 1;
    const int r = D4LOCK(customer, D4RECNO(customer));
    c4base.lock_attempts = -1; // every other operation waits until granted
    if (r == r4locked) {
        MessageBox(nullptr,
                   "Record is currently being updated and is not\navailable for editing. Try again later.",
                   "Network Courtesy", MB_OK);
        return 0;
    }
    return 1;
}

int UnlockCust() {
    D4UNLOCK(customer);
    return 1;
}
