// merge.cpp: pvdb merge: one contact (DROP) folded into another (KEEP), both named by their numbers.
//
// KEEP's blank fields take DROP's values, DROP's picture becomes KEEP's when KEEP has none, DROP's notes
// are appended to KEEP's under a line naming DROP, and DROP is deleted as the program's Delete deletes a
// contact: its record marked, its files removed. The seed record a new table starts with is no contact and
// can be neither. Both records are locked first, as the program locks a contact it edits; when another
// station holds either, nothing is changed. Whatever can be found out before a change is found out first:
// both notes read, KEEP's new notes written whole under a temporary name, and KEEP's picture and notes names
// checked to be free of a folder; when any of that fails, nothing is changed. Then the changes, in an order
// in which stopping at any point loses nothing: KEEP's fields, the picture moved (one rename), KEEP's notes
// given their name (one rename), DROP marked deleted, and only then DROP's notes file removed. DROP's picture
// stays under its own name when KEEP has a picture of its own: that picture is not merged anywhere, and
// removing it would lose it.
#include "commands.h"
#include "pvdb_common.h"

#include "contact_files.h"
#include "dos/atomic_file.h"
#include "dos/dos_file.h"
#include "dos/dos_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pvdb {

namespace {

const char kUsage[] = "usage: pvdb merge TABLE KEEP DROP [--private DIR]";
const char kNumberField[] = "NTNUM";
constexpr long kFirstRecord = 1; // the table's first record, which the program never deletes
constexpr size_t kNameSize = 256;

long contact_number(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno == ERANGE) fail("merge: not a contact number: " + text);
    return n;
}

// A field's bytes as stored, blanks and all.
std::string raw(FIELD4* f) {
    return std::string(F4PTR(f), static_cast<size_t>(F4LEN(f)));
}

bool blank(FIELD4* f) {
    if (F4TYPE(f) == 'M') return F4MEMO_LEN(f) == 0;
    return raw(f).find_first_not_of(' ') == std::string::npos;
}

// The record of the live contact numbered `number`: refused when there is none, when it is deleted, or when
// more than one live record carries the number (their picture and notes files would be one and the same).
long record_of(DATA4* d, FIELD4* ntnum, long number, const std::string& table) {
    long found = 0;
    bool deleted = false;
    int rc = D4TOP(d);
    for (; rc == 0; rc = D4SKIP(d, 1)) {
        if (blank(ntnum) || F4LONG(ntnum) != number) continue;
        if (D4DELETED(d)) {
            deleted = true;
            continue;
        }
        if (found)
            fail("merge: contact " + std::to_string(number) + " is on more than one record of " + table);
        found = D4RECNO(d);
    }
    check(rc == r4eof ? 0 : rc, "merge: reading " + table);
    if (!found && deleted) fail("merge: contact " + std::to_string(number) + " is deleted");
    if (!found) fail("merge: no contact " + std::to_string(number) + " in " + table);
    return found;
}

// Moves onto `record` and makes sure it still holds the live contact `number` (read again under its lock:
// another station may have changed it since it was found).
void go_to_contact(DATA4* d, FIELD4* ntnum, long record, long number) {
    check(D4GO(d, record), "merge: record " + std::to_string(record));
    if (D4DELETED(d)) fail("merge: contact " + std::to_string(number) + " is deleted");
    if (blank(ntnum) || F4LONG(ntnum) != number)
        fail("merge: contact " + std::to_string(number) + " was changed by another station; try again");
}

// Refuses the seed record as either side of a merge; `role` is "KEEP" or "DROP".
void refuse_seed(DATA4* d, FIELD4* ntnum, long record, const std::string& number, const char* role) {
    check(D4GO(d, record), "merge: record " + std::to_string(record));
    if (is_seed_record(F4LONG(ntnum), raw(D4FIELD(d, "A")), raw(D4FIELD(d, "B"))))
        fail("merge: contact " + number + " is the seed record (FIRST RECORD) a new table starts with, " +
             "not a contact; it cannot be " + role + "; nothing changed");
}

