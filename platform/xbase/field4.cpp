// field4.cpp: the F4... calls: reading and assigning one field of the current record.
#include "xbase/table.h"
#include "xbase/xbase.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

using xbase::Field;

namespace {

const uint8_t* bytes_of(Field* f) {
    return f->table->record() + f->desc->offset;
}

std::string text_of(Field* f) {
    return std::string(reinterpret_cast<const char*>(bytes_of(f)), static_cast<size_t>(f->desc->len));
}

// Stores `text` left-aligned, cut to the width and padded with blanks.
void put_padded(Field* f, std::string_view text) {
    uint8_t* p = f->table->record() + f->desc->offset;
    size_t len = static_cast<size_t>(f->desc->len);
    size_t n = std::min(len, text.size());
    std::memcpy(p, text.data(), n);
    std::memset(p + n, ' ', len - n);
    f->table->mark_changed();
}

char logical_of(std::string_view text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return ' ';
    switch (std::toupper(static_cast<unsigned char>(text[i]))) {
    case 'T':
    case 'Y': return 'T';
    case 'F':
    case 'N': return 'F';
    default: return '?';
    }
}

} // namespace

const char* F4NAME(FIELD4* f) {
    return f ? f->desc->name.c_str() : "";
}
int F4TYPE(FIELD4* f) {
    return f ? f->desc->type : 0;
}
int F4LEN(FIELD4* f) {
    return f ? f->desc->len : 0;
}
int F4DECIMALS(FIELD4* f) {
    return f ? f->desc->dec : 0;
}
const char* F4PTR(FIELD4* f) {
    return f ? reinterpret_cast<const char*>(bytes_of(f)) : "";
}

char* F4STR(FIELD4* f) {
    if (!f) return nullptr;
    if (f->desc->type == 'M') return F4MEMO_STR(f);
    size_t len = static_cast<size_t>(f->desc->len);
    char* out = f->table->context().scratch(len);
    std::memcpy(out, bytes_of(f), len);
    return out;
}

int F4ASSIGN(FIELD4* f, const char* text) {
    if (!f || !text) return e4parm;
    switch (f->desc->type) {
    case 'M': return F4MEMO_ASSIGN(f, text);
    case 'N':
    case 'F': put_padded(f, xbase::format_number(text, f->desc->len, f->desc->dec)); break;
    case 'L': put_padded(f, std::string(1, logical_of(text))); break;
    default: put_padded(f, text); break;
    }
    return 0;
}

int F4ASSIGN_LONG(FIELD4* f, long value) {
    if (!f) return e4parm;
    std::string text = std::to_string(value);
    if (f->desc->type == 'N' || f->desc->type == 'F') return F4ASSIGN(f, text.c_str());
    size_t len = static_cast<size_t>(f->desc->len); // other fields take the number right-aligned
    put_padded(f, text.size() >= len ? text.substr(text.size() - len)
                                     : std::string(len - text.size(), ' ') + text);
    return 0;
}

int F4ASSIGN_INT(FIELD4* f, int value) {
    return F4ASSIGN_LONG(f, value);
}

int F4ASSIGN_DOUBLE(FIELD4* f, double value) {
    if (!f) return e4parm;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", std::min(f->desc->dec + 2, 30), value);
    return F4ASSIGN(f, buf);
}

long F4LONG(FIELD4* f) {
    return f ? std::strtol(text_of(f).c_str(), nullptr, 10) : 0;
}
int F4INT(FIELD4* f) {
    return static_cast<int>(F4LONG(f));
}
double F4DOUBLE(FIELD4* f) {
    return f ? std::strtod(text_of(f).c_str(), nullptr) : 0.0;
}

int F4TRUE(FIELD4* f) {
    if (!f) return 0;
    char c = static_cast<char>(std::toupper(bytes_of(f)[0]));
    return c == 'T' || c == 'Y';
}

char* F4MEMO_STR(FIELD4* f) {
    if (!f) return nullptr;
    if (f->desc->type != 'M') return F4STR(f);
    std::string text;
    f->table->read_memo(*f, text); // a failure is reported, and leaves the text empty
    char* out = f->table->context().scratch(text.size());
    std::memcpy(out, text.data(), text.size());
    return out;
}

unsigned F4MEMO_LEN(FIELD4* f) {
    if (!f) return 0;
    if (f->desc->type != 'M') return static_cast<unsigned>(f->desc->len);
    std::string text;
    f->table->read_memo(*f, text);
    return static_cast<unsigned>(text.size());
}

int F4MEMO_ASSIGN_N(FIELD4* f, const char* text, unsigned len) {
    if (!f || (!text && len)) return e4parm;
    if (f->desc->type != 'M') return F4ASSIGN(f, std::string(text, len).c_str());
    return f->table->write_memo(*f, std::string_view(text, len));
}

int F4MEMO_ASSIGN(FIELD4* f, const char* text) {
    return text ? F4MEMO_ASSIGN_N(f, text, static_cast<unsigned>(std::strlen(text))) : e4parm;
}
