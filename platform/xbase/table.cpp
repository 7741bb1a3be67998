// table.cpp: opening, creating, moving through and changing a dBASE IV table.
#include "xbase/table.h"

#include "dos/dos_path.h"
#include "xbase/date.h"
#include "xbase/file_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xbase {

namespace {

constexpr uint8_t kLanguageDriverAnsi = 0x57; // text is kept in the Windows ANSI code page (1252)
constexpr uint8_t kVersionDBase4Memo = 0x8B;  // a dBASE IV table with a dBASE IV memo file

// The name with ".DBF" added when its last component has no extension; a name spelled in lower case
// gets ".dbf", so that "sched" names "sched.dbf" and "PHN" names "PHN.DBF".
std::string with_dbf_extension(std::string_view name) {
    std::string s(name);
    size_t last = s.find_last_of("\\/:");
    size_t start = last == std::string::npos ? 0 : last + 1;
    if (s.find('.', start) != std::string::npos) return s;
    bool lower = std::any_of(s.begin() + static_cast<long>(start), s.end(),
                             [](char c) { return std::islower(static_cast<unsigned char>(c)); });
    return s + (lower ? ".dbf" : ".DBF");
}

// The alias of a table: its file's base name in upper case.
std::string alias_of(std::string_view name) {
    std::string folder, base;
    dos::split_path(name, folder, base);
    base = base.substr(0, base.find('.'));
    std::transform(base.begin(), base.end(), base.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return base;
}

} // namespace

Table::Table(Context& ctx, int fd, bool read_only, std::string name, std::string path)
    : ctx_(ctx), fd_(fd), read_only_(read_only), name_(std::move(name)), path_(std::move(path)),
      alias_(alias_of(name_)), locks_(fd) {}

Table::~Table() {
    if (fd_ >= 0) close();
}

Table* Table::open(Context& ctx, std::string_view name) {
    std::string dos_name = with_dbf_extension(name);
    std::string path = dos::to_linux(dos_name);
    bool read_only = false;
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        read_only = true;
    }
    if (fd < 0) {
        ctx.error(e4open, "Opening file: " + dos_name + ": " + std::strerror(errno), Report::Open);
        return nullptr;
    }
    auto* t = new Table(ctx, fd, read_only, dos_name, path);
    if (t->load_header() != 0) {
        ::close(t->fd_);
        t->fd_ = -1;
        delete t;
        return nullptr;
    }
    ctx.add(t);
    t->open_memo();
    t->finish_interrupted_pack();
    if (ctx.code4()->auto_open && t->hdr_.mdx_flag && t->open_index() != 0) {
        t->close();
        delete t;
        return nullptr;
    }
    t->top();
    return t;
}

// Reads and checks the header; on a damaged file reports e4data and returns it. Writes nothing.
int Table::load_header() {
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return ctx_.error(e4open, "Opening file: " + name_ + ": not an ordinary file", Report::Open);
    file_size_ = static_cast<uint64_t>(st.st_size);
    std::string why;
    uint8_t* fixed = fixed_.data();
    bool whole_fixed = file_size_ >= kHeaderSize && read_exact(fd_, fixed, kHeaderSize, 0);
    bool ok = whole_fixed && parse_fixed_header(fixed, kHeaderSize, hdr_, why);
    if (ok) {
        std::vector<uint8_t> head(hdr_.header_len);
        ok = file_size_ >= hdr_.header_len && read_exact(fd_, head.data(), head.size(), 0) &&
             parse_descriptors(head.data(), head.size(), hdr_, why);
    }
    if (!ok) {
        if (why.empty()) why = "file ends inside its header";
        if (whole_fixed && other_family(fixed[0])) // another program's table: not damaged, only not ours
            return ctx_.error(e4data, "Table file " + name_ + ": " + why, Report::Open);
        return ctx_.error(e4data, "Damaged table file " + name_ + ": " + why, Report::Open);
    }
    fields_.clear();
    for (const FieldDesc& f : hdr_.fields) fields_.push_back(Field{this, &f});
    rec_.assign(hdr_.record_len, ' ');
    uint64_t whole = (file_size_ - hdr_.header_len) / hdr_.record_len;
    count_ = static_cast<uint32_t>(std::min<uint64_t>(hdr_.record_count, whole));
    return 0;
}

