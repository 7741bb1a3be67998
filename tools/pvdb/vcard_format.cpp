// vcard_format.cpp: vCard content lines written and read; see vcard_format.h.
#include "vcard_format.h"

#include "win/codepage.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace pvdb::vcard {

namespace {

using namespace std::string_view_literals;

// Turns vCard text into cards and back into content lines. On the reading side, file_text brings a
// file's bytes to an 8-bit text, read_cards splits it into physical lines, joins those into
// logical lines with assemble and parses each into a Property. Values stay encoded and escaped in
// the Property until text_value or decoded_bytes undoes the transfer encoding, after which
// unescape or components undoes the backslashes. On the writing side, escape_text or base64_encode
// prepares a value and append_folded breaks the finished line. No state is kept between calls; a
// bad card is reported in a list and reading goes on.
constexpr size_t kFoldedLineOctets = 75; // the longest line a writer may produce, its end not counted
// The order is the encoding: a character's index is its six-bit value, and base64_value has to
// stay the exact inverse of it.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotBase64 = -1;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF"sv;
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE"sv, kUtf16BigMark = "\xFE\xFF"sv;
// The sv suffix keeps the zero bytes. Built from a plain char pointer, the view would end at the
// first zero, so the big-endian mark would be empty and every text would start with it.
constexpr std::string_view kUtf32LittleMark = "\xFF\xFE\0\0"sv, kUtf32BigMark = "\0\0\xFE\xFF"sv;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD"sv; // U+FFFD as written in a text
constexpr uint32_t kFirstHighSurrogate = 0xD800, kFirstLowSurrogate = 0xDC00, kPastLowSurrogates = 0xE000;
constexpr uint32_t kFirstSupplementary = 0x10000;
constexpr uint32_t kDelete = 0x7F;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: toupper is undefined for a negative char, which bytes from 0x80
               // up are where char is signed.
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (is_blank(s.front()))) s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()))) s.remove_suffix(1);
    return s;
}

int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return kNotBase64;
}

// Takes both cases of letter and gives -1 for anything else, so a caller can test for >= 0 before
// combining two digits.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// ---- lines

struct Line {
    std::string_view text; // without its end
    int number = 0;        // counted from 1
};

// The lines are views into `text`, which must outlive them. CRLF and a bare LF both end a line; a
// CR elsewhere stays in it. Empty lines are kept so that the numbers match the file, but a final
// line end adds no empty line after it: "a\r\nb\n" gives "a" as 1 and "b" as 2.
std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back({line, ++number});
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool blank_line(std::string_view line) {
    return std::all_of(line.begin(), line.end(), is_blank);
}

// A line of a 2.1 base64 block: base64 characters and blanks only.
bool base64_line(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) {
        return is_blank(c) || c == '=' || base64_value(static_cast<unsigned char>(c)) != kNotBase64;
    });
}

// Where the value starts: the first colon outside double quotes; npos when there is none.
size_t value_colon(std::string_view line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        // An opening quote that is never closed hides every later colon, so such a line ends up as
        // no property.
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i;
    }
    return std::string_view::npos;
}

// Splits at `separator` outside double quotes.
std::vector<std::string_view> split_outside_quotes(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') quoted = !quoted;
        if (s[i] == separator && !quoted) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last part is added even when it is empty, so the result has at least one element and
    // parse_property may use head[0] unchecked.
    parts.push_back(s.substr(start));
    return parts;
}

