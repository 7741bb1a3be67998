// index_check.cpp: verifying an index against its table: the shape of every tree (node sizes, equal
// depths, interior keys equal to the largest key below them, no block used twice), the order of its
// entries, and that each tag holds exactly the records its filter takes, with their keys. Blocks that
// belong to nothing are counted apart: another writer may leave them, and they cost space, not data.
//
// A unique tag holds one record of each key, and need not hold every record: dBASE gives a key's entry
// to the first record that has it, and does not give it to another when that one leaves, until the tag
// is rebuilt. So only its entries are checked, and a repeated key in it is named as such.
#include "xbase/index_check.h"

#include "xbase/file_io.h"
#include "xbase/index.h"
#include "xbase/table.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace xbase {

namespace {

struct Entry {
    std::vector<uint8_t> key;
    uint32_t record;
};

class Checker {
  public:
    Checker(Table& table, IndexFile& file, std::vector<std::string>& faults)
        : table_(table), file_(file), faults_(faults) {}

    // Returns the number of pages that belong to no block in use or free.
    uint32_t run() {
        claim_free_list();
        for (auto& t : file_.tags()) claim(t->entry().header_page, "the header of tag " + t->name());
        for (auto& t : file_.tags()) check_tag(*t);
        uint32_t lost = 0;
        for (uint32_t page = kFirstBlockPage; page < file_.pages(); ++page) lost += owners_.count(page) == 0;
        return lost;
    }

  private:
    void fault(const std::string& what) { faults_.push_back(what); }

    // Claims the pages of the block at `page` for `owner`; false (and a fault) when one is taken already.
    bool claim(uint32_t page, const std::string& owner) {
        for (uint32_t p = page; p < page + file_.block_pages(); ++p) {
            auto it = owners_.find(p);
            if (it != owners_.end()) {
                fault("page " + std::to_string(page) + " is both " + it->second + " and " + owner);
                return false;
            }
        }
        for (uint32_t p = page; p < page + file_.block_pages(); ++p) owners_.emplace(p, owner);
        return true;
    }

    void claim_free_list() {
        size_t guard = 0;
        for (uint32_t page = file_.free_head(); page != 0 && guard < 10000000; ++guard) {
            if (!claim(page, "on the free list")) return;
            page = get32(file_.block(page) + 4);
        }
    }

    // Walks one subtree; returns its largest key (empty when it has none).
    std::vector<uint8_t> walk(Tag& tag, uint32_t page, int depth, std::vector<Entry>& out) {
        const std::string where = "tag " + tag.name() + ": page " + std::to_string(page);
        if (depth > 40) {
            fault(where + ": tree deeper than 40 levels");
            return {};
        }
        if (!claim(page, "a node of tag " + tag.name())) return {};
        NodeView n(file_.block(page), tag.header().group_len, tag.header().key_len);
        const uint32_t count = n.count();
        if (count > tag.header().max_keys) {
            fault(where + ": " + std::to_string(count) + " keys, more than " +
                  std::to_string(tag.header().max_keys));
            return {};
        }
        const size_t k = static_cast<size_t>(tag.key_len());
        if (n.is_leaf()) {
            if (leaf_depth_ < 0) leaf_depth_ = depth;
            if (depth != leaf_depth_)
                fault(where + ": a leaf at depth " + std::to_string(depth) + ", others at " +
                      std::to_string(leaf_depth_));
            if (count == 0 && depth > 0) fault(where + ": an empty leaf below the root");
            for (uint32_t i = 0; i < count; ++i)
                out.push_back({std::vector<uint8_t>(n.key(i), n.key(i) + k), n.pointer(i)});
            return count ? std::vector<uint8_t>(n.key(count - 1), n.key(count - 1) + k)
                         : std::vector<uint8_t>();
        }
        std::vector<uint8_t> last;
        for (uint32_t i = 0; i <= count; ++i) {
            uint32_t child = n.pointer(i);
            if (child == 0) {
                fault(where + ": entry " + std::to_string(i) + " has no child");
                continue;
            }
            last = walk(tag, child, depth + 1, out);
            if (i < count && (last.empty() || tag.compare(last.data(), n.key(i), k) != 0))
                fault(where + ": key " + std::to_string(i) + " is not the largest key of page " +
                      std::to_string(child));
        }
        return last;
    }

    void check_tag(Tag& tag) {
        std::vector<Entry> entries;
        leaf_depth_ = -1;
        walk(tag, tag.header().root, 0, entries);
        const size_t k = static_cast<size_t>(tag.key_len());
        const std::string name = "tag " + tag.name();
        const bool unique = tag.header().unique;
        for (size_t i = 1; i < entries.size(); ++i) {
            int c = tag.compare(entries[i - 1].key.data(), entries[i].key.data(), k);
            if (c > 0)
                fault(name + ": record " + std::to_string(entries[i].record) + " is out of order");
            else if (c == 0 && unique)
                fault(name + ": record " + std::to_string(entries[i].record) + " repeats the key of record " +
                      std::to_string(entries[i - 1].record) + ": a repeated key in a unique tag");
            else if (c == 0 && entries[i - 1].record > entries[i].record)
                fault(name + ": equal keys not in record order at record " +
                      std::to_string(entries[i].record));
        }
        // What the table says the tag must hold.
        std::map<uint32_t, std::vector<uint8_t>> expected;
        std::vector<uint8_t> key(k);
        table_.scan_records([&](uint32_t record) {
            if (!tag.wants_current()) return;
            tag.current_key(key.data());
            expected.emplace(record, key);
        });
        std::set<uint32_t> found;
        for (const Entry& e : entries) {
            if (!found.insert(e.record).second) {
                fault(name + ": record " + std::to_string(e.record) + " appears twice");
                continue;
            }
            auto it = expected.find(e.record);
            if (it == expected.end()) {
                fault(name + ": holds record " + std::to_string(e.record) +
                      ", which its filter does not take");
            } else if (tag.compare(it->second.data(), e.key.data(), k) != 0) {
                fault(name + ": the key of record " + std::to_string(e.record) + " is not the record's");
            }
        }
        if (unique) return;
        for (const auto& [record, k2] : expected)
            if (!found.count(record)) fault(name + ": record " + std::to_string(record) + " is missing");
    }

    Table& table_;
    IndexFile& file_;
    std::vector<std::string>& faults_;
    std::map<uint32_t, std::string> owners_;
    int leaf_depth_ = -1;
};

} // namespace

IndexCheck check_index(Table& table) {
    IndexCheck out;
    IndexFile* file = table.index();
    if (!file) return out;
    try {
        IndexFile::SharedHold hold(*file); // nobody changes it while it is checked
        uint32_t lost_pages = Checker(table, *file, out.faults).run();
        out.lost_blocks = (lost_pages + file->block_pages() - 1) / file->block_pages();
    } catch (const IndexError& e) {
        out.faults.push_back(e.why);
    }
    return out;
}

} // namespace xbase