Table* Table::create(Context& ctx, std::string_view name, const FIELD4INFO* fields) {
    std::string dos_name = with_dbf_extension(name);
    DbfHeader h;
    for (const FIELD4INFO* f = fields; f && f->name; ++f)
        h.fields.push_back(FieldDesc{f->name, static_cast<char>(f->type), f->len, f->dec});
    std::string why;
    if (!layout_fields(h, why)) {
        ctx.error(e4data, "Creating file " + dos_name + ": " + why, Report::Create);
        return nullptr;
    }
    h.language_driver = kLanguageDriverAnsi;
    today(h.year, h.month, h.day);
    const bool memo =
        std::any_of(h.fields.begin(), h.fields.end(), [](const FieldDesc& f) { return f.type == 'M'; });
    if (memo) h.version = kVersionDBase4Memo;

    std::string path = dos::to_linux(dos_name);
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (ctx.code4()->safety ? O_EXCL : O_TRUNC);
    int fd = path.empty() ? -1 : ::open(path.c_str(), flags, 0664);
    if (fd < 0) {
        ctx.error(e4create, "Creating file " + dos_name + ": " + std::strerror(errno), Report::Create);
        return nullptr;
    }
    std::vector<uint8_t> bytes = encode_header(h);
    bytes.push_back(kEndOfFile);
    bool written = write_exact(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        ctx.error(e4create, "Creating file " + dos_name + ": cannot write", Report::Create);
        return nullptr;
    }
    if (memo) { // the memo file beside it, as the table's version byte promises
        std::string dbt_name = sibling_name(dos_name, "DBT");
        if (!MemoFile::create(dos::to_linux(dbt_name), alias_of(dos_name), ctx.code4()->safety, why)) {
            ::unlink(path.c_str());
            ctx.error(e4create, "Creating file " + dbt_name + ": " + why, Report::Create);
            return nullptr;
        }
    }
    return open(ctx, dos_name);
}

int Table::close() {
    if (fd_ < 0) return 0;
    int rc = unlock();
    if (rc == r4locked)
        ctx_.error(e4lock, "Closing file " + name_ + ": record " + std::to_string(recno_) +
                               " is locked by another station; its change was not written");
    selected_ = nullptr;
    index_.reset();
    memo_.reset();
    ::close(fd_);
    fd_ = -1;
    ctx_.remove(this);
    return rc;
}