// An empty string fails too, which is how a missing name or an empty group before a dot is
// refused.
bool name_characters(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// Lets a bare 2.1 parameter such as BASE64 be told from a bare type such as HOME.
bool known_encoding(std::string_view value) {
    for (std::string_view e : {"QUOTED-PRINTABLE", "BASE64", "B", "8BIT", "7BIT"})
        if (equal_ignoring_case(value, e)) return true;
    return false;
}

// The group, name and parameters of a content line, and its value; nothing when it is no property.
std::optional<Property> parse_property(std::string_view line) {
    const size_t colon = value_colon(line);
    if (colon == std::string_view::npos) return std::nullopt;
    // `item1.tel;HOME;TYPE=work,voice:123` splits into `item1.tel`, `HOME` and `TYPE=work,voice`.
    // The result is group item1, name TEL, one TYPE parameter with HOME, a second with work and
    // voice, and the value 123.
    std::vector<std::string_view> head = split_outside_quotes(line.substr(0, colon), ';');
    Property p;
    std::string_view name = trimmed(head[0]);
    // The split is at the last dot, so with two dots the group would itself hold one, which
    // name_characters refuses.
    if (size_t dot = name.rfind('.'); dot != std::string_view::npos) {
        p.group = std::string(name.substr(0, dot));
        if (!name_characters(p.group)) return std::nullopt;
        name.remove_prefix(dot + 1);
    }
    if (!name_characters(name)) return std::nullopt;
    // Property and parameter names are stored in upper case because find and parameter compare
    // them exactly; parameter values keep their case.
    p.name = upper(name);
    for (size_t i = 1; i < head.size(); ++i) {
        std::string_view text = trimmed(head[i]);
        if (text.empty()) continue;
        Parameter parameter;
        size_t equals = text.find('=');
        std::string_view values = text;
        if (equals == std::string_view::npos) { // 2.1: a bare type or encoding
            parameter.name = known_encoding(text) ? "ENCODING" : "TYPE";
        } else {
            parameter.name = upper(trimmed(text.substr(0, equals)));
            values = text.substr(equals + 1);
        }
        // The quotes are still on here so that a comma inside them does not split the value; they
        // come off afterwards, one pair per value.
        for (std::string_view v : split_outside_quotes(values, ',')) {
            v = trimmed(v);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            parameter.values.emplace_back(v);
        }
        p.parameters.push_back(std::move(parameter));
    }
    // Kept exactly as written, blanks included. The encoding and the escapes can be undone only by
    // callers that know what kind of value it is.
    p.value = std::string(line.substr(colon + 1));
    return p;
}

// One content line put together from its physical lines, starting at lines[at], which it moves past:
// folded lines, quoted-printable soft line breaks, and the lines of a 2.1 base64 block.
struct Logical {
    std::string text;
    int first = 0, last = 0;
};

// The encoding decides how far the value runs, so the header has to be parsed before the end of
// the content line is known. read_cards parses the joined text again to get the whole value. `at`
// must be a valid index on entry and moves on by at least one, which keeps the caller's loop going
// forward.
Logical assemble(const std::vector<Line>& lines, size_t& at) {
    Logical l{std::string(lines[at].text), lines[at].number, lines[at].number};
    ++at;
    auto unfold = [&] {
        while (at < lines.size() && !lines[at].text.empty() && is_blank(lines[at].text[0])) {
            // Just one blank belongs to the fold; further blanks are part of the text.
            l.text.append(lines[at].text.substr(1));
            l.last = lines[at++].number;
        }
    };
    unfold();
    const std::optional<Property> head = parse_property(l.text);
    // A line that is no property has no encoding, so beyond folded lines nothing is joined to it.
    const std::string encoding = head ? head->encoding() : "";
    if (encoding == "QUOTED-PRINTABLE") {
        // With no line left, the final '=' stays in the text and decoded_bytes keeps it as a plain
        // character.
        while (!l.text.empty() && l.text.back() == '=' && at < lines.size()) {
            l.text.pop_back(); // a soft line break: the value goes on at the next line
            l.text.append(lines[at].text);
            l.last = lines[at++].number;
            unfold();
        }
    } else if (encoding == "BASE64" || encoding == "B") {
        // A block ends at a blank line or at the first line with a foreign character. A colon is
        // foreign, so the next property, END:VCARD included, is not swallowed even when no blank
        // line comes before it.
        while (at < lines.size() && !blank_line(lines[at].text) && base64_line(lines[at].text)) {
            l.text.append(lines[at].text);
            l.last = lines[at++].number;
        }
    }
    return l;
}

// Works because Latin-1 byte values equal their Unicode code points: 0xE9 is passed on as U+00E9.
std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) win::append_utf8(out, c);
    return out;
}

