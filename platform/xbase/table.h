// table.h: one open dBASE IV table (the engine's DATA4): its file, its current record, its locks.
//
// The table keeps one record in memory, the current one. Changes to it are written when the program
// flushes, moves to another record, unlocks or closes (the "implicit flush"). A move reads the record
// from the file, and the record count is read again from the header whenever a move reaches the end that
// was last seen, so that records other stations append appear. Skips forward by one, seeks and moves in
// a tag's order may instead take the record from a block of records read with an earlier move (a run of
// forward skips reads ahead; a seek or tag move near the last record reads the records around it): a
// record reached that way may be as old as kReadAheadFreshness. Locking or writing drops the block.
//
// Writing follows an order that survives the process being killed at any moment: a new record (with the
// end-of-file mark after it) is written before the header count that makes it part of the table, and an
// existing record is rewritten in one write. On opening, the header count is believed only as far as the
// file holds whole records; bytes beyond the count (an append that was cut short) are ignored and
// overwritten by the next append.
#pragma once

#include "xbase/context.h"
#include "xbase/dbf_format.h"
#include "xbase/index.h"
#include "xbase/lock.h"
#include "xbase/memo_file.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

class Table;

struct Field {
    Table* table;
    const FieldDesc* desc;
};

class Table {
  public:
    static Table* open(Context& ctx, std::string_view name);
    static Table* create(Context& ctx, std::string_view name, const FIELD4INFO* fields);
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table();

    // Flushes, releases every lock, closes the file. The object stays for the caller to delete.
    int close();

    Context& context() const { return ctx_; }
    const std::string& alias() const { return alias_; }
    const std::string& file_name() const { return name_; }
    const DbfHeader& header() const { return hdr_; }
    int field_count() const { return static_cast<int>(fields_.size()); }
    Field* field(std::string_view name);
    Field* field_at(int j); // 1-based; null when out of range

    // The current record's bytes (deletion flag first); writers call mark_changed() after changing them.
    uint8_t* record() { return view_ ? view_ : rec_.data(); }
    void mark_changed() { changed_ = true; }

    // Starts a new record from the current one; its memo fields are blank, or with `use_memo_entries`
    // copies of the current record's memos.
    int append_start(bool use_memo_entries);
    void blank();
    int append();
    int go(long record);
    long recno() const { return static_cast<long>(recno_); }
    long reccount();
    int top();
    int bottom();
    int skip(long n);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    int set_deleted(bool deleted);
    bool deleted() const { return (view_ ? view_ : rec_.data())[0] == kDeleted; }
    int flush();
    int pack();
    int zap(long first, long count);
    int lock_record(long record);
    int lock_file();
    int unlock();

    // The production index (table_index.cpp).
    IndexFile* index() const { return index_.get(); }
    int create_index(const TAG4INFO* tags);
    Tag* tag(std::string_view name);
    void select_tag(Tag* tag);
    Tag* selected_tag() const { return selected_; }
    int seek(const uint8_t* key, size_t len);
    int seek_text(std::string_view text);
    int seek_number(double value);
    int reindex();
    // Opens an index that will not open as it is (a change cut short, a damaged tree) and builds it again;
    // its header and tag definitions must still be readable.
    int repair_index();
    double position();
    int set_position(double fraction);

    // Memo fields (table_memo.cpp). The memo file (NAME.DBT beside NAME.DBF) opens with the table; when
    // it is missing or damaged the table still opens, and each memo read or write reports e4memo.
    int read_memo(const Field& f, std::string& text);
    // Writes `text` as a new memo and puts its block number into the field (empty text: no memo).
    int write_memo(Field& f, std::string_view text);
    const MemoFile* memo_file() const { return memo_.get(); }     // null without one
    const std::string& memo_problem() const { return memo_why_; } // why it is null when memo fields need it
    std::string memo_name() const { return sibling_name(name_, "DBT"); }

    // The name of a file beside the table named `table_name`: its base name with `ext` (in lower case
    // when the table's own extension is), e.g. "MDX" or "DBT".
    static std::string sibling_name(std::string_view table_name, std::string_view ext);

