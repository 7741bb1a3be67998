// u4user1: the contact table -- its layout and nine tags, opening it (creating the table or rebuilding
// its index when they are missing), switching between the public and the private table, the tag that
// orders all browsing -- the seeks and the stepping from contact to contact, and the painting of the card.
#include "pvwin.h"

#include "dos/dos_file.h"
#include "dos/dos_find.h"

#include <cstdio>
#include <cstring>
#include <string>

DATA4* customer = nullptr;
TAG4* custtag = nullptr;
INDEX4* cindex = nullptr;
int16_t PUBDATABASE = 0;
uint8_t SearchType = 1;
char ContactName[256] = "";

const FIELD4INFO customer_fields[] = {
    {"A", 'C', 25, 0}, {"B", 'C', 25, 0},  {"C", 'C', 25, 0}, {"D", 'C', 25, 0}, {"E", 'C', 25, 0},
    {"F", 'C', 25, 0}, {"G", 'C', 25, 0},  {"H", 'C', 25, 0}, {"I", 'C', 25, 0}, {"J", 'C', 25, 0},
    {"K", 'C', 25, 0}, {"L", 'C', 25, 0},  {"M", 'C', 25, 0}, {"N", 'C', 25, 0}, {"NTNUM", 'N', 7, 0},
    {"Z", 'N', 1, 0},  {nullptr, 0, 0, 0},
};

constexpr char kNotDeleted[] = ".NOT. DELETED()"; // every tag keeps only the records not deleted
const TAG4INFO customer_tags[] = {
    {"NTNUM", "NTNUM", kNotDeleted, 0, 0}, {"NAME", "A+B", kNotDeleted, 0, 0},
    {"FNAME", "B+A", kNotDeleted, 0, 0},   {"PHONE", "E", kNotDeleted, 0, 0},
    {"ZIP", "H", kNotDeleted, 0, 0},       {"MISC", "I+J", kNotDeleted, 0, 0},
    {"COMP", "C", kNotDeleted, 0, 0},      {"CITY", "F", kNotDeleted, 0, 0},
    {"STATE", "G", kNotDeleted, 0, 0},     {nullptr, nullptr, nullptr, 0, 0},
};

namespace {

void repaint_contact_window(bool erase) {
    if (hPVWindow) InvalidateRect(hPVWindow, nullptr, erase ? TRUE : FALSE);
}

// A new table's number file: the next number to hand out is 2.
void write_number_file() {
    std::string status = std::string(PUBDATABASE ? publicpath : privatepath) + "STATUS";
    FILE* f = dos::fopen(status, "w");
    if (!f) {
        MessageBox(nullptr, "KM-STATUS FILE ERROR", "KM-ERROR", MB_OK | MB_ICONSTOP);
        return;
    }
    std::fputs("2\n", f);
    std::fclose(f);
}

// A new table with its nine tags and the seed record FIRST RECORD, number 0.
DATA4* create_table(const std::string& path) {
    dos::remove(path + ".MDX");
    dos::remove(path + ".DBF");
    FileCreateNotice(hPVWindow);
    c4base.auto_open = 1;
    DATA4* d = D4CREATE(&c4base, path.c_str(), customer_fields, customer_tags);
    if (!d) return nullptr;
    D4APPEND_BLANK(d);
    D4GO(d, 1);
    F4ASSIGN(D4FIELD(d, "A"), "FIRST");
    F4ASSIGN(D4FIELD(d, "B"), "RECORD");
    F4ASSIGN_INT(D4FIELD(d, "NTNUM"), 0);
    D4UNLOCK(d);
    write_number_file();
    repaint_contact_window(true);
    return d;
}

int open_failed() {
    c4base.auto_open = 1; // the next open takes the index with the table again
    customer = nullptr;
    return -1;
}

int open_table(const char* name, int16_t public_flag, const char* caption) {
    HourglassOn();
    if (customer) {
        D4CLOSE(customer);
        customer = nullptr;
    }
    std::string path = std::string(public_flag ? publicpath : privatepath) + name;
    PUBDATABASE = public_flag;
    int r = userinit(path.c_str());
    if (r == 0) {
        if (hPVWindow) SetWindowText(hPVWindow, caption);
    } else {
        PUBDATABASE = static_cast<int16_t>(!public_flag); // the other table counts as chosen
    }
    HourglassOff();
    return r == 0 ? 0 : -1;
}

} // namespace