bool control_character(uint32_t u) {
    return u < ' ' || u == kDelete;
}

// UTF-16 (its byte-order mark already taken off) as UTF-8. A surrogate without its partner, or a last
// byte on its own, reads as U+FFFD.
std::string utf8_of_utf16(std::string_view bytes, bool little_endian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) {
        const auto first = static_cast<uint8_t>(bytes[i]), second = static_cast<uint8_t>(bytes[i + 1]);
        return little_endian ? uint32_t{first} | (uint32_t{second} << 8) : (uint32_t{first} << 8) | second;
    };
    size_t i = 0;
    for (; i + 2 <= bytes.size(); i += 2) {
        uint32_t u = unit(i);
        // The pair is read only when four bytes remain, as unit(i + 2) would otherwise run past
        // the end.
        if (u >= kFirstHighSurrogate && u < kFirstLowSurrogate && i + 4 <= bytes.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= kFirstLowSurrogate && low < kPastLowSurrogates) {
                // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of i skips the low half, which has been used.
                u = kFirstSupplementary + ((u - kFirstHighSurrogate) << 10) + (low - kFirstLowSurrogate);
                i += 2;
            }
        }
        win::append_utf8(out, u); // a lone surrogate is written as U+FFFD
    }
    if (i < bytes.size()) win::append_utf8(out, win::kReplacementCharacter);
    return out;
}

} // namespace

// ---- writing

std::string escape_text(std::string_view utf8) {
    // Text goes in unescaped and comes out on one line, since a raw line end would cut the content
    // line in two. Backslash, comma and semicolon get a backslash, which unescape takes off again;
    // other control characters are dropped.
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case ',': out += "\\,"; break;
        case ';': out += "\\;"; break;
        case '\r':
            // CRLF counts as one line end, so it gives one \n and not two.
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
            out += "\\n";
            break;
        case '\n': out += "\\n"; break;
        case '\t': out += c; break;
        default:
            if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < utf8.size() &&
                static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
                ++i; // U+0080 .. U+009F, the controls the code page's unassigned bytes stand for
            } else if (!control_character(static_cast<unsigned char>(c))) {
                out += c; // never a byte of a sequence
            }
        }
    }
    return out;
}

void append_folded(std::string& out, std::string_view line) {
    bool first = true;
    while (true) {
        // The limit is in octets, not characters. A line of 160 ASCII octets is written as 75,
        // then a blank and 74, then a blank and 11; one of exactly 75 is not folded.
        const size_t room = first ? kFoldedLineOctets : kFoldedLineOctets - 1; // the leading blank counts
        if (!first) out += ' ';
        if (line.size() <= room) {
            out.append(line);
            out += "\r\n";
            return;
        }
        // line[cut] is the first byte of the next piece. While it is a UTF-8 continuation byte the
        // cut moves back, so a character is carried over whole to the next line.
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut; // not in a sequence
        out.append(line.substr(0, cut));
        out += "\r\n";
        line.remove_prefix(cut);
        first = false;
    }
}

std::string base64_encode(const uint8_t* data, size_t size) {
    std::string out;
    // Four characters for each group of three bytes begun: 1 to 3 bytes give 4, 4 bytes give 8. No
    // line breaks are put in; folding is left to append_folded.
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += kBase64Alphabet[(v >> shift) & 0x3F];
    }
    if (size - i == 1) {
        // One byte fills two characters, the low bits of the second being zero: 'M' (77) gives 19
        // and 16, so "TQ==".
        const uint32_t v = uint32_t{data[i]} << 16;
        out += kBase64Alphabet[(v >> 18) & 0x3F];
        out += kBase64Alphabet[(v >> 12) & 0x3F];
        out += "==";
    } else if (size - i == 2) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
        out += kBase64Alphabet[(v >> 18) & 0x3F];
        out += kBase64Alphabet[(v >> 12) & 0x3F];
        out += kBase64Alphabet[(v >> 6) & 0x3F];
        out += '=';
    }
    return out;
}

