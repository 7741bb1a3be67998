// expr_functions.cpp: the engine's operator and function table, and what each entry computes.
//
// The table's order is part of the engine's interface: EXPR4FUNCTIONS hands it out, and programs list
// its named entries 14 to 51 (the operators) in their dialogs. Entries 0 to 13 are the parser's own
// (field reads, constants, signs, punctuation); the operators follow, each named once and repeated
// without a name for its other operand types; the functions come last.
#include "xbase/date.h"
#include "xbase/dbf_format.h"
#include "xbase/expr.h"
#include "xbase/table.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace xbase {

namespace {

constexpr double kBlankDateOrder = 1.0e100; // a blank date sorts after every real date

// Windows ANSI (code page 1252) letters: ASCII, the accented letters of Latin-1, and S/Z/OE carons.
unsigned char upper_1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
    }
}

unsigned char lower_1252(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
    }
}

// ---- values

void set_n(Value& out, double v) {
    out.type = 'N';
    out.number = v;
}
void set_d(Value& out, double jd) {
    out.type = 'D';
    out.number = jd;
}
void set_l(Value& out, bool v) {
    out.type = 'L';
    out.logical = v;
}
void set_c(Value& out, std::string text) {
    out.type = 'C';
    out.text = std::move(text);
}

} // namespace

long whole_number(double v, long lo, long hi) {
    if (!(v >= static_cast<double>(lo))) return lo; // also a NaN
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<long>(v);
}

std::string date_text(double jd) {
    if (!(jd >= kFirstJulianDay && jd <= kLastJulianDay)) return std::string(8, ' '); // no CCYYMMDD for it
    int y, m, d;
    civil_from_julian(static_cast<long>(jd), y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y % 10000, m % 100, d % 100);
    return buf;
}

