// e2e_dialog: a small program made of the windowing layer for the end-to-end tests. It shows a dialog
// with two fields and prints what it was given when the dialog ends:
//   first=TEXT, second=TEXT (on OK), then result=N.
#include "win/win16.h"

#include <cstdio>

namespace {

BOOL CALLBACK E2EDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDOK) {
        char text[128];
        GetDlgItemText(dlg, 101, text, sizeof text);
        std::printf("first=%s\n", text);
        GetDlgItemText(dlg, 102, text, sizeof text);
        std::printf("second=%s\n", text);
        EndDialog(dlg, IDOK);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int main() {
    const int result = DialogBox(nullptr, "E2E", nullptr, E2EDlgProc);
    std::printf("result=%d\n", result);
    return 0;
}
