// pvdb: inspect and maintain Parvela's dBASE tables from a shell.
//
//   pvdb create TABLE --field NAME:TYPE:LEN[:DEC] ... [--tag NAME:EXPR[:FILTER][:unique][:descending] ...]
//                                                      a new, empty table (and its production index, and
//                                                      for memo fields, NAME:M, its memo file)
//   pvdb info TABLE                                    header and field layout
//   pvdb tags TABLE                                    the tags of its production index
//   pvdb dump TABLE [--deleted] [--tag NAME] [--recno] records as CSV (RFC 4180), in record or tag order;
//                                                      memo fields as their text
//   pvdb seek TABLE TAG KEY                            the seek's result code, then the record found
//   pvdb check TABLE                                   every tag against the table: one line per fault,
//                                                      and one for blocks that belong to nothing
//   pvdb reindex TABLE                                 build every tag again
//   pvdb import TABLE FILE.csv                         append the rows of a CSV file (memo text too)
//   pvdb delete TABLE RECNO ...                        mark records deleted
//   pvdb recall TABLE RECNO ...                        take the deletion mark off
//   pvdb pack TABLE                                    remove the deleted records for good
//   pvdb vcard export TABLE [--out FILE] [--version 3.0] [--private DIR]
//                                                      the contacts as vCards (4.0, or 3.0), with their
//                                                      picture (PNG) and notes
//   pvdb vcard import TABLE FILE... [--private DIR]    each card a new contact with the next number, its
//                                                      picture and notes files
//   pvdb ical export SCHED [--out FILE]                the appointments as an iCalendar file, alarms too
//   pvdb duplicates TABLE                              groups of contacts that are probably one person (CSV,
//                                                      a row per member): the same telephone digits,
//                                                      names swapped, or a name one typo off in the same
//                                                      company or city
//   pvdb merge TABLE KEEP DROP [--private DIR]         contact DROP folded into contact KEEP (numbers)
//   pvdb --help                                        these command lines (also -h)
//
// Table names are DOS or Linux names; ".DBF" is added when there is no extension. Values pass through
// as the bytes the table stores. Exit status 0 on success, 1 with a one-line message on failure.
#include "commands.h"
#include "csv.h"
#include "pvdb_common.h"
#include "xbase/index_check.h"
#include "xbase/table.h"
#include "xbase/xbase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace pvdb;

// Memo fields a dump could not read: how many, and the engine's words for the first.
struct MemoFailures {
    long count = 0;
    std::string first;
};

// The value of a field as the dump shows it: a memo's text as it is stored, other fields without the
// blanks that pad them. A memo that cannot be read shows as empty and is counted in `failures`.
std::string shown_value(FIELD4* f, MemoFailures& failures) {
    if (F4TYPE(f) == 'M') {
        CODE4* c4 = D4CODE(f->table);
        E4SET(c4, 0);
        engine_message().clear();
        const char* text = F4MEMO_STR(f);
        unsigned len = F4MEMO_LEN(f);
        if (E4CODE(c4) < 0) {
            if (failures.count++ == 0) failures.first = engine_message();
            return "";
        }
        return std::string(text, len);
    }
    std::string text(F4PTR(f), static_cast<size_t>(F4LEN(f)));
    if (F4TYPE(f) == 'N' || F4TYPE(f) == 'F') text = trim_left(text);
    return trim_right(text);
}

long parse_recno(const std::string& s) {
    char* end = nullptr;
    long n = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || n < 1) fail("not a record number: " + s);
    return n;
}

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::stringstream ss(text);
    for (std::string part; std::getline(ss, part, sep);) parts.push_back(part);
    return parts;
}

// The strings of a --tag argument: name, expression, filter, then the words "unique" and "descending".
struct TagSpec {
    std::string name, expression, filter;
    bool unique = false, descending = false;
};

TagSpec parse_tag(const std::string& text) {
    std::vector<std::string> parts = split(text, ':');
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) fail("bad tag definition: " + text);
    TagSpec t{parts[0], parts[1], parts.size() > 2 ? parts[2] : ""};
    for (size_t i = 3; i < parts.size(); ++i) {
        if (parts[i] == "unique")
            t.unique = true;
        else if (parts[i] == "descending")
            t.descending = true;
        else
            fail("bad tag flag \"" + parts[i] + "\" (unique or descending)");
    }
    return t;
}

