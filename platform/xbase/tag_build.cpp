// tag_build.cpp: building every tag of an index from its table at once (create, re-index, pack).
//
// The table is read once for as many tags as their keys fit in kBuildBudget. Then each of those tags
// sorts its keys (of the records its filter takes); the blocks each tree will need are counted and
// handed out, tag after tag, so the file looks as if the tags had been built one by one; and each tree
// is written from the bottom up: full leaves in key order, then each level of interior nodes above them,
// until one node, the root, remains. Sorting and writing run on every processor, a tag at a time each;
// the expressions are evaluated only while reading the table, on the calling thread.
//
// The tag headers stay where they are (other stations know them by their pages). Every other block of
// the old file is given out again: first the blocks between the headers, which another writer may have
// interleaved with its trees (header, root, header, root), then new blocks after the last header. Blocks
// between the headers that the new trees do not need go on the free list, so that no block of the file
// is left in no tree and off the list.
#include "xbase/index.h"

#include "xbase/file_io.h"
#include "xbase/table.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <numeric>
#include <thread>
#include <unistd.h>

namespace xbase {

namespace {

constexpr size_t kBuildBudget = 96u << 20; // bytes of keys held at once

// Writes blocks at the pages it is given, in that order, gathering them into large writes where the
// pages follow one another.
class BlockWriter {
  public:
    BlockWriter(int fd, const std::vector<uint32_t>& pages, uint32_t block_pages)
        : fd_(fd), pages_(pages), block_pages_(block_pages), block_bytes_(block_pages * kPageBytes) {}

    // A zeroed block to fill, at the next page of the list; it is written with the others.
    uint8_t* add(uint32_t& page) {
        if (next_ == pages_.size()) throw IndexError{e4index, "a tree needs more blocks than were counted"};
        if (buffer_.size() >= kFlushBytes) flush();
        page = pages_[next_++];
        buffered_.push_back(page);
        buffer_.resize(buffer_.size() + block_bytes_, 0);
        return buffer_.data() + buffer_.size() - block_bytes_;
    }

    void flush() {
        for (size_t first = 0, end; first < buffered_.size(); first = end) {
            end = first + 1;
            while (end < buffered_.size() && buffered_[end] == buffered_[end - 1] + block_pages_) ++end;
            if (!write_exact(fd_, buffer_.data() + first * block_bytes_, (end - first) * block_bytes_,
                             uint64_t(buffered_[first]) * kPageBytes))
                throw IndexError{e4write, "writing the index"};
        }
        buffer_.clear();
        buffered_.clear();
    }

