// vcard_format.h: the text form of vCards (RFC 6350 for 4.0, RFC 2426 for 3.0, and the 2.1 form older
// address books still write), apart from what a contact table holds: content lines written escaped and
// folded, and files read back into cards of properties -- a byte-order mark or UTF-16 undone, unfolded,
// quoted-printable and base64 undone, their texts in UTF-8 -- with the cards that cannot be read set apart
// by their lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pvdb::vcard {

// ---- writing

// A text value with backslash, comma, semicolon and line breaks escaped (a CR LF pair is one break). The
// other control characters but tab (C1 ones too) are left out: a text value may hold none. iCalendar's
// TEXT values and content lines follow the same rules, so its writer uses this and append_folded too.
std::string escape_text(std::string_view utf8);
// `line` (a whole content line without its end) appended to `out` folded: at most 75 octets a line, never
// cut inside a UTF-8 sequence, every continuation line starting with a blank, each line ended by CR LF.
void append_folded(std::string& out, std::string_view line);
std::string base64_encode(const uint8_t* data, size_t size);

// ---- reading

struct Parameter {
    std::string name;                // upper case; a bare 2.1 parameter is named TYPE or ENCODING
    std::vector<std::string> values; // quotes taken off, comma-separated values apart
};

struct Property {
    std::string group; // "item1" of "item1.TEL"; empty without one
    std::string name;  // upper case
    std::vector<Parameter> parameters;
    std::string value; // as written once unfolded: escapes and encodings still in it
    int line = 0;      // the line where the property starts

    // The values of a parameter, all its occurrences together, as written.
    std::vector<std::string> parameter(std::string_view name) const;
    // Whether TYPE (or a bare 2.1 parameter) names `type` (case does not matter).
    bool has_type(std::string_view type) const;
    // The value's encoding upper-cased: "QUOTED-PRINTABLE", "B", "BASE64" or empty.
    std::string encoding() const;
};

struct Card {
    int first_line = 0, last_line = 0; // BEGIN:VCARD and END:VCARD
    std::string version;               // as the VERSION property says ("2.1", "3.0", "4.0"), or empty
    std::vector<Property> properties;

    // The first property of that name (upper case), or null.
    const Property* find(std::string_view name) const;
};

// A stretch of lines that is no card that can be read, and why.
struct Rejected {
    int first_line = 0, last_line = 0;
    std::string reason;   // names the line at fault where there is one
    bool no_card = false; // lines outside any card without an END:VCARD: text that never was a card
};

// A file's bytes as the text the cards are read from: a UTF-8 byte-order mark left out, UTF-16 (told by
// its byte-order mark, either byte order) made UTF-8; other bytes as they are (each value's bytes are
// judged when it is read). False, with `why`, for UTF-32, which is not read.
bool file_text(std::string_view bytes, std::string& text, std::string& why);

// Every card of a file (LF or CR LF line ends). A card without END, lines outside any card and lines
// inside one that are no property are set apart in `rejected`; the cards around them are still read.
void read_cards(std::string_view text, std::vector<Card>& cards, std::vector<Rejected>& rejected);

// The bytes a value stands for: quoted-printable or base64 undone. False, with `why`, for base64 that is
// broken.
bool decoded_bytes(const Property& p, std::string& bytes, std::string& why);

// A property's value as UTF-8 text, its escapes still in it: encodings undone, and the bytes of a 2.1
// CHARSET other than UTF-8 (ISO-8859-1, windows-1252, US-ASCII) converted. Without a CHARSET, or with one
// not known, bytes that are no UTF-8 are taken as Windows-1252 (which older address books write), and
// `windows_1252` is set. `charset_note` tells of a charset not known. False, with `why`, when the value
// cannot be read.
bool text_value(const Property& p, std::string& utf8, std::string& charset_note, bool& windows_1252,
                std::string& why);
// The components of a structured value (N, ADR, ORG) split at unescaped semicolons, each unescaped.
std::vector<std::string> components(std::string_view escaped);
// An escaped text value as the text it stands for (\\ \, \; \n \N; other backslashes kept).
std::string unescape(std::string_view escaped);

// Base64 (whitespace anywhere is skipped); false for any other character or a broken end.
bool base64_decode(std::string_view text, std::string& bytes);

// Whether `bytes` are well-formed UTF-8.
bool valid_utf8(std::string_view bytes);
// A value as a message quotes it: at most `kExcerptCharacters` characters, then "...", and control
// characters shown as '?', so that a long or odd value does not flood or break the message's line.
inline constexpr size_t kExcerptCharacters = 60;
std::string excerpt(std::string_view utf8);

} // namespace pvdb::vcard
