// index_file.cpp: the .MDX file: opening and checking it, its block cache and free list, the sessions in
// which it is read and changed, and creating it anew.
#include "xbase/index.h"

#include "xbase/date.h"
#include "xbase/file_io.h"
#include "xbase/table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xbase {

namespace {

constexpr size_t kCacheBlocks = 32768; // 32 MB of 1 KB blocks
constexpr size_t kHeaderBytes = 48;

IndexError fault(const std::string& why) {
    return IndexError{e4index, why};
}

} // namespace

IndexFile::IndexFile(Table& table, std::string path, int fd)
    : table_(table), path_(std::move(path)), fd_(fd), locks_(fd) {}

IndexFile::~IndexFile() {
    if (updating_) abandon_update();
    if (fd_ >= 0) ::close(fd_);
}

Tag* IndexFile::tag(std::string_view name) {
    for (auto& t : tags_)
        if (t->name().size() == name.size() &&
            std::equal(name.begin(), name.end(), t->name().begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) ==
                       std::toupper(static_cast<unsigned char>(b));
            }))
            return t.get();
    return nullptr;
}

std::unique_ptr<IndexFile> IndexFile::open(Table& table, const std::string& path, int& code, std::string& why,
                                           bool to_repair) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        code = e4open;
        why = std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<IndexFile> f(new IndexFile(table, path, fd));
    code = f->load(why, to_repair);
    if (code != 0) return nullptr;
    return f;
}

// Reads and checks the header, the tag table and every tag header; writes nothing.
int IndexFile::load(std::string& why, bool to_repair) {
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not an ordinary file";
        return e4open;
    }
    // Read under a shared hold of the index lock, so that no station's change is seen half made.
    if (!locks_.lock(kGateByte, 1, -1, true)) {
        why = "cannot lock it";
        return e4index;
    }
    struct Release {
        ByteLocks& locks;
        ~Release() { locks.unlock(kGateByte, 1); }
    } release{locks_};
    if (::fstat(fd_, &st) != 0) return e4open; // its length now that nobody is changing it
    file_pages_ = static_cast<uint32_t>(std::min<uint64_t>(st.st_size / kPageBytes, 0xFFFFFFFFu));
    std::vector<uint8_t> head(kFirstBlockPage * kPageBytes);
    if (file_pages_ < kFirstBlockPage || !read_exact(fd_, head.data(), head.size(), 0)) {
        why = "shorter than an index header";
        return e4index;
    }
    if (!parse_mdx_header(head.data(), header_, why)) return e4index;
    if (header_.pages > file_pages_ || header_.pages < kFirstBlockPage) {
        why = "the header counts " + std::to_string(header_.pages) + " pages, the file holds " +
              std::to_string(file_pages_);
        return e4index;
    }
    if (header_.in_update && !to_repair) { // marked, yet nobody is changing it: a change was cut short
        why = "a change to the index was cut short; it must be built again";
        return e4index;
    }
    for (uint16_t i = 0; i < header_.tag_count; ++i) {
        TagEntry entry;
        parse_tag_entry(head.data() + kTagTableOffset + i * kTagEntryBytes, entry);
        TagHeader th;
        std::vector<uint8_t> block(header_.block_bytes);
        if (entry.header_page < kFirstBlockPage || entry.header_page + header_.block_pages > header_.pages ||
            !read_exact(fd_, block.data(), block.size(), uint64_t(entry.header_page) * kPageBytes) ||
            !parse_tag_header(block.data(), block.size(), th, why)) {
            why = "tag " + entry.name + ": " + (why.empty() ? "header outside the file" : why);
            return e4index;
        }
        if (!to_repair && (th.root < kFirstBlockPage || th.root + header_.block_pages > header_.pages)) {
            why = "tag " + entry.name + ": root page " + std::to_string(th.root) + " outside the file";
            return e4index;
        }
        int code = 0;
        std::string expr_why;
        auto key = Expr::parse(&table_, th.expression, code, expr_why);
        std::unique_ptr<Expr> filter;
        if (key && !th.filter.empty()) filter = Expr::parse(&table_, th.filter, code, expr_why);
        if (!key || (!th.filter.empty() && !filter)) {
            why = "tag " + entry.name + ": " + expr_why;
            return e4index;
        }
        char want = key->type() == 'C' ? 'C' : key->type() == 'D' ? 'D' : 'N';
        if (want != th.key_type || key->type() == 'L' || (filter && filter->type() != 'L')) {
            why = "tag " + entry.name + ": expression \"" + th.expression + "\" does not give a " +
                  th.key_type + " key";
            return e4index;
        }
        tags_.push_back(std::make_unique<Tag>(*this, entry, th, std::move(key), std::move(filter)));
    }
    checked_at_ = std::chrono::steady_clock::now();
    return 0;
}