  private:
    static constexpr size_t kFlushBytes = 256 * 1024;
    int fd_;
    const std::vector<uint32_t>& pages_;
    size_t next_ = 0;
    uint32_t block_pages_;
    uint32_t block_bytes_;
    std::vector<uint8_t> buffer_;
    std::vector<uint32_t> buffered_; // the page of each block in the buffer
};

// Sizes of `parts` groups that share `total` items as evenly as can be.
std::vector<uint32_t> even_split(uint32_t total, uint32_t parts) {
    std::vector<uint32_t> sizes(parts, total / parts);
    for (uint32_t i = 0; i < total % parts; ++i) ++sizes[i];
    return sizes;
}

uint32_t leaves_for(uint32_t entries, uint32_t max) {
    return std::max<uint32_t>(1, (entries + max - 1) / max);
}
uint32_t parents_for(uint32_t children, uint32_t max) {
    return (children + max) / (max + 1);
}

// The blocks a tree of `entries` entries takes: its leaves and every level above them.
uint32_t blocks_for(uint32_t entries, uint32_t max) {
    uint32_t level = leaves_for(entries, max), total = level;
    while (level > 1) total += level = parents_for(level, max);
    return total;
}

// Runs task(0) .. task(count - 1) on every processor; the first exception is passed on.
void run_in_parallel(size_t count, const std::function<void(size_t)>& task) {
    size_t workers = std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (size_t i; !failed && (i = next++) < count;) {
            try {
                task(i);
            } catch (...) {
                if (!failed.exchange(true)) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

// The order of the collected entries in the tag: by key, then by record number; a unique tag keeps the
// first record of each key only.
BuildVector<uint32_t> sorted_order(const Tag& tag, const BuildVector<uint8_t>& keys,
                                   const BuildVector<uint32_t>& records) {
    const size_t k = static_cast<size_t>(tag.key_len());
    BuildVector<uint32_t> order(records.size());
    if (tag.key_type() != 'C') {
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            int c = tag.compare(keys.data() + a * k, keys.data() + b * k, k);
            return c != 0 ? c < 0 : records[a] < records[b];
        });
    } else {
        // Character keys: the first sixteen bytes as two big-endian numbers settle most comparisons.
        struct Item {
            uint64_t high, low;
            uint32_t index;
        };
        auto word = [&](uint32_t i, size_t from) { // bytes from..from+7 of key i as a big-endian number
            uint8_t bytes[8] = {};
            if (from < k) std::memcpy(bytes, keys.data() + i * k + from, std::min<size_t>(8, k - from));
            uint64_t w;
            std::memcpy(&w, bytes, 8);
            return __builtin_bswap64(w);
        };
        BuildVector<Item> items(records.size());
        for (uint32_t i = 0; i < items.size(); ++i) items[i] = {word(i, 0), word(i, 8), i};
        const bool descending = tag.header().descending;
        const size_t rest = k > 16 ? k - 16 : 0;
        std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            int c = a.high != b.high ? (a.high < b.high ? -1 : 1)
                    : a.low != b.low ? (a.low < b.low ? -1 : 1)
                                     : 0;
            if (c == 0 && rest)
                c = std::memcmp(keys.data() + a.index * k + 16, keys.data() + b.index * k + 16, rest);
            if (c != 0) return descending ? c > 0 : c < 0;
            return records[a.index] < records[b.index];
        });
        for (size_t i = 0; i < items.size(); ++i) order[i] = items[i].index;
    }
    if (tag.header().unique) {
        auto same = [&](uint32_t a, uint32_t b) {
            return tag.compare(keys.data() + a * k, keys.data() + b * k, k) == 0;
        };
        order.erase(std::unique(order.begin(), order.end(), same), order.end());
    }
    return order;
}

} // namespace

// The blocks between the tag headers, lowest first; `end` is set to the page after the last header.
std::vector<uint32_t> IndexFile::blocks_between_headers(uint32_t& end) const {
    std::vector<uint32_t> headers;
    for (auto& t : tags_) headers.push_back(t->entry().header_page);
    std::sort(headers.begin(), headers.end());
    std::vector<uint32_t> spare;
    end = kFirstBlockPage;
    for (uint32_t h : headers) {
        for (; end + header_.block_pages <= h; end += header_.block_pages) spare.push_back(end);
        end = std::max(end, h + header_.block_pages); // a header off the block grid leaves its gap unused
    }
    return spare;
}

// Puts `blocks` on the free list, the lowest first.
void IndexFile::free_blocks(const std::vector<uint32_t>& blocks) {
    std::vector<uint8_t> b(header_.block_bytes, 0);
    for (size_t i = blocks.size(); i-- > 0;) {
        put32(b.data() + 4, header_.free_head);
        if (!write_exact(fd_, b.data(), b.size(), uint64_t(blocks[i]) * kPageBytes))
            throw IndexError{e4write, "writing the index"};
        header_.free_head = blocks[i];
    }
}

