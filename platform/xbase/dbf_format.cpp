// dbf_format.cpp: reading and writing the header of a dBASE IV table, and numeric field text.
#include "xbase/dbf_format.h"

#include "xbase/file_io.h"
#include "xbase/memo_format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace xbase {

namespace {

bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string hex_byte(uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

// Version bytes of other xBase programs' tables. Some have format level 3 in their low bits like ours,
// but their files differ (dBASE IV SQL tables belong to its SQL engine; FoxBASE and FoxPro keep other
// memo files).
struct OtherVersion {
    uint8_t version;
    const char* family;
};
constexpr OtherVersion kOtherVersions[] = {
    {0x02, "dBASE II or FoxBASE"},
    {0x04, "dBASE 7"},
    {0x8C, "dBASE 7"},
    {0x30, "Visual FoxPro"},
    {0x31, "Visual FoxPro"},
    {0x32, "Visual FoxPro"},
    {0xF5, "FoxPro"},
    {0xFB, "FoxBASE"},
    {0x43, "dBASE IV SQL table"},
    {0x63, "dBASE IV SQL system file"},
    {0xCB, "dBASE IV SQL table"},
    {0x8E, "dBASE IV SQL table"},
    {0x05, "dBASE 5"},
    {0x07, "Visual Objects"},
    {0x87, "Visual Objects"},
    {0xE5, "Clipper SIX"},
};

} // namespace

const char* other_family(uint8_t version) {
    for (const OtherVersion& v : kOtherVersions)
        if (v.version == version) return v.family;
    return nullptr;
}

bool parse_fixed_header(const uint8_t* b, size_t size, DbfHeader& h, std::string& why) {
    if (size < kHeaderSize) {
        why = "shorter than a table header";
        return false;
    }
    if (const char* family = other_family(b[0])) {
        why = "unsupported table version " + hex_byte(b[0]) + " (" + family + ")";
        return false;
    }
    // dBASE III/IV tables, with or without memo, have format level 3 in the low three bits.
    if ((b[0] & 0x07) != 0x03) {
        why = "not a dBASE table (version byte " + hex_byte(b[0]) + ")";
        return false;
    }
    h.version = b[0];
    h.year = 1900 + b[1];
    h.month = b[2];
    h.day = b[3];
    h.record_count = get32(b + 4);
    h.header_len = get16(b + 8);
    h.record_len = get16(b + 10);
    h.mdx_flag = b[28];
    h.language_driver = b[29];
    if (h.header_len < kHeaderSize + kDescriptorSize + 1) {
        why = "header length " + std::to_string(h.header_len) + " leaves no room for a field";
        return false;
    }
    if (h.record_len < 2) {
        why = "record length " + std::to_string(h.record_len) + " is too small";
        return false;
    }
    return true;
}

bool parse_descriptors(const uint8_t* b, size_t size, DbfHeader& h, std::string& why) {
    if (size < h.header_len) {
        why = "file ends inside its header";
        return false;
    }
    h.fields.clear();
    int offset = 1; // after the deletion flag
    for (size_t pos = kHeaderSize; pos < h.header_len; pos += kDescriptorSize) {
        if (b[pos] == kTerminator) break;
        if (pos + kDescriptorSize > h.header_len) {
            why = "field descriptors run past the header";
            return false;
        }
        const uint8_t* d = b + pos;
        FieldDesc f;
        f.name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
        f.type = static_cast<char>(std::toupper(d[11]));
        f.len = d[16];
        f.dec = d[17];
        if (f.type == 'C') { // some writers keep the high byte of a long character width here
            f.len += f.dec * 256;
            f.dec = 0;
        }
        f.mdx_flag = d[31];
        f.offset = offset;
        if (f.name.empty() || !std::isalpha(static_cast<unsigned char>(f.type)) || f.len == 0) {
            why = "field descriptor " + std::to_string(h.fields.size() + 1) + " is damaged";
            return false;
        }
        offset += f.len;
        h.fields.push_back(std::move(f));
    }
    if (h.fields.empty()) {
        why = "no fields";
        return false;
    }
    if (offset > h.record_len) {
        why = "fields are wider than the record length";
        return false;
    }
    return true;
}

bool layout_fields(DbfHeader& h, std::string& why) {
    if (h.fields.empty() || h.fields.size() > kMaxFields) {
        why = "a table needs 1 to 255 fields";
        return false;
    }
    int offset = 1;
    for (size_t i = 0; i < h.fields.size(); ++i) {
        FieldDesc& f = h.fields[i];
        std::transform(f.name.begin(), f.name.end(), f.name.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
        if (!valid_name(f.name)) {
            why = "invalid field name \"" + f.name + "\"";
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            if (h.fields[j].name == f.name) {
                why = "field name \"" + f.name + "\" used twice";
                return false;
            }
        }
        bool ok = true;
        switch (f.type) {
        case 'C': ok = f.len >= 1 && f.len <= 254 && f.dec == 0; break;
        case 'N':
        case 'F':
            ok = f.len >= 1 && f.len <= 20 && f.dec >= 0 && f.dec <= 18 && (f.dec == 0 || f.dec <= f.len - 2);
            break;
        case 'D': f.len = 8, f.dec = 0; break;
        case 'L': f.len = 1, f.dec = 0; break;
        case 'M': f.len = kMemoFieldWidth, f.dec = 0; break;
        default: ok = false;
        }
        if (!ok) {
            why = "field \"" + f.name + "\": type " + std::string(1, f.type) + " with width " +
                  std::to_string(f.len) + "." + std::to_string(f.dec) + " is not allowed";
            return false;
        }
        f.offset = offset;
        offset += f.len;
    }
    if (offset > kMaxRecordLength) {
        why = "record longer than 4000 bytes";
        return false;
    }
    h.record_len = static_cast<uint16_t>(offset);
    h.header_len = static_cast<uint16_t>(kHeaderSize + kDescriptorSize * h.fields.size() + 1);
    return true;
}

void encode_date_and_count(const DbfHeader& h, uint8_t out[7]) {
    out[0] = static_cast<uint8_t>(std::clamp(h.year - 1900, 0, 255));
    out[1] = static_cast<uint8_t>(h.month);
    out[2] = static_cast<uint8_t>(h.day);
    put32(out + 3, h.record_count);
}

std::vector<uint8_t> encode_header(const DbfHeader& h) {
    std::vector<uint8_t> out(h.header_len, 0);
    out[0] = h.version;
    encode_date_and_count(h, out.data() + 1);
    put16(out.data() + 8, h.header_len);
    put16(out.data() + 10, h.record_len);
    out[28] = h.mdx_flag;
    out[29] = h.language_driver;
    size_t pos = kHeaderSize;
    for (const FieldDesc& f : h.fields) {
        uint8_t* d = out.data() + pos;
        std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), kMaxNameLength));
        d[11] = static_cast<uint8_t>(f.type);
        d[16] = static_cast<uint8_t>(f.len);
        d[17] = static_cast<uint8_t>(f.dec);
        d[31] = f.mdx_flag;
        pos += kDescriptorSize;
    }
    out[pos] = kTerminator;
    return out;
}

std::string format_number(std::string_view text, int len, int dec) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) return std::string(len, ' ');
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    std::string digits; // integer digits followed by `dec` fraction digits
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) digits += text[i++];
    std::string frac;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) frac += text[i++];
    }
    bool round_up = frac.size() > static_cast<size_t>(dec) && frac[dec] >= '5';
    frac.resize(dec, '0');
    digits = "0" + digits + frac; // the leading zero takes a carry out of the first digit
    if (round_up) {
        size_t k = digits.size() - 1;
        while (digits[k] == '9') digits[k--] = '0';
        ++digits[k];
    }
    const size_t int_len = digits.size() - dec;
    size_t lead = 0;
    while (lead + 1 < int_len && digits[lead] == '0') ++lead;
    bool zero = digits.find_first_not_of('0') == std::string::npos;

    std::string number;
    if (negative && !zero) number.push_back('-');
    number.append(digits, lead, int_len - lead);
    if (dec > 0) {
        number.push_back('.');
        number.append(digits, int_len, dec);
    }
    if (number.size() > static_cast<size_t>(len)) return std::string(len, '*');
    std::string out(len - number.size(), ' ');
    out += number;
    return out;
}

} // namespace xbase
