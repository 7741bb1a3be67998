// dbf_format.h: the bytes of a dBASE IV table file (.DBF), and the text forms of its values.
//
// A table is a 32-byte header, one 32-byte descriptor per field, a 0x0D terminator, then fixed-width
// records (a deletion flag byte, ' ' or '*', followed by the fields in order), then an optional 0x1A.
// Everything here is pure: it turns bytes into descriptions and back, and checks what it reads, so that
// a damaged file is refused instead of trusted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;
constexpr uint8_t kTerminator = 0x0D;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kLive = ' ';
constexpr uint8_t kDeleted = '*';
constexpr int kMaxFields = 255;
constexpr int kMaxRecordLength = 4000;
constexpr int kMaxNameLength = 10;

struct FieldDesc {
    std::string name; // upper case as stored
    char type = 'C';
    int len = 0;
    int dec = 0;
    int offset = 0; // within the record, after the deletion flag
    uint8_t mdx_flag = 0;
};

struct DbfHeader {
    uint8_t version = 0x03;
    int year = 0, month = 0, day = 0; // last update
    uint32_t record_count = 0;
    uint16_t header_len = 0;
    uint16_t record_len = 0;
    uint8_t mdx_flag = 0; // a production index exists
    uint8_t language_driver = 0;
    std::vector<FieldDesc> fields;
};

// The xBase family whose tables carry this version byte when it is not one we read ("dBASE 7",
// "Visual FoxPro"), or null: dBASE III and IV tables (0x03, 0x83, 0x8B) and unknown bytes give null.
const char* other_family(uint8_t version);

// Reads the fixed 32-byte part. False (with a reason) when it cannot describe a dBASE III or IV table;
// a table of another family is refused as "unsupported table version 0x8C (dBASE 7)".
bool parse_fixed_header(const uint8_t* bytes, size_t size, DbfHeader& out, std::string& why);
// Reads the descriptors that follow, from the first `header_len` bytes of the file.
bool parse_descriptors(const uint8_t* bytes, size_t size, DbfHeader& out, std::string& why);

// The header bytes (fixed part, descriptors, terminator) for a header whose offsets are already set.
std::vector<uint8_t> encode_header(const DbfHeader& h);
// Fills offsets, header_len and record_len from the fields; false with a reason for an invalid layout.
bool layout_fields(DbfHeader& h, std::string& why);

// Bytes 1..7 of the header: last update date and record count.
void encode_date_and_count(const DbfHeader& h, uint8_t out[7]);

// The text a numeric field of width `len` and `dec` decimals holds for the number written in `text`
// (leading blanks, sign, digits, point): right-aligned, rounded half away from zero to `dec` places.
// Blank text gives blanks; text without a number gives 0; a number too wide gives asterisks.
std::string format_number(std::string_view text, int len, int dec);

} // namespace xbase
