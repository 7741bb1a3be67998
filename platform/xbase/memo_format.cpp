// memo_format.cpp: encoding and decoding the parts of a memo file (.DBT).
#include "xbase/memo_format.h"

#include "xbase/file_io.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace xbase {

namespace {

constexpr uint8_t kVersionMemo4 = 0x08;                    // table version bit: dBASE IV memo blocks
constexpr uint8_t kMemo4Mark[] = {0xFF, 0xFF, 0x08, 0x00}; // "a memo starts here, its text at byte 8"
constexpr uint8_t kMemo4End[] = {0x1F, 0x1A};
constexpr size_t kBlockSizeOffset = 20;
constexpr size_t kTableNameOffset = 8;
constexpr size_t kTableNameBytes = 8;
constexpr uint32_t kMinBlockBytes = 16; // room for a memo's 8-byte start and some text

} // namespace

MemoFlavour memo_flavour(uint8_t table_version) {
    return table_version & kVersionMemo4 ? MemoFlavour::DBase4 : MemoFlavour::DBase3;
}

bool parse_memo_header(const uint8_t* b, size_t size, MemoFlavour flavour, MemoHeader& h, std::string& why) {
    if (size < kBlockSizeOffset + 2) {
        why = "shorter than a memo file header";
        return false;
    }
    h.next_free = get32(b);
    h.block_bytes = kMemoBlockBytes;
    if (flavour == MemoFlavour::DBase4) {
        uint16_t bytes = get16(b + kBlockSizeOffset);
        if (bytes != 0) h.block_bytes = bytes; // some writers leave it 0 for the usual 512
        if (h.block_bytes < kMinBlockBytes) {
            why = "block size " + std::to_string(h.block_bytes);
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> encode_memo4_header(const MemoHeader& h, std::string_view table_base) {
    std::vector<uint8_t> out(std::max<size_t>(kMemoHeaderBytes, h.block_bytes), 0);
    put32(out.data(), h.next_free);
    for (size_t i = 0; i < std::min(table_base.size(), kTableNameBytes); ++i)
        out[kTableNameOffset + i] =
            static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(table_base[i])));
    put16(out.data() + kBlockSizeOffset, static_cast<uint16_t>(h.block_bytes));
    return out;
}

bool parse_memo_pointer(std::string_view field, uint32_t& block) {
    size_t i = field.find_first_not_of(' ');
    block = 0;
    if (i == std::string_view::npos) return true;
    size_t end = field.find_last_not_of(' ') + 1;
    uint64_t value = 0;
    for (; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(field[i]))) return false;
        value = value * 10 + static_cast<uint64_t>(field[i] - '0');
        if (value > 0xFFFFFFFFu) return false; // more blocks than a file can count
    }
    block = static_cast<uint32_t>(value);
    return true;
}

std::string format_memo_pointer(uint32_t block) {
    if (block == 0) return std::string(kMemoFieldWidth, ' ');
    std::string digits = std::to_string(block);
    return std::string(kMemoFieldWidth - digits.size(), ' ') + digits;
}

bool parse_memo4_start(const uint8_t* b, size_t size, uint32_t& text_len, std::string& why) {
    if (size < kMemo4StartBytes || std::memcmp(b, kMemo4Mark, sizeof kMemo4Mark) != 0) {
        why = "does not start a memo";
        return false;
    }
    uint32_t length = get32(b + 4);
    if (length < kMemo4StartBytes) {
        why = "holds a memo of length " + std::to_string(length);
        return false;
    }
    text_len = length - static_cast<uint32_t>(kMemo4StartBytes);
    return true;
}

bool encode_memo(std::string_view text, MemoFlavour flavour, uint32_t block_bytes, std::vector<uint8_t>& out,
                 std::string& why) {
    out.clear();
    if (flavour == MemoFlavour::DBase3) {
        if (text.find(static_cast<char>(kMemo3End)) != std::string_view::npos) {
            why = "the text holds a 0x1A byte, which ends a dBASE III memo";
            return false;
        }
        out.assign(text.begin(), text.end());
        out.push_back(kMemo3End);
        out.push_back(kMemo3End);
    } else {
        if (text.size() > 0xFFFFFFFFu - kMemo4StartBytes) {
            why = "the text is longer than a memo can be";
            return false;
        }
        out.assign(kMemo4Mark, kMemo4Mark + sizeof kMemo4Mark);
        out.resize(kMemo4StartBytes);
        put32(out.data() + 4, static_cast<uint32_t>(text.size() + kMemo4StartBytes));
        out.insert(out.end(), text.begin(), text.end());
        out.insert(out.end(), kMemo4End, kMemo4End + sizeof kMemo4End);
    }
    out.resize((out.size() + block_bytes - 1) / block_bytes * block_bytes, 0);
    return true;
}

} // namespace xbase
