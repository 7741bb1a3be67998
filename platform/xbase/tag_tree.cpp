// tag_tree.cpp: one tag's B-tree: keys of records, finding, walking, inserting and removing entries.
//
// Entries are ordered by key in the tag's order, then by record number. Each key of an interior node is
// the largest key below the child it stands beside, and the node's last pointer leads to the larger keys.
// A full node splits in two: the lower half moves to a new block, which the parent learns of beside the
// old one. A leaf that loses its last entry is freed and its parent forgets it. Whenever the largest key
// of a node changes, the keys above it that copy it change too.
#include "xbase/file_io.h"
#include "xbase/index.h"
#include "xbase/table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace xbase {

namespace {

constexpr size_t kMaxDepth = 40;

[[noreturn]] void damaged(const std::string& why) {
    throw IndexError{e4index, why};
}

// memcmp's order for the short keys of tags, eight bytes at a time in line: every step of a seek's
// search compares keys, and for keys this short the library call costs more than the comparing.
int compare_bytes(const uint8_t* a, const uint8_t* b, size_t len) {
    for (; len >= 8; a += 8, b += 8, len -= 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x == y) continue;
        if constexpr (std::endian::native == std::endian::little) {
            x = __builtin_bswap64(x); // the first byte becomes the most significant
            y = __builtin_bswap64(y);
        }
        return x < y ? -1 : 1;
    }
    for (; len > 0; ++a, ++b, --len)
        if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
}

} // namespace

Tag::Tag(IndexFile& file, TagEntry entry, TagHeader header, std::unique_ptr<Expr> key,
         std::unique_ptr<Expr> filter)
    : file_(file), entry_(std::move(entry)), header_(std::move(header)), key_(std::move(key)),
      filter_(std::move(filter)) {
    key_is_numeric_field_ = key_->root().op == kFieldN || key_->root().op == kFieldF;
    if (header_.key_type == 'C' &&
        (!field_slices(key_->root(), key_->table(), key_slices_) || key_->length() != header_.key_len))
        key_slices_.clear();
    filter_not_deleted_ = filter_ && is_not_deleted(filter_->root());
}

bool Tag::wants_current() const {
    if (filter_not_deleted_) return key_->table()->record()[0] != kDeleted;
    return !filter_ || filter_->is_true();
}

void Tag::current_key(uint8_t* out) const {
    if (!key_slices_.empty()) { // fields joined: copied straight from the record
        const uint8_t* rec = key_->table()->record();
        for (const Slice& s : key_slices_) {
            std::memcpy(out, rec + s.offset, static_cast<size_t>(s.len));
            out += s.len;
        }
        return;
    }
    if (key_is_numeric_field_) { // from the field's own digits, exactly
        const Node& n = key_->root();
        const uint8_t* p = n.table->record() + n.field->offset;
        encode_numeric_key(
            std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n.field->len)), out);
        return;
    }
    Value v = key_->eval();
    switch (header_.key_type) {
    case 'N': encode_numeric_key(v.number, out); break;
    case 'D': encode_date_key(v.number, out); break;
    default:
        std::memset(out, ' ', header_.key_len);
        std::memcpy(out, v.text.data(), std::min<size_t>(v.text.size(), header_.key_len));
    }
}

int Tag::compare(const uint8_t* a, const uint8_t* b, size_t len) const {
    int c;
    switch (header_.key_type) {
    case 'N': c = compare_numeric_keys(a, b); break;
    case 'D': c = compare_date_keys(a, b); break;
    default: c = compare_bytes(a, b, len); break;
    }
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
    return header_.descending ? -c : c;
}

int Tag::compare_entry(const uint8_t* key, uint32_t rec, const uint8_t* entry_key, uint32_t entry_rec) const {
    int c = compare(key, entry_key, header_.key_len);
    if (c != 0) return c;
    return rec < entry_rec ? -1 : rec > entry_rec ? 1 : 0;
}

