// mdx_format.h: the bytes of a dBASE IV production index (.MDX): file header, tag table, tag headers,
// B-tree nodes and the three key encodings.
//
// The file is counted in 512-byte pages; every pointer is a page number. Page 0 holds the file header,
// pages 1-3 the tag table (47 entries of 32 bytes from byte 544); tag headers and tree nodes are blocks
// of `block_pages` pages after that. A node holds its key count, then entries of `group_len` bytes (a
// 4-byte record number in a leaf or child page in an interior node, then the key), then one more 4-byte
// pointer: the rightmost child of an interior node, 0 in a leaf. Each key of an interior node is the
// largest key of the child it stands beside.
//
// Two reserved bytes of the file header are ours: bytes 40-43 count the changes made to the file (so that
// another station knows when its copies of blocks are stale), and byte 47 is set while an update is under
// way (so that one cut short by a crash is found). Everything else is as dBASE IV writes it.
#pragma once

#include "xbase/file_io.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace xbase {

constexpr uint32_t kPageBytes = 512;
constexpr uint32_t kDefaultBlockPages = 2;
constexpr uint32_t kTagTableOffset = 544;
constexpr uint32_t kTagEntryBytes = 32;
constexpr int kMaxTagsPerFile = 47;
constexpr uint32_t kFirstBlockPage = 4; // after the header and the tag table
constexpr int kMaxKeyLength = 100;
constexpr int kExpressionBytes = 220;
constexpr uint32_t kExpressionOffset = 24;
constexpr uint32_t kFilterOffset = 762;

struct MdxHeader {
    int year = 0, month = 0, day = 0; // created
    std::string table_name;
    uint16_t block_pages = kDefaultBlockPages;
    uint16_t block_bytes = kDefaultBlockPages * kPageBytes;
    uint8_t production = 1;
    uint16_t tag_count = 0;
    uint8_t language_driver = 0;
    uint32_t pages = kFirstBlockPage; // the next page to hand out at the end of the file
    uint32_t free_head = 0;           // first block of the free list, 0 for none
    uint32_t change_counter = 0;      // ours: bumped by every update
    int update_year = 0, update_month = 0, update_day = 0;
    uint8_t in_update = 0; // ours: an update is under way
};

struct TagEntry {
    uint32_t header_page = 0;
    std::string name;
    uint8_t left = 0, right = 0, parent = 0; // the tree of tag names, 1-based entry numbers
    char key_type = 'C';
};

struct TagHeader {
    uint32_t root = 0;
    uint32_t pages_allocated = 0;
    bool descending = false;
    bool unique = false;
    char key_type = 'C';
    uint8_t language_driver = 0;
    uint16_t key_len = 0;
    uint16_t max_keys = 0;
    uint16_t group_len = 0;
    uint8_t change_counter = 0;
    std::string expression;
    std::string filter;
    bool has_keys = false;
    int year = 0, month = 0, day = 0;
};

// File header (the first 48 bytes of page 0); false with a reason when it is not a dBASE IV MDX.
bool parse_mdx_header(const uint8_t* page0, MdxHeader& out, std::string& why);
void encode_mdx_header(const MdxHeader& h, uint8_t* page0);

void parse_tag_entry(const uint8_t* entry, TagEntry& out);
void encode_tag_entry(const TagEntry& e, uint8_t* entry);

// A tag header block; false with a reason for one that cannot describe a tag.
bool parse_tag_header(const uint8_t* block, size_t block_bytes, TagHeader& out, std::string& why);
void encode_tag_header(const TagHeader& h, uint8_t* block, size_t block_bytes);

// The group length and keys per node of a key length, as dBASE computes them.
uint16_t group_length(int key_len);
uint16_t max_keys_per_node(int key_len, uint32_t block_bytes);

// Numeric keys: 12 bytes of decimal floating point (exponent + 0x34, sign and digit count, 20 digits).
constexpr int kNumericKeyBytes = 12;
// From the decimal text of a number ("-12.50", "  42"); blank text is zero.
void encode_numeric_key(std::string_view text, uint8_t out[kNumericKeyBytes]);
void encode_numeric_key(double value, uint8_t out[kNumericKeyBytes]);
int compare_numeric_keys(const uint8_t* a, const uint8_t* b);
double decode_numeric_key(const uint8_t* key);

// Date keys: the Julian day number as a little-endian double; a blank date is 1.0E100.
constexpr int kDateKeyBytes = 8;
void encode_date_key(double julian, uint8_t out[kDateKeyBytes]);
double decode_date_key(const uint8_t* key);
int compare_date_keys(const uint8_t* a, const uint8_t* b);

// Node access on a block.
class NodeView {
  public:
    NodeView(uint8_t* block, uint16_t group_len, uint16_t key_len)
        : b_(block), group_(group_len), key_len_(key_len) {}
    uint32_t count() const { return get32(b_); }
    void set_count(uint32_t n);
    // Record (leaf) or child page (interior); i == count(): the last.
    uint32_t pointer(uint32_t i) const { return get32(b_ + 8 + i * group_); }
    void set_pointer(uint32_t i, uint32_t value);
    const uint8_t* key(uint32_t i) const { return b_ + 12 + i * group_; }
    uint8_t* key(uint32_t i) { return b_ + 12 + i * group_; }
    void set_key(uint32_t i, const uint8_t* key);
    bool is_leaf() const { return pointer(count()) == 0; }
    // Makes room for an entry at i (entries i.. move one place right, the last pointer with them).
    void open_gap(uint32_t i);
    // Puts a new entry at i: room made, then its pointer and key.
    void insert_entry(uint32_t i, uint32_t pointer, const uint8_t* key);
    // Removes entry i (entries after it move left, the last pointer with them).
    void close_gap(uint32_t i);
    uint8_t* entry(uint32_t i) { return b_ + 8 + i * group_; }

  private:
    uint8_t* b_;
    uint16_t group_;
    uint16_t key_len_;
};

} // namespace xbase
