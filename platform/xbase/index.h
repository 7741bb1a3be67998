// index.h: a production multiple index (.MDX, the engine's INDEX4) and its tags (TAG4).
//
// IndexFile owns the file: its header and tag table, a cache of its blocks, the allocation of blocks
// and the free list, and the sessions in which the tree is read or changed. Tag owns one B-tree: its key
// and filter expressions, the keys of records, insertion and removal, and cursors that walk the tree.
//
// Several stations share one file. A change is made under the index lock (byte 0xEFFFFFFE of the .MDX),
// after re-reading the header to learn whether another station changed the file (its change counter);
// while a change is under way a mark in the header says so, and an index found marked when nobody holds
// the lock was left half-changed by a crash: opening it fails with e4index, and the program rebuilds it.
// Reads re-check the header when the last check is older than kIndexFreshness.
#pragma once

#include "xbase/build_memory.h"
#include "xbase/expr.h"
#include "xbase/lock.h"
#include "xbase/mdx_format.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace xbase {

class Table;
class IndexFile;

constexpr std::chrono::milliseconds kIndexFreshness{10};

// A fault in the index found while using it (a page outside the file, a node that cannot be one).
struct IndexError {
    int code;
    std::string why;
};

// A block wanted while reading without the lock may be newer than the cached tree: the reading starts
// again, locked.
struct CacheMiss {};

// A place in a tag: the pages and entry numbers from the root down to a leaf entry.
struct Cursor {
    struct Step {
        uint32_t page;
        uint32_t index;
    };
    std::vector<Step> path;
    uint64_t generation = 0;  // the index's generation the path was found in
    const Tag* tag = nullptr; // the tag it was found in
    bool valid() const { return !path.empty(); }
    void clear() { path.clear(); }
};

class Tag {
  public:
    Tag(IndexFile& file, TagEntry entry, TagHeader header, std::unique_ptr<Expr> key,
        std::unique_ptr<Expr> filter);

    const std::string& name() const { return entry_.name; }
    const TagHeader& header() const { return header_; }
    IndexFile& file() const { return file_; }
    int key_len() const { return header_.key_len; }
    char key_type() const { return header_.key_type; }
    const Expr& key_expr() const { return *key_; }
    const Expr* filter_expr() const { return filter_.get(); }

    // The current record of the table: whether the tag holds it, and its key.
    bool wants_current() const;
    void current_key(uint8_t* out) const;
    // Compares keys in the tag's order over `len` bytes (character keys may be shorter than the key).
    int compare(const uint8_t* a, const uint8_t* b, size_t len) const;

    // Changes, inside an update of the file.
    void insert(const uint8_t* key, uint32_t record);
    void remove(const uint8_t* key, uint32_t record);

    // Cursors. Each returns false when there is no such entry (an empty tag, the end, the beginning).
    bool first(Cursor& c);
    bool last(Cursor& c);
    bool next(Cursor& c);
    bool prev(Cursor& c);
    // The first entry at or after (key over `len` bytes, record); record 0 finds the first with the key.
    bool seek(Cursor& c, const uint8_t* key, size_t len, uint32_t record);
    uint32_t record_at(const Cursor& c);
    const uint8_t* key_at(const Cursor& c);
    double position(const Cursor& c);
    bool set_position(Cursor& c, double fraction);

    // Replaces the whole tree with one built from (key, record) entries in tag order; the header's
    // root is set, blocks come from `allocate`. Used by the bulk build.
    void set_root(uint32_t root) { header_.root = root; }
    TagHeader& mutable_header() { return header_; }
    const TagEntry& entry() const { return entry_; }
    bool touched = false; // its header changed in the current update (root, blocks, whether it has keys)

  private:
    NodeView node(uint32_t page);
    uint32_t max_keys() const { return header_.max_keys; }
    int compare_entry(const uint8_t* key, uint32_t rec, const uint8_t* entry_key, uint32_t entry_rec) const;
    uint32_t last_record_below(uint32_t page, int depth);
    void descend_to(Cursor& c, const uint8_t* key, size_t len, uint32_t record);
    bool seek_in_leaf(Cursor& c, const uint8_t* key, size_t len);
    bool settle(Cursor& c); // moves off the end of a leaf onto the next entry
    bool neighbour_leaf(Cursor& c, bool forward);
    void descend_edge(Cursor& c, uint32_t page, bool leftmost);
    void update_separators(const Cursor& c, size_t level);
    void copy_largest_up(const Cursor& c, size_t level, const uint8_t* largest);
    void insert_in_parent(Cursor& c, size_t level, uint32_t left_page, const uint8_t* left_max);
    void remove_child(Cursor& c, size_t level);

