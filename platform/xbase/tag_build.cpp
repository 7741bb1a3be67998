// tag_build.cpp: building every tag of an index from its table at once (create, re-index, pack).
//
// Each tag is built by reading the whole table, sorting the keys of the records its filter takes, and
// writing the tree from the bottom up: full leaves in key order, then each level of interior nodes
// above them, until one node, the root, remains. The blocks of a tag follow each other in the file, so
// they are written in large pieces.
#include "xbase/index.h"

#include "xbase/file_io.h"
#include "xbase/table.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unistd.h>

namespace xbase {

namespace {

// Appends blocks at the end of the index, in order, and writes them in large pieces.
class BlockWriter {
  public:
    BlockWriter(int fd, uint32_t first_page, uint32_t block_pages)
        : fd_(fd), next_page_(first_page), block_pages_(block_pages), block_bytes_(block_pages * kPageBytes),
          start_page_(first_page) {}

    // A zeroed block to fill; it is written with the others.
    uint8_t* add(uint32_t& page) {
        if (buffer_.size() >= kFlushBytes) flush();
        page = next_page_;
        next_page_ += block_pages_;
        buffer_.resize(buffer_.size() + block_bytes_, 0);
        return buffer_.data() + buffer_.size() - block_bytes_;
    }

    void flush() {
        if (!buffer_.empty() &&
            !write_exact(fd_, buffer_.data(), buffer_.size(), uint64_t(start_page_) * kPageBytes))
            throw IndexError{e4write, "writing the index"};
        buffer_.clear();
        start_page_ = next_page_;
    }

    uint32_t next_page() const { return next_page_; }

  private:
    static constexpr size_t kFlushBytes = 256 * 1024;
    int fd_;
    uint32_t next_page_;
    uint32_t block_pages_;
    uint32_t block_bytes_;
    uint32_t start_page_;
    std::vector<uint8_t> buffer_;
};

// Sizes of `parts` groups that share `total` items as evenly as can be.
std::vector<uint32_t> even_split(uint32_t total, uint32_t parts) {
    std::vector<uint32_t> sizes(parts, total / parts);
    for (uint32_t i = 0; i < total % parts; ++i)
        ++sizes[i];
    return sizes;
}

} // namespace

void IndexFile::rebuild() {
    drop_cache();
    header_.free_head = 0;
    header_.pages = kFirstBlockPage;
    for (auto& t : tags_)
        header_.pages = std::max(header_.pages, t->entry().header_page + header_.block_pages);
    header_.in_update = 1;
    write_header();
    for (auto& t : tags_)
        build_tag(*t);
    if (::ftruncate(fd_, static_cast<off_t>(uint64_t(header_.pages) * kPageBytes)) != 0)
        throw IndexError{e4write, "cutting the index"};
    file_pages_ = header_.pages;
}

void IndexFile::build_tag(Tag& tag) {
    const size_t k = static_cast<size_t>(tag.key_len());
    std::vector<uint8_t> keys;
    std::vector<uint32_t> records;
    table_.scan_records([&](uint32_t record) {
        if (!tag.wants_current()) return;
        keys.resize(keys.size() + k);
        tag.current_key(keys.data() + keys.size() - k);
        records.push_back(record);
    });
    std::vector<uint32_t> order(records.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        int c = tag.compare(keys.data() + a * k, keys.data() + b * k, k);
        return c != 0 ? c < 0 : records[a] < records[b];
    });
    if (tag.header().unique) { // the first record with a key keeps it
        auto same = [&](uint32_t a, uint32_t b) {
            return tag.compare(keys.data() + a * k, keys.data() + b * k, k) == 0;
        };
        order.erase(std::unique(order.begin(), order.end(), same), order.end());
    }

    const TagHeader& th = tag.header();
    const uint32_t max = th.max_keys;
    BlockWriter out(fd_, header_.pages, header_.block_pages);
    struct Built {
        uint32_t page;
        std::vector<uint8_t> max_key;
    };
    std::vector<Built> level;
    uint32_t blocks = 0;

    // The leaves.
    const uint32_t entries = static_cast<uint32_t>(order.size());
    const uint32_t leaves = std::max<uint32_t>(1, (entries + max - 1) / max);
    uint32_t next = 0;
    for (uint32_t size : even_split(entries, leaves)) {
        uint32_t page;
        NodeView n(out.add(page), th.group_len, th.key_len);
        ++blocks;
        for (uint32_t i = 0; i < size; ++i, ++next) {
            n.set_pointer(i, records[order[next]]);
            n.set_key(i, keys.data() + order[next] * k);
        }
        n.set_count(size);
        level.push_back({page, size ? std::vector<uint8_t>(n.key(size - 1), n.key(size - 1) + k)
                                    : std::vector<uint8_t>()});
    }
    // The interior levels: each node takes up to max + 1 children.
    while (level.size() > 1) {
        std::vector<Built> above;
        const uint32_t children = static_cast<uint32_t>(level.size());
        size_t at = 0;
        for (uint32_t size : even_split(children, (children + max) / (max + 1))) {
            uint32_t page;
            NodeView n(out.add(page), th.group_len, th.key_len);
            ++blocks;
            for (uint32_t i = 0; i + 1 < size; ++i) {
                n.set_pointer(i, level[at + i].page);
                n.set_key(i, level[at + i].max_key.data());
            }
            n.set_count(size - 1);
            n.set_pointer(size - 1, level[at + size - 1].page);
            above.push_back({page, level[at + size - 1].max_key});
            at += size;
        }
        level = std::move(above);
    }
    out.flush();
    header_.pages = out.next_page();
    TagHeader& h = tag.mutable_header();
    h.root = level[0].page;
    h.pages_allocated = blocks * header_.block_pages;
    h.has_keys = entries > 0;
    tag.touched = true;
}

} // namespace xbase