void lock_contact(DATA4* d, long record, long number) {
    const int rc = D4LOCK(d, record);
    if (rc == r4locked) {
        D4UNLOCK(d);
        fail("merge: contact " + std::to_string(number) + " is locked by another station (being edited?); " +
             "nothing changed");
    }
    check(rc, "merge: locking contact " + std::to_string(number));
}

// A contact's files, and its name for the line that heads its notes in the other's.
struct ContactFiles {
    std::string picture, notes;
};

ContactFiles files_of(FIELD4* ntnum, const ContactFolders& folders) {
    char picture[kNameSize], notes[kNameSize];
    contact_file_names(folders.table_folder.c_str(), folders.private_folder.c_str(), folders.public_table,
                       F4STR(ntnum), picture, notes);
    return {picture, notes};
}

std::string contact_name(DATA4* d) {
    std::string first = trim_right(raw(D4FIELD(d, "B"))), last = trim_right(raw(D4FIELD(d, "A")));
    return first.empty() || last.empty() ? first + last : first + " " + last;
}

// The whole file, or "" when there is none; fails when it is there but cannot be read.
std::string read_file(const std::string& name) {
    if (!dos::file_exists(name)) return "";
    FILE* f = dos::fopen(name, "rb");
    if (!f) fail("merge: cannot read " + name);
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
    const bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) fail("merge: cannot read " + name);
    return text;
}

// Refuses, before anything is changed, a file name at which a folder (or anything but a file) lies: the
// rename that would give a file that name fails.
void require_file_name(const std::string& name) {
    const std::string path = dos::to_linux(name);
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (path.empty() || (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)))
        fail("merge: " + name + " is a folder or no place for a file; nothing changed");
}

// `text` written whole under a temporary name beside `name`, which it takes only at commit(); refused,
// with nothing changed, when it cannot be.
std::unique_ptr<dos::AtomicFile> written_aside(const std::string& name, const std::string& text) {
    require_file_name(name);
    int error = 0;
    std::unique_ptr<dos::AtomicFile> out = dos::AtomicFile::create(dos::to_linux(name), error);
    if (!out || !out->write(reinterpret_cast<const unsigned char*>(text.data()), text.size()) ||
        !out->finish())
        fail("merge: cannot write " + name + "; nothing changed");
    return out;
}

// Fills KEEP's blank fields (every one but the number) from DROP's; KEEP is the current record.
int fill_blank_fields(DATA4* d, const std::vector<std::string>& drop_values,
                      const std::vector<bool>& drop_blank) {
    int filled = 0;
    for (int j = 1; j <= D4NUM_FIELDS(d); ++j) {
        FIELD4* f = D4FIELD_J(d, j);
        if (std::strcmp(F4NAME(f), kNumberField) == 0 || drop_blank[j - 1] || !blank(f)) continue;
        const std::string& value = drop_values[j - 1];
        check(F4TYPE(f) == 'M' ? F4MEMO_ASSIGN_N(f, value.data(), static_cast<unsigned>(value.size()))
                               : F4ASSIGN(f, value.c_str()),
              std::string("merge: field ") + F4NAME(f));
        ++filled;
    }
    return filled;
}

} // namespace