int cmd_create(const std::vector<std::string>& args) {
    if (args.empty())
        fail("usage: pvdb create TABLE --field NAME:TYPE:LEN[:DEC] ... [--tag NAME:EXPR[:FILTER]...]");
    std::vector<std::string> names;
    std::vector<FIELD4INFO> fields;
    std::vector<TagSpec> tag_specs;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--tag" && i + 1 < args.size()) {
            tag_specs.push_back(parse_tag(args[++i]));
            continue;
        }
        if (args[i] != "--field" || i + 1 >= args.size()) fail("expected --field NAME:TYPE:LEN[:DEC]");
        std::vector<std::string> parts = split(args[++i], ':');
        if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 1)
            fail("bad field definition: " + args[i]);
        names.push_back(parts[0]);
        fields.push_back(FIELD4INFO{nullptr, parts[1][0], parts.size() > 2 ? std::atoi(parts[2].c_str()) : 0,
                                    parts.size() > 3 ? std::atoi(parts[3].c_str()) : 0});
    }
    if (fields.empty()) fail("a table needs at least one --field");
    for (size_t i = 0; i < fields.size(); ++i) fields[i].name = names[i].c_str();
    fields.push_back(FIELD4INFO{nullptr, 0, 0, 0});
    std::vector<TAG4INFO> tags;
    for (const TagSpec& t : tag_specs)
        tags.push_back(TAG4INFO{t.name.c_str(), t.expression.c_str(),
                                t.filter.empty() ? nullptr : t.filter.c_str(), t.unique, t.descending});
    tags.push_back(TAG4INFO{nullptr, nullptr, nullptr, 0, 0});
    Engine e;
    DATA4* d = D4CREATE(&e.c4, args[0].c_str(), fields.data(), tags.data());
    if (!d) fail(engine_message().empty() ? "cannot create " + args[0] : engine_message());
    return 0;
}

int cmd_info(const std::vector<std::string>& args) {
    if (args.size() != 1) fail("usage: pvdb info TABLE");
    Engine e;
    DATA4* d = e.open(args[0]);
    long count = D4RECCOUNT(d);
    long deleted = 0;
    for (int rc = D4TOP(d); rc == 0; rc = D4SKIP(d, 1)) deleted += D4DELETED(d);
    const xbase::DbfHeader& h = d->header();
    std::printf("alias: %s\nversion: 0x%02X\nlast update: %04d-%02d-%02d\nlanguage driver: 0x%02X\n"
                "production index: %s\nrecords: %ld\ndeleted: %ld\nrecord width: %d\nfields: %d\n",
                D4ALIAS(d), h.version, h.year, h.month, h.day, h.language_driver, h.mdx_flag ? "yes" : "no",
                count, deleted, D4RECORD_WIDTH(d), D4NUM_FIELDS(d));
    for (int j = 1; j <= D4NUM_FIELDS(d); ++j) {
        FIELD4* f = D4FIELD_J(d, j);
        std::printf("  %-10s %c %3d %2d\n", F4NAME(f), F4TYPE(f), F4LEN(f), F4DECIMALS(f));
    }
    if (const xbase::MemoFile* memo = d->memo_file())
        std::printf("memo file: %s, %s blocks of %u bytes\n", d->memo_name().c_str(),
                    memo->flavour() == xbase::MemoFlavour::DBase4 ? "dBASE IV" : "dBASE III",
                    memo->block_bytes());
    else if (!d->memo_problem().empty())
        std::printf("memo file: %s: %s\n", d->memo_name().c_str(), d->memo_problem().c_str());
    return 0;
}

std::string record_row(DATA4* d, MemoFailures& failures, bool with_deleted, bool with_recno = false) {
    std::vector<std::string> row;
    if (with_recno) row.push_back(std::to_string(D4RECNO(d)));
    for (int j = 1; j <= D4NUM_FIELDS(d); ++j) row.push_back(shown_value(D4FIELD_J(d, j), failures));
    if (with_deleted) row.push_back(D4DELETED(d) ? "T" : "F");
    return csv::format_row(row);
}

TAG4* find_tag(Engine& e, DATA4* d, const std::string& name) {
    e.c4.tag_name_error = 0;
    TAG4* t = D4TAG(d, name.c_str());
    if (!t) fail("no tag " + name + " in " + std::string(D4ALIAS(d)));
    return t;
}

