// u4edit: the contact edit dialog ("CONTACT EDIT") and the record lock around it. The dialog shows ten
// fields of the current contact and writes them back upper-cased; Up and Down (through the edit fields'
// subclass) and Enter (through a hidden default button) move between the fields. An existing contact is
// locked with one attempt, so two stations never edit one contact at the same time.
#include "pvwin.h"

#include <cctype>
#include <cstdio>
#include <cstring>

WNDPROC lpfnEditSub = nullptr;
int currenteditcontrol = IDC_FIRSTNAME;

namespace {

struct EditField {
    int control;
    const char* field;
};
const EditField kEditFields[] = {
    {IDC_FIRSTNAME, "B"}, {IDC_LASTNAME, "A"}, {IDC_COMPANY, "C"}, {IDC_STREET, "D"}, {IDC_CITY, "F"},
    {IDC_STATE, "G"},     {IDC_ZIP, "H"},      {IDC_PHONE, "E"},   {IDC_AUX, "K"},    {IDC_FAX, "M"},
};

void move_focus(HWND dlg, int control) {
    currenteditcontrol = control;
    SetFocus(GetDlgItem(dlg, control));
}

// Next field (Enter or Down), or previous (Up); past the last one Enter saves and Down wraps.
void step_field(HWND dlg, int command, LPARAM from) {
    int target = GetDlgCtrlID(GetFocus()) + (command == ID_NEXTFIELD ? IDC_FIELDSTEP : -IDC_FIELDSTEP);
    if (command == ID_NEXTFIELD && target > IDC_FAX) {
        if (from != 1) { // Enter, through the hidden default button
            SendMessage(dlg, WM_COMMAND, IDOK, 0);
            return;
        }
        target = IDC_FIRSTNAME;
    } else if (command == ID_PREVFIELD && target < IDC_FIRSTNAME) {
        target = IDC_FAX;
    }
    move_focus(dlg, target);
}

} // namespace

void PrepareEditDlg(HWND dlg) {
    char text[256];
    std::snprintf(text, sizeof text, "%s", contact_field("NTNUM"));
    SetDlgItemText(dlg, IDC_NUMBER, text);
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
        lpfnOldEdit = reinterpret_cast<WNDPROC>(GetWindowLong(GetDlgItem(dlg, IDC_FIRSTNAME), GWL_WNDPROC));
        lpfnEditSub = EDITSUBCLASS;
        for (int id = IDC_FIRSTNAME; id <= IDC_FAX; id += IDC_FIELDSTEP)
            SetWindowLong(GetDlgItem(dlg, id), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(lpfnEditSub));
        PrepareEditDlg(dlg);
        currenteditcontrol = IDC_FIRSTNAME;
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            SaveEditDlg(dlg);
            EndDialog(dlg, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        case ID_NEXTFIELD:
        case ID_PREVFIELD: step_field(dlg, LOWORD(wParam), lParam); return TRUE;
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