Field* Table::field(std::string_view name) {
    for (Field& f : fields_) {
        if (f.desc->name.size() == name.size() &&
            std::equal(name.begin(), name.end(), f.desc->name.begin(),
                       [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
            return &f;
    }
    ctx_.error(e4fieldName, "Unknown field name " + std::string(name) + " in " + name_, Report::FieldName);
    return nullptr;
}

Field* Table::field_at(int j) {
    if (j < 1 || j > field_count()) return nullptr;
    return &fields_[j - 1];
}

int Table::refuse_read_only() {
    return ctx_.error(e4write, "Writing file " + name_ + ": opened read-only");
}

int Table::refresh_count() {
    uint8_t b[4];
    if (!read_exact(fd_, b, 4, 4)) return ctx_.error(e4read, "Reading file " + name_);
    uint32_t count = get32(b);
    if (offset_of(count + 1) > file_size_) { // more than we know the file to hold: look again
        struct stat st;
        if (::fstat(fd_, &st) == 0) file_size_ = static_cast<uint64_t>(st.st_size);
        count = static_cast<uint32_t>(std::min<uint64_t>(
            count, (file_size_ - std::min<uint64_t>(file_size_, hdr_.header_len)) / hdr_.record_len));
    }
    count_ = count;
    return 0;
}

long Table::reccount() {
    if (refresh_count() != 0) return -1;
    return static_cast<long>(count_);
}

int Table::read_record(uint32_t record) {
    if (!read_exact(fd_, rec_.data(), rec_.size(), offset_of(record))) return r4entry; // cut off meanwhile
    recno_ = record;
    eof_ = bof_ = false;
    return 0;
}

// Makes `record` the current record. A block of records read less than kReadAheadFreshness ago serves it
// when it holds it; otherwise the record is read, and with it a block for the moves that follow: on a run
// of forward skips (`forward`) kReadAheadBytes from the record on; for a record that lies near the one
// left (within a block's width: the rest of a day's appointments, the next entries of a tag that follows
// the file's order) kSeekAheadBytes around it. A record far from the last one is read alone, so that
// scattered moves read no more than they use. Never a record past the count. Returns 0, or r4entry when
// the file no longer holds the record.
int Table::read_near(uint32_t record, bool forward) {
    const size_t block_bytes = forward ? kReadAheadBytes : kSeekAheadBytes;
    const uint32_t per_block = static_cast<uint32_t>(std::max<size_t>(1, block_bytes / hdr_.record_len));
    const bool held = record >= ahead_.first && record - ahead_.first < ahead_.count && record <= count_;
    const bool near = forward || (record > recno_ ? record - recno_ : recno_ - record) <= per_block;
    if (!held && !near) return read_record(record);
    const auto now = std::chrono::steady_clock::now();
    if (!held || now - ahead_.read_at > kReadAheadFreshness) {
        const uint32_t first = forward ? record : record - std::min(record - 1, per_block / 2);
        const uint32_t count = std::min(per_block, count_ - first + 1);
        ahead_.bytes.resize(static_cast<size_t>(count) * hdr_.record_len);
        ahead_.count = 0;
        if (!read_exact(fd_, ahead_.bytes.data(), ahead_.bytes.size(), offset_of(first)))
            return read_record(record);
        ahead_.first = first;
        ahead_.count = count;
        ahead_.read_at = now;
    }
    const uint8_t* src = ahead_.bytes.data() + static_cast<size_t>(record - ahead_.first) * hdr_.record_len;
    std::copy(src, src + hdr_.record_len, rec_.begin());
    recno_ = record;
    eof_ = bof_ = false;
    return 0;
}

int Table::write_at(uint64_t offset, const void* bytes, size_t size) {
    drop_read_ahead();
    if (!write_exact(fd_, bytes, size, offset))
        return ctx_.error(e4write, "Writing file " + name_ + ": " + std::strerror(errno));
    file_size_ = std::max(file_size_, offset + size);
    return 0;
}

// Writes today's date (and with_count: the record count) into the header.
int Table::stamp_header(bool with_count) {
    today(hdr_.year, hdr_.month, hdr_.day);
    hdr_.record_count = count_;
    uint8_t bytes[7];
    encode_date_and_count(hdr_, bytes);
    stamped_ = true;
    return write_at(1, bytes, with_count ? 7 : 3);
}

void Table::position_at_end() {
    recno_ = count_ + 1;
    eof_ = true;
    std::fill(rec_.begin(), rec_.end(), ' ');
}

int Table::flush() {
    if (!changed_ || appending_) return 0;
    if (eof_ || recno_ == 0) {
        changed_ = false;
        return 0;
    }
    if (read_only_) return refuse_read_only();
    // A record is written only under its lock; one taken just for this write is dropped afterwards.
    bool temporary = !holds_record(recno_);
    if (temporary && !locks_.lock_record(recno_, lock_attempts())) return r4locked;
    int rc = write_current();
    if (rc == 0 && !stamped_) rc = stamp_header(false);
    if (temporary) locks_.unlock(record_lock_byte(recno_), 1);
    if (rc == 0) changed_ = false;
    return rc;
}

int Table::append_start(bool use_memo_entries) {
    if (int rc = flush()) return rc;
    // The new record must not share memo blocks with the current one: blanks, or copies of its memos.
    for (Field& f : fields_) {
        if (f.desc->type != 'M') continue;
        std::string text;
        if (use_memo_entries) {
            if (int rc = read_memo(f, text)) return rc;
            if (int rc = write_memo(f, text)) return rc;
        } else {
            std::fill_n(rec_.begin() + f.desc->offset, f.desc->len, ' ');
        }
    }
    appending_ = true;
    recno_ = 0;
    eof_ = bof_ = false;
    return 0;
}

void Table::blank() {
    std::fill(rec_.begin(), rec_.end(), ' ');
    changed_ = true;
}

int Table::append() {
    if (read_only_) return refuse_read_only();
    bool own_locks = !file_locked_;
    if (own_locks && !locks_.lock(kAppendByte, 1, lock_attempts())) return r4locked;
    auto release_append = [&] {
        if (own_locks) locks_.unlock(kAppendByte, 1);
    };
    if (index_) { // the index is marked as changing before the table changes
        try {
            index_->begin_update();
        } catch (const IndexError& e) {
            release_append();
            return index_error(e);
        }
    }
    auto finish_index = [&](uint32_t added) {
        if (!index_) return 0;
        try {
            if (added) insert_keys(added);
            index_->end_update();
            return 0;
        } catch (const IndexError& e) {
            return index_error(e);
        }
    };
    if (int rc = refresh_count()) {
        finish_index(0);
        release_append();
        return rc;
    }
    uint32_t record = count_ + 1;
    if (own_locks && !locks_.lock(record_lock_byte(record), 1, lock_attempts())) {
        finish_index(0);
        release_append();
        return r4locked;
    }
    // The record and the end mark first, then the count that makes the record part of the table.
    std::vector<uint8_t> bytes(rec_);
    bytes.push_back(kEndOfFile);
    int rc = write_at(offset_of(record), bytes.data(), bytes.size());
    if (rc == 0) {
        count_ = record;
        rc = stamp_header(true);
    }
    if (rc != 0) {
        finish_index(0);
        if (own_locks) locks_.unlock(record_lock_byte(record), 1);
        release_append();
        return rc;
    }
    if (own_locks) locked_records_.insert(record);
    recno_ = record;
    eof_ = bof_ = false;
    changed_ = appending_ = false;
    rc = finish_index(record);
    release_append();
    return rc;
}

int Table::go(long record) {
    if (int rc = flush()) return rc;
    appending_ = false;
    cursor_.clear();
    if (record < 1 || record > 0xFFFFFFFEL) return r4entry;
    if (static_cast<uint32_t>(record) > count_) {
        if (int rc = refresh_count()) return rc;
        if (static_cast<uint32_t>(record) > count_) return r4entry;
    }
    return read_record(static_cast<uint32_t>(record));
}

int Table::top() {
    return go_to_end(true);
}

int Table::bottom() {
    return go_to_end(false);
}

// Moves to the first or the last record; an empty table is at its end and its beginning at once.
int Table::go_to_end(bool first) {
    if (selected_) return tag_go_to_end(first);
    if (int rc = flush()) return rc;
    appending_ = false;
    if (int rc = refresh_count()) return rc;
    if (count_ == 0) {
        position_at_end();
        bof_ = true;
        return r4eof;
    }
    return read_record(first ? 1 : count_);
}

int Table::skip(long n) {
    if (selected_) return tag_skip(n);
    if (int rc = flush()) return rc;
    appending_ = false;
    long target = static_cast<long>(recno_) + n;
    if (n > 0 && eof_) return r4eof;
    if (target < 1) {
        if (int rc = top(); rc != 0) return rc;
        bof_ = true;
        return r4bof;
    }
    if (static_cast<uint32_t>(target) > count_) {
        if (int rc = refresh_count()) return rc;
        if (static_cast<uint32_t>(target) > count_) {
            position_at_end();
            return r4eof;
        }
    }
    uint32_t record = static_cast<uint32_t>(target);
    int rc = n == 1 ? read_near(record, true) : read_record(record);
    if (rc == r4entry) { // the file was cut short under us: treat it as its end
        position_at_end();
        return r4eof;
    }
    return rc;
}

int Table::set_deleted(bool deleted) {
    if (!appending_ && (eof_ || recno_ == 0)) return r4entry;
    rec_[0] = deleted ? kDeleted : kLive;
    changed_ = true;
    return 0;
}

int Table::lock_record(long record) {
    if (record < 1 || record > 0xAFFFFFFEL) return ctx_.error(e4parm, "Locking record out of range");
    uint32_t r = static_cast<uint32_t>(record);
    if (holds_record(r)) return 0;
    if (!locks_.lock_record(r, lock_attempts())) return r4locked;
    locked_records_.insert(r);
    drop_read_ahead();
    // The current record may have changed since it was read; an edit must start from what is there now.
    if (r == recno_ && !changed_ && !eof_) read_record(r);
    return 0;
}

int Table::lock_file() {
    if (file_locked_) return 0;
    if (!locks_.lock(kTableLockStart, kTableLockLength, lock_attempts())) return r4locked;
    file_locked_ = true;
    drop_read_ahead();
    if (recno_ >= 1 && !changed_ && !eof_ && recno_ <= count_) read_record(recno_);
    return 0;
}

int Table::unlock() {
    int rc = flush();
    for (uint32_t r : locked_records_) locks_.unlock(record_lock_byte(r), 1);
    locked_records_.clear();
    if (file_locked_) locks_.unlock(kTableLockStart, kTableLockLength);
    file_locked_ = false;
    return rc;
}

int Table::pack() {
    if (int rc = flush()) return rc;
    if (int rc = lock_file()) return rc;
    if (index_) try {
            index_->begin_update(); // marked until rebuilt, so that a crash in between shows
        } catch (const IndexError& e) {
            return index_error(e);
        }
    int rc = compact([](uint32_t, const uint8_t* rec) { return rec[0] != kDeleted; });
    rc = rebuild_index_after(rc);
    if (rc == 0) top();
    return rc;
}

int Table::zap(long first, long count) {
    if (int rc = flush()) return rc;
    if (int rc = lock_file()) return rc;
    if (first < 1 || count < 0) return ctx_.error(e4parm, "Removing records: bad range");
    long last = first + count - 1;
    if (index_) try {
            index_->begin_update();
        } catch (const IndexError& e) {
            return index_error(e);
        }
    int rc = compact([&](uint32_t r, const uint8_t*) {
        return static_cast<long>(r) < first || static_cast<long>(r) > last;
    });
    rc = rebuild_index_after(rc);
    if (rc == 0) top();
    return rc;
}

} // namespace xbase