void IndexFile::rebuild() {
    drop_cache();
    header_.free_head = 0;
    std::vector<uint32_t> spare = blocks_between_headers(header_.pages);
    size_t spare_used = 0;
    // The next `count` blocks for a tree: spare ones first, then new ones at the end of the file.
    auto hand_out = [&](uint32_t count) {
        std::vector<uint32_t> pages;
        pages.reserve(count);
        for (; count > 0 && spare_used < spare.size(); --count) pages.push_back(spare[spare_used++]);
        for (; count > 0; --count, header_.pages += header_.block_pages) pages.push_back(header_.pages);
        return pages;
    };
    header_.in_update = 1;
    write_header();
    const size_t records = static_cast<size_t>(std::max(0L, table_.reccount()));
    for (size_t first = 0; first < tags_.size();) {
        // The tags whose keys fit in the budget together share one reading of the table.
        size_t last = first, bytes = 0;
        do {
            bytes += records * (static_cast<size_t>(tags_[last]->key_len()) + 4);
            ++last;
        } while (last < tags_.size() && bytes + records * (tags_[last]->key_len() + 4u) <= kBuildBudget);
        const size_t group = last - first;
        std::vector<Collected> collected(group);
        for (size_t i = 0; i < group; ++i) {
            collected[i].keys.reserve(records * static_cast<size_t>(tags_[first + i]->key_len()));
            collected[i].records.reserve(records);
        }
        table_.scan_records([&](uint32_t record) {
            for (size_t i = 0; i < group; ++i) {
                Tag& tag = *tags_[first + i];
                if (!tag.wants_current()) continue;
                Collected& c = collected[i];
                size_t k = static_cast<size_t>(tag.key_len());
                c.keys.resize(c.keys.size() + k);
                tag.current_key(c.keys.data() + c.keys.size() - k);
                c.records.push_back(record);
            }
        });
        std::vector<BuildVector<uint32_t>> orders(group);
        run_in_parallel(group, [&](size_t i) {
            orders[i] = sorted_order(*tags_[first + i], collected[i].keys, collected[i].records);
        });
        std::vector<std::vector<uint32_t>> pages(group);
        for (size_t i = 0; i < group; ++i)
            pages[i] = hand_out(
                blocks_for(static_cast<uint32_t>(orders[i].size()), tags_[first + i]->header().max_keys));
        run_in_parallel(group,
                        [&](size_t i) { write_tree(*tags_[first + i], collected[i], orders[i], pages[i]); });
        first = last;
    }
    free_blocks(std::vector<uint32_t>(spare.begin() + static_cast<long>(spare_used), spare.end()));
    if (::ftruncate(fd_, static_cast<off_t>(uint64_t(header_.pages) * kPageBytes)) != 0)
        throw IndexError{e4write, "cutting the index"};
    file_pages_ = header_.pages;
}

// Writes the tree of `order`'s entries into `pages` (as many as the tree needs) and points the tag at
// its root.
void IndexFile::write_tree(Tag& tag, const Collected& collected, const BuildVector<uint32_t>& order,
                           const std::vector<uint32_t>& pages) {
    const size_t k = static_cast<size_t>(tag.key_len());
    const TagHeader& th = tag.header();
    const uint32_t max = th.max_keys;
    BlockWriter out(fd_, pages, header_.block_pages);
    struct Built {
        uint32_t page;
        const uint8_t* max_key; // inside the collected keys; null for an empty leaf
    };
    std::vector<Built> level;
    uint32_t blocks = 0;

    const uint32_t entries = static_cast<uint32_t>(order.size());
    uint32_t next = 0;
    for (uint32_t size : even_split(entries, leaves_for(entries, max))) {
        uint32_t page;
        NodeView n(out.add(page), th.group_len, th.key_len);
        ++blocks;
        for (uint32_t i = 0; i < size; ++i, ++next) {
            n.set_pointer(i, collected.records[order[next]]);
            n.set_key(i, collected.keys.data() + order[next] * k);
        }
        n.set_count(size);
        level.push_back({page, size ? collected.keys.data() + order[next - 1] * k : nullptr});
    }
    while (level.size() > 1) { // each interior node takes up to max + 1 children
        std::vector<Built> above;
        size_t at = 0;
        for (uint32_t size : even_split(static_cast<uint32_t>(level.size()),
                                        parents_for(static_cast<uint32_t>(level.size()), max))) {
            uint32_t page;
            NodeView n(out.add(page), th.group_len, th.key_len);
            ++blocks;
            for (uint32_t i = 0; i + 1 < size; ++i) {
                n.set_pointer(i, level[at + i].page);
                n.set_key(i, level[at + i].max_key);
            }
            n.set_count(size - 1);
            n.set_pointer(size - 1, level[at + size - 1].page);
            above.push_back({page, level[at + size - 1].max_key});
            at += size;
        }
        level = std::move(above);
    }
    out.flush();
    TagHeader& h = tag.mutable_header();
    h.root = level[0].page;
    h.pages_allocated = blocks * header_.block_pages;
    h.has_keys = entries > 0;
    tag.touched = true;
}

} // namespace xbase
