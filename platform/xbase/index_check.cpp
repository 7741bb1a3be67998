// index_check.cpp: verifying an index against its table: the shape of every tree (node sizes, equal
// depths, interior keys equal to the largest key below them, no block used twice or lost), the order
// of its entries, and that each tag holds exactly the records its filter takes, with their keys.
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

    void run() {
        claim_free_list();
        for (auto& t : file_.tags()) claim(t->entry().header_page, "the header of tag " + t->name());
        for (auto& t : file_.tags()) check_tag(*t);
        for (uint32_t page = kFirstBlockPage; page < file_.pages(); page += file_.block_pages())
            if (!owners_.count(page)) fault("page " + std::to_string(page) + " is neither used nor free");
    }

  private:
    void fault(const std::string& what) { faults_.push_back(what); }

    bool claim(uint32_t page, const std::string& owner) {
        auto [it, fresh] = owners_.emplace(page, owner);
        if (!fresh) fault("page " + std::to_string(page) + " is both " + it->second + " and " + owner);
        return fresh;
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
        for (size_t i = 1; i < entries.size(); ++i) {
            int c = tag.compare(entries[i - 1].key.data(), entries[i].key.data(), k);
            if (c > 0)
                fault(name + ": record " + std::to_string(entries[i].record) + " is out of order");
            else if (c == 0 && tag.header().unique)
                fault(name + ": the unique tag repeats a key");
            else if (c == 0 && entries[i - 1].record > entries[i].record)
                fault(name + ": equal keys not in record order at record " +
                      std::to_string(entries[i].record));
        }
        // What the table says the tag must hold.
        std::map<uint32_t, std::vector<uint8_t>> expected;
        std::vector<uint8_t> key(k);
        std::set<std::string> seen_keys;
        table_.scan_records([&](uint32_t record) {
            if (!tag.wants_current()) return;
            tag.current_key(key.data());
            std::string as_text(key.begin(), key.end());
            if (tag.header().unique && !seen_keys.insert(as_text).second)
                return; // a later duplicate has none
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

std::vector<std::string> check_index(Table& table) {
    std::vector<std::string> faults;
    IndexFile* file = table.index();
    if (!file) return faults;
    try {
        IndexFile::SharedHold hold(*file); // nobody changes it while it is checked
        Checker(table, *file, faults).run();
    } catch (const IndexError& e) {
        faults.push_back(e.why);
    }
    return faults;
}

} // namespace xbase