IndexFile::Cached& IndexFile::cached(uint32_t page) {
    auto it = cache_.find(page);
    if (it != cache_.end()) return it->second;
    if (page < kFirstBlockPage || page + header_.block_pages > header_.pages)
        throw fault("page " + std::to_string(page) + " lies outside the index");
    std::vector<uint8_t> bytes(header_.block_bytes);
    if (!read_exact(fd_, bytes.data(), bytes.size(), uint64_t(page) * kPageBytes))
        throw fault("page " + std::to_string(page) + " cannot be read");
    if (lockless_ && !unchanged_since_check()) throw CacheMiss{}; // it may belong to a newer tree
    return cache_.emplace(page, Cached{std::move(bytes)}).first->second;
}

uint8_t* IndexFile::node_block(uint32_t page, uint16_t group_len) {
    Cached& c = cached(page);
    if (!NodeView(c.bytes.data(), group_len, 0).is_leaf()) c.interior = true;
    return c.bytes.data();
}

uint32_t IndexFile::allocate(Tag& owner) {
    uint32_t page;
    if (header_.free_head != 0) {
        page = header_.free_head;
        header_.free_head = get32(block(page) + 4);
    } else {
        page = header_.pages;
        header_.pages += header_.block_pages;
    }
    cache_[page] = Cached{std::vector<uint8_t>(header_.block_bytes, 0)};
    touch(page);
    owner.mutable_header().pages_allocated += header_.block_pages;
    owner.touched = true;
    return page;
}

void IndexFile::release(Tag& owner, uint32_t page) {
    uint8_t* b = block(page);
    std::memset(b, 0, header_.block_bytes);
    put32(b + 4, header_.free_head);
    header_.free_head = page;
    touch(page);
    owner.mutable_header().pages_allocated -=
        std::min<uint32_t>(owner.header().pages_allocated, header_.block_pages);
    owner.touched = true;
}

void IndexFile::trim_cache() {
    if (cache_.size() <= kCacheBlocks) return;
    for (auto it = cache_.begin(); it != cache_.end();)
        it = it->second.interior ? std::next(it) : cache_.erase(it);
    if (cache_.size() > kCacheBlocks * 3 / 4) cache_.clear(); // the interior nodes alone are too many
}

// Read after a block: when the header still shows the change the cache was checked against, and no
// change begun, the block belongs to the same tree as the cache.
bool IndexFile::unchanged_since_check() {
    uint8_t head[kHeaderBytes];
    MdxHeader now;
    std::string why;
    return read_exact(fd_, head, sizeof head, 0) && parse_mdx_header(head, now, why) && !now.in_update &&
           now.change_counter == header_.change_counter && now.pages == header_.pages &&
           now.free_head == header_.free_head;
}

void IndexFile::drop_cache() {
    cache_.clear();
    dirty_.clear();
    ++generation_;
}

// Re-reads the header; when another station changed the file, forgets every block and reloads the tags.
void IndexFile::check_header() {
    uint8_t head[kHeaderBytes];
    MdxHeader now;
    std::string why;
    if (!read_exact(fd_, head, sizeof head, 0) || !parse_mdx_header(head, now, why))
        throw fault("header: " + why);
    if (now.change_counter == header_.change_counter && now.pages == header_.pages &&
        now.free_head == header_.free_head) {
        trim_cache();
        return;
    }
    header_ = now;
    struct stat st;
    if (::fstat(fd_, &st) == 0) file_pages_ = static_cast<uint32_t>(st.st_size / kPageBytes);
    drop_cache();
    for (auto& t : tags_) {
        TagHeader th;
        if (!parse_tag_header(block(t->entry().header_page), header_.block_bytes, th, why))
            throw fault("tag " + t->name() + ": " + why);
        TagHeader& mine = t->mutable_header();
        mine.root = th.root;
        mine.pages_allocated = th.pages_allocated;
        mine.change_counter = th.change_counter;
        mine.has_keys = th.has_keys;
    }
}