// ---- reading

std::vector<std::string> Property::parameter(std::string_view wanted) const {
    std::vector<std::string> values;
    for (const Parameter& p : parameters)
        if (p.name == wanted) values.insert(values.end(), p.values.begin(), p.values.end());
    return values;
}

bool Property::has_type(std::string_view type) const {
    for (const std::string& v : parameter("TYPE"))
        if (equal_ignoring_case(v, type)) return true;
    return false;
}

// In upper case, so callers compare with plain ==; empty when there is none. When several are
// given the first one counts.
std::string Property::encoding() const {
    std::vector<std::string> values = parameter("ENCODING");
    return values.empty() ? "" : upper(values.front());
}

// Gives the first match whatever its group, or null. The pointer goes into `properties` and does
// not outlast a change to that vector.
const Property* Card::find(std::string_view wanted) const {
    for (const Property& p : properties)
        if (p.name == wanted) return &p;
    return nullptr;
}

// Adds to both lists without clearing them. Either a card is open or stray lines may be gathering,
// never both: BEGIN flushes the strays and END closes the card. A card is handed on only once its
// END is seen and no fault was found, so a caller never gets half a card.
void read_cards(std::string_view text, std::vector<Card>& cards, std::vector<Rejected>& rejected) {
    const std::vector<Line> lines = split_lines(text);
    std::optional<Card> card;
    std::string fault; // why the open card cannot be read; empty while it can
    int card_last = 0; // the last line of the open card so far
    Rejected stray;    // lines outside any card, gathered until the next card begins

    auto flush_stray = [&](bool card_end) {
        // no_card is false when the strays end in END:VCARD, which marks them as a card that lacks
        // its beginning rather than loose lines.
        stray.no_card = !card_end;
        // Line numbers start at 1, so a first_line of 0 means nothing has been gathered.
        if (stray.first_line) rejected.push_back(stray);
        stray = {};
    };
    auto is = [](const std::optional<Property>& p, std::string_view name, std::string_view value) {
        // A grouped line such as item1.END:VCARD does not count as a marker; case and surrounding
        // blanks in the value are ignored.
        return p && p->name == name && p->group.empty() && equal_ignoring_case(trimmed(p->value), value);
    };

    for (size_t at = 0; at < lines.size();) {
        if (blank_line(lines[at].text)) {
            ++at;
            continue;
        }
        const Logical l = assemble(lines, at);
        std::optional<Property> p = parse_property(l.text);
        if (p) p->line = l.first;
        if (is(p, "BEGIN", "VCARD")) {
            flush_stray(false);
            // A second BEGIN ends the open card as rejected instead of nesting. Its last_line was
            // never set, as only END does that, so card_last gives the range.
            if (card) rejected.push_back({card->first_line, card_last, "no END:VCARD"});
            card = Card{};
            card->first_line = card_last = l.first;
            fault.clear();
            continue;
        }
        if (!card) {
            if (!stray.first_line) {
                stray.first_line = l.first;
                stray.reason =
                    "line " + std::to_string(l.first) + ": outside any card (no BEGIN:VCARD before it)";
            }
            stray.last_line = l.last;
            if (is(p, "END", "VCARD")) flush_stray(true);
            continue;
        }
        card_last = l.last;
        if (is(p, "END", "VCARD")) {
            card->last_line = l.last;
            if (fault.empty())
                cards.push_back(std::move(*card));
            else
                rejected.push_back({card->first_line, card->last_line, fault});
            // After the move the optional still holds a Card, so without the reset the next lines
            // would go into a card already handed over.
            card.reset();
            continue;
        }
        if (!p) {
            // Only the first fault is kept. Reading goes on to END so that the rejected range
            // covers the whole card and its remaining lines are not taken for strays.
            if (fault.empty()) fault = "line " + std::to_string(l.first) + ": not a property";
            continue;
        }
        if (p->name == "VERSION") card->version = std::string(trimmed(p->value));
        card->properties.push_back(std::move(*p));
    }
    if (card) rejected.push_back({card->first_line, card_last, "no END:VCARD"});
    flush_stray(false);
}