int cmd_dump(const std::vector<std::string>& args) {
    bool with_deleted = false, with_recno = false;
    std::string table, tag;
    const char* usage = "usage: pvdb dump TABLE [--deleted] [--tag NAME] [--recno]";
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--deleted")
            with_deleted = true;
        else if (args[i] == "--recno")
            with_recno = true;
        else if (args[i] == "--tag" && i + 1 < args.size())
            tag = args[++i];
        else if (table.empty())
            table = args[i];
        else
            fail(usage);
    }
    if (table.empty()) fail(usage);
    Engine e;
    DATA4* d = e.open(table);
    if (!tag.empty()) D4TAG_SELECT(d, find_tag(e, d, tag));
    std::vector<std::string> row;
    if (with_recno) row.push_back("_recno");
    for (int j = 1; j <= D4NUM_FIELDS(d); ++j) row.push_back(F4NAME(D4FIELD_J(d, j)));
    if (with_deleted) row.push_back("_deleted");
    std::string out = csv::format_row(row);
    MemoFailures failures;
    int rc = D4TOP(d);
    for (; rc == 0; rc = D4SKIP(d, 1)) {
        if (D4DELETED(d) && !with_deleted && tag.empty()) continue;
        out += record_row(d, failures, with_deleted, with_recno);
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    check(rc == r4eof || rc == r4bof ? 0 : rc, "dump " + table);
    if (std::fflush(stdout) != 0) return 1;
    // Every other value is dumped; the memos that could not be read are reported once, after them.
    if (failures.count == 1) fail(failures.first + " (dumped as empty)");
    if (failures.count > 1)
        fail(std::to_string(failures.count) +
             " memos could not be read and were dumped as empty; the first: " + failures.first);
    return 0;
}

int cmd_import(const std::vector<std::string>& args) {
    if (args.size() != 2) fail("usage: pvdb import TABLE FILE.csv");
    std::error_code ignored;
    if (std::filesystem::is_directory(args[1], ignored)) fail("cannot read " + args[1] + ": it is a folder");
    std::ifstream in(args[1], std::ios::binary);
    if (!in) fail("cannot read " + args[1]);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> rows;
    std::string why;
    if (!csv::parse(text, rows, why)) fail(args[1] + ": " + why);
    if (rows.empty()) fail(args[1] + ": no header row");
    Engine e;
    DATA4* d = e.open(args[0]);
    std::vector<FIELD4*> columns; // null for the _deleted column
    int deleted_column = -1;
    for (size_t c = 0; c < rows[0].size(); ++c) {
        if (rows[0][c] == "_deleted") {
            deleted_column = static_cast<int>(c);
            columns.push_back(nullptr);
            continue;
        }
        e.c4.field_name_error = 0;
        FIELD4* f = D4FIELD(d, rows[0][c].c_str());
        if (!f) fail(args[1] + ": no field " + rows[0][c] + " in " + args[0]);
        columns.push_back(f);
    }
    for (size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (row.size() != columns.size())
            fail(args[1] + ": row " + std::to_string(r + 1) + " has " + std::to_string(row.size()) +
                 " values for " + std::to_string(columns.size()) + " columns");
        check(D4APPEND_START(d, 0), "append");
        D4BLANK(d);
        for (size_t c = 0; c < row.size(); ++c) // a memo's text is written to the memo file here
            if (columns[c]) check(F4ASSIGN(columns[c], row[c].c_str()), "row " + std::to_string(r + 1));
        if (deleted_column >= 0 && (row[deleted_column] == "T" || row[deleted_column] == "t")) D4DELETE(d);
        check(D4APPEND(d), "append");
        check(D4UNLOCK(d), "append");
    }
    return 0;
}

int cmd_mark(const std::vector<std::string>& args, bool deleted) {
    if (args.size() < 2)
        fail(std::string("usage: pvdb ") + (deleted ? "delete" : "recall") + " TABLE RECNO ...");
    Engine e;
    DATA4* d = e.open(args[0]);
    for (size_t i = 1; i < args.size(); ++i) {
        long n = parse_recno(args[i]);
        int rc = D4GO(d, n);
        if (rc == r4entry) fail("no record " + args[i] + " in " + args[0]);
        check(rc, "record " + args[i]);
        check(deleted ? D4DELETE(d) : D4RECALL(d), "record " + args[i]);
        check(D4FLUSH(d), "record " + args[i]);
    }
    return 0;
}

int cmd_pack(const std::vector<std::string>& args) {
    if (args.size() != 1) fail("usage: pvdb pack TABLE");
    Engine e;
    DATA4* d = e.open(args[0]);
    check(D4PACK(d), "pack " + args[0]);
    check(D4UNLOCK(d), "pack " + args[0]);
    return 0;
}

int cmd_tags(const std::vector<std::string>& args) {
    if (args.size() != 1) fail("usage: pvdb tags TABLE");
    Engine e;
    DATA4* d = e.open(args[0]);
    for (TAG4* t = D4TAG_NEXT(d, nullptr); t; t = D4TAG_NEXT(d, t)) {
        std::vector<std::string> row{T4ALIAS(t), std::string(1, static_cast<char>(T4TYPE(t))), T4EXPR(t),
                                     T4FILTER(t)};
        if (T4UNIQUE(t)) row.push_back("unique");
        if (T4DESCENDING(t)) row.push_back("descending");
        std::fputs(csv::format_row(row).c_str(), stdout);
    }
    return 0;
}

