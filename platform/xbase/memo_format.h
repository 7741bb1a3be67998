// memo_format.h: the bytes of a memo file (.DBT), where a table keeps the text of its memo fields.
//
// The file is a run of fixed-size blocks. Block 0 is the header; a memo field of a record holds, as 10
// ASCII digits right-aligned, the number of the block where its text starts (blanks: no memo). Each memo
// takes whole blocks, and a new memo is always added after the last one. Two flavours:
//
//   dBASE III (tables 0x83): 512-byte blocks; a memo's text runs from the first byte of its block to
//   the first 0x1A (dBASE writes two).
//   dBASE IV (tables 0x8B): blocks of the size header bytes 20-21 give; a memo starts with an 8-byte
//   header, FF FF 08 00 and the length of the header and text together, then the text.
//
// Header (block 0), offsets in bytes:
//   0   4   next free block: where the next memo goes
//   4   4   0
//   8   8   dBASE IV: the table's base name, NUL-padded (dBASE III: unused)
//   16  4   0 (dBASE III: 0x03 at 16)
//   20  2   dBASE IV: block size in bytes (dBASE III: unused, always 512)
//   22  490 0
// A dBASE IV memo as we write it:
//   0   4   FF FF 08 00
//   4   4   8 + n
//   8   n   the text
//   8+n 2   1F 1A, which no reader of the length looks at; readers that look for an end mark find one
//   then 0 to the end of its last block.
// Everything here is pure and checks its bounds: a damaged file gives a reason, never a wild read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

constexpr uint32_t kMemoBlockBytes = 512; // dBASE III's only size, and the one we create
constexpr size_t kMemoHeaderBytes = 512;  // block 0 as we write it
constexpr int kMemoFieldWidth = 10;       // the block number's digits in the record
constexpr size_t kMemo4StartBytes = 8;    // FF FF 08 00 and the length
constexpr uint8_t kMemo3End = 0x1A;       // ends a dBASE III memo's text

enum class MemoFlavour { DBase3, DBase4 };

// The flavour of a table's memo file, from the table's version byte (bit 3: dBASE IV memo blocks).
MemoFlavour memo_flavour(uint8_t table_version);

struct MemoHeader {
    uint32_t next_free = 1;
    uint32_t block_bytes = kMemoBlockBytes;
};

// Reads the first bytes of the file (at least 22). False with a reason when the block size cannot be.
bool parse_memo_header(const uint8_t* bytes, size_t size, MemoFlavour flavour, MemoHeader& out,
                       std::string& why);
// Block 0 of a new dBASE IV memo file for the table named `table_base` (no folder, no extension).
std::vector<uint8_t> encode_memo4_header(const MemoHeader& h, std::string_view table_base);

// The block number in a memo field's text: 0 for blanks (no memo); false when it is not a number.
bool parse_memo_pointer(std::string_view field, uint32_t& block);
// The field's text for a block number (blanks for 0).
std::string format_memo_pointer(uint32_t block);

// A dBASE IV memo's start (the first 8 bytes of its block): the text's length, or false with a reason.
bool parse_memo4_start(const uint8_t* bytes, size_t size, uint32_t& text_len, std::string& why);

// The blocks a memo takes, as written: header (dBASE IV), text, end mark, zeros to a whole block.
// False when the text cannot be stored in this flavour (a dBASE III text with a 0x1A in it).
bool encode_memo(std::string_view text, MemoFlavour flavour, uint32_t block_bytes, std::vector<uint8_t>& out,
                 std::string& why);

} // namespace xbase
