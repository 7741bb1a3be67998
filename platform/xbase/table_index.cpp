// table_index.cpp: a table and its production index: opening and creating the index, keeping every tag
// right as records are written, moving through the records in a tag's order, and seeking keys.
#include "xbase/table.h"

#include "dos/dos_path.h"
#include "xbase/date.h"
#include "xbase/file_io.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace xbase {

int Table::open_index() {
    std::string dos_name = index_name();
    int code = 0;
    std::string why;
    index_ = IndexFile::open(*this, dos::to_linux(dos_name), code, why);
    if (!index_) return ctx_.error(code, "Opening index file " + dos_name + ": " + why, Report::Open);
    return 0;
}

int Table::create_index(const TAG4INFO* tags) {
    std::string dos_name = index_name();
    if (index_)
        return ctx_.error(e4create, "Creating index file " + dos_name + ": the table has one open",
                          Report::Create);
    if (read_only_) return refuse_read_only();
    if (int rc = flush()) return rc;
    std::string path = dos::to_linux(dos_name);
    int code = 0;
    std::string why;
    index_ = IndexFile::create(*this, path, tags, code, why);
    if (!index_) {
        ::unlink(path.c_str());
        return ctx_.error(code, "Creating index file " + dos_name + ": " + why, Report::Create);
    }
    hdr_.mdx_flag = 1; // the table now has a production index
    fixed_[28] = 1;
    return write_at(28, &fixed_[28], 1);
}

int Table::index_error(const IndexError& e) {
    if (index_ && index_->updating()) index_->abandon_update();
    cursor_.clear();
    return ctx_.error(e.code, "Index file " + index_name() + ": " + e.why);
}

int Table::rebuild_index_after(int rc) {
    if (!index_) return rc;
    try {
        if (rc == 0) index_->rebuild();
        index_->end_update();
    } catch (const IndexError& e) {
        return index_error(e);
    }
    cursor_.clear();
    return rc;
}

void Table::scan_records(const std::function<void(uint32_t record)>& fn) {
    const uint32_t saved_recno = recno_;
    if (refresh_count() != 0) throw IndexError{e4read, "reading " + name_};
    const size_t width = hdr_.record_len;
    const uint32_t batch = static_cast<uint32_t>(std::max<size_t>(1, (256 * 1024) / width));
    std::vector<uint8_t> in(batch * width);
    struct Restore { // the current record comes back however the scan ends
        Table& t;
        uint32_t recno;
        ~Restore() {
            t.view_ = nullptr;
            t.recno_ = recno;
        }
    } restore{*this, saved_recno};
    for (uint32_t first = 1; first <= count_; first += batch) {
        uint32_t n = std::min(batch, count_ - first + 1);
        if (!read_exact(fd_, in.data(), n * width, offset_of(first)))
            throw IndexError{e4read, "reading " + name_};
        for (uint32_t i = 0; i < n; ++i) {
            view_ = in.data() + i * width;
            recno_ = first + i;
            fn(first + i);
        }
    }
}

// ---- keeping the tags right

void Table::insert_keys(uint32_t record) {
    uint8_t key[kMaxKeyLength];
    for (auto& t : index_->tags()) {
        if (!t->wants_current()) continue;
        t->current_key(key);
        t->insert(key, record);
    }
}

// The record changed from `old_record` to the current bytes: move its entry in every tag whose key or
// filter result changed.
void Table::update_keys(std::vector<uint8_t>& old_record, uint32_t record) {
    uint8_t old_key[kMaxKeyLength], new_key[kMaxKeyLength];
    for (auto& t : index_->tags()) {
        rec_.swap(old_record);
        bool was = t->wants_current();
        t->current_key(old_key);
        rec_.swap(old_record);
        bool is = t->wants_current();
        t->current_key(new_key);
        if (was == is && std::memcmp(old_key, new_key, static_cast<size_t>(t->key_len())) == 0) continue;
        if (was) t->remove(old_key, record);
        if (is) t->insert(new_key, record);
    }
}

