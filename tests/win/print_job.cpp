// print_job: a small program made of the windowing layer that prints a two-page document as the program
// prints its reports: PrintDlg, then text, a line and a box on each page of the printer device context.
//
//   print_job            takes the printer PARVELA_PRINTER (and PARVELA_PRINT_NOASK) choose
//   print_job --dialog   answers the Print dialog as a person would: OK on the printer chosen at first,
//                        printing "listed=NAME" for each printer the dialog lists
//
// It prints "job=N" when EndDoc took the document, else "failed: WHAT" and exits with 1.
#include "win/print.h"
#include "win/print_dialog.h"
#include "win/test_support.h"

#include <cstdio>
#include <cstring>

namespace {

int fail(const char* what, int result) {
    std::printf("failed: %s %d (%#x)\n", what, result, static_cast<unsigned>(CommDlgExtendedError()));
    return 1;
}

void answer_the_dialog() {
    win::test::on_window_shown([](HWND dlg) {
        const int list = win::print_dialog::kPrinterList;
        if (!GetDlgItem(dlg, list)) return;
        const int count = static_cast<int>(SendDlgItemMessage(dlg, list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char entry[256] = "";
            SendDlgItemMessage(dlg, list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(entry));
            std::printf("listed=%s\n", entry);
        }
        PostMessage(dlg, WM_COMMAND, IDOK, 0);
    });
}

// One page: a heading, two names with letters of code page 1252, a rule and a box.
void draw_page(HDC dc, int page, HFONT font) {
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const int inch = GetDeviceCaps(dc, LOGPIXELSY);
    char heading[32];
    std::snprintf(heading, sizeof heading, "Addresses page %d", page);
    TextOut(dc, inch, inch, heading, static_cast<int>(std::strlen(heading)));
    const char* names[2][2] = {{"Anna M\xFCller", "\x8Cuvre Verlag"},
                               {"Jos\xE9 Pe\xF1"
                                "a",
                                "Fran\xE7ois L\xE9vy"}};
    for (int i = 0; i < 2; ++i)
        TextOut(dc, inch, inch + (i + 2) * tm.tmHeight, names[page - 1][i],
                static_cast<int>(std::strlen(names[page - 1][i])));
    MoveTo(dc, inch, inch + 5 * tm.tmHeight);
    LineTo(dc, GetDeviceCaps(dc, HORZRES) - inch, inch + 5 * tm.tmHeight);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, inch, inch + 6 * tm.tmHeight, inch * 4, inch * 2 + 6 * tm.tmHeight);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--dialog") == 0) answer_the_dialog();
    PRINTDLG pd{};
    pd.lStructSize = kPrintDlgOldSize;
    pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE;
    if (!PrintDlg(&pd)) return fail("PrintDlg", 0);
    HDC dc = pd.hDC;
    HFONT font = CreateFont(-12 * GetDeviceCaps(dc, LOGPIXELSY) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0,
                            0, "Arial");
    DOCINFO doc{sizeof(DOCINFO), "Parvela addresses", nullptr};
    const int job = StartDoc(dc, &doc);
    if (job <= 0) return fail("StartDoc", job);
    for (int page = 1; page <= 2; ++page) {
        StartPage(dc);
        draw_page(dc, page, font);
        if (const int ended = EndPage(dc); ended <= 0) return fail("EndPage", ended);
    }
    const int ended = EndDoc(dc);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    DeleteDC(dc);
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
    if (ended <= 0) return fail("EndDoc", ended);
    std::printf("job=%d\n", ended);
    return 0;
}
