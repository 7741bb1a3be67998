// The report writer: the shipped definitions drawn over a small contact table, queries, page breaks and
// group headings, one page drawn alone, refused definitions, where definitions are found, which tables
// a report closes, and memory that does not grow with the table.
#include "dos/shipped_file.h"
#include "temp_dir.h"
#include "xbase/report.h"
#include "xbase_test_util.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the heap in use (GCC ships no header for its allocator interface).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using pvtest::Engine;
using pvtest::write_file;

namespace {

// The program's contact tags (app/u4user1.cpp).
const char kNotDeleted[] = ".NOT. DELETED()";
const TAG4INFO kContactTags[] = {
    {"NTNUM", "NTNUM", kNotDeleted, 0, 0}, {"NAME", "A+B", kNotDeleted, 0, 0},
    {"FNAME", "B+A", kNotDeleted, 0, 0},   {"PHONE", "E", kNotDeleted, 0, 0},
    {"ZIP", "H", kNotDeleted, 0, 0},       {"MISC", "I+J", kNotDeleted, 0, 0},
    {"COMP", "C", kNotDeleted, 0, 0},      {"CITY", "F", kNotDeleted, 0, 0},
    {"STATE", "G", kNotDeleted, 0, 0},     {nullptr, nullptr, nullptr, 0, 0},
};

struct Contact {
    const char *last, *first, *company, *street, *phone, *city, *state, *zip, *aux, *fax;
    int number;
    bool deleted;
};

// Two John Smiths (numbers 17 and 18), a deleted contact, one with a name and a company alone.
const Contact kContacts[] = {
    {"Smith", "John", "Acme", "1 Main St", "555-0101", "Albany", "NY", "12207", "555-0102", "555-0103", 17,
     false},
    {"Brown", "Bob", "Old Co", "2 Gone Rd", "555-0401", "Troy", "NY", "12180", "", "", 20, true},
    {"Smith", "John", "", "9 Elm St", "555-0201", "Boston", "MA", "02108", "", "", 18, false},
    {"Adams", "Ann", "Zeta Corp", "5 Oak Ave", "555-0301", "Buffalo", "NY", "14201", "", "", 12, false},
    {"Clark", "", "Beta Inc", "", "", "", "", "", "", "", 5, false},
    {"Smith", "Jane", "Acme", "3 Pine Rd", "555-0601", "Newark", "NJ", "07102", "", "", 171, false},
};

// The test canvas measures every byte as 100 twips wide, so a width of n characters is 100 n twips.
constexpr long kByteWidth = 100;

struct Drawn {
    long x, y;
    std::string text; // "--" for a line
    std::string font; // "Arial 10 b"
    int align;
    bool operator==(const Drawn&) const = default;
};

class RecordingCanvas : public ReportCanvas {
  public:
    struct Page {
        long number;
        std::vector<Drawn> drawn;
    };

    void begin_document(long w, long h, int l, const char* t) override {
        width = w, height = h, landscape = l, title = t;
        ++documents;
    }
    void begin_page(long page) override { pages.push_back({page, {}}); }
    void text(long x, long y, const char* t, int len, const REPORT4FONT& f, int align) override {
        std::string font = std::string(f.face) + " " + std::to_string(f.size) + (f.bold ? " b" : "") +
                           (f.italic ? " i" : "");
        pages.back().drawn.push_back({x, y, std::string(t, static_cast<size_t>(len)), font, align});
    }
    void line(long x1, long y1, long, long, long) override {
        pages.back().drawn.push_back({x1, y1, "--", "", 0});
    }
    int end_page() override { return 0; }
    void end_document() override { ++ended; }
    long text_width(const char*, int len, const REPORT4FONT&) override { return len * kByteWidth; }

    // The texts of page i in the order they were drawn.
    std::vector<std::string> texts(size_t i) const {
        std::vector<std::string> out;
        for (const Drawn& d : pages.at(i).drawn)
            if (d.text != "--") out.push_back(d.text);
        return out;
    }