int cmd_seek(const std::vector<std::string>& args) {
    if (args.size() != 3) fail("usage: pvdb seek TABLE TAG KEY");
    Engine e;
    DATA4* d = e.open(args[0]);
    D4TAG_SELECT(d, find_tag(e, d, args[1]));
    int rc = D4SEEK(d, args[2].c_str());
    check(rc, "seek");
    std::printf("%d\n", rc);
    MemoFailures failures;
    if (!D4EOF(d) && (rc == 0 || rc == r4after)) std::fputs(record_row(d, failures, false).c_str(), stdout);
    if (failures.count) fail(failures.first);
    return 0;
}

int cmd_check(const std::vector<std::string>& args) {
    if (args.size() != 1) fail("usage: pvdb check TABLE");
    Engine e;
    DATA4* d = e.open(args[0]);
    if (!d->index()) fail(args[0] + " has no production index");
    xbase::IndexCheck result = xbase::check_index(*d);
    for (const std::string& f : result.faults) std::printf("%s\n", f.c_str());
    // Space another writer lost is no fault: said in one line, and reindex gives it out again.
    if (result.lost_blocks)
        std::printf("%u block%s in no tag and not on the free list (unused space, not damage; pvdb reindex "
                    "reclaims %s)\n",
                    result.lost_blocks, result.lost_blocks == 1 ? " is" : "s are",
                    result.lost_blocks == 1 ? "it" : "them");
    return result.faults.empty() ? 0 : 1;
}

int cmd_reindex(const std::vector<std::string>& args) {
    if (args.size() != 1) fail("usage: pvdb reindex TABLE");
    Engine e;
    e.c4.open_error = 0;
    DATA4* d = D4OPEN(&e.c4, args[0].c_str());
    if (!d && e.c4.error_code <= e4entry && e.c4.error_code >= e4unique) {
        // An index that will not open is built again from its own tag definitions.
        E4SET(&e.c4, 0);
        e.c4.auto_open = 0;
        d = e.open(args[0]);
        check(d->repair_index(), "reindex " + args[0]);
    } else {
        if (!d) d = e.open(args[0]); // reports why it failed
        check(D4REINDEX(d), "reindex " + args[0]);
    }
    check(D4UNLOCK(d), "reindex " + args[0]);
    return 0;
}

// The command lines `pvdb --help` prints; the manual page's SYNOPSIS shows the same lines.
constexpr const char* kSynopsis =
    "pvdb create TABLE --field NAME:TYPE:LEN[:DEC] ... [--tag NAME:EXPR[:FILTER][:unique][:descending] ...]\n"
    "pvdb info TABLE\n"
    "pvdb tags TABLE\n"
    "pvdb dump TABLE [--deleted] [--tag NAME] [--recno]\n"
    "pvdb seek TABLE TAG KEY\n"
    "pvdb check TABLE\n"
    "pvdb reindex TABLE\n"
    "pvdb import TABLE FILE.csv\n"
    "pvdb delete TABLE RECNO ...\n"
    "pvdb recall TABLE RECNO ...\n"
    "pvdb pack TABLE\n"
    "pvdb vcard export TABLE [--out FILE] [--version 3.0] [--private DIR]\n"
    "pvdb vcard import TABLE FILE... [--private DIR]\n"
    "pvdb ical export SCHED [--out FILE]\n"
    "pvdb duplicates TABLE\n"
    "pvdb merge TABLE KEEP DROP [--private DIR]\n"
    "pvdb --help\n";

int usage() {
    std::fputs("pvdb: usage: pvdb "
               "create|info|tags|dump|seek|check|import|delete|recall|pack|reindex|vcard|ical|duplicates|"
               "merge ...\n",
               stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h") {
        std::fputs(kSynopsis, stdout);
        return 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (cmd == "create") return cmd_create(args);
        if (cmd == "info") return cmd_info(args);
        if (cmd == "dump") return cmd_dump(args);
        if (cmd == "import") return cmd_import(args);
        if (cmd == "delete") return cmd_mark(args, true);
        if (cmd == "recall") return cmd_mark(args, false);
        if (cmd == "pack") return cmd_pack(args);
        if (cmd == "tags") return cmd_tags(args);
        if (cmd == "seek") return cmd_seek(args);
        if (cmd == "check") return cmd_check(args);
        if (cmd == "reindex") return cmd_reindex(args);
        if (cmd == "vcard") return cmd_vcard(args);
        if (cmd == "ical") return cmd_ical(args);
        if (cmd == "duplicates") return cmd_duplicates(args);
        if (cmd == "merge") return cmd_merge(args);
        return usage();
    } catch (const Failure& f) {
        std::fprintf(stderr, "pvdb: %s\n", f.message.c_str());
        return 1;
    } catch (const std::exception& e) { // the library's own (a stream on a folder, memory): still one line
        std::fprintf(stderr, "pvdb: %s: %s\n", cmd.c_str(), e.what());
        return 1;
    }
}