// Writes the current record; with an index, under the index lock, moving its keys.
int Table::write_current() {
    if (!index_) return write_at(offset_of(recno_), rec_.data(), rec_.size());
    try {
        index_->begin_update();
    } catch (const IndexError& e) {
        return index_error(e);
    }
    std::vector<uint8_t> old(rec_.size()); // as it is on disk now, under the record's lock
    bool have_old = read_exact(fd_, old.data(), old.size(), offset_of(recno_));
    int rc = write_at(offset_of(recno_), rec_.data(), rec_.size());
    try {
        if (rc == 0) {
            if (have_old)
                update_keys(old, recno_);
            else
                insert_keys(recno_);
        }
        index_->end_update();
    } catch (const IndexError& e) {
        return index_error(e);
    }
    return rc;
}

int Table::repair_index() {
    if (index_) return reindex();
    std::string dos_name = index_name();
    int code = 0;
    std::string why;
    index_ = IndexFile::open(*this, dos::to_linux(dos_name), code, why, true);
    if (!index_) return ctx_.error(code, "Opening index file " + dos_name + ": " + why);
    return reindex();
}

int Table::reindex() {
    if (!index_) return 0;
    if (int rc = flush()) return rc;
    if (int rc = lock_file()) return rc;
    try {
        index_->begin_update();
    } catch (const IndexError& e) {
        return index_error(e);
    }
    return rebuild_index_after(0);
}

// ---- tags and order

Tag* Table::tag(std::string_view name) {
    Tag* t = index_ ? index_->tag(name) : nullptr;
    if (!t) ctx_.error(e4tagName, "Tag " + std::string(name) + " not found in " + name_, Report::TagName);
    return t;
}

void Table::select_tag(Tag* t) {
    selected_ = t && index_ && &t->file() == index_.get() ? t : nullptr;
    cursor_.clear();
}

int Table::read_at_cursor() {
    uint32_t record = selected_->record_at(cursor_);
    if (record > count_ && refresh_count() != 0) return r4entry;
    if (record < 1 || record > count_) return r4entry;
    return read_near(record, false);
}

// Runs `op` on the index's tree: first from the blocks already cached, with no lock; when it needs one
// that is not cached, once more from the start under a shared hold of the index lock, reading what it
// must. Either way it sees the tree as a station left it, never half changed.
template <class Op>
auto Table::read_tree(Op&& op) -> decltype(op()) {
    saved_cursor_ = cursor_;
    const uint32_t recno = recno_;
    const bool eof = eof_, bof = bof_;
    index_->refresh_for_read();
    try {
        IndexFile::Lockless lockless(*index_);
        return op();
    } catch (const CacheMiss&) {
        cursor_ = saved_cursor_; // undo what the first try moved
        recno_ = recno;
        eof_ = eof, bof_ = bof;
    }
    IndexFile::SharedHold hold(*index_);
    return op();
}

int Table::tag_go_to_end(bool first) {
    if (int rc = flush()) return rc;
    appending_ = false;
    try {
        return read_tree([&]() -> int {
            bool found = first ? selected_->first(cursor_) : selected_->last(cursor_);
            if (found) return read_at_cursor();
            refresh_count();
            position_at_end();
            bof_ = true;
            return r4eof;
        });
    } catch (const IndexError& e) {
        return index_error(e);
    }
}

// Puts the cursor on the current record's entry, or, when the tag does not hold the record, on the first
// entry after where it would be. False when no entry follows.
bool Table::place_cursor() {
    if (cursor_.valid() && cursor_.generation == index_->generation() &&
        selected_->record_at(cursor_) == recno_)
        return true;
    uint8_t key[kMaxKeyLength];
    selected_->current_key(key);
    return selected_->seek(cursor_, key, static_cast<size_t>(selected_->key_len()), recno_);
}

