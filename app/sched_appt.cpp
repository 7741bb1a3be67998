// sched_appt.cpp: adding, editing and deleting appointments of the day shown. One dialog, "AddAppt", adds
// and edits (SchedAddFlag says which); double-clicking a line edits its appointment and brings the
// appointment's contact onto the contact window; Delete removes the selected line's appointment at once.
#include "pvwin.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kTextRead = 255; // a dialog text is read up to 254 characters; the engine keeps the field's width

// The appointment the dialog adds or edits, found before it opens. The scheduler's timer keeps ticking
// while a message box or the dialog is open, and an alarm that rings meanwhile moves the table to its own
// appointment; the dialog must still show, and its answer go to, the record it was opened for.
long dialog_record = 0;

// The field's text as the engine stores it, blank-padded to its width.
const char* field(const char* name) {
    return F4STR(D4FIELD(sched, name));
}

void fill_slot_lists(HWND dlg) {
    for (int slot = 0; slot < kSlots; ++slot) {
        char time[kSlotText];
        SlotText(slot, time);
        const LRESULT a = SendDlgItemMessage(dlg, IDC_APPTTIME, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(time));
        const LRESULT b = SendDlgItemMessage(dlg, IDC_APPTATIME, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(time));
        if (a == LB_ERR || a == LB_ERRSPACE || b == LB_ERR || b == LB_ERRSPACE) break;
    }
}

// The selected line's text of a list box, or "" when none is selected.
void selected_text(HWND dlg, int id, char* text, int size) {
    text[0] = '\0';
    const LRESULT k = SendDlgItemMessage(dlg, id, LB_GETCURSEL, 0, 0);
    if (k == LB_ERR || SendDlgItemMessage(dlg, id, LB_GETTEXTLEN, k, 0) >= size) return;
    SendDlgItemMessage(dlg, id, LB_GETTEXT, k, reinterpret_cast<LPARAM>(text));
}

void set_trimmed(HWND dlg, int id, const char* text) {
    char trimmed[256];
    std::snprintf(trimmed, sizeof trimmed, "%s", text);
    rtrim(trimmed);
    SetDlgItemText(dlg, id, trimmed);
}

void assign_upper(HWND dlg, int id, const char* name) {
    char text[kTextRead] = "";
    GetDlgItemText(dlg, id, text, sizeof text);
    AnsiUpper(text);
    F4ASSIGN(D4FIELD(sched, name), text);
}

// Positions the table on the appointment of the day list's selected line: 0, or -1 for no selection or an
// empty slot.
int seek_selected(HWND list) {
    const LRESULT k = SendMessage(list, LB_GETCURSEL, 0, 0);
    if (k == LB_ERR || k < 0 || k >= kSlots || !sched) return -1;
    char time[kSlotText];
    SlotText(static_cast<int>(k), time);
    return SeekAppointment(SchedDate, time, "TIME", false);
}

} // namespace

BOOL CALLBACK ADDAPTDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        if (sched && dialog_record >= 1 && dialog_record <= D4RECCOUNT(sched) && D4RECNO(sched) != dialog_record)
            D4GO(sched, dialog_record);
        if (SchedAddFlag == 1)
            ReadyAddAptDlg(dlg);
        else
            ReadyEditAptDlg(dlg);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_APPTTIME:
            if (HIWORD(wParam) == LBN_SELCHANGE) { // the alarm time follows the start time
                char time[16];
                selected_text(dlg, IDC_APPTTIME, time, sizeof time);
                SendDlgItemMessage(dlg, IDC_APPTATIME, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(time));
            }
            return TRUE;
        case IDOK:
            SaveAddAptDlg(dlg);
            EndDialog(dlg, 0);
            return TRUE;
        case IDCANCEL: EndDialog(dlg, 0); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// A blank appointment dated the day shown, left current. Cancelling the dialog leaves it in the table with
// only its date: its blank time is no slot, so the day list never shows it.
int AppendAddAptDlg() {
    if (!sched) return -1;
    D4APPEND_START(sched, 0);
    D4BLANK(sched);
    F4ASSIGN(D4FIELD(sched, "DATE"), SchedDate);
    if (D4APPEND(sched) != 0) return -1;
    D4UNLOCK(sched);
    dialog_record = D4RECNO(sched);
    return 0;
}

void ReadyAddAptDlg(HWND dlg) {
    fill_slot_lists(dlg);
    SendDlgItemMessage(dlg, IDC_APPTTIME, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>("01:00"));
}

void ReadyEditAptDlg(HWND dlg) {
    fill_slot_lists(dlg);
    if (!sched) return;
    set_trimmed(dlg, IDC_APPTDESCR, field("DESCR"));
    set_trimmed(dlg, IDC_APPTFIRST, field("CONTACT1"));
    set_trimmed(dlg, IDC_APPTLAST, field("CONTACT2"));
    CheckDlgButton(dlg, IDC_APPTALARM, field("ALARM")[0] == '1' ? 1 : 0);
    char time[16];
    std::snprintf(time, sizeof time, "%s", field("ATIME"));
    if (time[0] != ' ' && time[0] != '\0')
        SendDlgItemMessage(dlg, IDC_APPTATIME, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(time));
    std::snprintf(time, sizeof time, "%s", field("TIME"));
    if (time[0] != ' ' && time[0] != '\0')
        SendDlgItemMessage(dlg, IDC_APPTTIME, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(time));
}

// Writes the dialog into the appointment it was opened for. The record is written when the table next
// moves, which the refill of the day list does at once.
void SaveAddAptDlg(HWND dlg) {
    if (!sched || dialog_record < 1 || dialog_record > D4RECCOUNT(sched)) return; // purged meanwhile
    if (D4RECNO(sched) != dialog_record && D4GO(sched, dialog_record) != 0) return;
    char time[16];
    selected_text(dlg, IDC_APPTTIME, time, sizeof time);
    F4ASSIGN(D4FIELD(sched, "TIME"), time);
    selected_text(dlg, IDC_APPTATIME, time, sizeof time);
    F4ASSIGN(D4FIELD(sched, "ATIME"), time);
    assign_upper(dlg, IDC_APPTDESCR, "DESCR");
    assign_upper(dlg, IDC_APPTFIRST, "CONTACT1");
    assign_upper(dlg, IDC_APPTLAST, "CONTACT2");
    F4ASSIGN(D4FIELD(sched, "ALARM"), IsDlgButtonChecked(dlg, IDC_APPTALARM) ? "1" : "0");
}

int EditAppointMent(HWND list) {
    if (seek_selected(list) != 0) return -1; // an empty slot: no dialog
    dialog_record = D4RECNO(sched);
    GetClientRecord();
    return 0;
}

// Deletes the selected line's appointment and packs the table, so that deleted appointments never linger.
int DeleteApt(HWND list) {
    if (seek_selected(list) != 0) return -1;
    D4DELETE(sched);
    D4PACK(sched);
    D4UNLOCK(sched); // the pack holds the table's lock
    return 0;
}

// Shows the current appointment's contact on the contact window: sought by last and first name in the
// contact table's name order.
void GetClientRecord() {
    if (!hPVWindow || !IsWindow(hPVWindow) || !sched) return;
    char key[64];
    std::snprintf(key, sizeof key, "%s", field("CONTACT2"));
    PadStr(key, 25);
    std::strncat(key, field("CONTACT1"), sizeof key - std::strlen(key) - 1);
    SelectTag("NAME");
    if (SeekClient(key) == 0) {
        ShowWindow(hPVWindow, SW_RESTORE);
        InvalidateRect(hPVWindow, nullptr, TRUE);
        UpdateWindow(hPVWindow);
    }
}