const char* contact_field(const char* name) {
    FIELD4* f = customer ? D4FIELD(customer, name) : nullptr;
    return f ? F4STR(f) : "";
}

int userinit(const char* path_text) {
    const std::string path = path_text;
    c4base.create_error = 0;
    c4base.open_error = 0;
    c4base.tag_name_error = 0;
    customer = D4OPEN(&c4base, path.c_str());
    if (c4base.error_code <= e4entry && c4base.error_code >= e4unique) { // a damaged index: built anew below
        dos::remove(path + ".MDX");
        E4SET(&c4base, 0);
    }
    if (!customer) {
        c4base.auto_open = 0;
        customer = D4OPEN(&c4base, path.c_str());
        if (!customer) {
            // Only a missing table is made anew: one that exists but cannot be read keeps its records
            // and is reported by the caller.
            if (dos::file_exists(path + ".DBF")) return open_failed();
            customer = create_table(path);
            if (!customer) return open_failed();
        }
    }
    if (!iffile((path + ".MDX").c_str())) {
        FileCreateNotice(hPVWindow);
        cindex = I4CREATE(customer, nullptr, customer_tags);
        if (!cindex) {
            D4CLOSE(customer);
            return open_failed();
        }
        D4CLOSE(customer);
        c4base.auto_open = 1;
        customer = D4OPEN(&c4base, path.c_str());
        if (!customer) return open_failed();
        repaint_contact_window(true);
    }
    c4base.auto_open = 1;
    custtag = D4TAG(customer, "NAME");
    if (!custtag) {
        MessageBox(hMainWindow, "Can not open NAME index!", "Error!", MB_OK);
        D4CLOSE(customer);
        customer = nullptr;
        return -1;
    }
    D4TAG_SELECT(customer, custtag);
    D4TOP(customer);
    repaint_contact_window(true);
    return 0;
}

int PublicDatabase() {
    return open_table("PHN", 1, "Parvela - PUBLIC");
}

int PrivateDatabase() {
    return open_table("PHN", 0, "Parvela - PRIVATE");
}

void SelectTag(const char* name) {
    if (!customer) return;
    TAG4* tag = D4TAG(customer, name);
    if (tag)
        custtag = tag;
    else
        MessageBox(hMainWindow, "Can not open index!", "Error!", MB_OK);
    D4TAG_SELECT(customer, custtag);
}

int iffile(const char* path) {
    dos::find_t f;
    return dos::findfirst(path, &f) == 0 ? 1 : 0;
}