void IndexFile::refresh_for_read() {
    if (updating_) return;
    if (std::chrono::steady_clock::now() - checked_at_ < kIndexFreshness) return;
    SharedHold hold(*this); // checks the header
}

IndexFile::SharedHold::SharedHold(IndexFile& f) : f_(f) {
    if (f.updating_) return; // the station holds the lock itself
    if (!f.locks_.lock(kGateByte, 1, -1, true)) throw IndexError{e4lock, "cannot lock the index"};
    held_ = true;
    try {
        f.check_header();
        f.checked_at_ = std::chrono::steady_clock::now();
    } catch (...) {
        f.locks_.unlock(kGateByte, 1);
        throw;
    }
}

IndexFile::SharedHold::~SharedHold() {
    if (held_) f_.locks_.unlock(kGateByte, 1);
}

void IndexFile::write_header() {
    uint8_t head[kHeaderBytes];
    encode_mdx_header(header_, head);
    if (!write_exact(fd_, head, sizeof head, 0)) throw IndexError{e4write, "writing the index header"};
}

void IndexFile::begin_update() {
    locks_.lock(kGateByte, 1, -1); // held only while one change is written
    updating_ = true;
    check_header();
    for (auto& t : tags_) t->touched = false;
    header_.in_update = 1;
    write_header();
}

void IndexFile::end_update() {
    std::sort(dirty_.begin(), dirty_.end());
    dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
    for (uint32_t page : dirty_) {
        auto it = cache_.find(page);
        if (it != cache_.end() &&
            !write_exact(fd_, it->second.bytes.data(), it->second.bytes.size(), uint64_t(page) * kPageBytes))
            throw IndexError{e4write, "writing the index"};
    }
    dirty_.clear();
    for (auto& t : tags_) {
        if (!t->touched) continue;
        TagHeader& th = t->mutable_header();
        ++th.change_counter; // other engines compare it to know their copies of this tag are stale
        std::vector<uint8_t>& b = cache_[t->entry().header_page].bytes;
        b.assign(header_.block_bytes, 0);
        encode_tag_header(th, b.data(), b.size());
        if (!write_exact(fd_, b.data(), b.size(), uint64_t(t->entry().header_page) * kPageBytes))
            throw IndexError{e4write, "writing the index"};
        t->touched = false;
    }
    ++header_.change_counter;
    header_.in_update = 0;
    today(header_.update_year, header_.update_month, header_.update_day);
    write_header();
    file_pages_ = std::max(file_pages_, header_.pages);
    updating_ = false;
    locks_.unlock(kGateByte, 1);
    checked_at_ = std::chrono::steady_clock::now();
    ++generation_;
}

void IndexFile::abandon_update() {
    cache_.clear();
    dirty_.clear();
    ++generation_;
    updating_ = false;
    locks_.unlock(kGateByte, 1);
}

// ---- creating

