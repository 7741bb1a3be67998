// mdx_format.cpp: encoding and decoding the parts of an .MDX file, and the numeric and date keys.
#include "xbase/mdx_format.h"

#include "xbase/file_io.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace xbase {

namespace {

constexpr uint8_t kVersion = 2;
constexpr uint8_t kFlagBase = 0x10;
constexpr uint8_t kFlagDescending = 0x08;
constexpr uint8_t kFlagUnique = 0x40;
constexpr double kBlankDateKey = 1.0e100;

std::string cstr(const uint8_t* p, size_t max) {
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), max));
}

void put_text(uint8_t* p, const std::string& s, size_t max) {
    std::memset(p, 0, max);
    std::memcpy(p, s.data(), std::min(s.size(), max - 1));
}

// A year byte as dBASE writes it: years since 1900.
uint8_t year_byte(int year) {
    return static_cast<uint8_t>(std::clamp(year - 1900, 0, 255));
}
// Read back: two-digit years of some writers (below 80) count from 2000.
int year_of(uint8_t b) {
    return b >= 80 ? 1900 + b : 2000 + b;
}

} // namespace

bool parse_mdx_header(const uint8_t* p, MdxHeader& h, std::string& why) {
    if (p[0] != kVersion) {
        why = "not a dBASE IV multiple index (version " + std::to_string(p[0]) + ")";
        return false;
    }
    h.year = year_of(p[1]), h.month = p[2], h.day = p[3];
    h.table_name = cstr(p + 4, 16);
    h.block_pages = get16(p + 20);
    h.block_bytes = get16(p + 22);
    h.production = p[24];
    h.tag_count = get16(p + 28);
    h.language_driver = p[31];
    h.pages = get32(p + 32);
    h.free_head = get32(p + 36);
    h.change_counter = get32(p + 40);
    h.update_year = year_of(p[44]), h.update_month = p[45], h.update_day = p[46];
    h.in_update = p[47];
    if (h.block_pages < 1 || h.block_pages > 32 || h.block_bytes != h.block_pages * kPageBytes) {
        why = "block size " + std::to_string(h.block_pages) + " pages / " + std::to_string(h.block_bytes) +
              " bytes";
        return false;
    }
    if (p[26] != kTagEntryBytes) {
        why = "tag entries of " + std::to_string(p[26]) + " bytes";
        return false;
    }
    if (h.tag_count > kMaxTagsPerFile) {
        why = std::to_string(h.tag_count) + " tags";
        return false;
    }
    return true;
}

void encode_mdx_header(const MdxHeader& h, uint8_t* p) {
    std::memset(p, 0, 48);
    p[0] = kVersion;
    p[1] = year_byte(h.year), p[2] = static_cast<uint8_t>(h.month), p[3] = static_cast<uint8_t>(h.day);
    put_text(p + 4, h.table_name, 16);
    put16(p + 20, h.block_pages);
    put16(p + 22, h.block_bytes);
    p[24] = h.production;
    p[25] = 48; // tag table slots, as dBASE declares them
    p[26] = kTagEntryBytes;
    put16(p + 28, h.tag_count);
    p[31] = h.language_driver;
    put32(p + 32, h.pages);
    put32(p + 36, h.free_head);
    put32(p + 40, h.change_counter);
    p[44] = year_byte(h.update_year), p[45] = static_cast<uint8_t>(h.update_month);
    p[46] = static_cast<uint8_t>(h.update_day);
    p[47] = h.in_update;
}

void parse_tag_entry(const uint8_t* p, TagEntry& e) {
    e.header_page = get32(p);
    e.name = cstr(p + 4, 11);
    e.left = p[16], e.right = p[17], e.parent = p[18];
    e.key_type = static_cast<char>(p[20]);
}

void encode_tag_entry(const TagEntry& e, uint8_t* p) {
    std::memset(p, 0, kTagEntryBytes);
    put32(p, e.header_page);
    put_text(p + 4, e.name, 11);
    p[15] = kFlagBase;
    p[16] = e.left, p[17] = e.right, p[18] = e.parent;
    p[19] = 0x02;
    p[20] = static_cast<uint8_t>(e.key_type);
}

uint16_t group_length(int key_len) {
    return static_cast<uint16_t>((key_len + 4 + 3) / 4 * 4);
}

uint16_t max_keys_per_node(int key_len, uint32_t block_bytes) {
    return static_cast<uint16_t>((block_bytes - 12) / group_length(key_len));
}

