// date4.cpp: dBASE dates: Julian day numbers, "CCYYMMDD" texts, pictures, today and now.
#include "xbase/date.h"
#include "xbase/xbase.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace xbase {

namespace {

constexpr long kJulianOfUnixEpoch = 2440588; // 1970-01-01

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil-calendar arithmetic).
long days_from_civil(long y, int m, int d) {
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::tm local_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

int digits_at(std::string_view text, size_t pos, size_t count) {
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

bool is_date_letter(char c) {
    return c == 'C' || c == 'Y' || c == 'M' || c == 'D';
}

} // namespace

bool valid_date(int year, int month, int day) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

long julian_day(int year, int month, int day) {
    if (!valid_date(year, month, day)) return 0;
    return days_from_civil(year, month, day) + kJulianOfUnixEpoch;
}

void civil_from_julian(long jd, int& year, int& month, int& day) {
    long z = jd - kJulianOfUnixEpoch + 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

bool parse_dbf_date(std::string_view text, int& year, int& month, int& day) {
    year = digits_at(text, 0, 4);
    month = digits_at(text, 4, 2);
    day = digits_at(text, 6, 2);
    return year >= 0 && month >= 0 && day >= 0 && valid_date(year, month, day);
}

void today(int& year, int& month, int& day) {
    std::tm tm = local_now();
    year = tm.tm_year + 1900;
    month = tm.tm_mon + 1;
    day = tm.tm_mday;
}

namespace {

// One part of a formatted date: `value` zero-padded to `width` digits, of which (as with the text a
// 32-byte buffer holds) at most the first 31 count, and of those the last `run`. Written digit by digit:
// the seek keys of a day's list are built from dates many times a second.
constexpr size_t kPieceBytes = 32;
void append_digits(std::string& out, int value, size_t width, size_t run) {
    char digits[12]; // lowest first
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < sizeof digits);
    const size_t whole = std::max(n, width), len = std::min(whole, kPieceBytes - 1);
    const size_t zeros = whole - n; // before the digits in the whole text
    for (size_t p = len - std::min(run, len); p < len; ++p)
        out.push_back(p < zeros ? '0' : digits[whole - 1 - p]);
}

} // namespace

std::string format_date(std::string_view date, std::string_view picture) {
    int y = 0, m = 0, d = 0;
    bool blank = !parse_dbf_date(date, y, m, d);
    std::string out;
    for (size_t i = 0; i < picture.size();) {
        char c = picture[i];
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        i += run;
        if (!is_date_letter(c)) {
            out.append(run, c);
            continue;
        }
        if (blank) {
            out.append(run, ' ');
            continue;
        }
        switch (c) {
        case 'C': append_digits(out, y / 100, 2, run); break;
        case 'Y': append_digits(out, run >= 4 ? y : y % 100, run, run); break;
        case 'D': append_digits(out, d, run, run); break;
        case 'M':
            if (run <= 2) {
                append_digits(out, m, run, run);
            } else {
                char buf[kPieceBytes];
                std::snprintf(buf, sizeof buf, "%-*.*s", static_cast<int>(run), static_cast<int>(run),
                              kMonthNames[m - 1]);
                std::string_view piece(buf);
                out += piece.substr(piece.size() > run ? piece.size() - run : 0);
            }
            break;
        }
    }
    return out;
}

std::string parse_date(std::string_view text, std::string_view picture) {
    int century = -1, year = -1, month = -1, day = -1;
    bool whole_year = false; // the year was written with all four digits
    const bool has_century = picture.find('C') != std::string_view::npos;
    size_t at = 0; // where the text's part for picture position i starts: i plus the widening so far
    for (size_t i = 0; i < picture.size();) {
        char c = picture[i];
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        size_t width = run;
        // A two-letter year without a century takes a four-digit year written in its place as it stands
        // ("10/13/1994" by MM/DD/YY is 1994, not 1919); what follows in the text moves along with it.
        if (c == 'Y' && run == 2 && !has_century && digits_at(text, at, 4) >= 0 &&
            (at + 4 == text.size() || !std::isdigit(static_cast<unsigned char>(text[at + 4]))))
            width = 4;
        if (c == 'M' && run > 2) {
            for (int k = 0; k < 12 && at + 3 <= text.size(); ++k)
                if (strncasecmp(kMonthNames[k], text.data() + at, 3) == 0) month = k + 1;
        } else if (is_date_letter(c)) {
            int v = digits_at(text, at, width);
            if (v < 0) return "";
            (c == 'C' ? century : c == 'Y' ? year : c == 'M' ? month : day) = v;
            if (c == 'Y') whole_year = width >= 4;
        }
        i += run;
        at += width;
    }
    if (year < 0 || month < 0 || day < 0) return "";
    if (year < 100 && !whole_year) year += (century >= 0 ? century : 19) * 100;
    if (!valid_date(year, month, day)) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year % 10000, month % 100, day % 100);
    return buf;
}

} // namespace xbase

using namespace xbase;

void DATE4TODAY(char* date) {
    int y, m, d;
    today(y, m, d);
    std::snprintf(date, 9, "%04d%02d%02d", y, m, d);
}

void DATE4FORMAT(const char* date, char* result, const char* picture) {
    std::string s = format_date(std::string_view(date, strnlen(date, 8)), picture);
    std::memcpy(result, s.c_str(), s.size() + 1);
}

void DATE4INIT(char* date, const char* value, const char* picture) {
    std::string s = parse_date(value, picture);
    if (s.empty()) s.assign(8, ' ');
    std::memcpy(date, s.c_str(), 9);
}

long DATE4LONG(const char* date) {
    std::string_view text(date, strnlen(date, 8));
    if (text.find_first_not_of(' ') == std::string_view::npos) return 0;
    int y, m, d;
    if (!parse_dbf_date(text, y, m, d)) return -1;
    return julian_day(y, m, d);
}

void DATE4ASSIGN(char* date, long julian) {
    if (julian <= 0) {
        std::memcpy(date, "        ", 9);
        return;
    }
    int y, m, d;
    civil_from_julian(julian, y, m, d);
    std::snprintf(date, 9, "%04d%02d%02d", y, m, d);
}

int DATE4DOW(const char* date) {
    long jd = DATE4LONG(date);
    return jd <= 0 ? 0 : static_cast<int>((jd + 1) % 7) + 1;
}

int DATE4DAY(const char* date) {
    int y, m, d;
    return parse_dbf_date(std::string_view(date, strnlen(date, 8)), y, m, d) ? d : 0;
}

int DATE4MONTH(const char* date) {
    int y, m, d;
    return parse_dbf_date(std::string_view(date, strnlen(date, 8)), y, m, d) ? m : 0;
}

int DATE4YEAR(const char* date) {
    int y, m, d;
    return parse_dbf_date(std::string_view(date, strnlen(date, 8)), y, m, d) ? y : 0;
}

void DATE4TIME_NOW(char* time) {
    std::tm tm = local_now();
    std::snprintf(time, 9, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}