bool file_text(std::string_view bytes, std::string& text, std::string& why) {
    // This test must come first: the little-endian UTF-32 mark FF FE 00 00 begins with the UTF-16
    // mark FF FE and would otherwise be read as UTF-16.
    if (bytes.starts_with(kUtf32LittleMark) || bytes.starts_with(kUtf32BigMark)) {
        why = "UTF-32 text is not read (UTF-8 or UTF-16 is)";
        return false;
    }
    if (bytes.starts_with(kUtf8Mark))
        text = bytes.substr(kUtf8Mark.size());
    else if (bytes.starts_with(kUtf16LittleMark))
        text = utf8_of_utf16(bytes.substr(kUtf16LittleMark.size()), true);
    else if (bytes.starts_with(kUtf16BigMark))
        text = utf8_of_utf16(bytes.substr(kUtf16BigMark.size()), false);
    else
        text = bytes;
    // Text without a mark is passed on as it is, whatever its encoding; text_value settles that
    // for each property, since a card may name its own charset.
    return true;
}

// Missing padding is accepted, but padding that is present must complete the group. On failure
// `bytes` may hold what was decoded so far.
bool base64_decode(std::string_view text, std::string& bytes) {
    bytes.clear();
    uint32_t bits = 0;
    int count = 0; // characters of the present group of four
    size_t padding = 0;
    for (char ch : text) {
        if (is_blank(ch) || ch == '\r' || ch == '\n') continue;
        if (ch == '=') {
            ++padding;
            continue;
        }
        const int v = base64_value(static_cast<unsigned char>(ch));
        if (v == kNotBase64 || padding) return false; // a foreign character, or data after the padding
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            bytes += static_cast<char>(bits >> 16);
            bytes += static_cast<char>(bits >> 8);
            bytes += static_cast<char>(bits);
            bits = 0;
            count = 0;
        }
    }
    // A single left-over character has just six bits, too few for a byte. "TQ" and "TQ==" pass;
    // "TQ=" fails as 2 + 1 is not 4, and so does "TWFu=", where the count is back at 0.
    if (count == 1 || padding > 2 || (padding && count + padding != 4)) return false;
    // Two characters hold 12 bits, of which the low four are filler: "TQ" gives 19 * 64 + 16 =
    // 1232, and 1232 >> 4 is 77, 'M'. Three hold 18 bits with two of filler.
    if (count == 2) bytes += static_cast<char>(bits >> 4);
    if (count == 3) {
        bytes += static_cast<char>(bits >> 10);
        bytes += static_cast<char>(bits >> 2);
    }
    return true;
}

bool decoded_bytes(const Property& p, std::string& bytes, std::string& why) {
    const std::string encoding = p.encoding();
    if (encoding == "B" || encoding == "BASE64") {
        if (base64_decode(p.value, bytes)) return true;
        why = "line " + std::to_string(p.line) + ": " + p.name + ": broken base64";
        return false;
    }
    // Any other encoding, 8BIT and 7BIT among them, leaves the value as it stands.
    if (encoding != "QUOTED-PRINTABLE") {
        bytes = p.value;
        return true;
    }
    bytes.clear();
    const std::string_view v = p.value;
    for (size_t i = 0; i < v.size(); ++i) {
        int high = -1, low = -1;
        // "=4D" becomes the byte 0x4D. The length test comes first so that an '=' near the end
        // reads nothing past it, and the second digit is looked at only if the first is one.
        if (v[i] == '=' && i + 2 < v.size() && (high = hex_value(v[i + 1])) >= 0 &&
            (low = hex_value(v[i + 2])) >= 0) {
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += v[i]; // not an escape: the character stands for itself
        }
    }
    return true;
}

