// u4search: the search dialog ("SEARCH"). The kind of key chosen with the radio buttons picks the index
// tag; the tag stays selected afterwards, so stepping and browsing follow the order of the last search.
#include "pvwin.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

struct SearchKind {
    int radio;
    uint8_t type;
    const char* label;
    const char* tag;
    const char* field; // pre-filled into the edit field
};
const SearchKind kKinds[] = {
    {IDC_BYNAME, 1, "First Name:", "NAME", nullptr}, {IDC_BYPHONE, 2, "Phone:", "PHONE", "E"},
    {IDC_BYBUSINESS, 3, "Business:", "COMP", "C"},   {IDC_BYCITY, 4, "City:", "CITY", "F"},
    {IDC_BYSTATE, 5, "State:", "STATE", "G"},        {IDC_BYZIP, 6, "Zip:", "ZIP", "H"},
};

const SearchKind* kind_of_radio(int radio) {
    for (const SearchKind& k : kKinds)
        if (k.radio == radio) return &k;
    return nullptr;
}

const SearchKind& kind_of_type(uint8_t type) {
    for (const SearchKind& k : kKinds)
        if (k.type == type) return k;
    return kKinds[0];
}

// A control's first line, at most 49 characters, in upper case.
void read_key(HWND dlg, int control, char* key) {
    char text[50] = "";
    GetDlgItemText(dlg, control, text, sizeof text);
    text[std::strcspn(text, "\r\n")] = '\0';
    AnsiUpper(text);
    std::snprintf(key, 50, "%s", text);
}

void choose(HWND dlg, const SearchKind& kind) {
    const bool name = kind.type == 1;
    SetDlgItemText(dlg, IDC_FIRSTLABEL, kind.label);
    if (name) SetDlgItemText(dlg, IDC_LASTLABEL, "Last Name:");
    ShowWindow(GetDlgItem(dlg, IDC_LASTTEXT), name ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(dlg, IDC_LASTLABEL), name ? SW_SHOW : SW_HIDE);
    EnableWindow(GetDlgItem(dlg, IDC_LASTTEXT), name);
    EnableWindow(GetDlgItem(dlg, IDC_FIRSTTEXT), TRUE);
    SetFocus(GetDlgItem(dlg, IDC_FIRSTTEXT));
    if (!name) FillSearchFields(dlg, kind.type);
    SearchType = kind.type;
}

void search(HWND dlg) {
    char first[50], last[50];
    read_key(dlg, IDC_FIRSTTEXT, first);
    if (SearchType != 1) {
        SelectTag(kind_of_type(SearchType).tag);
        SeekClient(first);
        return;
    }
    read_key(dlg, IDC_LASTTEXT, last);
    if (*last && !*first) {
        SelectTag("NAME");
        SeekClient(last);
    } else if (*first && !*last) {
        SelectTag("FNAME");
        SeekClient(first);
    } else if (*first && *last) {
        SelectTag("NAME");
        SeekClient2(last, first);
    }
}

} // namespace

void FillSearchFields(HWND dlg, int type) {
    const SearchKind& kind = kind_of_type(static_cast<uint8_t>(type));
    if (kind.field) SetDlgItemText(dlg, IDC_FIRSTTEXT, contact_field(kind.field)); // trailing blanks and all
}

BOOL CALLBACK FNAMEDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        CheckRadioButton(dlg, IDC_BYNAME, IDC_BYZIP, IDC_BYNAME);
        SearchType = 1;
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    if (const SearchKind* kind = kind_of_radio(id)) {
        choose(dlg, *kind);
        return TRUE;
    }
    if (id == IDOK) search(dlg);
    if (id == IDOK || id == IDCANCEL) {
        EndDialog(dlg, 0);
        return TRUE;
    }
    return FALSE;
}