int Table::tag_skip(long n) {
    if (int rc = flush()) return rc;
    appending_ = false;
    if (n == 0) return eof_ ? r4eof : go(recno_); // reads the current record again
    if (n > 0 && eof_) return r4eof;
    try {
        return read_tree([&, n]() mutable -> int {
            bool on_entry;
            if (eof_) { // from the end of file backwards: the last entry is one step
                on_entry = selected_->last(cursor_);
                if (!on_entry) return r4bof;
                ++n;
            } else {
                on_entry = place_cursor();
                if (on_entry && selected_->record_at(cursor_) != recno_ && n > 0) --n; // already one step on
                if (!on_entry && n > 0) {
                    refresh_count();
                    position_at_end();
                    return r4eof;
                }
                if (!on_entry) { // nothing after it: stepping back starts from the last entry
                    on_entry = selected_->last(cursor_);
                    if (!on_entry) return r4bof;
                    ++n;
                }
            }
            for (; n > 0; --n) {
                if (!selected_->next(cursor_)) {
                    refresh_count();
                    position_at_end();
                    return r4eof;
                }
            }
            for (; n < 0; ++n) {
                if (!selected_->prev(cursor_)) {
                    if (selected_->first(cursor_)) read_at_cursor();
                    bof_ = true;
                    return r4bof;
                }
            }
            return read_at_cursor();
        });
    } catch (const IndexError& e) {
        return index_error(e);
    }
}

int Table::seek(const uint8_t* key, size_t len) {
    if (int rc = flush()) return rc;
    appending_ = false;
    Tag* t = selected_;
    if (!t && index_ && !index_->tags().empty()) t = index_->tags().front().get(); // the default tag
    if (!t) return ctx_.error(e4tagName, "Seeking in " + name_ + ": the table has no tag");
    Tag* saved = selected_;
    selected_ = t;
    int rc;
    try {
        rc = read_tree([&]() -> int {
            if (!t->seek(cursor_, key, len, 0)) {
                refresh_count();
                position_at_end();
                return r4eof;
            }
            bool exact = t->compare(t->key_at(cursor_), key, std::min<size_t>(len, t->key_len())) == 0;
            int found = read_at_cursor();
            return found == 0 && !exact ? r4after : found;
        });
    } catch (const IndexError& e) {
        rc = index_error(e);
    }
    selected_ = saved;
    return rc;
}

int Table::seek_text(std::string_view text) {
    Tag* t = selected_                           ? selected_
             : index_ && !index_->tags().empty() ? index_->tags().front().get()
                                                 : nullptr;
    if (!t) return seek(nullptr, 0);
    uint8_t key[kMaxKeyLength];
    switch (t->key_type()) {
    case 'N': encode_numeric_key(text, key); return seek(key, kNumericKeyBytes);
    case 'D': {
        int y, m, d;
        std::string_view date = text.substr(0, 8);
        encode_date_key(parse_dbf_date(date, y, m, d) ? static_cast<double>(julian_day(y, m, d)) : 0.0, key);
        return seek(key, kDateKeyBytes);
    }
    default: {
        size_t len = std::min<size_t>(text.size(), static_cast<size_t>(t->key_len()));
        std::memcpy(key, text.data(), len);
        return seek(key, len);
    }
    }
}

int Table::seek_number(double value) {
    Tag* t = selected_                           ? selected_
             : index_ && !index_->tags().empty() ? index_->tags().front().get()
                                                 : nullptr;
    uint8_t key[kMaxKeyLength];
    if (t && t->key_type() == 'D') {
        encode_date_key(value, key);
        return seek(key, kDateKeyBytes);
    }
    encode_numeric_key(value, key);
    return seek(key, kNumericKeyBytes);
}

double Table::position() {
    if (!selected_) {
        long count = reccount();
        if (count <= 1 || eof_) return eof_ && count > 0 ? 1.0 : 0.0;
        return static_cast<double>(recno_ - 1) / static_cast<double>(count - 1);
    }
    if (eof_) return 1.0;
    try {
        return read_tree([&]() -> double { return place_cursor() ? selected_->position(cursor_) : 1.0; });
    } catch (const IndexError& e) {
        index_error(e);
        return 0.0;
    }
}

int Table::set_position(double fraction) {
    if (int rc = flush()) return rc;
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (!selected_) {
        long count = reccount();
        if (count <= 0) return go_to_end(true);
        return go(1 + std::lround(fraction * static_cast<double>(count - 1)));
    }
    try {
        bool found = read_tree([&] { return selected_->set_position(cursor_, fraction); });
        return found ? read_tree([&] { return read_at_cursor(); }) : tag_go_to_end(false);
    } catch (const IndexError& e) {
        return index_error(e);
    }
}

} // namespace xbase
