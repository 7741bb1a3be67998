// vcard.cpp: pvdb vcard export and import -- the contacts of a contact table as vCards, with their
// pictures and the user's notes on them, and vCards from other address books as new contacts.
//
// Export writes vCard 4.0 (or 3.0 for older readers): the names, company, address and the three
// telephone numbers of each contact not deleted, its picture as an embedded PNG, its notes, and its
// number as X-PARVELA-NUMBER. Import reads 2.1, 3.0 and 4.0 cards and appends each as a new contact with
// the next number from the number file, as the program does; its picture and notes files are written
// first, so that a contact is only ever appended with all of its files. A file that cannot be read (a
// folder, UTF-32) is said and passed over; the others are still read. Text that no field or notes file may
// hold -- characters code page 1252 lacks, control characters -- becomes '?' and is said.
#include "commands.h"
#include "picture_convert.h"
#include "pvdb_common.h"
#include "vcard_format.h"

#include "contact_files.h"
#include "dos/atomic_file.h"
#include "dos/dos_path.h"
#include "win/codepage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pvdb {

namespace {

using vcard::Card;
using vcard::Property;

constexpr size_t kFieldWidth = 25;       // every text field of the contact table
constexpr size_t kOutputChunk = 1 << 16; // export output is written out in pieces of this size
constexpr char kNumberProperty[] = "X-PARVELA-NUMBER";
constexpr char kNumberFile[] = "STATUS";
constexpr char kReplacement = '?';     // stands in the table for a character code page 1252 lacks
constexpr size_t kReadChunk = 1 << 16; // files are read in pieces of this size
constexpr uint32_t kDelete = 0x7F;

// The text fields a card fills, in the order of `Contact::text`.
enum Slot { kLast, kFirst, kCompany, kStreet, kPhone, kCity, kState, kZip, kAux, kFax, kSlots };
struct SlotField {
    const char* field; // in the contact table
    const char* what;  // in messages
};
constexpr SlotField kSlotFields[kSlots] = {
    {"A", "last name (N)"}, {"B", "first name (N)"},  {"C", "company (ORG)"},
    {"D", "street (ADR)"},  {"E", "telephone (TEL)"}, {"F", "city (ADR)"},
    {"G", "state (ADR)"},   {"H", "zip (ADR)"},       {"K", "auxiliary telephone (TEL cell)"},
    {"M", "fax (TEL fax)"},
};

// The contact table's fields that vCards carry.
struct ContactFields {
    FIELD4* text[kSlots] = {};
    FIELD4* number = nullptr;
};

ContactFields contact_fields(Engine& e, DATA4* d, const std::string& table) {
    ContactFields f;
    e.c4.field_name_error = 0; // a missing field is said here, in one line
    for (int s = 0; s < kSlots; ++s)
        if (!(f.text[s] = D4FIELD(d, kSlotFields[s].field)))
            fail(table + " is not a contact table: it has no field " + kSlotFields[s].field);
    if (!(f.number = D4FIELD(d, "NTNUM"))) fail(table + " is not a contact table: it has no field NTNUM");
    return f;
}

std::string field_text(FIELD4* f) {
    return trim_left(trim_right(std::string(F4PTR(f), static_cast<size_t>(F4LEN(f)))));
}

// The whole of a file; false, with `why`, when it cannot be read -- "a folder" for a folder.
bool read_file(const std::string& path, std::string& bytes, std::string& why) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) why = std::strerror(errno);
    if (ok && S_ISDIR(st.st_mode)) {
        why = "a folder";
        ok = false;
    }
    char chunk[kReadChunk];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            why = std::strerror(errno);
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}

bool read_file(const std::string& path, std::string& bytes) {
    std::string why;
    return read_file(path, bytes, why);
}

bool control_character(uint32_t u) {
    return u < ' ' || u == kDelete;
}

// The files of one folder by their upper-case names, read once: looking up every contact's picture
// and notes by DOS name would search the folder for each.
class FolderFiles {
  public:
    explicit FolderFiles(const std::string& folder) : folder_(folder) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            const std::string name = entry.path().filename().string();
            std::string key = name;
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            auto [at, added] = names_.emplace(key, name);
            if (!added && name == key) at->second = name; // the exact spelling wins, as for DOS names
        }
    }
    // The path of the file named `name` (any case), or empty.
    std::string find(const std::string& name) const {
        auto at = names_.find(name);
        return at == names_.end() ? "" : folder_ + at->second;
    }

  private:
    std::string folder_;
    std::map<std::string, std::string> names_;
};