bool parse_tag_header(const uint8_t* b, size_t block_bytes, TagHeader& h, std::string& why) {
    h.root = get32(b);
    h.pages_allocated = get32(b + 4);
    h.descending = (b[8] & kFlagDescending) != 0;
    h.unique = (b[8] & kFlagUnique) != 0 || b[23] != 0;
    h.key_type = static_cast<char>(b[9]);
    h.language_driver = b[11];
    h.key_len = get16(b + 12);
    h.max_keys = get16(b + 14);
    h.group_len = get16(b + 18);
    h.change_counter = b[20];
    h.expression = cstr(b + kExpressionOffset, kExpressionBytes);
    h.has_keys = b[246] != 0;
    h.filter = block_bytes >= kFilterOffset + kExpressionBytes && b[245]
                   ? cstr(b + kFilterOffset, kExpressionBytes)
                   : "";
    h.year = year_of(b[257]), h.month = b[258], h.day = b[259];
    if (h.key_type != 'C' && h.key_type != 'N' && h.key_type != 'D') {
        why = std::string("key type ") + h.key_type;
        return false;
    }
    int want = h.key_type == 'N' ? kNumericKeyBytes : h.key_type == 'D' ? kDateKeyBytes : 0;
    if ((want && h.key_len != want) || h.key_len < 1 || h.key_len > kMaxKeyLength) {
        why = "key length " + std::to_string(h.key_len);
        return false;
    }
    if (h.group_len < h.key_len + 4 || 12u + h.group_len > block_bytes) {
        why = "group length " + std::to_string(h.group_len);
        return false;
    }
    uint16_t fits = static_cast<uint16_t>((block_bytes - 12) / h.group_len);
    if (h.max_keys == 0 || h.max_keys > fits) h.max_keys = fits;
    if (h.expression.empty()) {
        why = "no key expression";
        return false;
    }
    return true;
}

void encode_tag_header(const TagHeader& h, uint8_t* b, size_t block_bytes) {
    std::memset(b, 0, block_bytes);
    put32(b, h.root);
    put32(b + 4, h.pages_allocated);
    b[8] =
        static_cast<uint8_t>(kFlagBase | (h.descending ? kFlagDescending : 0) | (h.unique ? kFlagUnique : 0));
    b[9] = static_cast<uint8_t>(h.key_type);
    b[11] = h.language_driver;
    put16(b + 12, h.key_len);
    put16(b + 14, h.max_keys);
    put16(b + 16, h.key_type == 'D' ? 1 : 0);
    put16(b + 18, h.group_len);
    b[20] = h.change_counter;
    b[23] = h.unique ? kFlagUnique : 0;
    put_text(b + kExpressionOffset, h.expression, kExpressionBytes);
    b[245] = h.filter.empty() ? 0 : 1;
    b[246] = h.has_keys ? 1 : 0;
    put32(b + 248, h.root);
    put32(b + 252, h.root);
    b[257] = year_byte(h.year), b[258] = static_cast<uint8_t>(h.month), b[259] = static_cast<uint8_t>(h.day);
    if (!h.filter.empty()) put_text(b + kFilterOffset, h.filter, kExpressionBytes);
}

// ---- numeric keys

void encode_numeric_key(std::string_view text, uint8_t out[kNumericKeyBytes]) {
    std::memset(out, 0, kNumericKeyBytes);
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::string digits; // every digit, the point left out
    int point = -1;     // digits before the point
    for (; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            digits += text[i];
        } else if (text[i] == '.' && point < 0) {
            point = static_cast<int>(digits.size());
        } else {
            break;
        }
    }
    if (point < 0) point = static_cast<int>(digits.size());
    size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) { // zero, as every writer stores it
        out[0] = 0x34;
        out[1] = 0x01;
        return;
    }
    int exponent = point - static_cast<int>(first); // digits before the point, or minus the zeros after it
    digits = digits.substr(first);
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.size() > 20) digits.resize(20);
    out[0] = static_cast<uint8_t>(std::clamp(0x34 + exponent, 0, 255));
    out[1] = static_cast<uint8_t>((negative ? 0x80 : 0) | digits.size() << 2 | 0x01);
    for (size_t k = 0; k < digits.size(); ++k) {
        uint8_t d = static_cast<uint8_t>(digits[k] - '0');
        out[2 + k / 2] |= k % 2 == 0 ? static_cast<uint8_t>(d << 4) : d;
    }
}

