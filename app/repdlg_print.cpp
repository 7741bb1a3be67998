// repdlg_print.cpp: a report on a printer. The common print dialog gives a printer device context; the
// report's pages go to it one by one, on sheets of the size and orientation the report's definition asks
// for.
#include "repdlg.h"

#include "win/print.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr DWORD kOldPrintDlgSize = 52; // the structure's size as the program always gave it
constexpr double kTenthsOfMmPerTwip = 254.0 / 1440.0;

// The sheets printers know by name, in twips (portrait): a report on one of them asks for it by its
// number, which keeps its size exact; any other size goes in tenths of a millimetre.
struct KnownSheet {
    int number;
    long width, length;
};
constexpr KnownSheet kKnownSheets[] = {
    {DMPAPER_LETTER, 12240, 15840},
    {DMPAPER_LEGAL, 12240, 20160},
    {DMPAPER_A4, 11906, 16838},
    {DMPAPER_ENV_10, 5940, 13680},
};

DEVMODE sheet_for(long width, long height, int landscape) {
    DEVMODE mode{};
    mode.dmSize = sizeof mode;
    mode.dmSpecVersion = DM_SPECVERSION;
    mode.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // The sheet as it is fed: a landscape page is a portrait sheet turned.
    const long sheet_width = landscape ? height : width, sheet_length = landscape ? width : height;
    for (const KnownSheet& known : kKnownSheets)
        if (std::labs(known.width - sheet_width) <= 1 && std::labs(known.length - sheet_length) <= 1) {
            mode.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
            mode.dmPaperSize = known.number;
            return mode;
        }
    mode.dmFields = DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_ORIENTATION;
    mode.dmPaperSize = DMPAPER_USER;
    mode.dmPaperWidth = static_cast<int>(std::lround(sheet_width * kTenthsOfMmPerTwip));
    mode.dmPaperLength = static_cast<int>(std::lround(sheet_length * kTenthsOfMmPerTwip));
    return mode;
}

// The report speaks of the whole sheet; the printer's dots start at the corner of what it can print.
class PrinterCanvas : public DcCanvas {
  public:
    explicit PrinterCanvas(HDC hdc)
        : DcCanvas(hdc, GetDeviceCaps(hdc, LOGPIXELSX), GetDeviceCaps(hdc, LOGPIXELSY), POINT{0, 0}) {}

    // The sheet the report asks for, then the document.
    void begin_document(long width, long height, int landscape, const char* title) override {
        const DEVMODE mode = sheet_for(width, height, landscape);
        ResetDC(hdc_, &mode);
        set_origin(POINT{-GetDeviceCaps(hdc_, PHYSICALOFFSETX), -GetDeviceCaps(hdc_, PHYSICALOFFSETY)});
        DOCINFO info{};
        info.cbSize = sizeof info;
        info.lpszDocName = title;
        result_ = StartDoc(hdc_, &info);
        started_ = result_ > 0;
    }
    void begin_page(long) override {
        if (started_) StartPage(hdc_);
    }
    int end_page() override {
        if (!started_) return 1;
        const int ended = EndPage(hdc_);
        if (ended > 0) return 0;
        result_ = ended;
        AbortDoc(hdc_);
        started_ = false;
        return 1; // no further pages
    }
    void end_document() override {
        if (started_) result_ = EndDoc(hdc_);
        started_ = false;
    }
    // Below 1 when the document could not be started or handed over (an SP_... code); 1 also when there
    // was nothing to print (no document begun).
    int result() const { return result_; }

  private:
    bool started_ = false;
    int result_ = 1;
};

void tell_print_failed(HWND parent, int result) {
    MessageBox(parent,
               result == SP_OUTOFDISK
                   ? "The report could not be printed: the disk is full."
                   : "The report could not be printed: the printer or the file refused it.",
               "Print", MB_OK | MB_ICONSTOP);
}

// Prints the report on the printer chosen in `pd`: 1 when printed, -1 when the engine failed (it has
// said why); `refused` is the printer's result when it would not take the document (below 1).
int print_on(HWND parent, REPORT4* r, const PRINTDLG& pd, int& refused) {
    REPORT4PARENT(r, parent);
    int done = 0, result = 0;
    {
        PrinterCanvas canvas(pd.hDC); // its fonts go before the device context does
        REPORT4CANVAS(r, &canvas);
        done = REPORT4DO(r);
        REPORT4CANVAS(r, nullptr);
        result = canvas.result();
    }
    DeleteDC(pd.hDC);
    if (done < 0) return -1;
    if (result <= 0) {
        refused = result;
        return -1;
    }
    return 1;
}

} // namespace

int PrintReportToPrinter(HWND parent, REPORT4* r) {
    PRINTDLG pd{};
    pd.lStructSize = kOldPrintDlgSize;
    pd.hwndOwner = nullptr;
    pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE;
    // The print dialog has no owner, as the program always opened it; its parent is kept from taking
    // commands meanwhile, so that a second OK cannot start the report again or free it underneath.
    const bool parent_enabled = parent && IsWindowEnabled(parent);
    if (parent_enabled) EnableWindow(parent, FALSE);
    int printed = 0, refused = 1;
    if (PrintDlg(&pd)) {
        printed = pd.hDC ? print_on(parent, r, pd, refused) : 1;
        if (pd.hDevMode) GlobalFree(pd.hDevMode);
        if (pd.hDevNames) GlobalFree(pd.hDevNames);
    }
    if (parent_enabled) EnableWindow(parent, TRUE);
    if (refused <= 0) tell_print_failed(parent, refused);
    return printed;
}