// The base names of a contact's picture and notes files.
void file_names(bool public_table, const std::string& number, std::string& picture, std::string& notes) {
    char picture_name[256], notes_name[256];
    contact_file_names("", "", public_table, number.c_str(), picture_name, notes_name);
    picture = picture_name;
    notes = notes_name;
}

// ---- export

struct ExportOptions {
    std::string table, out, private_folder;
    bool version3 = false;
};

ExportOptions export_options(const std::vector<std::string>& args) {
    static const char kUsage[] =
        "usage: pvdb vcard export TABLE [--out FILE] [--version 3.0] [--private DIR]";
    ExportOptions o;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--out" && has_value)
            o.out = args[++i];
        else if (a == "--private" && has_value)
            o.private_folder = args[++i];
        else if (a == "--version" && has_value) {
            const std::string& v = args[++i];
            if (v != "3.0" && v != "4.0") fail("vcard export: version " + v + " is not written (3.0 or 4.0)");
            o.version3 = v == "3.0";
        } else if (o.table.empty() && !a.starts_with("--"))
            o.table = a;
        else
            fail(kUsage);
    }
    if (o.table.empty()) fail(kUsage);
    return o;
}

void add_line(std::string& out, const std::string& line) {
    vcard::append_folded(out, line);
}

// A field's text as a vCard value: UTF-8, escaped.
std::string text(const std::string& ansi) {
    // Most fields are plain ASCII with nothing to escape, and go out as they are.
    if (std::all_of(ansi.begin(), ansi.end(), [](char c) {
            return c >= ' ' && c != kDelete && c != '\\' && c != ',' && c != ';' &&
                   static_cast<unsigned char>(c) < 0x80;
        }))
        return ansi;
    return vcard::escape_text(win::utf8_of_ansi(ansi));
}

// One contact's card, appended to `out`.
struct ExportContext {
    bool version3 = false;
    bool public_table = false;
    const FolderFiles* pictures = nullptr;
    const FolderFiles* notes = nullptr;
    std::string table;
};

void append_card(std::string& out, const ExportContext& x, const ContactFields& f) {
    std::string v[kSlots];
    for (int s = 0; s < kSlots; ++s) v[s] = field_text(f.text[s]);
    const std::string number = trim_left(trim_right(F4STR(f.number)));

    out += x.version3 ? "BEGIN:VCARD\r\nVERSION:3.0\r\n" : "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    add_line(out, "N:" + text(v[kLast]) + ";" + text(v[kFirst]) + ";;;");
    std::string full = trim_right(v[kFirst] + " " + v[kLast]);
    full = trim_left(full);
    add_line(out, "FN:" + text(full.empty() ? v[kCompany] : full));
    if (!v[kCompany].empty()) add_line(out, "ORG:" + text(v[kCompany]));
    if (!(v[kStreet] + v[kCity] + v[kState] + v[kZip]).empty())
        add_line(out, "ADR:;;" + text(v[kStreet]) + ";" + text(v[kCity]) + ";" + text(v[kState]) + ";" +
                          text(v[kZip]) + ";");
    if (!v[kPhone].empty())
        add_line(out, (x.version3 ? "TEL;TYPE=WORK,VOICE:" : "TEL;TYPE=work,voice:") + text(v[kPhone]));
    if (!v[kAux].empty()) add_line(out, (x.version3 ? "TEL;TYPE=CELL:" : "TEL;TYPE=cell:") + text(v[kAux]));
    if (!v[kFax].empty())
        add_line(out, (x.version3 ? "TEL;TYPE=WORK,FAX:" : "TEL;TYPE=work,fax:") + text(v[kFax]));

    std::string picture_name, notes_name;
    file_names(x.public_table, number, picture_name, notes_name);
    if (std::string path = x.pictures->find(picture_name); !path.empty()) {
        std::string bytes;
        std::vector<uint8_t> png;
        if (read_file(path, bytes) &&
            png_of_bmp_file(std::vector<uint8_t>(bytes.begin(), bytes.end()), png)) {
            const std::string data = vcard::base64_encode(png.data(), png.size());
            add_line(out, x.version3 ? "PHOTO;ENCODING=b;TYPE=PNG:" + data
                                     : "PHOTO:data:image/png;base64," + data);
        } else {
            std::fprintf(stderr, "%s: contact %s: picture %s cannot be read; left out\n", x.table.c_str(),
                         number.c_str(), path.c_str());
        }
    }
    if (std::string path = x.notes->find(notes_name); !path.empty()) {
        std::string bytes;
        if (read_file(path, bytes))
            add_line(out, "NOTE:" + text(bytes));
        else
            std::fprintf(stderr, "%s: contact %s: notes %s cannot be read; left out\n", x.table.c_str(),
                         number.c_str(), path.c_str());
    }
    add_line(out, std::string(kNumberProperty) + ":" + number);
    out += "END:VCARD\r\n";
}

