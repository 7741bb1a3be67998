// print.h: printing as the old desktop offered it, declared with the old names: the Print dialog
// (PrintDlg, from the common dialogs) that hands back a printer device context, the calls that make a
// document of pages on it (StartDoc, StartPage, EndPage, EndDoc, AbortDoc, ResetDC), the page a program
// asks for through a DEVMODE, and the text calls printed reports use (SetTextAlign, ExtTextOut).
//
// A printer is one of the desktop's CUPS destinations or "PDF file". A printer device context draws with
// the ordinary GDI calls (gdi.h) in device dots of kPrinterDotsPerInch; every page becomes a page of a PDF
// document, which EndDoc hands to CUPS (as application/pdf) or writes to the file chosen. Text is drawn in
// the faces the screen uses and embedded in the PDF.
//
// The page. PrintDlg takes the page a program asks for from the DEVMODE it passes in hDevMode
// (dmFields with DM_PAPERSIZE and dmPaperSize, or DM_PAPERWIDTH/DM_PAPERLENGTH in tenths of a millimetre,
// and DM_ORIENTATION with dmOrientation); what the DEVMODE does not say comes from the destination's
// default media (CUPS), else Letter, portrait. ResetDC with another DEVMODE changes the page of a device
// context from its next page on (an envelope after a report with the same context). A landscape page is a
// PDF page wider than high. HORZRES and VERTRES give the printable part in dots (the destination's
// margins taken off; a PDF file has none), PHYSICALWIDTH/HEIGHT the whole sheet, PHYSICALOFFSETX/Y where
// the printable part starts; (0, 0) is its top left corner.
//
// Overrides for automation: PARVELA_PRINTER names a CUPS destination, or "pdf:/path/file.pdf", which the
// dialog then has chosen (and the file name filled in); with PARVELA_PRINT_NOASK=1 PrintDlg takes that
// choice without showing the dialog.
#pragma once

#include "win/gdi.h"

// ---- the Print dialog

// The device mode: what a printer is set to. Programs fill the fields they name in dmFields.
inline constexpr int CCHDEVICENAME = 32;
struct DEVMODE {
    char dmDeviceName[CCHDEVICENAME];
    UINT dmSpecVersion;
    UINT dmDriverVersion;
    UINT dmSize; // sizeof(DEVMODE)
    UINT dmDriverExtra;
    DWORD dmFields;
    int dmOrientation;
    int dmPaperSize;
    int dmPaperLength; // tenths of a millimetre
    int dmPaperWidth;  // tenths of a millimetre
    int dmScale;
    int dmCopies;
    int dmDefaultSource;
    int dmPrintQuality;
    int dmColor;
    int dmDuplex;
    int dmYResolution;
    int dmTTOption;
};
inline constexpr UINT DM_SPECVERSION = 0x030A;
enum : DWORD {
    DM_ORIENTATION = 0x0001,
    DM_PAPERSIZE = 0x0002,
    DM_PAPERLENGTH = 0x0004,
    DM_PAPERWIDTH = 0x0008,
    DM_COPIES = 0x0100,
    DM_PRINTQUALITY = 0x0400,
    DM_YRESOLUTION = 0x2000,
};
enum : int { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
// The paper sizes known by number; DMPAPER_USER takes dmPaperWidth and dmPaperLength.
enum : int {
    DMPAPER_LETTER = 1,
    DMPAPER_TABLOID = 3,
    DMPAPER_LEGAL = 5,
    DMPAPER_EXECUTIVE = 7,
    DMPAPER_A3 = 8,
    DMPAPER_A4 = 9,
    DMPAPER_A5 = 11,
    DMPAPER_B5 = 13,
    DMPAPER_ENV_9 = 19,
    DMPAPER_ENV_10 = 20,
    DMPAPER_ENV_11 = 21,
    DMPAPER_ENV_12 = 22,
    DMPAPER_ENV_14 = 23,
    DMPAPER_ENV_DL = 27,
    DMPAPER_ENV_C5 = 28,
    DMPAPER_ENV_C4 = 30,
    DMPAPER_ENV_C6 = 31,
    DMPAPER_ENV_MONARCH = 37,
    DMPAPER_ENV_PERSONAL = 38,
    DMPAPER_USER = 256,
};

// The names of the printer chosen: offsets (from the start of the block) of three NUL-ended texts, the
// driver ("CUPS" or "PDF"), the device (the destination's name, or "PDF file") and the output (the PDF
// file's path; empty for CUPS), and whether it is the default destination.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
};
inline constexpr WORD DN_DEFAULTPRN = 0x0001;

using LPPRINTHOOKPROC = UINT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