    IndexFile& file_;
    TagEntry entry_;
    TagHeader header_;
    std::unique_ptr<Expr> key_;
    std::unique_ptr<Expr> filter_;
    bool key_is_numeric_field_ = false;
    std::vector<Slice> key_slices_; // the key read straight from the record, when it is fields joined
    bool filter_not_deleted_ = false;
};

class IndexFile {
  public:
    // Opens the production index of `table` at `path`; null with an e4... code and a reason. To repair
    // it (it is then built again at once), a change cut short and damaged trees are let pass.
    static std::unique_ptr<IndexFile> open(Table& table, const std::string& path, int& code, std::string& why,
                                           bool to_repair = false);
    // Creates it anew with the tags given and builds them from the table.
    static std::unique_ptr<IndexFile> create(Table& table, const std::string& path, const TAG4INFO* tags,
                                             int& code, std::string& why);
    ~IndexFile();
    IndexFile(const IndexFile&) = delete;
    IndexFile& operator=(const IndexFile&) = delete;

    Table& table() const { return table_; }
    const std::string& path() const { return path_; }
    std::vector<std::unique_ptr<Tag>>& tags() { return tags_; }
    Tag* tag(std::string_view name);
    uint64_t generation() const { return generation_; }
    uint32_t block_bytes() const { return header_.block_bytes; }
    uint32_t block_pages() const { return header_.block_pages; }
    uint32_t pages() const { return header_.pages; }
    uint32_t free_head() const { return header_.free_head; }

    // The bytes of a block, read through the cache. Throws IndexError for a page outside the file.
    uint8_t* block(uint32_t page) { return cached(page).bytes.data(); }
    // The same for a node of a tree whose entries are `group_len` bytes: an interior node is marked to be
    // kept when the cache is trimmed.
    uint8_t* node_block(uint32_t page, uint16_t group_len);
    void touch(uint32_t page) { dirty_.push_back(page); }
    uint32_t allocate(Tag& owner);
    void release(Tag& owner, uint32_t page);

    // Reading: re-checks the header when the last check is stale; drops the cache when it changed.
    void refresh_for_read();

    // While one exists, a block that is not cached is read only if the header shows that no station has
    // changed the file since it was checked; otherwise it throws CacheMiss.
    class Lockless {
      public:
        explicit Lockless(IndexFile& f) : f_(f), was_(f.lockless_) { f.lockless_ = !f.updating_; }
        ~Lockless() { f_.lockless_ = was_; }

      private:
        IndexFile& f_;
        bool was_;
    };
    // While one exists, no station changes the file; the header has been checked when it begins.
    class SharedHold {
      public:
        explicit SharedHold(IndexFile& f);
        ~SharedHold();
        SharedHold(const SharedHold&) = delete;
        SharedHold& operator=(const SharedHold&) = delete;

      private:
        IndexFile& f_;
        bool held_ = false;
    };

    // Changing: lock, re-check, mark; then write what changed, unmark and unlock. Throws IndexError.
    void begin_update();
    void end_update();
    void abandon_update(); // after an error: drops the cache, leaves the mark (the index needs rebuilding)
    bool updating() const { return updating_; }

    // Builds every tag again from the table: every block of the file but the tag headers is given out
    // again (to the new trees, or to the free list), and the file ends after the last block in use.
    void rebuild();

  private:
    IndexFile(Table& table, std::string path, int fd);
    int load(std::string& why, bool to_repair); // header, tag table, tag headers and their expressions
    struct Cached;
    Cached& cached(uint32_t page); // the block's cache entry, read into the cache when it is not there
    void check_header(); // re-reads the file header; drops the cache when another station changed it
    void drop_cache();
    void trim_cache(); // forgets leaf blocks first when the cache has grown past its size
    bool unchanged_since_check();
    void write_header();
    struct Collected { // keys of one tag gathered from the table, and their records
        BuildVector<uint8_t> keys;
        BuildVector<uint32_t> records;
    };
    void write_tree(Tag& tag, const Collected& collected, const BuildVector<uint32_t>& order,
                    const std::vector<uint32_t>& pages);
    std::vector<uint32_t> blocks_between_headers(uint32_t& end) const;
    void free_blocks(const std::vector<uint32_t>& blocks);

    Table& table_;
    std::string path_;
    int fd_;
    ByteLocks locks_;
    MdxHeader header_;
    std::vector<std::unique_ptr<Tag>> tags_;
    struct Cached {
        std::vector<uint8_t> bytes;
        bool interior = false; // kept when the cache is trimmed: every path goes through it
    };
    std::unordered_map<uint32_t, Cached> cache_;
    std::vector<uint32_t> dirty_;
    uint64_t generation_ = 1;
    std::chrono::steady_clock::time_point checked_at_{};
    bool updating_ = false;
    bool lockless_ = false;
    uint32_t file_pages_ = 0; // whole pages in the file as last seen
};

} // namespace xbase