NodeView Tag::node(uint32_t page) {
    NodeView n(file_.node_block(page, header_.group_len), header_.group_len, header_.key_len);
    if (n.count() > max_keys())
        damaged("tag " + name() + ": node at page " + std::to_string(page) + " holds " +
                std::to_string(n.count()) + " keys");
    return n;
}

// The record of the last entry below `page`.
uint32_t Tag::last_record_below(uint32_t page, int depth) {
    for (;; ++depth) {
        if (depth > static_cast<int>(kMaxDepth)) damaged("tag " + name() + ": tree too deep");
        NodeView n = node(page);
        if (n.is_leaf()) return n.count() ? n.pointer(n.count() - 1) : 0;
        page = n.pointer(n.count());
    }
}

// Finds the first entry at or after (key over len bytes, record), leaving the cursor on it or, when the
// entry lies in the next leaf, after the last entry of the leaf it reached.
void Tag::descend_to(Cursor& c, const uint8_t* key, size_t len, uint32_t record) {
    c.path.clear();
    c.generation = file_.generation();
    c.tag = this;
    const bool whole = len >= header_.key_len;
    uint32_t page = header_.root;
    for (size_t depth = 0;; ++depth) {
        if (depth > kMaxDepth) damaged("tag " + name() + ": tree too deep");
        NodeView n = node(page);
        uint32_t count = n.count();
        if (n.is_leaf()) {
            uint32_t lo = 0, hi = count; // first entry not below the target
            while (lo < hi) {
                uint32_t mid = (lo + hi) / 2;
                int cmp = compare(n.key(mid), key, len);
                bool below = cmp < 0 || (cmp == 0 && whole && record != 0 && n.pointer(mid) < record);
                if (below)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            c.path.push_back({page, lo});
            return;
        }
        uint32_t lo = 0, hi = count; // the first child whose largest key is not below the key
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (compare(n.key(mid), key, len) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (whole && record != 0 && lo < count && compare(n.key(lo), key, len) == 0) {
            // Several children may end with this key; the record numbers decide among them.
            uint32_t end = lo;
            while (end < count && compare(n.key(end), key, len) == 0) ++end;
            uint32_t a = lo, b = end;
            while (a < b) {
                uint32_t mid = (a + b) / 2;
                if (last_record_below(n.pointer(mid), static_cast<int>(depth) + 1) < record)
                    a = mid + 1;
                else
                    b = mid;
            }
            lo = a;
        }
        c.path.push_back({page, lo});
        page = n.pointer(lo);
        if (page == 0) damaged("tag " + name() + ": interior node without a child");
    }
}

// Descends from `page` to the leftmost or rightmost leaf entry below it.
void Tag::descend_edge(Cursor& c, uint32_t page, bool leftmost) {
    for (;;) {
        if (c.path.size() > kMaxDepth) damaged("tag " + name() + ": tree too deep");
        NodeView n = node(page);
        uint32_t count = n.count();
        if (n.is_leaf()) {
            c.path.push_back({page, leftmost ? 0 : (count ? count - 1 : 0)});
            return;
        }
        uint32_t i = leftmost ? 0 : count;
        c.path.push_back({page, i});
        page = n.pointer(i);
    }
}

// Moves the cursor to the first entry of the next leaf (forward) or to the last entry of the previous
// one: up to the nearest node with a child further that way, then down that child's near edge. False at
// the end of the tag.
bool Tag::neighbour_leaf(Cursor& c, bool forward) {
    for (size_t level = c.path.size() - 1; level > 0;) {
        Cursor::Step& s = c.path[--level];
        if (forward ? s.index < node(s.page).count() : s.index > 0) {
            uint32_t child = node(s.page).pointer(forward ? ++s.index : --s.index);
            c.path.resize(level + 1);
            descend_edge(c, child, forward);
            return true;
        }
    }
    c.path.clear();
    return false;
}

bool Tag::settle(Cursor& c) {
    while (!c.path.empty()) {
        const Cursor::Step& leaf = c.path.back();
        if (leaf.index < node(leaf.page).count()) return true;
        if (!neighbour_leaf(c, true)) return false;
    }
    return false;
}

bool Tag::first(Cursor& c) {
    c.path.clear();
    c.generation = file_.generation();
    c.tag = this;
    descend_edge(c, header_.root, true);
    return settle(c);
}

bool Tag::last(Cursor& c) {
    c.path.clear();
    c.generation = file_.generation();
    c.tag = this;
    descend_edge(c, header_.root, false);
    Cursor::Step& leaf = c.path.back();
    if (node(leaf.page).count() > 0) return true;
    return prev(c); // an empty leaf at the right edge: step back
}

bool Tag::next(Cursor& c) {
    if (!c.valid()) return false;
    ++c.path.back().index;
    return settle(c);
}

bool Tag::prev(Cursor& c) {
    if (!c.valid()) return false;
    Cursor::Step& leaf = c.path.back();
    uint32_t count = node(leaf.page).count();
    if (leaf.index > 0 && count > 0) {
        leaf.index = std::min(leaf.index, count) - 1;
        return true;
    }
    while (neighbour_leaf(c, false))
        if (node(c.path.back().page).count() > 0) return true; // an empty leaf: keep going
    return false;
}

// A seek near the one before (the keys of one day, say) mostly ends in the leaf the cursor is in: when
// the leaf's first key is below the key and its last key is not, the first entry at or after the key is
// in it, since every entry of the leaves before it is at most that first key. The cursor must be of this
// tag and of the tree as it is cached now.
bool Tag::seek_in_leaf(Cursor& c, const uint8_t* key, size_t len) {
    if (!c.valid() || c.tag != this || c.generation != file_.generation()) return false;
    Cursor::Step& leaf = c.path.back();
    NodeView n = node(leaf.page);
    const uint32_t count = n.count();
    if (!n.is_leaf() || count == 0 || compare(n.key(0), key, len) >= 0 ||
        compare(n.key(count - 1), key, len) < 0)
        return false;
    uint32_t lo = 1, hi = count - 1; // the first entry not below the key lies between them
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (compare(n.key(mid), key, len) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    leaf.index = lo;
    return true;
}

bool Tag::seek(Cursor& c, const uint8_t* key, size_t len, uint32_t record) {
    len = std::min<size_t>(len, header_.key_len);
    if (record == 0 && seek_in_leaf(c, key, len)) return true;
    descend_to(c, key, len, record);
    return settle(c);
}

uint32_t Tag::record_at(const Cursor& c) {
    const Cursor::Step& leaf = c.path.back();
    return node(leaf.page).pointer(leaf.index);
}

const uint8_t* Tag::key_at(const Cursor& c) {
    const Cursor::Step& leaf = c.path.back();
    return file_.block(leaf.page) + 12 + leaf.index * header_.group_len;
}

double Tag::position(const Cursor& c) {
    double f = 0, scale = 1;
    for (const Cursor::Step& s : c.path) {
        NodeView n = node(s.page);
        double parts = n.is_leaf() ? std::max<uint32_t>(1, n.count()) : n.count() + 1.0;
        f += scale * s.index / parts;
        scale /= parts;
    }
    return std::clamp(f, 0.0, 1.0);
}

bool Tag::set_position(Cursor& c, double f) {
    c.path.clear();
    c.generation = file_.generation();
    c.tag = this;
    f = std::clamp(f, 0.0, 1.0);
    uint32_t page = header_.root;
    for (;;) {
        if (c.path.size() > kMaxDepth) damaged("tag " + name() + ": tree too deep");
        NodeView n = node(page);
        uint32_t parts = n.is_leaf() ? n.count() : n.count() + 1;
        uint32_t i = parts == 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(f * parts), parts - 1);
        f = f * parts - i;
        c.path.push_back({page, i});
        if (n.is_leaf()) return settle(c);
        page = n.pointer(i);
    }
}

// ---- changes

// The node at path[level] has a new largest key: copy it into the nearest ancestor that holds it (above
// a node that is its parent's last child, the key is not held, so the copy goes further up).
void Tag::copy_largest_up(const Cursor& c, size_t level, const uint8_t* largest) {
    for (size_t l = level; l-- > 0;) {
        const Cursor::Step& p = c.path[l];
        NodeView parent = node(p.page);
        if (p.index < parent.count()) {
            parent.set_key(p.index, largest);
            file_.touch(p.page);
            return;
        }
    }
}

// The leaf at path[level] has a new largest key.
void Tag::update_separators(const Cursor& c, size_t level) {
    NodeView n = node(c.path[level].page);
    if (n.count() == 0) return;
    std::vector<uint8_t> largest(n.key(n.count() - 1), n.key(n.count() - 1) + header_.key_len);
    copy_largest_up(c, level, largest.data());
}

void Tag::insert(const uint8_t* key, uint32_t record) {
    Cursor c;
    if (header_.unique) { // the first record with a key keeps it; later ones get no entry
        if (seek(c, key, header_.key_len, 0) && compare(key_at(c), key, header_.key_len) == 0) return;
    }
    descend_to(c, key, header_.key_len, record);
    if (!header_.has_keys) {
        header_.has_keys = true;
        touched = true;
    }
    const size_t leaf_level = c.path.size() - 1;
    Cursor::Step& at = c.path.back();
    NodeView leaf = node(at.page);
    uint32_t count = leaf.count();
    if (count < max_keys()) {
        leaf.insert_entry(at.index, record, key);
        file_.touch(at.page);
        if (at.index == count) update_separators(c, leaf_level);
        return;
    }
    // Split: the entries with the new one among them; the lower half goes to a new leaf.
    const uint16_t g = header_.group_len;
    std::vector<uint8_t> entries(static_cast<size_t>(count + 1) * g, 0);
    std::memcpy(entries.data(), leaf.entry(0), static_cast<size_t>(at.index) * g);
    uint8_t* fresh = entries.data() + static_cast<size_t>(at.index) * g;
    put32(fresh, record);
    std::memcpy(fresh + 4, key, header_.key_len);
    std::memcpy(fresh + g, leaf.entry(at.index), static_cast<size_t>(count - at.index) * g);
    // Keys arriving in order (new numbers, dates) split off just the new one, leaving the full leaf full.
    const uint32_t total = count + 1, low = at.index == count ? count : total / 2;
    uint32_t left_page = file_.allocate(*this);
    NodeView left = node(left_page);
    std::memcpy(left.entry(0), entries.data(), static_cast<size_t>(low) * g);
    left.set_count(low);
    left.set_pointer(low, 0);
    leaf = node(at.page);
    std::memset(leaf.entry(0), 0, static_cast<size_t>(file_.block_bytes()) - 8);
    std::memcpy(leaf.entry(0), entries.data() + static_cast<size_t>(low) * g,
                static_cast<size_t>(total - low) * g);
    leaf.set_count(total - low);
    leaf.set_pointer(total - low, 0);
    file_.touch(at.page);
    file_.touch(left_page);
    if (at.index == count) update_separators(c, leaf_level); // the new key is the right half's largest
    std::vector<uint8_t> left_max(left.key(low - 1), left.key(low - 1) + header_.key_len);
    insert_in_parent(c, leaf_level, left_page, left_max.data());
}

// The node at path[level] has a new left sibling `left_page` whose largest key is `left_max`.
void Tag::insert_in_parent(Cursor& c, size_t level, uint32_t left_page, const uint8_t* left_max) {
    const uint32_t right_page = c.path[level].page;
    if (level == 0) { // the root split: a new root above both halves
        uint32_t root = file_.allocate(*this);
        NodeView r = node(root);
        r.set_count(1);
        r.set_pointer(0, left_page);
        r.set_key(0, left_max);
        r.set_pointer(1, right_page);
        file_.touch(root);
        header_.root = root;
        return;
    }
    Cursor::Step& p = c.path[level - 1];
    NodeView parent = node(p.page);
    uint32_t count = parent.count();
    if (count < max_keys()) {
        parent.insert_entry(p.index, left_page, left_max);
        file_.touch(p.page);
        return;
    }
    // Split the parent: its children with the new one among them.
    const uint32_t children = count + 2;
    std::vector<uint32_t> ptrs;
    std::vector<std::vector<uint8_t>> keys;
    for (uint32_t i = 0; i <= count; ++i) {
        if (i == p.index) {
            ptrs.push_back(left_page);
            keys.emplace_back(left_max, left_max + header_.key_len);
        }
        ptrs.push_back(parent.pointer(i));
        if (i < count) keys.emplace_back(parent.key(i), parent.key(i) + header_.key_len);
    }
    const uint32_t low = children / 2; // children going to the new left node
    uint32_t new_left = file_.allocate(*this);
    NodeView l = node(new_left);
    for (uint32_t i = 0; i + 1 < low; ++i) {
        l.set_pointer(i, ptrs[i]);
        l.set_key(i, keys[i].data());
    }
    l.set_count(low - 1);
    l.set_pointer(low - 1, ptrs[low - 1]);
    parent = node(p.page);
    std::memset(parent.entry(0), 0, static_cast<size_t>(file_.block_bytes()) - 8);
    const uint32_t high = children - low;
    for (uint32_t i = 0; i + 1 < high; ++i) {
        parent.set_pointer(i, ptrs[low + i]);
        parent.set_key(i, keys[low + i].data());
    }
    parent.set_count(high - 1);
    parent.set_pointer(high - 1, ptrs[children - 1]);
    file_.touch(new_left);
    file_.touch(p.page);
    insert_in_parent(c, level - 1, new_left, keys[low - 1].data());
}

void Tag::remove(const uint8_t* key, uint32_t record) {
    Cursor c;
    if (!seek(c, key, header_.key_len, record)) return;
    if (record_at(c) != record || compare(key_at(c), key, header_.key_len) != 0) return; // not there
    const size_t leaf_level = c.path.size() - 1;
    Cursor::Step& at = c.path.back();
    NodeView leaf = node(at.page);
    leaf.close_gap(at.index);
    file_.touch(at.page);
    if (leaf.count() == 0) {
        if (leaf_level == 0) {
            header_.has_keys = false; // the root: the tag is empty
            touched = true;
        } else {
            file_.release(*this, at.page);
            remove_child(c, leaf_level - 1);
        }
    } else if (at.index == leaf.count()) {
        update_separators(c, leaf_level);
    }
}

// The interior node at path[level] loses the child at its path index.
void Tag::remove_child(Cursor& c, size_t level) {
    Cursor::Step& s = c.path[level];
    NodeView n = node(s.page);
    uint32_t count = n.count();
    if (s.index < count) {
        n.close_gap(s.index);
        file_.touch(s.page);
    } else if (count == 0) { // it had no other child
        if (level == 0) {
            n.set_pointer(0, 0); // the root becomes an empty leaf
            header_.has_keys = false;
            touched = true;
            file_.touch(s.page);
            return;
        }
        file_.release(*this, s.page);
        remove_child(c, level - 1);
        return;
    } else { // the last child went: the one before it becomes the last, and its key leaves the node
        std::vector<uint8_t> new_max(n.key(count - 1), n.key(count - 1) + header_.key_len);
        std::memset(n.key(count - 1), 0, header_.group_len); // its key and the old last pointer
        n.set_count(count - 1);
        file_.touch(s.page);
        copy_largest_up(c, level, new_max.data());
    }
    if (level == 0) { // a root left with one child hands the root over to it
        NodeView root = node(s.page);
        if (root.count() == 0 && !root.is_leaf()) {
            uint32_t child = root.pointer(0);
            file_.release(*this, s.page);
            header_.root = child;
        }
    }
}

} // namespace xbase