void FileCreateNotice(HWND hwnd) {
    if (!hwnd) return;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    Rectangle(dc, 70, 50, 350, 200);
    UpsetPanel(70, 50, 350, 200, dc);
    InsetPanel(80, 60, 340, 190, dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    const char* lines[] = {"Parvela is creating Database and", "Index files. This can occur after",
                           "installation or if your index files", "were deleted.", "Please Wait..."};
    const int ys[] = {70, 90, 110, 130, 160};
    for (int i = 0; i < 5; ++i) TextOut(dc, 90, ys[i], lines[i], static_cast<int>(std::strlen(lines[i])));
    SelectObject(dc, old_brush);
    ReleaseDC(hwnd, dc);
}

void usercleanup() {}

// ---- search and navigation

int SeekClient(const char* key) {
    HourglassOn();
    const int r = customer ? D4SEEK(customer, key) : r4entry;
    int result = -1;
    if (r == r4success || r == r4after) {
        result = 0;
    } else if (r == r4eof || r == r4entry) {
        MessageBox(nullptr, "Match not found!", "Notice", MB_OK);
        if (customer) D4BOTTOM(customer);
    }
    HourglassOff();
    return result;
}

int NEStrCmp(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (*a != *b) return 0;
    return 1;
}

int SeekClient2(const char* last, const char* first) {
    HourglassOn();
    char key[256];
    std::snprintf(key, sizeof key, "%s", last);
    PadStr(key, 25);
    std::strncat(key, first, sizeof key - std::strlen(key) - 1);
    const int r = customer ? D4SEEK(customer, key) : r4entry;
    if (r == r4success || r == r4after) {
        for (;;) {
            if (NEStrCmp(last, contact_field("A")) == 0) break;  // past the last names that begin so
            if (NEStrCmp(contact_field("B"), first) == 1) break; // the first name begins with the one given
            if (D4SKIP(customer, 1) != 0) break;
        }
    } else if (r == r4eof || r == r4entry) {
        MessageBox(nullptr, "Match not found!", "Notice", MB_OK);
        if (customer) D4BOTTOM(customer);
    }
    HourglassOff();
    return 0;
}

void nextcust() {
    if (customer && D4SKIP(customer, 1) != 0) D4BOTTOM(customer);
}

void prevcust() {
    if (customer && D4SKIP(customer, -1) != 0) D4TOP(customer);
}

// ---- the card

namespace {

struct CardLine {
    int y;
    const char* label; // eight characters exactly, trailing blanks included
    const char* field;
};
const CardLine kCardLines[] = {
    {50, "First:  ", "B"},  {70, "Last:   ", "A"},  {90, "Company:", "C"},  {130, "Street: ", "D"},
    {150, "City:   ", "F"}, {170, "State:  ", "G"}, {190, "Zip:    ", "H"}, {230, "Phone:  ", "E"},
    {250, "Aux:    ", "K"}, {270, "Fax:    ", "M"},
};

struct Panel {
    int left, top, right, bottom;
};
const Panel kFieldPanels[] = {{7, 48, 303, 112}, {7, 128, 303, 212}, {7, 228, 303, 292}};
const Panel kPictureFrame = {314, 49, 467, 152};

HFONT card_font() {
    return CreateFont(-9, -6, 0, 0, 700, 0, 0, 0, 0, 0, 0, 1, 0, "Arial");
}

void build_contact_name() {
    char first[256], last[256];
    std::snprintf(first, sizeof first, "%s", contact_field("B"));
    rtrim(first);
    std::snprintf(last, sizeof last, "%s", contact_field("A"));
    rtrim(last);
    std::string name = std::string(first) + " " + last; // a long pair is cut to the buffer
    std::snprintf(ContactName, sizeof ContactName, "%.255s", name.c_str());
    rtrim(ContactName);
}

} // namespace

// The card: three grey panels framed sunken, the picture frame, the ten labels and, with a table open,
// the current contact's values and photograph (or a grey box without one).
void user_mwpaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hPVWindow, &ps);
    HFONT font = card_font();
    SelectObject(dc, font);
    SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    for (const Panel& p : kFieldPanels) Rectangle(dc, p.left, p.top, p.right, p.bottom);
    for (const Panel& p : kFieldPanels) InsetPanel(p.left, p.top, p.right, p.bottom, dc);
    InsetPanel(kPictureFrame.left, kPictureFrame.top, kPictureFrame.right, kPictureFrame.bottom, dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    for (const CardLine& line : kCardLines) TextOut(dc, 10, line.y, line.label, 8);
    if (customer) {
        for (const CardLine& line : kCardLines) {
            const char* value = contact_field(line.field);
            TextOut(dc, 80, line.y, value, static_cast<int>(std::strlen(value)));
        }
        build_contact_name();
        ContactFileNames(contact_field("NTNUM"), ContactPicture, ContactNotes);
        LoadConPicture(ContactPicture); // read at every paint: another program may have changed it
        PaintMainPicture(dc);
        if (PicWindowOpen && hPICWindow) InvalidateRect(hPICWindow, nullptr, TRUE);
    }
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    EndPaint(hPVWindow, &ps);
}
