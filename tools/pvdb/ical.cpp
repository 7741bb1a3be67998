// ical.cpp: pvdb ical export: the appointments of a scheduler table as an iCalendar file (RFC 5545).
//
// Each appointment not deleted becomes a VEVENT of one 15-minute slot. The scheduler's day runs from 01:00
// to 24:45, and 24:MM is 00:MM of the next day. The scheduler knows no time zone, so start and end are
// floating local times (no TZID, no "Z"), and an armed alarm is a VALARM whose TRIGGER is relative to the
// start: a DATE-TIME trigger would have to be in UTC, which the table cannot say. An alarm's time lies on
// the appointment's own day, with the same 24:MM rule. Records without a usable date or time are left out
// with a warning; the rest are written in the order of their start.
#include "commands.h"
#include "pvdb_common.h"
#include "vcard_format.h"

#include "dos/atomic_file.h"
#include "dos/dos_path.h"
#include "win/codepage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pvdb {

namespace {

using LocalMinutes = std::chrono::local_time<std::chrono::minutes>;

constexpr std::chrono::minutes kSlotLength{15};
constexpr int kLastHour = 24; // the scheduler's hours run 01 .. 24
const char kProductId[] = "-//Parvela//pvdb ical export//EN";
// UIDs need a domain to be unique world-wide; one that belongs to no host keeps them the same everywhere.
const char kUidDomain[] = "sched.parvela.invalid";
const char* const kFields[] = {"DATE", "TIME", "DESCR", "ALARM", "CONTACT1", "CONTACT2", "ATIME"};
const char kUsage[] = "usage: pvdb ical export SCHED [--out FILE]";

struct Appointment {
    long record = 0;
    LocalMinutes start;
    std::string uid, summary, description;       // summary and description in UTF-8, not yet escaped
    std::optional<std::chrono::minutes> trigger; // the alarm's offset from the start
};

// The field's bytes as stored, without the blanks that pad them.
std::string field_text(DATA4* d, const char* name) {
    FIELD4* f = D4FIELD(d, name);
    return trim_right(std::string(F4PTR(f), static_cast<size_t>(F4LEN(f))));
}

bool digits(const std::string& text, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    return true;
}

int number_at(const std::string& text, size_t from, size_t count) {
    return std::stoi(text.substr(from, count));
}

// A date field's "CCYYMMDD", when it is a real day.
std::optional<std::chrono::local_days> day_of(const std::string& text) {
    using namespace std::chrono;
    if (text.size() != 8 || !digits(text, 0, 8)) return std::nullopt;
    const year_month_day ymd{year{number_at(text, 0, 4)}, month{static_cast<unsigned>(number_at(text, 4, 2))},
                             day{static_cast<unsigned>(number_at(text, 6, 2))}};
    if (!ymd.ok()) return std::nullopt;
    return local_days{ymd};
}

// A scheduler time "HH:MM" (hours 01 .. 24, 24:MM being after the day's end) as minutes from the start of
// its day.
std::optional<std::chrono::minutes> time_of_day(const std::string& text) {
    if (text.size() != 5 || !digits(text, 0, 2) || text[2] != ':' || !digits(text, 3, 2)) return std::nullopt;
    const int hours = number_at(text, 0, 2), minutes = number_at(text, 3, 2);
    if (hours < 1 || hours > kLastHour || minutes > 59) return std::nullopt;
    return std::chrono::minutes{hours * 60 + minutes};
}

// "YYYYMMDDTHHMMSS": a floating local time.
std::string local_text(LocalMinutes t) {
    using namespace std::chrono;
    const local_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<minutes> hms{t - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d00", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()));
    return text;
}

// The moment of this run in UTC, "YYYYMMDDTHHMMSSZ".
std::string utc_now_text() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const sys_days day = floor<days>(now);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> hms{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return text;
}

// A DURATION: "-PT1H30M" before the start, "PT15M" after it, "PT0S" at it.
std::string duration_text(std::chrono::minutes offset) {
    if (offset.count() == 0) return "PT0S";
    const long total = offset.count() < 0 ? -offset.count() : offset.count();
    std::string text = offset.count() < 0 ? "-PT" : "PT";
    if (total / 60) text += std::to_string(total / 60) + "H";
    if (total % 60) text += std::to_string(total % 60) + "M";
    return text;
}

void warn(long record, const std::string& what) {
    std::fprintf(stderr, "pvdb: ical: record %ld: %s\n", record, what.c_str());
}

// The current record as an appointment, or nothing (with a warning) when its date or time is unusable.
std::optional<Appointment> appointment_of(DATA4* d) {
    const long record = D4RECNO(d);
    const std::string date = field_text(d, "DATE"), time = field_text(d, "TIME");
    const std::optional<std::chrono::local_days> day = day_of(date);
    const std::optional<std::chrono::minutes> at = time_of_day(time);
    if (!day) {
        warn(record, date.empty() ? "no date, skipped" : "bad date \"" + date + "\", skipped");
        return std::nullopt;
    }
    if (!at) {
        warn(record, time.empty() ? "no time, skipped" : "bad time \"" + time + "\", skipped");
        return std::nullopt;
    }
    Appointment a;
    a.record = record;
    a.start = *day + *at;
    a.uid =
        date + "-" + time.substr(0, 2) + time.substr(3, 2) + "-" + std::to_string(record) + "@" + kUidDomain;
    a.summary = win::utf8_of_ansi(field_text(d, "DESCR"));
    std::string name = field_text(d, "CONTACT1");
    const std::string last = field_text(d, "CONTACT2");
    name += name.empty() || last.empty() ? last : " " + last;
    if (!name.empty()) a.description = "Contact: " + win::utf8_of_ansi(name);
    const std::string alarm_time = field_text(d, "ATIME");
    if (field_text(d, "ALARM") == "1" && !alarm_time.empty()) {
        if (const std::optional<std::chrono::minutes> ring = time_of_day(alarm_time))
            a.trigger = *ring - *at;
        else
            warn(record, "bad alarm time \"" + alarm_time + "\", exported without its alarm");
    }
    return a;
}

std::string calendar_of(const std::vector<Appointment>& appointments) {
    std::string out;
    vcard::append_folded(out, "BEGIN:VCALENDAR");
    vcard::append_folded(out, "VERSION:2.0");
    vcard::append_folded(out, std::string("PRODID:") + kProductId);
    vcard::append_folded(out, "CALSCALE:GREGORIAN");
    const std::string stamp = utc_now_text();
    for (const Appointment& a : appointments) {
        vcard::append_folded(out, "BEGIN:VEVENT");
        vcard::append_folded(out, "UID:" + a.uid);
        vcard::append_folded(out, "DTSTAMP:" + stamp);
        vcard::append_folded(out, "DTSTART:" + local_text(a.start));
        vcard::append_folded(out, "DTEND:" + local_text(a.start + kSlotLength));
        if (!a.summary.empty()) vcard::append_folded(out, "SUMMARY:" + vcard::escape_text(a.summary));
        if (!a.description.empty())
            vcard::append_folded(out, "DESCRIPTION:" + vcard::escape_text(a.description));
        if (a.trigger) {
            vcard::append_folded(out, "BEGIN:VALARM");
            vcard::append_folded(out, "ACTION:DISPLAY");
            vcard::append_folded(out, "TRIGGER:" + duration_text(*a.trigger));
            vcard::append_folded(out, "DESCRIPTION:" +
                                          vcard::escape_text(a.summary.empty() ? "Appointment" : a.summary));
            vcard::append_folded(out, "END:VALARM");
        }
        vcard::append_folded(out, "END:VEVENT");
    }
    vcard::append_folded(out, "END:VCALENDAR");
    return out;
}

void write_out(const std::string& text, const std::string& file) {
    if (file.empty()) {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
            fail("ical: cannot write to standard output");
        return;
    }
    // Written whole under another name first: a failed export leaves an older file of that name as it was.
    const std::string target = dos::to_linux(file);
    if (target.empty()) fail("ical: cannot write " + file + ": no such drive");
    int error = 0;
    std::unique_ptr<dos::AtomicFile> out = dos::AtomicFile::create(target, error);
    if (!out || !out->write(reinterpret_cast<const unsigned char*>(text.data()), text.size()) ||
        !out->finish() || !out->commit())
        fail("ical: cannot write " + file);
}

} // namespace

int cmd_ical(const std::vector<std::string>& args) {
    if (args.size() < 2 || args[0] != "export") fail(kUsage);
    std::string out_file;
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size() && out_file.empty())
            out_file = args[++i];
        else
            fail(kUsage);
    }
    Engine e;
    DATA4* d = e.open(args[1]);
    for (const char* name : kFields) {
        e.c4.field_name_error = 0;
        if (!D4FIELD(d, name))
            fail("ical: " + args[1] + " is not an appointment table (no field " + name + ")");
    }
    std::vector<Appointment> appointments;
    int rc = D4TOP(d);
    for (; rc == 0; rc = D4SKIP(d, 1)) {
        if (D4DELETED(d)) continue;
        if (std::optional<Appointment> a = appointment_of(d)) appointments.push_back(std::move(*a));
    }
    check(rc == r4eof ? 0 : rc, "ical: reading " + args[1]);
    std::stable_sort(appointments.begin(), appointments.end(),
                     [](const Appointment& a, const Appointment& b) { return a.start < b.start; });
    write_out(calendar_of(appointments), out_file);
    return 0;
}

} // namespace pvdb