namespace {

bool valid_tag_name(const char* name) {
    size_t n = std::strlen(name);
    if (n == 0 || n > 10 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (size_t i = 0; i < n; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])) && name[i] != '_') return false;
    return true;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::unique_ptr<IndexFile> IndexFile::create(Table& table, const std::string& path, const TAG4INFO* infos,
                                             int& code, std::string& why) {
    std::vector<std::pair<TagEntry, TagHeader>> defs;
    std::vector<std::pair<std::unique_ptr<Expr>, std::unique_ptr<Expr>>> exprs;
    for (const TAG4INFO* t = infos; t && t->name; ++t) {
        std::string name = upper(t->name);
        if (!valid_tag_name(t->name) || !t->expression) {
            why = "invalid tag name \"" + std::string(t->name) + "\"";
            code = e4tagName;
            return nullptr;
        }
        for (auto& d : defs)
            if (d.first.name == name) {
                why = "tag name " + name + " used twice";
                code = e4tagName;
                return nullptr;
            }
        int ecode = 0;
        std::string ewhy;
        auto key = Expr::parse(&table, t->expression, ecode, ewhy);
        std::unique_ptr<Expr> filter;
        bool has_filter = t->filter && *t->filter;
        if (key && has_filter) filter = Expr::parse(&table, t->filter, ecode, ewhy);
        if (!key || (has_filter && !filter)) {
            why = "tag " + name + ": " + ewhy;
            code = ecode;
            return nullptr;
        }
        if (key->type() == 'L' || (filter && filter->type() != 'L') ||
            std::strlen(t->expression) >= kExpressionBytes ||
            (has_filter && std::strlen(t->filter) >= kExpressionBytes) ||
            (key->type() == 'C' && (key->length() < 1 || key->length() > kMaxKeyLength))) {
            why = "tag " + name + ": key \"" + t->expression + "\" cannot be indexed";
            code = e4index;
            return nullptr;
        }
        TagEntry e;
        e.name = name;
        e.key_type = key->type();
        TagHeader h;
        h.key_type = key->type();
        h.key_len = static_cast<uint16_t>(key->type() == 'N'   ? kNumericKeyBytes
                                          : key->type() == 'D' ? kDateKeyBytes
                                                               : key->length());
        h.group_len = group_length(h.key_len);
        h.max_keys = max_keys_per_node(h.key_len, kDefaultBlockPages * kPageBytes);
        h.expression = t->expression;
        h.filter = has_filter ? t->filter : "";
        h.unique = t->unique != 0;
        h.descending = t->descending != 0;
        h.language_driver = table.header().language_driver;
        today(h.year, h.month, h.day);
        defs.emplace_back(e, h);
        exprs.emplace_back(std::move(key), std::move(filter));
    }
    if (defs.empty() || defs.size() > kMaxTagsPerFile) {
        why = "an index needs 1 to 47 tags";
        code = e4tagName;
        return nullptr;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    if (fd < 0) {
        why = std::strerror(errno);
        code = e4create;
        return nullptr;
    }
    std::unique_ptr<IndexFile> f(new IndexFile(table, path, fd));
    MdxHeader& h = f->header_;
    today(h.year, h.month, h.day);
    h.update_year = h.year, h.update_month = h.month, h.update_day = h.day;
    std::string base = path.substr(path.find_last_of('/') + 1);
    h.table_name = upper(base.substr(0, base.find('.')));
    h.language_driver = table.header().language_driver;
    h.tag_count = static_cast<uint16_t>(defs.size());
    h.pages = kFirstBlockPage + static_cast<uint32_t>(defs.size()) * h.block_pages;
    // The tag table, with its tree of names: each tag hangs below the first by name comparison.
    std::vector<uint8_t> head(kFirstBlockPage * kPageBytes, 0);
    head[529] = 1; // the pseudo entry before the table points at entry 1 as the root of the name tree
    for (size_t i = 0; i < defs.size(); ++i) {
        TagEntry& e = defs[i].first;
        e.header_page = kFirstBlockPage + static_cast<uint32_t>(i) * h.block_pages;
        if (i > 0) {
            size_t at = 0;
            for (;;) {
                TagEntry& n = defs[at].first;
                uint8_t& link = e.name < n.name ? n.left : n.right;
                if (link == 0) {
                    link = static_cast<uint8_t>(i + 1);
                    e.parent = static_cast<uint8_t>(at + 1);
                    break;
                }
                at = link - 1u;
            }
        }
    }
    for (size_t i = 0; i < defs.size(); ++i) {
        encode_tag_entry(defs[i].first, head.data() + kTagTableOffset + i * kTagEntryBytes);
        f->tags_.push_back(std::make_unique<Tag>(*f, defs[i].first, defs[i].second, std::move(exprs[i].first),
                                                 std::move(exprs[i].second)));
    }
    h.in_update = 1;
    encode_mdx_header(h, head.data());
    if (!write_exact(fd, head.data(), head.size(), 0)) {
        why = "cannot write";
        code = e4create;
        return nullptr;
    }
    f->file_pages_ = kFirstBlockPage;
    try {
        f->locks_.lock(kGateByte, 1, -1);
        f->updating_ = true;
        f->rebuild();
        f->end_update();
    } catch (const IndexError& e) {
        why = e.why;
        code = e.code;
        return nullptr;
    }
    return f;
}

} // namespace xbase
