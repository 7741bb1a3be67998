// table_memo.cpp: a table's memo fields: opening its memo file, reading a record's memo text and giving
// a record a new one.
#include "xbase/table.h"

#include "dos/dos_path.h"

#include <algorithm>
#include <cctype>

namespace xbase {

std::string Table::sibling_name(std::string_view table_name, std::string_view ext) {
    size_t dot = table_name.find_last_of('.');
    std::string_view own = dot == std::string_view::npos ? "" : table_name.substr(dot + 1);
    bool lower = std::any_of(own.begin(), own.end(),
                             [](char c) { return std::islower(static_cast<unsigned char>(c)); });
    std::string out = std::string(table_name.substr(0, dot)) + ".";
    for (char c : ext) out += static_cast<char>(lower ? std::tolower(static_cast<unsigned char>(c)) : c);
    return out;
}

bool Table::has_memo_fields() const {
    return std::any_of(hdr_.fields.begin(), hdr_.fields.end(),
                       [](const FieldDesc& f) { return f.type == 'M'; });
}

void Table::open_memo() {
    memo_.reset();
    memo_why_.clear();
    if (!has_memo_fields()) return;
    memo_ = MemoFile::open(dos::to_linux(memo_name()), memo_flavour(hdr_.version), memo_why_);
}

int Table::memo_error(const Field& f, const std::string& why) {
    return ctx_.error(e4memo, "Memo file " + memo_name() + ", record " + std::to_string(recno_) + ", field " +
                                  f.desc->name + ": " + why);
}

int Table::read_memo(const Field& f, std::string& text) {
    text.clear();
    uint32_t block = 0;
    const char* bytes = reinterpret_cast<const char*>(record() + f.desc->offset);
    if (!parse_memo_pointer(std::string_view(bytes, static_cast<size_t>(f.desc->len)), block))
        return memo_error(f, "the field holds no block number");
    if (block == 0) return 0;
    if (!memo_) return memo_error(f, memo_why_);
    std::string why;
    if (!memo_->read(block, text, why)) return memo_error(f, why);
    return 0;
}

int Table::write_memo(Field& f, std::string_view text) {
    if (read_only_) return refuse_read_only();
    if (f.desc->len != kMemoFieldWidth) return memo_error(f, "the field is not 10 characters wide");
    if (!memo_) return memo_error(f, memo_why_);
    uint32_t block = 0;
    std::string why;
    int rc = memo_->append(text, lock_attempts(), block, why);
    if (rc == r4locked) return rc;
    if (rc != 0) return memo_error(f, why);
    std::string pointer = format_memo_pointer(block);
    std::copy(pointer.begin(), pointer.end(), record() + f.desc->offset);
    changed_ = true;
    return 0;
}

} // namespace xbase
