// bmmanip.cpp: the current contact's picture and notes files. Both are named after the contact's number
// and lie beside the tables; the picture is read again at every paint of the card (another program may
// have changed it), can be replaced from the clipboard, and both files go to outside programs to edit.
#include "pvwin.h"

#include "win/dib_check.h"
#include "win/kernel.h"

#include <cstdio>
#include <cstring>

char ContactPicture[256] = "";
char ContactNotes[256] = "";
int16_t PictureLoaded = 0;
HGLOBAL MainBitMap = nullptr;
HPALETTE DibPalette = nullptr;

void ContactFileNames(const char* number, char* picture, char* notes) {
    contact_file_names(PUBDATABASE ? publicpath : privatepath, privatepath, PUBDATABASE != 0, number, picture,
                       notes);
}

void ClearConPicture() {
    if (MainBitMap) MainBitMap = GlobalFree(MainBitMap);
    if (DibPalette) DeleteObject(DibPalette);
    DibPalette = nullptr;
}

void LoadConPicture(const char* path) {
    ClearConPicture();
    if (iffile(path)) {
        MainBitMap = ReadBitmapFile(path);
        DibPalette = MainBitMap ? CreateDibPalette(MainBitMap) : nullptr;
        PictureLoaded = 1; // also when the file could not be read: then nothing is drawn at all
    } else {
        PictureLoaded = 0;
    }
}

void PaintMainPicture(HDC hdc) {
    if (PictureLoaded) {
        StretchDIBitmap(hdc, 315, 50, 150, 100, MainBitMap, DibPalette);
        return;
    }
    SelectObject(hdc, GetStockObject(LTGRAY_BRUSH));
    SelectObject(hdc, GetStockObject(NULL_PEN));
    Rectangle(hdc, 315, 50, 465, 151);
    SelectObject(hdc, GetStockObject(BLACK_BRUSH));
    SelectObject(hdc, GetStockObject(BLACK_PEN));
}

void PaintBigPicture(HDC hdc) {
    if (PictureLoaded) StretchDIBitmap(hdc, 0, 0, 320, 200, MainBitMap, DibPalette);
}

void RedrawClientPicture(HWND hwnd) {
    LoadConPicture(ContactPicture);
    InvalidateRect(hwnd, nullptr, TRUE);
    InvalidateRect(hPVWindow, nullptr, TRUE);
}

namespace {

// Whether a block from the clipboard is a whole packed DIB; another program may have put anything there.
bool whole_dib(HGLOBAL block) {
    const auto* p = block ? static_cast<const uint8_t*>(GlobalLock(block)) : nullptr;
    if (!p) return false;
    win::DibLayout layout;
    const bool whole = win::check_dib(p, GlobalSize(block), layout) == win::DibFault::none;
    GlobalUnlock(block);
    return whole;
}

} // namespace

void PasteConPicture(HWND hwnd) {
    if (OpenClipboard(hwnd)) {
        bool has_dib = false;
        for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format))
            has_dib = has_dib || format == CF_DIB;
        // A DIB that is not whole is no bitmap the program can paste: the same warning as for none.
        if (!has_dib || !whole_dib(GetClipboardData(CF_DIB))) {
            // [sic] "Independant": the program's own text, spelt as users have always seen it; do not
            // correct.
            MessageBox(nullptr, "You can only paste Device Independant Bitmaps\ninto Parvela.",
                       "KM-Paste Error", MB_OK | MB_ICONEXCLAMATION);
            CloseClipboard();
            return;
        }
        HGLOBAL clip = GetClipboardData(CF_DIB);
        if (MessageBox(hwnd, "This operation will replace the\ncurrent contact's image. Continue ?",
                       "PASTING", MB_YESNO | MB_ICONQUESTION) == IDYES) {
            ClearConPicture();
            if (HGLOBAL copy = CopyDIBitmap(clip)) { // the clipboard keeps its own block
                MainBitMap = copy;
                if (HPALETTE palette = CreateDibPalette(copy)) DibPalette = palette;
                WriteBitmapFile(ContactPicture, MainBitMap);
                PictureLoaded = 1;
            }
        }
        CloseClipboard();
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

namespace {

void run_with_file(const char* program, const char* file) {
    char command[512];
    std::snprintf(command, sizeof command, "%s %s", program, file);
    command[255] = '\0';             // a command line holds at most 255 characters
    WinExec(command, SW_SHOWNORMAL); // not checked: nothing is reported when it cannot start
}

} // namespace

void EditContactNotes() {
    run_with_file("NOTEPAD.EXE", ContactNotes);
}

void LoadPaintBrush() {
    run_with_file("PBRUSH.EXE", ContactPicture);
}