    // Calls `fn` with each record in turn as the current one (read-only: the record is seen where it was
    // read, not copied), then puts the current record back.
    void scan_records(const std::function<void(uint32_t record)>& fn);

  private:
    Table(Context& ctx, int fd, bool read_only, std::string name, std::string path);

    uint64_t offset_of(uint32_t record) const {
        return hdr_.header_len + static_cast<uint64_t>(record - 1) * hdr_.record_len;
    }
    int lock_attempts() const { return ctx_.code4()->lock_attempts; }
    bool holds_record(uint32_t record) const { return file_locked_ || locked_records_.count(record) != 0; }

    int load_header();
    int refresh_count();
    int read_record(uint32_t record);
    int write_at(uint64_t offset, const void* bytes, size_t size);
    int stamp_header(bool with_count);
    void position_at_end();
    int go_to_end(bool first);
    // pack.cpp: removing records for good, safe against a crash at any moment.
    int compact(const std::function<bool(uint32_t record, const uint8_t* bytes)>& keep);
    int copy_back(uint32_t first_moved, uint32_t new_count, uint32_t old_count);
    int finish_compaction(uint32_t new_count);
    int write_pack_mark(uint8_t phase, uint32_t new_count, uint32_t first_moved);
    void finish_interrupted_pack();
    int refuse_read_only();
    int write_current();
    void update_keys(std::vector<uint8_t>& old_record, uint32_t record);
    void insert_keys(uint32_t record);
    int index_error(const IndexError& e);
    int open_index();
    std::string index_name() const { return sibling_name(name_, "MDX"); }
    bool has_memo_fields() const;
    void open_memo();
    int memo_error(const Field& f, const std::string& why);
    int tag_go_to_end(bool first);
    int tag_skip(long n);
    int read_at_cursor();
    template <class Op>
    auto read_tree(Op&& op) -> decltype(op());
    bool place_cursor(); // on the current record, or where it would be; false at the end of the tag
    int rebuild_index_after(int rc);

    Context& ctx_;
    int fd_;
    bool read_only_;
    std::string name_; // as the program named it, for messages
    std::string path_; // where it is on Linux
    std::string alias_;
    DbfHeader hdr_;
    std::array<uint8_t, kHeaderSize> fixed_{}; // the header's first 32 bytes as last read or written
    std::vector<Field> fields_;
    std::vector<uint8_t> rec_;
    uint8_t* view_ = nullptr; // while scanning: the record being looked at, in the scan's buffer
    uint32_t recno_ = 0;
    uint32_t count_ = 0;     // record count as last read from the header
    uint64_t file_size_ = 0; // as last seen or written by us
    bool eof_ = true, bof_ = true;
    bool changed_ = false;
    bool appending_ = false;
    bool stamped_ = false; // the header's update date has been set since opening
    ByteLocks locks_;
    std::set<uint32_t> locked_records_;
    bool file_locked_ = false;

    std::unique_ptr<MemoFile> memo_;
    std::string memo_why_; // why the memo file did not open

    std::unique_ptr<IndexFile> index_;
    Tag* selected_ = nullptr;
    Cursor cursor_;
    Cursor saved_cursor_; // read_tree's copy of the cursor, kept so that taking it allocates nothing

    // Records read with an earlier move: records [first, first + count) as they were at `read_at`.
    struct ReadAhead {
        std::vector<uint8_t> bytes;
        uint32_t first = 0, count = 0;
        std::chrono::steady_clock::time_point read_at;
    } ahead_;
    int read_near(uint32_t record, bool forward);
    void drop_read_ahead() { ahead_.count = 0; }
};

// How long a block of records serves the moves that follow before its records are read again; how much
// a forward skip reads ahead, and how much a seek or tag move reads around a record near the last one.
constexpr std::chrono::milliseconds kReadAheadFreshness{10};
constexpr size_t kReadAheadBytes = 64 * 1024;
constexpr size_t kSeekAheadBytes = 8 * 1024;

} // namespace xbase