int cmd_merge(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    std::string private_option;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--private" && i + 1 < args.size())
            private_option = args[++i];
        else
            words.push_back(args[i]);
    }
    if (words.size() != 3) fail(kUsage);
    const std::string& table = words[0];
    const long keep = contact_number(words[1]), drop = contact_number(words[2]);
    if (keep == drop) fail("merge: KEEP and DROP are the same contact (" + words[1] + ")");

    const ContactFolders folders = contact_folders(table, private_option);
    Engine e;
    DATA4* d = e.open(table);
    e.c4.field_name_error = 0;
    FIELD4* ntnum = D4FIELD(d, kNumberField);
    if (!ntnum || !D4FIELD(d, "A") || !D4FIELD(d, "B")) fail("merge: " + table + " is not a contact table");
    const long keep_record = record_of(d, ntnum, keep, table);
    const long drop_record = record_of(d, ntnum, drop, table);
    refuse_seed(d, ntnum, keep_record, words[1], "KEEP");
    refuse_seed(d, ntnum, drop_record, words[2], "DROP");
    if (drop_record == kFirstRecord)
        fail("merge: contact " + words[2] + " is the table's first record, which is never deleted");

    lock_contact(d, keep_record, keep);
    lock_contact(d, drop_record, drop);

    // DROP as it is under its lock: its values, its files, its name.
    go_to_contact(d, ntnum, drop_record, drop);
    std::vector<std::string> drop_values;
    std::vector<bool> drop_blank;
    for (int j = 1; j <= D4NUM_FIELDS(d); ++j) {
        FIELD4* f = D4FIELD_J(d, j);
        drop_blank.push_back(blank(f));
        if (F4TYPE(f) != 'M') {
            drop_values.push_back(raw(f));
            continue;
        }
        E4SET(&e.c4, 0);
        const char* text = F4MEMO_STR(f);
        const unsigned length = F4MEMO_LEN(f);
        check(E4CODE(&e.c4), std::string("merge: memo ") + F4NAME(f) + " of contact " + words[2]);
        drop_values.emplace_back(text, length);
    }
    const ContactFiles drop_files = files_of(ntnum, folders);
    const std::string drop_name = contact_name(d);

    go_to_contact(d, ntnum, keep_record, keep);
    const ContactFiles keep_files = files_of(ntnum, folders);
    // Everything that can fail without a change is done first: a notes file that cannot be read, KEEP's
    // new notes that cannot be written aside, a folder where KEEP's picture or notes would go, stop the
    // merge here.
    const std::string drop_notes = read_file(drop_files.notes);
    std::string notes = read_file(keep_files.notes);
    std::unique_ptr<dos::AtomicFile> new_notes;
    if (!drop_notes.empty()) {
        if (!notes.empty()) {
            if (notes.size() < 2 || notes.compare(notes.size() - 2, 2, "\r\n") != 0) notes += "\r\n";
            notes +=
                "----- from contact " + words[2] + (drop_name.empty() ? "" : ", " + drop_name) + " -----\r\n";
        }
        notes += drop_notes;
        new_notes = written_aside(keep_files.notes, notes);
    }
    const bool move_picture = dos::file_exists(drop_files.picture) && !dos::file_exists(keep_files.picture);
    if (move_picture) require_file_name(keep_files.picture);

    const int filled = fill_blank_fields(d, drop_values, drop_blank);
    check(D4FLUSH(d), "merge: writing contact " + words[1]);

    std::string picture_done = "no picture moved";
    if (move_picture) {
        if (dos::rename(drop_files.picture, keep_files.picture) != 0)
            fail("merge: cannot move " + drop_files.picture + " to " + keep_files.picture +
                 "; stopped before contact " + words[2] + " was deleted, nothing lost");
        picture_done = "picture moved";
    } else if (dos::file_exists(drop_files.picture)) {
        picture_done = "picture " + drop_files.picture + " kept (contact " + words[1] + " has one)";
    }

    if (new_notes && !new_notes->commit())
        fail("merge: cannot write " + keep_files.notes + "; stopped before contact " + words[2] +
             " was deleted, nothing lost");

    go_to_contact(d, ntnum, drop_record, drop);
    check(D4DELETE(d), "merge: deleting contact " + words[2]);
    check(D4FLUSH(d), "merge: deleting contact " + words[2]);
    check(D4UNLOCK(d), "merge");
    // Its notes are in KEEP's now; a notes file that will not go is left, and only said.
    if (dos::file_exists(drop_files.notes) && dos::remove(drop_files.notes) != 0)
        std::fprintf(stderr, "pvdb: merge: could not remove %s\n", drop_files.notes.c_str());

    std::printf("contact %s merged into contact %s: %d field%s filled, %s, %s\n", words[2].c_str(),
                words[1].c_str(), filled, filled == 1 ? "" : "s", picture_done.c_str(),
                drop_notes.empty() ? "no notes to append" : "notes appended");
    return 0;
}

} // namespace pvdb