    long width = 0, height = 0;
    int landscape = -1;
    std::string title;
    int documents = 0, ended = 0;
    std::vector<Page> pages;
};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Reports : public ::testing::Test {
  protected:
    void SetUp() override {
        e.c4.safety = 0;
        phn = D4CREATE(&e.c4, (dir / "PHN").c_str(), pvtest::kContactFields, kContactTags);
        ASSERT_NE(phn, nullptr);
        for (const Contact& c : kContacts) add(c);
    }

    void add(const Contact& c) {
        D4APPEND_START(phn, 0);
        D4BLANK(phn);
        const char* values[] = {c.last, c.first, c.company, c.street, c.phone, c.city, c.state, c.zip};
        const char* names[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
        for (int i = 0; i < 8; ++i) F4ASSIGN(D4FIELD(phn, names[i]), values[i]);
        F4ASSIGN(D4FIELD(phn, "K"), c.aux);
        F4ASSIGN(D4FIELD(phn, "M"), c.fax);
        F4ASSIGN_INT(D4FIELD(phn, "NTNUM"), c.number);
        ASSERT_EQ(D4APPEND(phn), 0);
        if (c.deleted) D4DELETE(phn);
        D4UNLOCK(phn);
    }

    static std::string shipped(const char* name) { return std::string(PV_REPORTS) + "/" + name; }

    REPORT4* load(const std::string& path, int open_files = 0) {
        return REPORT4RETRIEVE(&e.c4, path.c_str(), open_files);
    }

    // Draws the whole report; the number of pages REPORT4DO gave.
    int run(REPORT4* r, RecordingCanvas& canvas) {
        REPORT4CANVAS(r, &canvas);
        return REPORT4DO(r);
    }

    static std::string today() {
        char date[9], shown[9];
        DATE4TODAY(date);
        DATE4FORMAT(date, shown, "MM/DD/YY");
        return shown;
    }

    pvtest::TempDir dir;
    Engine e;
    DATA4* phn = nullptr;
};

} // namespace

// Each list's frame and rows, in the order drawn: deleted records left out, namesakes in record order,
// blank values not drawn.
TEST_F(Reports, ShippedListsDrawTheirRecordsByTheirTag) {
    const std::vector<std::string> frame = {today(), "Page 1"};
    // Columns stand side by side from the left margin (720), as wide as their lengths, 144 apart, on a
    // turned letter sheet.
    struct Case {
        const char* file;
        std::vector<std::string> expected;
        std::vector<long> heading_x;
    } cases[] = {
        {"SIMP.REP",
         concat(concat({"Contact Phone"}, frame),
                {"Last Name", "First Name", "Phone",    "Aux. Phone", "Fax",      //
                 "Adams",     "Ann",        "555-0301",                           // 4
                 "Clark",                                                         // 5
                 "Smith",     "Jane",       "555-0601",                           // 6
                 "Smith",     "John",       "555-0101", "555-0102",   "555-0103", // 1
                 "Smith",     "John",       "555-0201"}),                         // 3
         {720, 4176, 7344, 9936, 12528}},
        {"NADD.REP",
         concat(concat({"Name Address"}, frame), {"Name",        "Street",    "City",    "State", "Zip",   //
                                                  "Adams, Ann",  "5 Oak Ave", "Buffalo", "NY",    "14201", //
                                                  "Clark",                                                 //
                                                  "Smith, Jane", "3 Pine Rd", "Newark",  "NJ",    "07102", //
                                                  "Smith, John", "1 Main St", "Albany",  "NY",    "12207", //
                                                  "Smith, John", "9 Elm St",  "Boston",  "MA",    "02108"}),
         {720, 6696, 9504, 12456, 13320}},
        {"CADD.REP",
         concat(concat({"Company Address"}, frame),
                {"Company",    "Name",       "Street",           "City, State, Zip", //
                 "John Smith", "9 Elm St",   "Boston, MA 02108",                     // no company sorts first
                 "Acme",       "John Smith", "1 Main St",        "Albany, NY 12207", //
                 "Acme",       "Jane Smith", "3 Pine Rd",        "Newark, NJ 07102", //
                 "Beta Inc",   "Clark",                                              //
                 "Zeta Corp",  "Ann Adams",  "5 Oak Ave",        "Buffalo, NY 14201"}),
         {720, 3312, 8712, 11232}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        REPORT4* r = load(shipped(c.file));
        ASSERT_NE(r, nullptr) << (e.reports.empty() ? "" : e.reports.back());
        RecordingCanvas canvas;
        ASSERT_EQ(run(r, canvas), 1);
        EXPECT_EQ(canvas.texts(0), c.expected);
        std::vector<long> heading_x;
        for (const Drawn& d : canvas.pages[0].drawn)
            if (d.font == "Arial 10 b") heading_x.push_back(d.x);
        EXPECT_EQ(heading_x, c.heading_x);
        EXPECT_EQ(canvas.width, 15840);
        EXPECT_EQ(canvas.height, 12240);
        EXPECT_EQ(canvas.landscape, 1);
        EXPECT_EQ(canvas.ended, 1);
        EXPECT_EQ(REPORT4PAGECOUNT(r), 1);
        EXPECT_EQ(REPORT4FREE(r, 1, 1), 0);
    }
    EXPECT_TRUE(e.reports.empty());
}

TEST_F(Reports, AQueryKeepsOnlyItsRecordsUntilCleared) {
    REPORT4* r = load(shipped("SIMP.REP"));
    ASSERT_NE(r, nullptr);
    RELATE4* rel = REPORT4RELATION(r);
    auto last_names = [&] {
        RecordingCanvas canvas;
        int pages = run(r, canvas);
        std::vector<std::string> out;
        if (pages < 1) return out;
        for (const Drawn& d : canvas.pages[0].drawn)
            if (d.x == 720 && d.font == "Arial 9" && d.text != today()) out.push_back(d.text); // column 1
        return out;
    };
    ASSERT_EQ(RELATE4QUERY_SET(rel, "PHN->G = 'NY'"), 0);
    EXPECT_EQ(last_names(), (std::vector<std::string>{"Adams", "Smith"})); // Brown is deleted
    ASSERT_EQ(RELATE4QUERY_SET(rel, ""), 0);
    EXPECT_EQ(last_names().size(), 5u);
    ASSERT_EQ(RELATE4QUERY_SET(rel, "PHN->C = 'Acme' .AND. PHN->B = 'Jane'"), 0);
    EXPECT_EQ(last_names(), (std::vector<std::string>{"Smith"}));

    // A query that does not parse, or is not logical, prints nothing rather than everything.
    EXPECT_LT(RELATE4QUERY_SET(rel, "PHN->G = "), 0);
    RecordingCanvas refused;
    EXPECT_EQ(run(r, refused), e4expr);
    EXPECT_TRUE(refused.pages.empty());
    EXPECT_EQ(refused.documents + refused.ended, 0) << "a printer would get a blank sheet";
    EXPECT_EQ(RELATE4QUERY_SET(rel, "PHN->A"), e4typeSub);
    EXPECT_EQ(RELATE4TOP(rel), e4typeSub);
    ASSERT_EQ(RELATE4QUERY_SET(rel, nullptr), 0);
    EXPECT_EQ(last_names().size(), 5u);
    REPORT4FREE(r, 1, 1);
}

TEST_F(Reports, TheEnvelopeOfOneContactAmongNamesakes) {
    REPORT4* r = load(shipped("ENVEL.REP"));
    ASSERT_NE(r, nullptr) << (e.reports.empty() ? "" : e.reports.back());
    ASSERT_EQ(RELATE4QUERY_SET(REPORT4RELATION(r), "PHN->NTNUM=     17"), 0);
    RecordingCanvas canvas;
    ASSERT_EQ(run(r, canvas), 1);
    // A #10 envelope fed landscape; the block 4.25 in from the left, 2 in down, 12-point lines.
    EXPECT_EQ(canvas.width, 13680);
    EXPECT_EQ(canvas.height, 5940);
    EXPECT_EQ(canvas.landscape, 1);
    const std::vector<Drawn> expected = {{6120, 2880, "John Smith", "Arial 12", report4left},
                                         {6120, 3168, "Acme", "Arial 12", report4left},
                                         {6120, 3456, "1 Main St", "Arial 12", report4left},
                                         {6120, 3744, "Albany, NY 12207", "Arial 12", report4left}};
    EXPECT_EQ(canvas.pages[0].drawn, expected);

    // Every contact by number, one a page; a blank company closes up, a contact without an address
    // has a short block.
    ASSERT_EQ(RELATE4QUERY_SET(REPORT4RELATION(r), nullptr), 0);
    RecordingCanvas all;
    ASSERT_EQ(run(r, all), 5);
    EXPECT_EQ(all.texts(0), (std::vector<std::string>{"Clark", "Beta Inc"}));
    EXPECT_EQ(all.texts(1),
              (std::vector<std::string>{"Ann Adams", "Zeta Corp", "5 Oak Ave", "Buffalo, NY 14201"}));
    EXPECT_EQ(all.texts(2), canvas.texts(0));
    EXPECT_EQ(all.texts(3), (std::vector<std::string>{"John Smith", "9 Elm St", "Boston, MA 02108"}));
    EXPECT_EQ(all.pages[3].drawn[1].y, 3168);
    EXPECT_EQ(all.texts(4)[0], "Jane Smith");

    ASSERT_EQ(RELATE4QUERY_SET(REPORT4RELATION(r), "PHN->NTNUM = 99"), 0);
    RecordingCanvas none;
    EXPECT_EQ(run(r, none), 0); // no envelope at all, not even a document
    EXPECT_EQ(none.documents + none.ended, 0);
    EXPECT_EQ(REPORT4PAGECOUNT(r), 0);
    REPORT4FREE(r, 1, 1);
}

// A page 3 in high with half-inch margins has 2880 twips; the headings take 240 + 120, so 10 rows of
// 240 fit; a footer takes 240 + 120 more (9 rows); a 14-point title 336 + 120 more (8 rows).
TEST_F(Reports, PagesBreakAtTheirLineCount) {
    for (int i = 0; i < 20; ++i)
        add({"Smith", "John", "", "", ("555-1" + std::to_string(100 + i)).c_str(), "", "", "", "", "",
             100 + i, false});
    struct Case {
        const char* extra;
        std::vector<size_t> rows;
    } cases[] = {
        {"", {10, 10, 5}},
        {"footer: Page {page}\n", {9, 9, 7}},
        {"title: T\nfooter: Page {page}\n", {7, 7, 7, 4}},
        {"title: T\n", {8, 8, 8, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        write_file(dir / "BREAK.REP",
                   std::string("page: 4in x 3in\nmargins: 0.5in\ntable: PHN\norder: NAME\n") + c.extra +
                       "column: 20 left \"Name\" \"#\" + PHN->A\n");
        REPORT4* r = load(dir / "BREAK.REP");
        ASSERT_NE(r, nullptr) << (e.reports.empty() ? "" : e.reports.back());
        RecordingCanvas canvas;
        ASSERT_EQ(run(r, canvas), static_cast<int>(c.rows.size()));
        for (size_t p = 0; p < c.rows.size(); ++p) {
            size_t rows = 0;
            for (const std::string& t : canvas.texts(p)) rows += t[0] == '#';
            EXPECT_EQ(rows, c.rows[p]) << "page " << p;
            EXPECT_EQ(canvas.pages[p].number, static_cast<long>(p));
        }
        REPORT4FREE(r, 1, 1);
    }
}

// A group heading comes before its group's first row and again at the top of a page the group goes on
// to; it never ends a page without a row under it.
TEST_F(Reports, GroupHeadingsKeepWithTheirFirstRow) {
    // 2 in high: 1440 - 360 for the headings leaves 1080, four lines of 240.
    write_file(dir / "GROUP.REP", "page: 4in x 2in\nmargins: 0.5in\ntable: PHN\norder: STATE\n"
                                  "group: PHN->G\ngroup-heading: State {group}\n"
                                  "column: 20 left \"Name\" \"#\" + PHN->A\n");
    REPORT4* r = load(dir / "GROUP.REP");
    ASSERT_NE(r, nullptr) << (e.reports.empty() ? "" : e.reports.back());
    RecordingCanvas canvas;
    ASSERT_EQ(run(r, canvas), 3);
    using V = std::vector<std::string>;
    EXPECT_EQ(canvas.texts(0), (V{"Name", "State", "#Clark", "State MA", "#Smith"}));
    EXPECT_EQ(canvas.texts(1), (V{"Name", "State NJ", "#Smith", "State NY", "#Smith"}));
    EXPECT_EQ(canvas.texts(2), (V{"Name", "State NY", "#Adams"}));
    REPORT4FREE(r, 1, 1);
}

// REPORT4PAGE draws what REPORT4DO drew on that page, in any order, however the program has moved the
// table, and gives the table back as it was; page breaks fall among namesakes, whose order the places
// must keep.
TEST_F(Reports, OnePageAloneIsThatPageOfTheDocument) {
    for (int i = 0; i < 20; ++i)
        add({"Smith", "John", "", "", ("555-1" + std::to_string(100 + i)).c_str(), "", "", "", "", "",
             100 + i, false});
    write_file(dir / "PAGES.REP",
               "page: 4in x 3in\nmargins: 0.5in\ntable: PHN\norder: NAME\nfooter: Page {page}\n"
               "column: 10 left \"Name\" PHN->A\ncolumn: 10 left \"Phone\" PHN->E\n");
    REPORT4* whole = load(dir / "PAGES.REP");
    ASSERT_NE(whole, nullptr) << (e.reports.empty() ? "" : e.reports.back());
    RecordingCanvas document;
    ASSERT_EQ(run(whole, document), 3);
    REPORT4FREE(whole, 1, 1);

    REPORT4* r = load(dir / "PAGES.REP");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(REPORT4PAGECOUNT(r), -1);
    D4TAG_SELECT(phn, D4TAG(phn, "PHONE"));
    for (long page : {2L, 0L, 1L, 2L, 1L}) {
        SCOPED_TRACE(page);
        D4GO(phn, 4);
        RecordingCanvas one;
        ASSERT_EQ(REPORT4PAGE(r, page, &one), 0);
        ASSERT_EQ(one.pages.size(), 1u);
        EXPECT_EQ(one.pages[0].number, page);
        EXPECT_EQ(one.pages[0].drawn, document.pages[static_cast<size_t>(page)].drawn);
        EXPECT_EQ(one.documents, 0);
        EXPECT_EQ(D4RECNO(phn), 4);
        EXPECT_EQ(D4TAG_SELECTED(phn), D4TAG(phn, "PHONE"));
    }
    EXPECT_EQ(REPORT4PAGECOUNT(r), 3);
    RecordingCanvas past;
    EXPECT_EQ(REPORT4PAGE(r, 3, &past), r4eof);
    EXPECT_TRUE(past.pages.empty());
    // The places written down: pages 1 and 2, four bytes of record number and the 50-byte key each.
    EXPECT_EQ(r->pages().places_known(), 2);
    EXPECT_LE(r->pages().place_bytes(), 4 * 54u);
    REPORT4FREE(r, 1, 1);
}

TEST_F(Reports, DefinitionsThatCannotBeUsedAreRefusedWithTheirLine) {
    const std::string ok_column = "column: 5 left \"A\" PHN->A\n";
    std::string many_columns = "table: PHN\n", huge = many_columns;
    for (int i = 0; i < 40; ++i) many_columns += ok_column;
    for (int i = 0; i < 10000; ++i) huge += ok_column;
    struct Case {
        std::string text;
        std::string reason;
    } cases[] = {
        {"table: PHN\ncolour: red\n" + ok_column, "line 2: unknown key \"colour\""},
        {"table: PHN\njust words\n", "line 2: expected \"key: value\""},
        {"title: a\ntable: PHN\ntitle: b\n" + ok_column, "line 3: \"title\" given twice (first on line 1)"},
        {"page: 0in x 11in\ntable: PHN\n" + ok_column, "line 1: page: a side is less than half an inch"},
        {"page: 99999in x 11in\ntable: PHN\n" + ok_column, "line 1: page: 99999in is more than 100 inches"},
        {"table: PHN\nmargins: 5in\n" + ok_column, "line 2: the margins leave nothing of the page"},
        {"table: PHN\nmargins: 1cm\n" + ok_column, "line 2: margins: \"1cm\" needs a unit, in or mm"},
        {many_columns, "line 34: more than 32 columns"},
        {huge, "larger than 65536 bytes"},
        {"table: PHN\nbody-font: Arial 200\n" + ok_column,
         "line 2: font: the size is not between 4 and 144 points"},
        {"table: PHN\ntitle: {pages}\n" + ok_column, "line 2: unknown field {pages}"},
        {ok_column, "no \"table\" line names the table"},
        {"table: PHN\nmargins: 1in\n", "BAD.REP: no \"column\" line"}, // no line of its own to blame
        {"table: PHN\ncolumn: 5 left \"A\" PHN->A +\n", "line 2: column \"PHN->A +\": "},
        {"table: PHN\ncolumn: 5 left \"A\" PHN->QQ\n", "line 2: column \"PHN->QQ\": no field \"QQ\""},
        {"table: XYZ\n" + ok_column, "line 1: no table with the alias XYZ is open"},
        {"table: PHN\norder: NOPE\n" + ok_column, "line 2: the table PHN has no tag NOPE"},
        {"page: 1in x 1in\nmargins: 0.25in\ntable: PHN\ntitle: T\n" + ok_column,
         "line 2: the page has no room for a line of records"},
        {"table: PHN\nlayout: block\nline: PHN->A\n", "BAD.REP: no \"block\" line places the block"},
        {"table: PHN\nlayout: block\nblock: 1in 1in\nline: PHN->A\n" + ok_column,
         "line 5: \"column\" belongs to \"layout: columns\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        write_file(dir / "BAD.REP", c.text);
        e.reports.clear();
        E4SET(&e.c4, 0);
        EXPECT_EQ(load(dir / "BAD.REP"), nullptr);
        EXPECT_EQ(e.c4.error_code, e4report);
        ASSERT_EQ(e.reports.size(), 1u);
        EXPECT_NE(e.reports[0].find(c.reason), std::string::npos) << e.reports[0];
        EXPECT_NE(e.reports[0].find("BAD.REP"), std::string::npos) << e.reports[0];
    }

    // A missing definition is an open error, reported only while open_error is on.
    e.reports.clear();
    EXPECT_EQ(load(dir / "NOSUCH.REP"), nullptr);
    EXPECT_EQ(e.c4.error_code, e4open);
    EXPECT_EQ(e.reports.size(), 1u);
    e.c4.open_error = 0;
    E4SET(&e.c4, 0);
    EXPECT_EQ(load("NOSUCH.REP"), nullptr);
    EXPECT_EQ(e.c4.error_code, e4open);
    EXPECT_EQ(e.reports.size(), 1u);
}

// A bare name is looked for in the current folder, then beside the program.
TEST_F(Reports, ABareNameIsFoundHereThenBesideTheProgram) {
    const std::string name = "LOOK" + std::to_string(::getpid()) + ".REP";
    const std::string beside = dos::program_folder() + name;
    ASSERT_FALSE(dos::program_folder().empty());
    const std::string body = "table: PHN\ncolumn: 5 left \"A\" PHN->A\n";
    write_file(beside, "title: Beside\n" + body);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    auto title_of = [&](const std::string& file) {
        REPORT4* r = load(file);
        if (!r) return std::string("<none>");
        RecordingCanvas canvas;
        run(r, canvas);
        REPORT4FREE(r, 1, 1);
        return canvas.title;
    };
    EXPECT_EQ(title_of(name), "Beside");
    write_file(dir / name, "title: Here\n" + body);
    EXPECT_EQ(title_of(name), "Here");
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(title_of(lower), "Here");               // spelt in any case, as DOS names are
    EXPECT_EQ(title_of("NOWHERE/" + name), "<none>"); // a name with a folder is not looked for elsewhere
    EXPECT_EQ(::chdir(cwd), 0);
    std::remove(beside.c_str());
}

// A report never closes a table the program opened; one it opened itself goes with its relation.
TEST_F(Reports, FreeingClosesOnlyTheTablesTheReportOpened) {
    REPORT4* r = load(shipped("SIMP.REP"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(REPORT4DO(r), e4parm); // no canvas yet
    int marker = 0;
    REPORT4PARENT(r, &marker);
    EXPECT_EQ(REPORT4PARENT_GET(r), &marker);
    REPORT4FREE(r, 1, 1);
    EXPECT_EQ(D4RECCOUNT(phn), 6);
    EXPECT_EQ(D4GO(phn, 1), 0);
    EXPECT_EQ(pvtest::field_text(phn, "A").substr(0, 5), "Smith");

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    {
        Engine other; // no table open: the report opens PHN.DBF from the current folder
        r = REPORT4RETRIEVE(&other.c4, shipped("SIMP.REP").c_str(), 1);
        ASSERT_NE(r, nullptr);
        RELATE4* rel = REPORT4RELATION(r);
        REPORT4FREE(r, 0, 1); // the relation stays, and its table with it
        EXPECT_EQ(RELATE4TOP(rel), 0);
        EXPECT_EQ(RELATE4NEXT(rel), 0);
        RELATE4FREE(rel, 1);
        EXPECT_EQ(REPORT4RETRIEVE(&other.c4, shipped("SIMP.REP").c_str(), 0), nullptr) << "PHN was closed";
        EXPECT_EQ(other.c4.error_code, e4report);
    }
    EXPECT_EQ(::chdir(cwd), 0);
}

namespace {

// The heap in use now: what the allocator has handed out and not had back.
size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Counts pages and keeps the most heap in use at any page's end, above what was in use when the
// document began.
class MeasuringCanvas : public ReportCanvas {
  public:
    void begin_document(long, long, int, const char*) override { start = heap_in_use(); }
    void begin_page(long) override {}
    void text(long, long, const char*, int, const REPORT4FONT&, int) override { ++texts; }
    void line(long, long, long, long, long) override {}
    int end_page() override {
        ++pages;
        size_t now = heap_in_use();
        if (now > start) most = std::max(most, now - start);
        return 0;
    }
    void end_document() override {}
    long text_width(const char*, int len, const REPORT4FONT&) override { return len * kByteWidth; }

    size_t start = 0, most = 0;
    long pages = 0, texts = 0;
};

} // namespace

// A list ten times longer uses no more memory while it is drawn, beyond the places of its pages.
TEST_F(Reports, MemoryDoesNotGrowWithTheTable) {
    // Records wide enough that both tables are larger than the engine's read-ahead block (64 KB), which
    // is a fixed cost.
    const FIELD4INFO fields[] = {{"A", 'C', 200, 0}, {nullptr, 0, 0, 0}};
    auto measure = [&](int records, const std::string& alias) {
        DATA4* d = D4CREATE(&e.c4, (dir / alias).c_str(), fields, nullptr);
        for (int i = 0; i < records; ++i) {
            D4APPEND_START(d, 0);
            F4ASSIGN(D4FIELD(d, "A"), ("Name " + std::to_string(i)).c_str());
            D4APPEND(d);
        }
        D4UNLOCK(d);
        write_file(dir / "BIG.REP", "table: " + alias + "\ncolumn: 20 left \"A\" " + alias + "->A\n");
        REPORT4* r = load(dir / "BIG.REP");
        MeasuringCanvas canvas;
        REPORT4CANVAS(r, &canvas);
        EXPECT_EQ(REPORT4DO(r), canvas.pages);
        EXPECT_EQ(canvas.texts, canvas.pages + records); // the heading on each page, a row per record
        EXPECT_EQ(r->pages().places_known(), canvas.pages - 1);
        EXPECT_LE(r->pages().place_bytes(),
                  2 * 4 * static_cast<size_t>(canvas.pages)); // record order: 4 bytes
        REPORT4FREE(r, 1, 1);
        D4CLOSE(d);
        return canvas.most;
    };
    const size_t small = measure(400, "SMALL");
    const size_t large = measure(4000, "LARGE");
    // Per record, even 8 bytes would be 28 800 more; the places of 70-odd more pages are a few hundred.
    EXPECT_LT(large, small + 8 * 1024) << "small " << small << ", large " << large;
}