// The record a new table starts with holds no contact: FIRST RECORD, number 0.
bool seed_record(const ContactFields& f) {
    return is_seed_record(F4LONG(f.number), field_text(f.text[kLast]), field_text(f.text[kFirst]));
}

// Where the cards go: standard output, or a file that takes its name only when whole.
class Output {
  public:
    explicit Output(const std::string& path) : path_(path) {
        if (path.empty()) return;
        int error = 0;
        std::string linux_path = dos::to_linux(path);
        file_ = dos::AtomicFile::create(linux_path.empty() ? path : linux_path, error);
        if (!file_) fail("cannot write " + path + ": " + std::strerror(error));
    }
    void write(const std::string& bytes) {
        const bool ok = file_
                            ? file_->write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())
                            : std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
        if (!ok) failed();
    }
    void finish() {
        if (file_ ? !(file_->finish() && file_->commit()) : std::fflush(stdout) != 0) failed();
    }

  private:
    [[noreturn]] void failed() {
        const int error = file_ ? file_->error() : errno;
        fail("cannot write " + (path_.empty() ? std::string("the cards") : path_) + ": " +
             std::strerror(error));
    }
    std::string path_;
    std::unique_ptr<dos::AtomicFile> file_;
};

int export_cards(const std::vector<std::string>& args) {
    const ExportOptions o = export_options(args);
    Engine e;
    DATA4* d = e.open(o.table);
    const ContactFields f = contact_fields(e, d, o.table);
    const ContactFolders folders = contact_folders(o.table, o.private_folder);
    const FolderFiles pictures(folders.table_folder), notes(folders.private_folder);
    const ExportContext x{o.version3, folders.public_table, &pictures, &notes, o.table};
    Output output(o.out);
    std::string out;
    int rc = D4TOP(d);
    for (; rc == 0; rc = D4SKIP(d, 1)) {
        if (D4DELETED(d) || seed_record(f)) continue;
        append_card(out, x, f);
        if (out.size() >= kOutputChunk) {
            output.write(out);
            out.clear();
        }
    }
    check(rc == r4eof || rc == r4bof ? 0 : rc, "vcard export " + o.table);
    output.write(out);
    output.finish();
    return 0;
}

// ---- import

// One card as a contact: its texts in UTF-8 (the table's form is made when it is stored), its picture
// as a BMP file and its notes.
struct Contact {
    std::string text[kSlots];
    std::vector<uint8_t> picture; // empty: none
    std::string note;             // UTF-8
    bool has_note = false;
};

// What is said about one card: its file and first line, and a name to know it by.
struct CardPlace {
    std::string file;
    int line = 0;
    std::string name;
    bool said_windows_1252 = false; // whether text taken as Windows-1252 was reported for the card
    std::string prefix() const {
        return file + ": card at line " + std::to_string(line) +
               (name.empty() ? "" : " (" + vcard::excerpt(name) + ")");
    }
};

void warn(const CardPlace& place, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", place.prefix().c_str(), message.c_str());
}

// A card's reading that cannot go on: the card is skipped, for this reason.
struct Unreadable {
    std::string reason;
};

// A property's text in UTF-8, its escapes still in it.
std::string value_text(const Property& p, CardPlace& place) {
    std::string utf8, note, why;
    bool windows_1252 = false;
    if (!vcard::text_value(p, utf8, note, windows_1252, why)) throw Unreadable{why};
    if (!note.empty()) warn(place, p.name + " (line " + std::to_string(p.line) + "): " + note);
    if (windows_1252 && !place.said_windows_1252) {
        warn(place, "text that is no UTF-8 taken as Windows-1252 (first at " + p.name + ", line " +
                        std::to_string(p.line) + ")");
        place.said_windows_1252 = true;
    }
    return utf8;
}