// The old structure held 52 bytes; lStructSize may say 52 or sizeof(PRINTDLG). Hooks and templates of
// the program's own are not used.
struct PRINTDLG {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode; // in: the program's DEVMODE (or null); out: the printer's, the program frees it
    HGLOBAL
        hDevNames; // in: the printer chosen last time (or null); out: the one chosen, the program frees it
    HDC hDC;       // out, with PD_RETURNDC or PD_RETURNIC: the printer device context (DeleteDC)
    DWORD Flags;
    UINT nFromPage;
    UINT nToPage;
    UINT nMinPage;
    UINT nMaxPage;
    UINT nCopies; // out: 1
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPRINTHOOKPROC lpfnPrintHook;
    LPPRINTHOOKPROC lpfnSetupHook;
    LPCSTR lpPrintTemplateName;
    LPCSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};
inline constexpr DWORD kPrintDlgOldSize = 52;

enum : DWORD {
    PD_ALLPAGES = 0x00000000,
    PD_SELECTION = 0x00000001,
    PD_PAGENUMS = 0x00000002,
    PD_NOSELECTION = 0x00000004,
    PD_NOPAGENUMS = 0x00000008,
    PD_COLLATE = 0x00000010,
    PD_PRINTTOFILE = 0x00000020,
    PD_PRINTSETUP = 0x00000040,
    PD_NOWARNING = 0x00000080,
    PD_RETURNDC = 0x00000100,
    PD_RETURNIC = 0x00000200,
    PD_RETURNDEFAULT = 0x00000400,
    PD_SHOWHELP = 0x00000800,
    PD_USEDEVMODECOPIES = 0x00040000,
    PD_DISABLEPRINTTOFILE = 0x00080000,
    PD_HIDEPRINTTOFILE = 0x00100000,
};

// Shows the Print dialog: the destinations (the default one chosen), "PDF file", the page range (not
// with PD_NOPAGENUMS) and a print-to-file box (greyed with PD_DISABLEPRINTTOFILE, not shown with
// PD_HIDEPRINTTOFILE). TRUE on OK with the structure filled in; FALSE on Cancel (CommDlgExtendedError 0)
// or failure (its code). "PDF file" and print-to-file ask for the file's name; a folder that does not
// exist is refused there. PD_RETURNDEFAULT takes the default destination without a dialog.
BOOL PrintDlg(PRINTDLG* pd);

// Why the last common dialog failed; 0 after success or Cancel.
DWORD CommDlgExtendedError();
enum : DWORD {
    CDERR_STRUCTSIZE = 0x0001,
    CDERR_INITIALIZATION = 0x0002,
    PDERR_SETUPFAILURE = 0x1001,
    PDERR_RETDEFFAILURE = 0x1003,
    PDERR_NODEVICES = 0x1007,
    PDERR_CREATEICFAILURE = 0x100A,
    PDERR_PRINTERNOTFOUND = 0x100B,
};

// ---- documents and pages

struct DOCINFO {
    int cbSize;
    LPCSTR lpszDocName; // the title (PDF title, CUPS job name)
    LPCSTR lpszOutput;  // null, or a file the PDF is written to instead of the printer
};

// Results below 1 are failures.
enum : int { SP_ERROR = -1, SP_APPABORT = -2, SP_USERABORT = -3, SP_OUTOFDISK = -4, SP_OUTOFMEMORY = -5 };

// StartDoc returns a job number (> 0). Drawing between pages opens the next page; EndPage ends the page
// (a page nobody opened is a blank one). EndDoc finishes the PDF and hands it over: a file is written
// under a temporary name beside it and renamed over it only when whole; for CUPS it is sent as one job
// and the temporary file removed. On any failure (the file cannot be written, the disk is full, CUPS
// refuses) the result is SP_ERROR or SP_OUTOFDISK and nothing is left behind. AbortDoc, or DeleteDC
// during a document, drops the document.
int StartDoc(HDC hdc, const DOCINFO* info);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
// A printer device context's page changes to the DEVMODE's from its next page on; null when `hdc` is no
// printer device context.
HDC ResetDC(HDC hdc, const DEVMODE* mode);

// GetDeviceCaps indexes that printers answer (screens answer 0 for them).
enum : int {
    TECHNOLOGY = 2,
    HORZSIZE = 4, // millimetres
    VERTSIZE = 6,
    PHYSICALWIDTH = 110, // dots
    PHYSICALHEIGHT = 111,
    PHYSICALOFFSETX = 112,
    PHYSICALOFFSETY = 113,
};
enum : int { DT_RASDISPLAY = 1, DT_RASPRINTER = 2 };
inline constexpr int kPrinterDotsPerInch = 600;

// ---- text placement (every device context)

// Where (x, y) lies on the text: left, right or centre; top, baseline or bottom of the cell. With
// TA_UPDATECP the text starts at the current position and moves it past the text.
enum : UINT {
    TA_NOUPDATECP = 0,
    TA_UPDATECP = 1,
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};
UINT SetTextAlign(HDC hdc, UINT align); // the old alignment
UINT GetTextAlign(HDC hdc);

// TextOut with a rectangle: ETO_OPAQUE fills it with the background colour, ETO_CLIPPED keeps the text
// inside it; `dx`, when given, holds each character's advance.
enum : UINT { ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004 };
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                const int* dx);