void encode_numeric_key(double value, uint8_t out[kNumericKeyBytes]) {
    char buf[64];
    if (!std::isfinite(value)) value = 0;
    std::snprintf(buf, sizeof buf, "%.15e", value); // d.ddddde+XX: 16 significant digits at most
    std::string s = buf;
    size_t e = s.find('e');
    int exp10 = std::atoi(s.c_str() + e + 1);
    std::string mantissa = s.substr(0, e);
    bool negative = mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    mantissa.erase(1, 1); // the point
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    if (mantissa.empty() || mantissa.find_first_not_of('0') == std::string::npos) {
        encode_numeric_key(std::string_view("0"), out);
        return;
    }
    // Place the point: one digit before it times 10^exp10.
    std::string text = negative ? "-" : "";
    if (exp10 >= 0) {
        if (static_cast<int>(mantissa.size()) <= exp10 + 1) {
            text += mantissa + std::string(static_cast<size_t>(exp10 + 1) - mantissa.size(), '0');
        } else {
            text += mantissa.substr(0, static_cast<size_t>(exp10 + 1)) + "." +
                    mantissa.substr(static_cast<size_t>(exp10 + 1));
        }
    } else {
        text += "0." + std::string(static_cast<size_t>(-exp10 - 1), '0') + mantissa;
    }
    encode_numeric_key(std::string_view(text), out);
}

namespace {

bool numeric_is_zero(const uint8_t* k) {
    if (((k[1] >> 2) & 0x1F) == 0) return true;
    for (int i = 2; i < kNumericKeyBytes; ++i)
        if (k[i]) return false;
    return true;
}

} // namespace

int compare_numeric_keys(const uint8_t* a, const uint8_t* b) {
    bool za = numeric_is_zero(a), zb = numeric_is_zero(b);
    bool na = !za && (a[1] & 0x80), nb = !zb && (b[1] & 0x80);
    if (za && zb) return 0;
    if (za) return nb ? 1 : -1;
    if (zb) return na ? -1 : 1;
    if (na != nb) return na ? -1 : 1;
    int c = a[0] != b[0] ? (a[0] < b[0] ? -1 : 1) : std::memcmp(a + 2, b + 2, 10);
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
    return na ? -c : c;
}

double decode_numeric_key(const uint8_t* k) {
    if (numeric_is_zero(k)) return 0;
    double v = 0;
    for (int i = 0; i < 20; ++i) {
        int d = i % 2 == 0 ? k[2 + i / 2] >> 4 : k[2 + i / 2] & 0x0F;
        v += d * std::pow(10.0, (k[0] - 0x34) - 1 - i);
    }
    return (k[1] & 0x80) ? -v : v;
}

// ---- date keys

void encode_date_key(double julian, uint8_t out[kDateKeyBytes]) {
    double v = julian <= 0 ? kBlankDateKey : julian;
    std::memcpy(out, &v, sizeof v); // little-endian on every machine this runs on
}

double decode_date_key(const uint8_t* key) {
    double v;
    std::memcpy(&v, key, sizeof v);
    return v;
}

int compare_date_keys(const uint8_t* a, const uint8_t* b) {
    double x = decode_date_key(a), y = decode_date_key(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// ---- nodes

void NodeView::set_count(uint32_t n) {
    put32(b_, n);
}
void NodeView::set_pointer(uint32_t i, uint32_t value) {
    put32(b_ + 8 + i * group_, value);
}

void NodeView::set_key(uint32_t i, const uint8_t* key) {
    uint8_t* k = b_ + 12 + i * group_;
    std::memcpy(k, key, key_len_);
    std::memset(k + key_len_, 0, group_ - 4u - key_len_);
}

void NodeView::open_gap(uint32_t i) {
    uint32_t n = count();
    // entries i .. n-1 and the last pointer (4 bytes at entry n) move one group right
    std::memmove(entry(i + 1), entry(i), (n - i) * group_ + 4);
    set_count(n + 1);
}

void NodeView::insert_entry(uint32_t i, uint32_t value, const uint8_t* key) {
    open_gap(i);
    set_pointer(i, value);
    set_key(i, key);
}

void NodeView::close_gap(uint32_t i) {
    uint32_t n = count();
    std::memmove(entry(i), entry(i + 1), (n - i - 1) * group_ + 4);
    // Clear the vacated key and the old place of the last pointer: a leaf must read 0 after its last entry.
    std::memset(b_ + 12 + (n - 1) * group_, 0, group_);
    set_count(n - 1);
}

} // namespace xbase