std::vector<std::string> component_values(const Property& p, CardPlace& place) {
    return vcard::components(value_text(p, place));
}

std::string part(const std::vector<std::string>& parts, size_t i) {
    return i < parts.size() ? parts[i] : "";
}

std::string joined(const std::string& a, const std::string& b, const char* between) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + between + b;
}

bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

std::string trim_blanks(std::string s) {
    const char* blanks = " \t\r\n";
    s.erase(s.find_last_not_of(blanks) + 1);
    s.erase(0, std::min(s.find_first_not_of(blanks), s.size()));
    return s;
}

// A full name as first and last name: "Last, First", or the last word as the last name.
void split_full_name(const std::string& full, std::string& first, std::string& last) {
    const std::string name = trim_blanks(full);
    if (size_t comma = name.find(','); comma != std::string::npos) {
        last = trim_blanks(name.substr(0, comma));
        first = trim_blanks(name.substr(comma + 1));
        return;
    }
    const size_t blank = name.find_last_of(' ');
    if (blank == std::string::npos) {
        last = name;
        return;
    }
    last = trim_blanks(name.substr(blank + 1));
    first = trim_blanks(name.substr(0, blank));
}

// The bytes of a data: URI ("data:[type][;base64],data"); false when it is broken.
bool data_uri_bytes(std::string_view uri, std::string& bytes) {
    const size_t comma = uri.find(',');
    if (comma == std::string_view::npos) return false;
    const std::string_view head = uri.substr(0, comma), data = uri.substr(comma + 1);
    if (head.size() >= 7 && starts_with_ignoring_case(head.substr(head.size() - 7), ";base64"))
        return vcard::base64_decode(data, bytes);
    bytes.clear();
    for (size_t i = 0; i < data.size(); ++i) { // percent-encoded
        if (data[i] == '%' && i + 2 < data.size() && std::isxdigit(static_cast<unsigned char>(data[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(data[i + 2]))) {
            bytes += static_cast<char>(std::stoi(std::string(data.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            bytes += data[i];
        }
    }
    return true;
}

// The picture of a PHOTO property, as a BMP file; nothing (and a warning) for one that is not taken.
void read_photo(const Property& p, Contact& c, const CardPlace& place) {
    if (trim_blanks(p.value).empty()) return; // a PHOTO without a picture
    std::string bytes, why;
    const std::string encoding = p.encoding();
    const std::string at = "PHOTO (line " + std::to_string(p.line) + ")";
    if (encoding == "B" || encoding == "BASE64") {
        if (!vcard::decoded_bytes(p, bytes, why)) throw Unreadable{why};
    } else {
        const std::string uri = trim_blanks(vcard::unescape(p.value));
        if (starts_with_ignoring_case(uri, "data:")) {
            if (!data_uri_bytes(uri, bytes))
                throw Unreadable{"line " + std::to_string(p.line) + ": PHOTO: broken data: URI"};
        } else {
            // Another station's files or the network are not ours to fetch from.
            warn(place, at + ": picture at " + vcard::excerpt(uri) + " not fetched; left out");
            return;
        }
    }
    if (!bmp24_of_image(bytes, c.picture, why)) {
        c.picture.clear();
        warn(place, at + ": " + why + "; left out");
    }
}

// The telephone number of a TEL property: a tel: URI without its scheme.
std::string phone_number(const Property& p, CardPlace& place) {
    std::string number = trim_blanks(vcard::unescape(value_text(p, place)));
    if (starts_with_ignoring_case(number, "tel:")) number.erase(0, 4);
    return number;
}

bool has_any_type(const Property& p, std::string_view type) {
    // TYPE="work,voice" (quoted, as 4.0 allows) holds several types in one value.
    for (const std::string& value : p.parameter("TYPE")) {
        size_t start = 0;
        while (start <= value.size()) {
            size_t end = value.find(',', start);
            if (end == std::string::npos) end = value.size();
            std::string one = trim_blanks(value.substr(start, end - start));
            if (one.size() == type.size() && starts_with_ignoring_case(one, type)) return true;
            start = end + 1;
        }
    }
    return false;
}

Contact contact_of_card(const Card& card, CardPlace& place) {
    Contact c;
    std::string full_name, family, given;
    bool has_n = false, has_adr = false;
    std::vector<std::string> notes;
    // A name to tell the card by in messages, before anything else is said.
    if (const Property* fn = card.find("FN")) {
        std::string utf8, note, why;
        bool windows_1252 = false;
        if (vcard::text_value(*fn, utf8, note, windows_1252, why))
            place.name = trim_blanks(vcard::unescape(utf8));
    }
    for (const Property& p : card.properties) {
        if (p.name == "N" && !has_n) {
            const std::vector<std::string> parts = component_values(p, place);
            family = trim_blanks(part(parts, 0));
            given = trim_blanks(part(parts, 1));
            has_n = true;
        } else if (p.name == "FN" && full_name.empty()) {
            full_name = trim_blanks(vcard::unescape(value_text(p, place)));
        } else if (p.name == "ORG" && c.text[kCompany].empty()) {
            c.text[kCompany] = trim_blanks(part(component_values(p, place), 0));
        } else if (p.name == "ADR") {
            const std::vector<std::string> parts = component_values(p, place);
            if (has_adr) {
                warn(place, "ADR (line " + std::to_string(p.line) + "): a further address; left out");
                continue;
            }
            has_adr = true;
            c.text[kStreet] = joined(trim_blanks(part(parts, 2)), trim_blanks(part(parts, 1)), ", ");
            c.text[kCity] = trim_blanks(part(parts, 3));
            c.text[kState] = trim_blanks(part(parts, 4));
            c.text[kZip] = trim_blanks(part(parts, 5));
        } else if (p.name == "TEL") {
            const std::string number = phone_number(p, place);
            if (number.empty()) continue;
            const Slot slot = has_any_type(p, "fax") ? kFax : has_any_type(p, "cell") ? kAux : kPhone;
            if (c.text[slot].empty())
                c.text[slot] = number;
            else
                warn(place, "TEL (line " + std::to_string(p.line) + "): " + vcard::excerpt(number) +
                                ": no free field for it (" + kSlotFields[slot].what + " holds " +
                                vcard::excerpt(c.text[slot]) + "); left out");
        } else if (p.name == "PHOTO") {
            if (c.picture.empty())
                read_photo(p, c, place);
            else
                warn(place, "PHOTO (line " + std::to_string(p.line) + "): a further picture; left out");
        } else if (p.name == "NOTE") {
            std::string note = vcard::unescape(value_text(p, place));
            if (!trim_blanks(note).empty()) notes.push_back(std::move(note)); // an empty note makes no file
        }
    }
    if (!family.empty() || !given.empty()) {
        c.text[kLast] = family;
        c.text[kFirst] = given;
    } else if (!full_name.empty() && full_name != c.text[kCompany]) {
        split_full_name(full_name, c.text[kFirst], c.text[kLast]);
    }
    for (const std::string& n : notes) c.note = joined(c.note, n, "\n");
    c.has_note = !notes.empty();
    return c;
}

// The characters a text lost, listed for a message: no longer than a value it quotes.
class Replaced {
  public:
    void add(const std::string& what) {
        if (characters_ >= vcard::kExcerptCharacters) {
            more_ = true;
            return;
        }
        if (!listed_.empty()) listed_ += ", ";
        listed_ += what;
        characters_ = 0;
        for (char c : listed_)
            characters_ += (static_cast<unsigned char>(c) & 0xC0) != 0x80; // not within one
    }
    bool empty() const { return listed_.empty(); }
    std::string text() const { return listed_ + (more_ ? ", ..." : ""); }

  private:
    std::string listed_;
    size_t characters_ = 0;
    bool more_ = false;
};

std::string code_point(uint32_t u) {
    char text[sizeof "U+0000"];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(u)); // a control: four digits
    return text;
}

// UTF-8 as code page 1252; characters it lacks become '?' and are listed in `missing`, and so do control
// characters (listed in `controls`) but the line ends and tab when `keep_lines`: a field must not hold
// them (a NUL would end it early).
std::string ansi_text(const std::string& utf8, bool keep_lines, Replaced& missing, Replaced& controls) {
    std::string out;
    for (size_t at = 0; at < utf8.size();) {
        const size_t start = at;
        const uint32_t u = win::next_utf8_character(utf8, at);
        const bool kept_control = keep_lines && (u == '\r' || u == '\n' || u == '\t');
        if (control_character(u) && !kept_control) {
            out += kReplacement;
            controls.add(code_point(u));
        } else if (std::optional<uint8_t> b = win::ansi_of_unicode(u); b && u != win::kReplacementCharacter) {
            out += static_cast<char>(*b);
        } else {
            out += kReplacement;
            missing.add(u == win::kReplacementCharacter && utf8.compare(start, 3, "\xEF\xBF\xBD") != 0
                            ? "a byte that is no UTF-8"
                            : utf8.substr(start, at - start));
        }
    }
    return out;
}

void warn_replaced(const CardPlace& place, const std::string& what, const Replaced& missing,
                   const Replaced& controls) {
    if (!missing.empty()) warn(place, what + ": not in code page 1252, replaced by '?': " + missing.text());
    if (!controls.empty()) warn(place, what + ": control characters replaced by '?': " + controls.text());
}

// A card's text as a field holds it: one line, code page 1252, upper case, cut to the field's width.
std::string field_value(const std::string& utf8, int slot, const CardPlace& place) {
    std::string one_line = utf8;
    for (char& ch : one_line)
        if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
    Replaced missing, controls;
    std::string ansi = ansi_text(trim_blanks(one_line), false, missing, controls);
    for (char& ch : ansi) ch = static_cast<char>(win::ansi_upper(static_cast<uint8_t>(ch)));
    warn_replaced(place, kSlotFields[slot].what, missing, controls);
    if (ansi.size() > kFieldWidth) {
        warn(place,
             std::string(kSlotFields[slot].what) + ": cut to " + std::to_string(kFieldWidth) +
                 " characters: " +
                 vcard::excerpt(win::utf8_of_ansi(ansi.substr(kFieldWidth, vcard::kExcerptCharacters + 1))) +
                 " left out");
        ansi.resize(kFieldWidth);
    }
    return ansi;
}

// Notes as the program's editor writes them: code page 1252, CR LF line ends.
std::string notes_bytes(const std::string& utf8, const CardPlace& place) {
    Replaced missing, controls;
    const std::string ansi = ansi_text(utf8, true, missing, controls);
    warn_replaced(place, "note (NOTE)", missing, controls);
    std::string out;
    for (size_t i = 0; i < ansi.size(); ++i) {
        if (ansi[i] == '\r' || ansi[i] == '\n') {
            if (ansi[i] == '\r' && i + 1 < ansi.size() && ansi[i + 1] == '\n') ++i;
            out += "\r\n";
        } else {
            out += ansi[i];
        }
    }
    return out;
}

struct ImportState {
    DATA4* d = nullptr;
    ContactFields fields;
    ContactFolders folders;
    std::string number_file;
    long imported = 0;
};

// Files written for a new contact, removed again unless the contact is appended.
class NewFiles {
  public:
    ~NewFiles() {
        if (kept_) return;
        for (const std::string& path : written_) std::remove(path.c_str());
    }
    // `bytes` as the file `path`, under a temporary name until it is whole; false, with `why`, when not.
    bool write(const std::string& path, const void* bytes, size_t size, std::string& why) {
        int error = 0;
        std::unique_ptr<dos::AtomicFile> f = dos::AtomicFile::create(path, error);
        if (f && f->write(static_cast<const unsigned char*>(bytes), size) && f->finish() && f->commit()) {
            written_.push_back(path);
            return true;
        }
        why = "cannot write " + path + ": " + std::strerror(f ? f->error() : error);
        return false;
    }
    void keep() { kept_ = true; }

  private:
    std::vector<std::string> written_;
    bool kept_ = false;
};

void store_contact(ImportState& s, const Contact& c, const CardPlace& place) {
    std::string values[kSlots];
    for (int slot = 0; slot < kSlots; ++slot) values[slot] = field_value(c.text[slot], slot, place);
    const std::string notes = c.has_note ? notes_bytes(c.note, place) : "";

    int16_t number = 0;
    if (take_next_number(s.number_file.c_str(), number) != 0)
        fail(place.prefix() + ": cannot take a number from " + s.number_file +
             " (missing, locked or not writable)");
    char picture[256], notes_path[256];
    contact_file_names(s.folders.table_folder.c_str(), s.folders.private_folder.c_str(),
                       s.folders.public_table, std::to_string(number).c_str(), picture, notes_path);
    const std::string stop = "; contact not added (" + std::to_string(s.imported) + " added before it)";
    NewFiles files;
    std::string why;
    if (!c.picture.empty() && !files.write(dos::to_linux(picture), c.picture.data(), c.picture.size(), why))
        fail(place.prefix() + ": " + why + stop);
    if (c.has_note && !files.write(dos::to_linux(notes_path), notes.data(), notes.size(), why))
        fail(place.prefix() + ": " + why + stop);

    int rc = D4APPEND_START(s.d, 0);
    if (rc == 0) {
        D4BLANK(s.d);
        for (int slot = 0; slot < kSlots && rc == 0; ++slot)
            rc = F4ASSIGN(s.fields.text[slot], values[slot].c_str());
        if (rc == 0) rc = F4ASSIGN_INT(s.fields.number, number);
        if (rc == 0) rc = D4APPEND(s.d);
    }
    const int unlocked = D4UNLOCK(s.d);
    if (rc == 0) rc = unlocked;
    check(rc, place.prefix() + ": append" + stop); // on failure the files go with `files`
    files.keep();
    ++s.imported;
}

int import_cards(const std::vector<std::string>& args) {
    static const char kUsage[] = "usage: pvdb vcard import TABLE FILE... [--private DIR]";
    std::string table, private_folder;
    std::vector<std::string> files;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--private" && i + 1 < args.size())
            private_folder = args[++i];
        else if (args[i].starts_with("--"))
            fail(kUsage);
        else if (table.empty())
            table = args[i];
        else
            files.push_back(args[i]);
    }
    if (files.empty()) fail(kUsage);

    Engine e;
    ImportState s;
    s.d = e.open(table);
    s.fields = contact_fields(e, s.d, table);
    s.folders = contact_folders(table, private_folder);
    s.number_file = dos::to_linux(s.folders.table_folder + kNumberFile);

    long skipped = 0, seen = 0, unread = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string bytes, text, why;
        if (!read_file(files[i], bytes, why) || !vcard::file_text(bytes, text, why)) {
            std::fprintf(stderr, "cannot read %s: %s\n", files[i].c_str(), why.c_str());
            ++unread;
            continue; // the other files are still read
        }
        bytes = {};
        std::vector<Card> cards;
        std::vector<vcard::Rejected> rejected;
        vcard::read_cards(text, cards, rejected);
        if (cards.empty() && std::all_of(rejected.begin(), rejected.end(),
                                         [](const vcard::Rejected& r) { return r.no_card; })) {
            std::fprintf(stderr, "no cards in %s\n", files[i].c_str());
            continue;
        }
        for (const vcard::Rejected& r : rejected)
            std::fprintf(stderr, "%s: lines %d-%d: card skipped: %s\n", files[i].c_str(), r.first_line,
                         r.last_line, r.reason.c_str());
        skipped += static_cast<long>(rejected.size());
        seen += static_cast<long>(rejected.size() + cards.size());
        for (const Card& card : cards) {
            CardPlace place{files[i], card.first_line, ""};
            Contact c;
            try {
                c = contact_of_card(card, place);
            } catch (const Unreadable& u) {
                std::fprintf(stderr, "%s: lines %d-%d: card skipped: %s\n", files[i].c_str(), card.first_line,
                             card.last_line, u.reason.c_str());
                ++skipped;
                continue;
            }
            store_contact(s, c, place);
        }
    }
    if (skipped || unread) {
        std::string said;
        if (unread)
            said = std::to_string(unread) + " of " + std::to_string(files.size()) + " files not read, ";
        if (skipped) said += std::to_string(skipped) + " of " + std::to_string(seen) + " cards skipped, ";
        fail(said + std::to_string(s.imported) + " contacts added");
    }
    return 0;
}

} // namespace

int cmd_vcard(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "export") return export_cards(args);
    if (!args.empty() && args[0] == "import") return import_cards(args);
    fail("usage: pvdb vcard export TABLE [--out FILE] [--version 3.0] [--private DIR] | "
         "pvdb vcard import TABLE FILE... [--private DIR]");
}

} // namespace pvdb