bool text_value(const Property& p, std::string& utf8, std::string& charset_note, bool& windows_1252,
                std::string& why) {
    // The transfer encoding has to come off before the charset is judged, because quoted-printable
    // and base64 hide the real bytes behind ASCII.
    std::string bytes;
    if (!decoded_bytes(p, bytes, why)) return false;
    const std::vector<std::string> charsets = p.parameter("CHARSET");
    const std::string charset = charsets.empty() ? "" : upper(charsets.front());
    windows_1252 = false;
    // With no charset named, the bytes decide: a lone 0xE9 at the end is not valid UTF-8, so the
    // value is taken as Windows-1252 and the flag tells the caller that this was inferred.
    if (charset.empty() && !valid_utf8(bytes)) {
        windows_1252 = true;
        utf8 = win::utf8_of_ansi(bytes);
    } else if (charset.empty() || charset == "UTF-8" || charset == "UTF8" || charset == "US-ASCII" ||
               charset == "ASCII") {
        utf8 = std::move(bytes);
    } else if (charset == "ISO-8859-1" || charset == "ISO8859-1" || charset == "LATIN1") {
        utf8 = latin1_to_utf8(bytes);
    } else if (charset == "WINDOWS-1252" || charset == "CP1252") {
        utf8 = win::utf8_of_ansi(bytes);
    } else if (valid_utf8(bytes)) {
        // An unknown charset does not fail the value; the note says how it was read. The name
        // comes from the file, so excerpt shortens it and masks its control characters.
        charset_note = "charset " + excerpt(charsets.front()) + " not known, read as UTF-8";
        utf8 = std::move(bytes);
    } else {
        charset_note = "charset " + excerpt(charsets.front()) + " not known, read as Windows-1252";
        utf8 = win::utf8_of_ansi(bytes);
    }
    return true;
}

// The split has to come before unescaping, or an escaped semicolon would look like a separator:
// `a;b\;c` gives "a" and "b;c". Empty components are kept, so positions hold and the result has at
// least one element.
std::vector<std::string> components(std::string_view escaped) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\') {
            ++i; // the escaped character is no separator
        } else if (escaped[i] == ';') {
            parts.push_back(unescape(escaped.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(unescape(escaped.substr(std::min(start, escaped.size()))));
    return parts;
}

std::string unescape(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (escaped[i] != '\\' || i + 1 == escaped.size()) {
            out += escaped[i];
            continue;
        }
        const char next = escaped[i + 1];
        if (next == 'n' || next == 'N')
            out += '\n';
        else if (next == '\\' || next == ',' || next == ';')
            out += next;
        else {
            out += '\\'; // not an escape this format knows: kept as written
            // Only the backslash is used up here; the character after it is copied by the next
            // pass, so `\x` stays `\x`.
            continue;
        }
        ++i;
    }
    return out;
}

bool valid_utf8(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const size_t start = at;
        // The decoder gives U+FFFD both for broken input and for a U+FFFD really written in the
        // text. Comparing the bytes it consumed with EF BF BD tells the two apart.
        if (win::next_utf8_character(bytes, at) == win::kReplacementCharacter &&
            bytes.substr(start, at - start) != kReplacementUtf8)
            return false;
    }
    return true;
}

std::string excerpt(std::string_view utf8) {
    std::string out;
    size_t at = 0;
    // The limit counts characters, not bytes, so no sequence is cut, and "..." is added only when
    // something was left out. Control characters show as '?', which keeps a message on one line.
    for (size_t shown = 0; at < utf8.size() && shown < kExcerptCharacters; ++shown) {
        const uint32_t u = win::next_utf8_character(utf8, at);
        win::append_utf8(out, control_character(u) ? '?' : u);
    }
    if (at < utf8.size()) out += "...";
    return out;
}

} // namespace pvdb::vcard