namespace {

double julian_of_text(std::string_view text) {
    int y, m, d;
    return parse_dbf_date(text, y, m, d) ? static_cast<double>(julian_day(y, m, d)) : 0.0;
}

double date_order(double jd) {
    return jd <= 0 ? kBlankDateOrder : jd;
}

// dBASE's comparison of character values with SET EXACT OFF.
int compare_text(const std::string& l, const std::string& r) {
    size_t n = std::min(l.size(), r.size());
    int c = std::memcmp(l.data(), r.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
    return r.size() > l.size() ? -1 : 0;
}

int compare_numbers(double a, double b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

int compare(const Value& a, const Value& b) {
    switch (a.type) {
    case 'C': return compare_text(a.text, b.text);
    case 'D': return compare_numbers(date_order(a.number), date_order(b.number));
    case 'L': return static_cast<int>(a.logical) - static_cast<int>(b.logical);
    default: return compare_numbers(a.number, b.number);
    }
}

std::string rtrim(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// STR(): the number right-aligned in `len` characters with `dec` decimals. When it does not fit, decimals
// are given up one at a time, rounding the number afresh each time (STR(10.765,4,2) is "10.8",
// STR(-12.5,4,1) is " -13"); asterisks only when not even the whole number, rounded, fits.
std::string str_of(double v, int len, int dec) {
    len = std::clamp(len, 1, 255);
    dec = std::clamp(dec, 0, 18);
    // The number's decimal value as it was written: 15 significant digits, all a double holds faithfully
    // (10.765 stays 10.765, 1.04999996 stays 1.04999996). Every attempt rounds from this one text, so no
    // digit is rounded twice.
    const int before_point =
        v == 0 || !std::isfinite(v) ? 1 : static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
    const int precision = std::clamp(15 - before_point, dec, 30);
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", precision, v);
    for (int fewer = dec; fewer > 0; --fewer) {
        std::string text = format_number(buf, len, fewer);
        if (text[0] != '*') return text;
    }
    return format_number(buf, len, 0);
}

// VAL(): leading blanks, a sign, then digits with at most one decimal point; reading stops at the first
// other character, and text without digits is 0. Hexadecimal, exponents and INF/NAN are not numbers here.
double number_of_text(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.push_back(text[i++]);
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point)
            point = true;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        number.push_back(c);
    }
    // Only a sign, digits and one point remain, which strtod reads the same way (or not at all: 0).
    return std::strtod(number.c_str(), nullptr);
}

const std::string& field_bytes_to(const Node& n, std::string& out) {
    const uint8_t* p = n.table->record() + n.field->offset;
    out.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(n.field->len));
    return out;
}

// ---- the evaluators

#define EVAL(name) void name(const Node& node, const Value* a, Value& out, const EvalEnv& env)
#define UNUSED_ARGS (void)node, (void)a, (void)env

EVAL(field_c) {
    UNUSED_ARGS;
    out.type = 'C';
    field_bytes_to(node, out.text);
}
EVAL(field_n) {
    UNUSED_ARGS;
    std::string text;
    set_n(out, std::strtod(field_bytes_to(node, text).c_str(), nullptr));
}
EVAL(field_d) {
    UNUSED_ARGS;
    std::string text;
    set_d(out, julian_of_text(field_bytes_to(node, text)));
}
EVAL(field_l) {
    UNUSED_ARGS;
    char c = static_cast<char>(std::toupper(node.table->record()[node.field->offset]));
    set_l(out, c == 'T' || c == 'Y');
}
EVAL(constant) {
    UNUSED_ARGS;
    out = node.constant;
}
EVAL(negate) {
    UNUSED_ARGS;
    set_n(out, -a[0].number);
}
EVAL(unary_plus) {
    UNUSED_ARGS;
    set_n(out, a[0].number);
}

EVAL(op_not) {
    UNUSED_ARGS;
    set_l(out, !a[0].logical);
}
EVAL(op_or) {
    UNUSED_ARGS;
    set_l(out, a[0].logical || a[1].logical);
}
EVAL(op_and) {
    UNUSED_ARGS;
    set_l(out, a[0].logical && a[1].logical);
}
EVAL(add_n) {
    UNUSED_ARGS;
    set_n(out, a[0].number + a[1].number);
}
EVAL(add_c) {
    UNUSED_ARGS;
    set_c(out, a[0].text + a[1].text);
}
EVAL(add_dn) {
    UNUSED_ARGS;
    set_d(out, a[0].number <= 0 ? 0 : a[0].number + a[1].number);
}
EVAL(add_nd) {
    UNUSED_ARGS;
    set_d(out, a[1].number <= 0 ? 0 : a[0].number + a[1].number);
}
EVAL(sub_n) {
    UNUSED_ARGS;
    set_n(out, a[0].number - a[1].number);
}
EVAL(sub_c) { // the left operand's trailing blanks move to the end
    UNUSED_ARGS;
    std::string left = rtrim(a[0].text);
    size_t blanks = a[0].text.size() - left.size();
    set_c(out, left + a[1].text + std::string(blanks, ' '));
}
EVAL(sub_dn) {
    UNUSED_ARGS;
    set_d(out, a[0].number <= 0 ? 0 : a[0].number - a[1].number);
}
EVAL(sub_dd) {
    UNUSED_ARGS;
    set_n(out, a[0].number - a[1].number);
}
EVAL(eq) {
    UNUSED_ARGS;
    set_l(out, compare(a[0], a[1]) == 0);
}
EVAL(ne) {
    UNUSED_ARGS;
    set_l(out, compare(a[0], a[1]) != 0);
}
EVAL(ge) {
    UNUSED_ARGS;
    set_l(out, compare(a[0], a[1]) >= 0);
}
EVAL(le) {
    UNUSED_ARGS;
    set_l(out, compare(a[0], a[1]) <= 0);
}
EVAL(gt) {
    UNUSED_ARGS;
    set_l(out, compare(a[0], a[1]) > 0);
}
EVAL(lt) {
    UNUSED_ARGS;
    set_l(out, compare(a[0], a[1]) < 0);
}
EVAL(power) {
    UNUSED_ARGS;
    set_n(out, std::pow(a[0].number, a[1].number));
}
EVAL(multiply) {
    UNUSED_ARGS;
    set_n(out, a[0].number * a[1].number);
}
EVAL(divide) {
    UNUSED_ARGS;
    set_n(out, a[1].number == 0 ? 0 : a[0].number / a[1].number); // dBASE reports; we give 0
}
EVAL(contains) {
    UNUSED_ARGS;
    set_l(out, a[1].text.find(a[0].text) != std::string::npos);
}

EVAL(fn_deleted) {
    UNUSED_ARGS;
    set_l(out, env.table->deleted());
}
EVAL(fn_dtoc) {
    UNUSED_ARGS;
    set_c(out, format_date(date_text(a[0].number), env.date_format));
}
EVAL(fn_dtos) {
    UNUSED_ARGS;
    set_c(out, date_text(a[0].number));
}
EVAL(fn_ctod) {
    UNUSED_ARGS;
    std::string d = parse_date(a[0].text, env.date_format);
    set_d(out, d.empty() ? 0 : julian_of_text(d));
}
EVAL(fn_date) {
    UNUSED_ARGS;
    int y, m, d;
    today(y, m, d);
    set_d(out, static_cast<double>(julian_day(y, m, d)));
}
EVAL(fn_time) {
    UNUSED_ARGS;
    char t[9];
    DATE4TIME_NOW(t);
    set_c(out, t);
}
EVAL(fn_str) {
    UNUSED_ARGS;
    const int len = node.args.size() > 1 ? static_cast<int>(whole_number(a[1].number, 1, 255)) : 10;
    const int dec = node.args.size() > 2 ? static_cast<int>(whole_number(a[2].number, 0, 18)) : 0;
    set_c(out, str_of(a[0].number, len, dec));
}
EVAL(fn_val) {
    UNUSED_ARGS;
    set_n(out, number_of_text(a[0].text));
}
EVAL(fn_upper) {
    UNUSED_ARGS;
    std::string s = a[0].text;
    for (char& c : s) c = static_cast<char>(upper_1252(static_cast<unsigned char>(c)));
    set_c(out, std::move(s));
}
EVAL(fn_lower) {
    UNUSED_ARGS;
    std::string s = a[0].text;
    for (char& c : s) c = static_cast<char>(lower_1252(static_cast<unsigned char>(c)));
    set_c(out, std::move(s));
}
EVAL(fn_trim) {
    UNUSED_ARGS;
    set_c(out, rtrim(a[0].text));
}
EVAL(fn_ltrim) {
    UNUSED_ARGS;
    size_t i = a[0].text.find_first_not_of(' ');
    set_c(out, i == std::string::npos ? std::string() : a[0].text.substr(i));
}
EVAL(fn_substr) {
    UNUSED_ARGS;
    const std::string& s = a[0].text;
    const long size = static_cast<long>(s.size());
    const long start = whole_number(a[1].number, 0, size + 1);
    const long count = node.args.size() > 2 ? whole_number(a[2].number, 0, size) : size;
    if (start < 1 || start > static_cast<long>(s.size()) || count <= 0) return set_c(out, "");
    set_c(out, s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}
EVAL(fn_left) {
    UNUSED_ARGS;
    const long n = whole_number(a[1].number, 0, static_cast<long>(a[0].text.size()));
    set_c(out, a[0].text.substr(0, static_cast<size_t>(n)));
}
EVAL(fn_right) {
    UNUSED_ARGS;
    const auto n = static_cast<size_t>(whole_number(a[1].number, 0, static_cast<long>(a[0].text.size())));
    const std::string& s = a[0].text;
    set_c(out, n >= s.size() ? s : s.substr(s.size() - n));
}
EVAL(fn_iif) {
    UNUSED_ARGS;
    out = a[0].logical ? a[1] : a[2];
}
EVAL(fn_recno) {
    UNUSED_ARGS;
    set_n(out, static_cast<double>(env.table->recno()));
}
EVAL(fn_reccount) {
    UNUSED_ARGS;
    set_n(out, static_cast<double>(env.table->reccount()));
}
EVAL(fn_day) {
    UNUSED_ARGS;
    set_n(out, DATE4DAY(date_text(a[0].number).c_str()));
}
EVAL(fn_month) {
    UNUSED_ARGS;
    set_n(out, DATE4MONTH(date_text(a[0].number).c_str()));
}
EVAL(fn_year) {
    UNUSED_ARGS;
    set_n(out, DATE4YEAR(date_text(a[0].number).c_str()));
}
EVAL(fn_dow) {
    UNUSED_ARGS;
    set_n(out, DATE4DOW(date_text(a[0].number).c_str()));
}
EVAL(fn_cdow) {
    UNUSED_ARGS;
    static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    int dow = DATE4DOW(date_text(a[0].number).c_str());
    set_c(out, dow ? kDays[dow - 1] : "");
}
EVAL(fn_cmonth) {
    UNUSED_ARGS;
    std::string name = rtrim(format_date(date_text(a[0].number), "MMMMMMMMM"));
    set_c(out, name);
}
EVAL(fn_len) {
    UNUSED_ARGS;
    set_n(out, static_cast<double>(a[0].text.size()));
}
EVAL(fn_at) {
    UNUSED_ARGS;
    size_t at = a[1].text.find(a[0].text);
    set_n(out, at == std::string::npos || a[0].text.empty() ? 0 : static_cast<double>(at + 1));
}
EVAL(fn_space) {
    UNUSED_ARGS;
    set_c(out, std::string(static_cast<size_t>(std::clamp(a[0].number, 0.0, 65535.0)), ' '));
}
EVAL(fn_abs) {
    UNUSED_ARGS;
    set_n(out, std::fabs(a[0].number));
}
EVAL(fn_int) {
    UNUSED_ARGS;
    set_n(out, std::trunc(a[0].number));
}
EVAL(fn_round) {
    UNUSED_ARGS;
    double scale = std::pow(10.0, a[1].number);
    set_n(out, std::round(a[0].number * scale) / scale);
}
EVAL(fn_chr) {
    UNUSED_ARGS;
    set_c(out, std::string(1, static_cast<char>(whole_number(a[0].number, INT_MIN, INT_MAX) & 0xFF)));
}
EVAL(fn_asc) {
    UNUSED_ARGS;
    set_n(out, a[0].text.empty() ? 0 : static_cast<unsigned char>(a[0].text[0]));
}
EVAL(fn_max) {
    UNUSED_ARGS;
    out = compare(a[0], a[1]) >= 0 ? a[0] : a[1];
}
EVAL(fn_min) {
    UNUSED_ARGS;
    out = compare(a[0], a[1]) <= 0 ? a[0] : a[1];
}

#undef EVAL
#undef UNUSED_ARGS

struct Entry {
    const char* name;   // shown name; null for an operator's other operand types
    const char* symbol; // what the parser matches
    char type;          // result type
    signed char min_parms, max_parms;
    const char* parms; // operand types, '?' for any
    bool function;
    EvalFn fn;
};

// clang-format off
const Entry kEntries[] = {
    // 0-13: the parser's own entries.
    {nullptr, "field C", 'C', 0, 0, "", false, field_c},
    {nullptr, "field N", 'N', 0, 0, "", false, field_n},
    {nullptr, "field F", 'N', 0, 0, "", false, field_n},
    {nullptr, "field D", 'D', 0, 0, "", false, field_d},
    {nullptr, "field L", 'L', 0, 0, "", false, field_l},
    {nullptr, "field M", 'C', 0, 0, "", false, field_c},
    {nullptr, "constant C", 'C', 0, 0, "", false, constant},
    {nullptr, "constant N", 'N', 0, 0, "", false, constant},
    {nullptr, "constant D", 'D', 0, 0, "", false, constant},
    {nullptr, "constant L", 'L', 0, 0, "", false, constant},
    {nullptr, "negate", 'N', 1, 1, "N", false, negate},
    {nullptr, "unary plus", 'N', 1, 1, "N", false, unary_plus},
    {nullptr, "(", 0, 0, 0, "", false, nullptr},
    {nullptr, ",", 0, 0, 0, "", false, nullptr},
    // 14-51: the operators.
    {".NOT.", ".NOT.", 'L', 1, 1, "L", false, op_not},
    {".OR.", ".OR.", 'L', 2, 2, "LL", false, op_or},
    {".AND.", ".AND.", 'L', 2, 2, "LL", false, op_and},
    {"+", "+", 'N', 2, 2, "NN", false, add_n},
    {nullptr, "+", 'C', 2, 2, "CC", false, add_c},
    {nullptr, "+", 'D', 2, 2, "DN", false, add_dn},
    {nullptr, "+", 'D', 2, 2, "ND", false, add_nd},
    {"-", "-", 'N', 2, 2, "NN", false, sub_n},
    {nullptr, "-", 'C', 2, 2, "CC", false, sub_c},
    {nullptr, "-", 'D', 2, 2, "DN", false, sub_dn},
    {nullptr, "-", 'N', 2, 2, "DD", false, sub_dd},
    {"=", "=", 'L', 2, 2, "NN", false, eq},
    {nullptr, "=", 'L', 2, 2, "CC", false, eq},
    {nullptr, "=", 'L', 2, 2, "DD", false, eq},
    {nullptr, "=", 'L', 2, 2, "LL", false, eq},
    {"#", "#", 'L', 2, 2, "NN", false, ne},
    {nullptr, "#", 'L', 2, 2, "CC", false, ne},
    {nullptr, "#", 'L', 2, 2, "DD", false, ne},
    {"<>", "<>", 'L', 2, 2, "NN", false, ne},
    {nullptr, "<>", 'L', 2, 2, "CC", false, ne},
    {nullptr, "<>", 'L', 2, 2, "DD", false, ne},
    {">=", ">=", 'L', 2, 2, "NN", false, ge},
    {nullptr, ">=", 'L', 2, 2, "CC", false, ge},
    {nullptr, ">=", 'L', 2, 2, "DD", false, ge},
    {"<=", "<=", 'L', 2, 2, "NN", false, le},
    {nullptr, "<=", 'L', 2, 2, "CC", false, le},
    {nullptr, "<=", 'L', 2, 2, "DD", false, le},
    {">", ">", 'L', 2, 2, "NN", false, gt},
    {nullptr, ">", 'L', 2, 2, "CC", false, gt},
    {nullptr, ">", 'L', 2, 2, "DD", false, gt},
    {"<", "<", 'L', 2, 2, "NN", false, lt},
    {nullptr, "<", 'L', 2, 2, "CC", false, lt},
    {nullptr, "<", 'L', 2, 2, "DD", false, lt},
    {"^", "^", 'N', 2, 2, "NN", false, power},
    {"**", "**", 'N', 2, 2, "NN", false, power},
    {"*", "*", 'N', 2, 2, "NN", false, multiply},
    {"/", "/", 'N', 2, 2, "NN", false, divide},
    {"$", "$", 'L', 2, 2, "CC", false, contains},
    // 52 on: the functions.
    {"DELETED", "DELETED", 'L', 0, 0, "", true, fn_deleted},
    {"DTOC", "DTOC", 'C', 1, 1, "D", true, fn_dtoc},
    {"DTOS", "DTOS", 'C', 1, 1, "D", true, fn_dtos},
    {"CTOD", "CTOD", 'D', 1, 1, "C", true, fn_ctod},
    {"DATE", "DATE", 'D', 0, 0, "", true, fn_date},
    {"TIME", "TIME", 'C', 0, 0, "", true, fn_time},
    {"STR", "STR", 'C', 1, 3, "NNN", true, fn_str},
    {"VAL", "VAL", 'N', 1, 1, "C", true, fn_val},
    {"UPPER", "UPPER", 'C', 1, 1, "C", true, fn_upper},
    {"LOWER", "LOWER", 'C', 1, 1, "C", true, fn_lower},
    {"TRIM", "TRIM", 'C', 1, 1, "C", true, fn_trim},
    {"RTRIM", "RTRIM", 'C', 1, 1, "C", true, fn_trim},
    {"LTRIM", "LTRIM", 'C', 1, 1, "C", true, fn_ltrim},
    {"SUBSTR", "SUBSTR", 'C', 2, 3, "CNN", true, fn_substr},
    {"LEFT", "LEFT", 'C', 2, 2, "CN", true, fn_left},
    {"RIGHT", "RIGHT", 'C', 2, 2, "CN", true, fn_right},
    {"IIF", "IIF", 'C', 3, 3, "LCC", true, fn_iif},
    {nullptr, "IIF", 'N', 3, 3, "LNN", true, fn_iif},
    {nullptr, "IIF", 'D', 3, 3, "LDD", true, fn_iif},
    {nullptr, "IIF", 'L', 3, 3, "LLL", true, fn_iif},
    {"RECNO", "RECNO", 'N', 0, 0, "", true, fn_recno},
    {"RECCOUNT", "RECCOUNT", 'N', 0, 0, "", true, fn_reccount},
    {"DAY", "DAY", 'N', 1, 1, "D", true, fn_day},
    {"MONTH", "MONTH", 'N', 1, 1, "D", true, fn_month},
    {"YEAR", "YEAR", 'N', 1, 1, "D", true, fn_year},
    {"DOW", "DOW", 'N', 1, 1, "D", true, fn_dow},
    {"CDOW", "CDOW", 'C', 1, 1, "D", true, fn_cdow},
    {"CMONTH", "CMONTH", 'C', 1, 1, "D", true, fn_cmonth},
    {"LEN", "LEN", 'N', 1, 1, "C", true, fn_len},
    {"AT", "AT", 'N', 2, 2, "CC", true, fn_at},
    {"SPACE", "SPACE", 'C', 1, 1, "N", true, fn_space},
    {"ABS", "ABS", 'N', 1, 1, "N", true, fn_abs},
    {"INT", "INT", 'N', 1, 1, "N", true, fn_int},
    {"ROUND", "ROUND", 'N', 2, 2, "NN", true, fn_round},
    {"CHR", "CHR", 'C', 1, 1, "N", true, fn_chr},
    {"ASC", "ASC", 'N', 1, 1, "C", true, fn_asc},
    {"MAX", "MAX", 'N', 2, 2, "NN", true, fn_max},
    {nullptr, "MAX", 'D', 2, 2, "DD", true, fn_max},
    {"MIN", "MIN", 'N', 2, 2, "NN", true, fn_min},
    {nullptr, "MIN", 'D', 2, 2, "DD", true, fn_min},
};
// clang-format on

constexpr int kEntryCount = static_cast<int>(sizeof kEntries / sizeof kEntries[0]);
static_assert(sizeof kEntries / sizeof kEntries[0] > 52);

bool is_constant(const Node& n) {
    return n.op == kConstN || n.op == kConstC;
}

// A function name matches its full name or, as dBASE allows, its first four or more letters.
bool name_matches(std::string_view given, const char* name) {
    size_t full = std::strlen(name);
    if (given.size() > full || (given.size() < 4 && given.size() != full)) return false;
    return strncasecmp(given.data(), name, given.size()) == 0;
}

} // namespace

bool field_slices(const Node& node, const Table* table, std::vector<Slice>& out) {
    EvalFn fn = eval_function(node.op);
    if (node.op == kFieldC && node.table == table) {
        out.push_back({node.field->offset, node.field->len});
        return true;
    }
    if (fn == add_c) return field_slices(node.args[0], table, out) && field_slices(node.args[1], table, out);
    return false;
}

bool is_not_deleted(const Node& node) {
    return eval_function(node.op) == op_not && eval_function(node.args[0].op) == fn_deleted;
}

EvalFn eval_function(int op) {
    return op >= 0 && op < kEntryCount ? kEntries[op].fn : nullptr;
}

int find_entry(std::string_view symbol, const std::vector<char>& types, bool is_function) {
    for (int i = 14; i < kEntryCount; ++i) {
        const Entry& e = kEntries[i];
        if (e.function != is_function) continue;
        if (is_function ? !name_matches(symbol, e.symbol) : symbol != e.symbol) continue;
        int n = static_cast<int>(types.size());
        if (n < e.min_parms || n > e.max_parms) continue;
        bool fits = true;
        for (int k = 0; k < n && fits; ++k) fits = e.parms[k] == '?' || e.parms[k] == types[k];
        if (fits) return i;
    }
    return -1;
}

char entry_type(int op) {
    return kEntries[op].type;
}

int result_length(int op, const std::vector<Node>& args, const char* date_format) {
    const Entry& e = kEntries[op];
    if (e.type != 'C') return e.type == 'N' ? 12 : e.type == 'D' ? 8 : 1;
    auto constant = [&](size_t i, int fallback) {
        constexpr long kFar = 1 << 20; // far beyond any length, near enough that sums stay small
        return i < args.size() && is_constant(args[i])
                   ? static_cast<int>(whole_number(args[i].constant.number, -kFar, kFar))
                   : fallback;
    };
    auto len0 = args.empty() ? 0 : args[0].len;
    std::string_view s = e.symbol;
    if (s == "+" || s == "-") return args[0].len + args[1].len;
    if (s == "DTOC") return static_cast<int>(std::strlen(date_format));
    if (s == "DTOS") return 8;
    if (s == "TIME") return 8;
    if (s == "STR") return std::clamp(constant(1, 10), 1, 255);
    if (s == "SUBSTR") {
        int start = std::max(1, constant(1, 1));
        return std::clamp(constant(2, len0 - start + 1), 0, std::max(0, len0 - start + 1));
    }
    if (s == "LEFT" || s == "RIGHT") return std::clamp(constant(1, len0), 0, len0);
    if (s == "IIF") return std::max(args[1].len, args[2].len);
    if (s == "SPACE") return std::clamp(constant(0, 0), 0, 255);
    if (s == "CHR") return 1;
    if (s == "CDOW" || s == "CMONTH") return 9;
    return len0; // UPPER, LOWER, TRIM, LTRIM, RTRIM keep their argument's length
}

} // namespace xbase

const E4FUNCTIONS* EXPR4FUNCTIONS() {
    static const std::vector<E4FUNCTIONS> table = [] {
        std::vector<E4FUNCTIONS> t;
        for (int i = 0; i < xbase::kEntryCount; ++i) {
            const xbase::Entry& e = xbase::kEntries[i];
            E4FUNCTIONS f{};
            f.name = e.name;
            f.name_len = e.name ? static_cast<int>(std::strlen(e.name)) : 0;
            f.code = i;
            f.type = e.type;
            f.num_parms = e.min_parms == e.max_parms ? e.min_parms : -1;
            std::memcpy(f.parm_types, e.parms, std::min(sizeof f.parm_types, std::strlen(e.parms)));
            t.push_back(f);
        }
        E4FUNCTIONS end{};
        end.code = -1;
        t.push_back(end);
        return t;
    }();
    return table.data();
}
