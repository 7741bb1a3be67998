// pack.cpp: removing records from a table for good (pack and zap), safe against a crash at any moment.
//
// The records that stay are first copied, in order, past the end of the table (the "tail") while the
// table itself is left as it is; a mark in the header's reserved bytes then says the copy is complete,
// and only after that are they copied back over the table. The last header write sets the new count and
// clears the mark in one go, and the file is cut after it. So a process killed
//   - while copying out leaves the table as it was, plus a tail that the next opening cuts off;
//   - while copying back leaves a complete copy, which the next opening copies back again;
//   - after the last header write leaves the packed table, and at worst bytes past its end.
// Records before the first one removed never move.
//
// The mark: byte 16 'P', byte 17 the phase (1 copying out, 2 copying back), bytes 20-23 the new count,
// bytes 24-27 the first record that moves. dBASE keeps bytes 16-27 for itself and writes zeros there;
// they are zero again whenever no pack is under way.
#include "xbase/table.h"

#include "xbase/date.h"
#include "xbase/file_io.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace xbase {

namespace {

constexpr uint8_t kPackMark = 'P';
constexpr uint8_t kCopyingOut = 1;
constexpr uint8_t kCopyingBack = 2;
constexpr size_t kBatchBytes = 256 * 1024;

} // namespace

int Table::write_pack_mark(uint8_t phase, uint32_t new_count, uint32_t first_moved) {
    uint8_t* mark = fixed_.data() + 16;
    std::memset(mark, 0, 12);
    mark[0] = kPackMark;
    mark[1] = phase;
    put32(mark + 4, new_count);
    put32(mark + 8, first_moved);
    return write_at(16, mark, 12);
}

// Runs under the file lock: keeps the records `keep` accepts, in order.
int Table::compact(const std::function<bool(uint32_t record, const uint8_t* bytes)>& keep) {
    if (read_only_) return refuse_read_only();
    if (int rc = refresh_count()) return rc;
    const uint32_t old_count = count_;
    const size_t width = hdr_.record_len;
    const uint32_t batch = static_cast<uint32_t>(std::max<size_t>(1, kBatchBytes / width));
    const uint64_t tail = offset_of(old_count + 1);
    std::vector<uint8_t> in(batch * width), out;
    uint32_t first_moved = 0; // the first record removed; everything kept after it moves
    uint64_t tail_records = 0;
    for (uint32_t first = 1; first <= old_count; first += batch) {
        uint32_t n = std::min(batch, old_count - first + 1);
        if (!read_exact(fd_, in.data(), n * width, offset_of(first)))
            return ctx_.error(e4read, "Reading " + name_);
        out.clear();
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* rec = in.data() + i * width;
            if (!keep(first + i, rec)) {
                if (first_moved == 0) first_moved = first + i;
            } else if (first_moved != 0) {
                out.insert(out.end(), rec, rec + width);
            }
        }
        if (out.empty()) continue;
        if (tail_records == 0)
            if (int rc = write_pack_mark(kCopyingOut, 0, 0)) return rc;
        if (int rc = write_at(tail + tail_records * width, out.data(), out.size())) return rc;
        tail_records += out.size() / width;
    }
    if (first_moved == 0) return finish_compaction(old_count); // nothing to remove
    uint32_t new_count = first_moved - 1 + static_cast<uint32_t>(tail_records);
    if (int rc = write_pack_mark(kCopyingBack, new_count, first_moved)) return rc;
    if (int rc = copy_back(first_moved, new_count, old_count)) return rc;
    return finish_compaction(new_count);
}

// Copies the tail (past the old count) over the records from `first_moved` on. Doing it twice does no
// harm: the tail lies past everything it is copied to.
int Table::copy_back(uint32_t first_moved, uint32_t new_count, uint32_t old_count) {
    const size_t width = hdr_.record_len;
    const uint64_t tail = offset_of(old_count + 1);
    const uint64_t records = new_count + 1 - first_moved;
    const uint64_t batch = std::max<size_t>(1, kBatchBytes / width);
    std::vector<uint8_t> buf(batch * width);
    for (uint64_t done = 0; done < records; done += batch) {
        size_t bytes = static_cast<size_t>(std::min(batch, records - done) * width);
        if (!read_exact(fd_, buf.data(), bytes, tail + done * width))
            return ctx_.error(e4read, "Reading " + name_);
        if (int rc = write_at(offset_of(first_moved) + done * width, buf.data(), bytes)) return rc;
    }
    return 0;
}

// Sets the new count and clears the mark in one write, then ends the file after the last record.
int Table::finish_compaction(uint32_t new_count) {
    count_ = new_count;
    today(hdr_.year, hdr_.month, hdr_.day);
    hdr_.record_count = new_count;
    encode_date_and_count(hdr_, fixed_.data() + 1);
    std::memset(fixed_.data() + 16, 0, 12);
    if (int rc = write_at(1, fixed_.data() + 1, 27)) return rc;
    stamped_ = true;
    uint8_t eof_mark = kEndOfFile;
    if (int rc = write_at(offset_of(new_count + 1), &eof_mark, 1)) return rc;
    uint64_t end = offset_of(new_count + 1) + 1;
    if (::ftruncate(fd_, static_cast<off_t>(end)) != 0) return ctx_.error(e4write, "Cutting file " + name_);
    file_size_ = end;
    drop_read_ahead();
    return 0;
}

// On opening: completes (or undoes) a pack that a killed process left half done. Needs the whole table;
// when another station holds any lock on it, that station may be packing right now and is left alone.
void Table::finish_interrupted_pack() {
    const uint8_t* mark = fixed_.data() + 16;
    if (mark[0] != kPackMark || read_only_) return;
    if (!locks_.try_lock(kTableLockStart, kTableLockLength)) return;
    uint32_t old_count = hdr_.record_count;
    uint32_t new_count = get32(mark + 4), first_moved = get32(mark + 8);
    bool copy_ready =
        mark[1] == kCopyingBack && first_moved >= 1 && first_moved <= new_count + 1 &&
        new_count <= old_count &&
        file_size_ >= offset_of(old_count + 1) + uint64_t(new_count + 1 - first_moved) * hdr_.record_len;
    count_ = old_count;
    if (copy_ready && copy_back(first_moved, new_count, old_count) == 0) {
        finish_compaction(new_count);
    } else if (mark[1] == kCopyingOut || !copy_ready) {
        finish_compaction(std::min<uint64_t>(old_count, (file_size_ - hdr_.header_len) / hdr_.record_len));
    }
    locks_.unlock(kTableLockStart, kTableLockLength);
}

} // namespace xbase
