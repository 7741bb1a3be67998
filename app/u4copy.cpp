// u4copy: copying contacts -- the contact shown to the clipboard as ten lines of text, and a public contact
// into the user's private table as a new private contact, with its picture and the user's notes on it.
#include "pvwin.h"

#include "win/version.h"

#include <cstdio>
#include <cstring>

namespace {

// The clipboard text: one line per field, first name first, as a letter's address reads.
const char* const kClipFields[] = {"B", "A", "C", "D", "F", "G", "H", "E", "K", "M"};
constexpr DWORD kClipBlockSize = 500; // ten 25-character fields and their line ends with room to spare

// The fields a copy to the private table carries besides its number.
const char* const kCopiedFields[] = {"A", "B", "C", "D", "E", "F", "G", "H",
                                     "I", "J", "K", "L", "M", "N", "Z"};

// VerInstallFile's reasons that mean the copy was not made (a full drive is told apart).
constexpr WORD kCopyFailed = VIF_WRITEPROT | VIF_FILEINUSE | VIF_ACCESSVIOLATION | VIF_SHARINGVIOLATION |
                             VIF_CANNOTCREATE | VIF_CANNOTRENAME | VIF_OUTOFMEMORY;
static_assert(kCopyFailed == 0xAEC0);
constexpr UINT kTempNameSize = 80;

void clip_error(HWND hwnd, const char* text) {
    MessageBox(hwnd, text, "KM-ERROR", MB_OK);
}

// Appends `line` and CR LF to the block's text, never past its last byte, which stays the terminator: a
// table made elsewhere may have wider fields than ours.
void put_line(char* text, size_t& used, const char* line) {
    const size_t room = kClipBlockSize - 1;
    for (const char* p = line; *p && used < room; ++p) text[used++] = *p;
    for (const char* p = "\r\n"; *p && used < room; ++p) text[used++] = *p;
}

} // namespace

void CopyClientToClip(HWND hwnd) {
    static const char kNoMemory[] = "Memory is unavailable for copying client data!";
    static const char kClipboardBusy[] = "Clipboard is being used by another application!";
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kClipBlockSize);
    if (!block) {
        clip_error(hwnd, kNoMemory);
        return;
    }
    char* text = static_cast<char*>(GlobalLock(block));
    if (!text) {
        GlobalFree(block);
        clip_error(hwnd, kNoMemory);
        return;
    }
    if (!OpenClipboard(hwnd)) {
        GlobalUnlock(block);
        GlobalFree(block);
        clip_error(hwnd, kClipboardBusy);
        return;
    }
    if (!EmptyClipboard()) {
        CloseClipboard();
        GlobalUnlock(block);
        GlobalFree(block);
        clip_error(hwnd, kClipboardBusy);
        return;
    }
    size_t used = 0;
    for (const char* field : kClipFields) put_line(text, used, contact_field(field));
    GlobalUnlock(block);
    if (!SetClipboardData(CF_TEXT, block)) { // the block stays ours only when the clipboard refused it
        clip_error(hwnd, "Unable to copy client data to the clipboard!");
        GlobalFree(block);
    }
    CloseClipboard();
}

int CopyFile(const char* src_dir, const char* src_name, const char* dest_dir, const char* dest_name) {
    char temp_name[kTempNameSize] = "";
    UINT temp_length = sizeof temp_name;
    const DWORD result = VerInstallFile(VIFF_FORCEINSTALL, src_name, dest_name, src_dir, dest_dir, nullptr,
                                        temp_name, &temp_length);
    // A source that cannot be read is told in the upper word, which is not looked at: a contact without
    // a picture or notes file is copied without them.
    const WORD reasons = LOWORD(result);
    if (reasons & kCopyFailed) return -1;
    if (reasons & VIF_OUTOFSPACE) {
        // "XXX amount": the program's own text, as users have always seen it.
        MessageBox(nullptr,
                   "Destination drive is full!\n\nThis program requires XXX amount\nfree space to operate "
                   "properly.\n",
                   "KM-FATAL INSTALL ERROR", MB_OK);
        return -1;
    }
    return 0;
}

void CopyToPrivate() {
    if (PUBDATABASE == 0) return;

    char path[300];
    std::snprintf(path, sizeof path, "%sstatus", privatepath);
    int16_t number = 0;
    if (take_next_number(path, number) != 0) {
        MessageBox(hPVWindow, "Can not open the customer number\nstatus file", "ERROR!", MB_OK);
        return;
    }

    // A second handle on the private table; one that cannot be opened ends the copy without a word.
    std::snprintf(path, sizeof path, "%sphn", privatepath);
    const int report_open = c4base.open_error;
    c4base.open_error = 0;
    DATA4* priv = D4OPEN(&c4base, path);
    c4base.open_error = report_open;
    if (!priv) {
        E4SET(&c4base, 0); // nothing to report, so nothing for a later call to find
        return;
    }

    char new_number[16];
    std::snprintf(new_number, sizeof new_number, "%d", number);
    D4APPEND_START(priv, 0);
    for (const char* name : kCopiedFields) F4ASSIGN(D4FIELD(priv, name), contact_field(name));
    F4ASSIGN(D4FIELD(priv, "NTNUM"), new_number);
    D4APPEND(priv);
    D4UNLOCK(priv);
    D4CLOSE(priv);

    // The public contact's number names its files: all blanks go.
    char old_number[256];
    std::snprintf(old_number, sizeof old_number, "%s", contact_field("NTNUM"));
    ltrim(old_number);

    // The user's notes on the public contact become notes on the private one; the picture moves from
    // beside the public table to beside the private one. Either may be missing; neither result matters.
    char from[300], to[300];
    std::snprintf(from, sizeof from, "P%s.PVN", old_number);
    std::snprintf(to, sizeof to, "N%s.PVN", new_number);
    CopyFile(privatepath, from, privatepath, to);
    std::snprintf(from, sizeof from, "P%s.BMP", old_number);
    std::snprintf(to, sizeof to, "P%s.BMP", new_number);
    CopyFile(publicpath, from, privatepath, to);
}
