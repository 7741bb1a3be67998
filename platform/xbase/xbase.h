// xbase.h: the call surface of our xBase engine (dBASE IV tables).
//
// The program talks to its tables through these calls; the names are those the program was written
// against (D4OPEN, F4STR, ...), the behaviour is that of a dBASE IV engine with record and file locks
// shared between stations through the file system. Results: 0 for success, the positive r4... codes for
// conditions the caller tests (r4eof, r4locked, ...), the negative e4... codes for errors, which are also
// left in CODE4::error_code and reported through CODE4::error_report unless that kind of report is off.
//
// The engine knows nothing of windows: the program installs a report callback that shows a message box.
#pragma once

#include <cstdint>

namespace xbase {
class Context;
class Table;
struct Field;
class Expr;
class Tag;
class IndexFile;
} // namespace xbase

using DATA4 = xbase::Table;
using FIELD4 = xbase::Field;
using EXPR4 = xbase::Expr;
using TAG4 = xbase::Tag;
using INDEX4 = xbase::IndexFile;
struct CODE4;

// Conditions a caller tests.
enum : int {
    r4success = 0,
    r4found = 1,
    r4after = 2,
    r4eof = 3,
    r4bof = 4,
    r4entry = 5, // no such record
    r4locked = 50,
};

// Errors.
enum : int {
    e4close = -10,
    e4create = -20,
    e4lock = -50,
    e4open = -60,
    e4read = -70,
    e4remove = -80,
    e4seek = -100,
    e4unlock = -110,
    e4write = -120,
    e4data = -200, // a file that is not a valid table
    e4fieldName = -210,
    e4fieldType = -220,
    e4recordLen = -230,
    e4memo = -240,  // a memo that cannot be read or written: its file missing or damaged
    e4entry = -300, // -300 .. -340: index file errors
    e4index = -310,
    e4tagName = -330,
    e4unique = -340,
    e4expr = -400,          // an expression that does not parse
    e4typeSub = -410,       // operands of the wrong type
    e4unrecFunction = -420, // no such function
    e4unrecValue = -430,    // no such field or table
    e4numParms = -440,      // a function given the wrong number of arguments
    e4report = -500,        // a report definition that cannot be used, or a report that cannot run
    e4info = -910,
    e4memory = -920,
    e4parm = -930,
};

// One field of a table layout; a list ends with a null name.
struct FIELD4INFO {
    const char* name;
    int type; // 'C' character, 'N' numeric, 'F' float, 'D' date, 'L' logical, 'M' memo
    int len;
    int dec;
};

// One tag of a production index; a list ends with a null name.
struct TAG4INFO {
    const char* name;
    const char* expression;
    const char* filter; // null or empty: every record
    int unique;
    int descending;
};

using ERROR4CALLBACK = void (*)(CODE4* c4, int error_code, const char* text);

// The engine context: settings the program changes directly, and the open tables.
struct CODE4 {
    int auto_open;               // open the production index together with its table
    int create_error;            // report a failed create
    int open_error;              // report a failed open
    int tag_name_error;          // report an unknown tag name
    int field_name_error;        // report an unknown field name
    int lock_attempts;           // tries for a lock: 1 = one try, n = n tries, -1 = until granted
    int safety;                  // D4CREATE refuses to replace an existing file
    int error_code;              // the last error, until reset with E4SET
    char date_format[20];        // picture of DTOC() and friends, "MM/DD/YY"
    ERROR4CALLBACK error_report; // null: one line on stderr
    void* user_data;             // the caller's, for its report callback
    xbase::Context* impl;
};

// Context.
int D4INIT(CODE4* c4);
int D4INIT_UNDO(CODE4* c4);         // closes every table still open
int E4SET(CODE4* c4, int new_code); // returns the code it replaces
int E4CODE(CODE4* c4);

// Tables.
DATA4* D4OPEN(CODE4* c4, const char* name); // ".DBF" is added when the name has no extension
DATA4* D4CREATE(CODE4* c4, const char* name, const FIELD4INFO* fields, const TAG4INFO* tags);
int D4CLOSE(DATA4* d);
const char* D4ALIAS(DATA4* d);
int D4NUM_FIELDS(DATA4* d);
FIELD4* D4FIELD(DATA4* d, const char* name); // null (and e4fieldName) for an unknown name
FIELD4* D4FIELD_J(DATA4* d, int j);          // 1-based
int D4RECORD_WIDTH(DATA4* d);
CODE4* D4CODE(DATA4* d);

// Records.
int D4APPEND_START(DATA4* d, int use_memo_entries); // memo fields: copies of the current record's, or blank
int D4BLANK(DATA4* d);
int D4APPEND(DATA4* d); // the new record becomes current and stays locked until D4UNLOCK
int D4APPEND_BLANK(DATA4* d);
int D4GO(DATA4* d, long record);
long D4RECNO(DATA4* d);
long D4RECCOUNT(DATA4* d);
int D4TOP(DATA4* d);
int D4BOTTOM(DATA4* d);
int D4SKIP(DATA4* d, long n); // 0, r4eof past the end, r4bof before the beginning
int D4EOF(DATA4* d);
int D4BOF(DATA4* d);
int D4DELETE(DATA4* d);
int D4RECALL(DATA4* d);
int D4DELETED(DATA4* d);
int D4FLUSH(DATA4* d);
int D4PACK(DATA4* d);                        // removes deleted records; holds the file lock after
int D4ZAP(DATA4* d, long first, long count); // removes records first .. first+count-1
int D4LOCK(DATA4* d, long record);           // 0 or r4locked
int D4LOCK_FILE(DATA4* d);                   // 0 or r4locked
int D4UNLOCK(DATA4* d);                      // flushes, then releases every lock of the table

// The production index (NAME.MDX beside NAME.DBF) and its tags. D4CREATE with a tag list, and I4CREATE
// with a null name, build it; D4OPEN opens it while CODE4::auto_open is set. A damaged index gives a
// code between -340 and -300. With a tag selected, D4TOP, D4BOTTOM, D4SKIP and D4SEEK follow its order;
// without one, record order.
INDEX4* I4CREATE(DATA4* d, const char* name, const TAG4INFO* tags);
INDEX4* D4INDEX(DATA4* d, const char* name); // the open production index (name: null or its name)
TAG4* D4TAG(DATA4* d, const char* name);     // null (and e4tagName) for an unknown tag
TAG4* D4TAG_DEFAULT(DATA4* d);               // the selected tag, else the first
TAG4* D4TAG_NEXT(DATA4* d, TAG4* tag);       // the tag after `tag` (null: the first), null after the last
TAG4* D4TAG_SELECTED(DATA4* d);
void D4TAG_SELECT(DATA4* d, TAG4* tag); // null: record order
const char* T4ALIAS(TAG4* t);
const char* T4EXPR(TAG4* t);
const char* T4FILTER(TAG4* t);
int T4UNIQUE(TAG4* t);
int T4DESCENDING(TAG4* t);
int T4TYPE(TAG4* t); // 'C', 'N' or 'D'
// 0 found, r4after positioned on the next higher key, r4eof no higher key, r4entry no such record.
// A character key shorter than the tag's compares over its own length; numeric and date tags take the
// key as the number's text or as "CCYYMMDD".
int D4SEEK(DATA4* d, const char* key);
int D4SEEK_DOUBLE(DATA4* d, double key);
int D4REINDEX(DATA4* d); // 0, or r4locked when another station holds the table
double D4POSITION(DATA4* d);
int D4POSITION2(DATA4* d, double* result); // the current record's place, 0.0 .. 1.0
int D4POSITION_SET(DATA4* d, double fraction);

// Fields. F4STR's text lives in a buffer of the engine that the next F4STR overwrites. On a memo field
// F4STR and F4ASSIGN are F4MEMO_STR and F4MEMO_ASSIGN; F4PTR gives the block number's digits.
const char* F4NAME(FIELD4* f);
int F4TYPE(FIELD4* f);
int F4LEN(FIELD4* f);
int F4DECIMALS(FIELD4* f);
char* F4STR(FIELD4* f);
const char* F4PTR(FIELD4* f); // the field's bytes in the record, not terminated
int F4ASSIGN(FIELD4* f, const char* text);
int F4ASSIGN_INT(FIELD4* f, int value);
int F4ASSIGN_LONG(FIELD4* f, long value);
int F4ASSIGN_DOUBLE(FIELD4* f, double value);
int F4INT(FIELD4* f);
long F4LONG(FIELD4* f);
double F4DOUBLE(FIELD4* f);
int F4TRUE(FIELD4* f);

// Memo fields. F4MEMO_STR gives the current record's memo text (terminated; in the buffer F4STR uses),
// "" for no memo, and "" with e4memo when the memo file is missing or does not hold it whole.
// F4MEMO_ASSIGN writes the text as a new memo at once and gives the record its block number; the record
// itself is written as any change to it is. The old memo's blocks are not used again.
char* F4MEMO_STR(FIELD4* f);
unsigned F4MEMO_LEN(FIELD4* f);
int F4MEMO_ASSIGN(FIELD4* f, const char* text);
int F4MEMO_ASSIGN_N(FIELD4* f, const char* text, unsigned len);

// Expressions. EXPR4PARSE gives null (and an e4... code, reported unless error reporting is off) for
// an expression that does not parse; the others evaluate against the table's current record.
EXPR4* EXPR4PARSE(DATA4* d, const char* text);
int EXPR4TYPE(EXPR4* e);                // 'C', 'N', 'D' or 'L'
int EXPR4VTYPE(EXPR4* e);               // the same for the evaluated value
int EXPR4LEN(EXPR4* e);                 // the length of a character result
int EXPR4VARY(EXPR4* e, char** result); // the value's text in an engine buffer; returns its length
double EXPR4DOUBLE(EXPR4* e);
int EXPR4TRUE(EXPR4* e);
const char* EXPR4SOURCE(EXPR4* e);
void EXPR4FREE(EXPR4* e);

// One entry of the engine's operator and function table. Entries 14 to 51 are the operators; an entry
// without a name is the operator named before it, for other operand types. The table ends with code -1.
struct E4FUNCTIONS {
    const char* name; // null for an unnamed entry
    int name_len;
    int code;      // the entry's place in the table
    int type;      // result: 'C', 'N', 'D' or 'L'
    int num_parms; // -1: a varying number
    char parm_types[3];
};
const E4FUNCTIONS* EXPR4FUNCTIONS();

// Dates: "CCYYMMDD" texts (8 characters, blank for no date) and Julian day numbers as dBASE counts.
void DATE4TODAY(char* date);                                           // 9 bytes
void DATE4FORMAT(const char* date, char* result, const char* picture); // result: picture's length + 1
void DATE4INIT(char* date, const char* value, const char* picture);    // parse by picture
long DATE4LONG(const char* date);                                      // 0 for a blank date
void DATE4ASSIGN(char* date, long julian);                             // 0: blank
int DATE4DOW(const char* date);                                        // 1 Sunday .. 7 Saturday, 0 blank
int DATE4DAY(const char* date);
int DATE4MONTH(const char* date);
int DATE4YEAR(const char* date);
void DATE4TIME_NOW(char* time); // "HH:MM:SS", 9 bytes

// Reports. A report definition is a text file (docs/formats/report-definition.md) that names a table by
// its alias, the tag that orders it, and what each page shows: a title, a header and a footer, and either
// columns of expressions (one line per record) or a block of lines placed on the page (one record per
// page: an envelope, a label). The report writer draws through a ReportCanvas that the program implements
// on a device context (a preview on the screen, a printer); it knows nothing of windows.
//
// Units are twips (1/1440 inch), from the top-left corner of the page as it is printed (after its
// orientation: a landscape page is wider than high), y growing downwards. Texts are the table's bytes,
// code page 1252, given with their length and not terminated; the canvas converts them for its device.
//
// A report reads its table in the order of its tag, taking the records that are not deleted (and that
// the tag's filter keeps) and satisfy the relation's query. While it draws it moves the table, and puts
// the selected tag and the current record back before it returns.
namespace xbase {
class ReportWriter;
class Relation;
} // namespace xbase
using REPORT4 = xbase::ReportWriter;
using RELATE4 = xbase::Relation;

struct REPORT4FONT {
    const char* face; // as the definition names it: "Arial", "Courier New"
    int size;         // points
    int bold;
    int italic;
};

// How a text stands to its x.
enum : int {
    report4left = 0,   // x is the text's left edge
    report4center = 1, // x is its centre
    report4right = 2,  // x is its right edge
};

// What the program draws a report on. Pages come as begin_page, texts and lines, end_page; a document
// (REPORT4DO) wraps its pages in begin_document and end_document. Every call is made from inside
// REPORT4DO or REPORT4PAGE.
class ReportCanvas {
  public:
    virtual ~ReportCanvas() = default;
    // Pages of `width` x `height` twips; `landscape`: the paper is fed turned; `title` names the job.
    virtual void begin_document(long width, long height, int landscape, const char* title) = 0;
    virtual void begin_page(long page) = 0; // 0-based
    // `len` bytes of `text`, the top of its line at y, placed by `align` (report4left ...) on x.
    virtual void text(long x, long y, const char* text, int len, const REPORT4FONT& font, int align) = 0;
    virtual void line(long x1, long y1, long x2, long y2, long thickness) = 0;
    // 0 to go on; anything else ends the document after this page (a print job cancelled or failed).
    virtual int end_page() = 0;
    virtual void end_document() = 0;
    // The width `len` bytes of `text` take in `font`, in twips.
    virtual long text_width(const char* text, int len, const REPORT4FONT& font) = 0;
};

// Loads a definition. A bare name ("SIMP.REP") is looked for in the current folder (where a person may
// keep an edited copy), then beside the program, then in the shared data folder of an installed tree
// (<prefix>/share/pvwin/); a name with a folder is taken as it is. With `open_files` 0 the report uses
// the table already open in the context under the alias the definition names (the newest such); with 1
// it opens the table ALIAS.DBF from the current folder when no table of that alias is open. Null for a
// definition that is missing (e4open, reported unless CODE4::open_error is 0) or that cannot be used
// (e4report, reported with the file, the line and why: an unknown key, a bad size or expression, an
// unknown alias or tag, a page too small for one line).
REPORT4* REPORT4RETRIEVE(CODE4* c4, const char* file, int open_files);
// The report's relation: the program sets its query with RELATE4QUERY_SET.
RELATE4* REPORT4RELATION(REPORT4* r);
// Kept for the program (the window a preview or a print dialog belongs to); the report never uses it.
void REPORT4PARENT(REPORT4* r, void* parent);
void* REPORT4PARENT_GET(REPORT4* r);
// The canvas REPORT4DO draws on; the report does not own it.
void REPORT4CANVAS(REPORT4* r, ReportCanvas* canvas);
// The page as the canvas will get it (twips; landscape 1 when the paper is fed turned). 0, or e4parm.
int REPORT4PAGESIZE(REPORT4* r, long* width, long* height, int* landscape);
// Draws every page in order on the report's canvas, as one document: begin_document, then each page,
// then end_document. One page is laid out at a time; what is kept from page to page is a few bytes for
// each page's first record (below). A list has at
// least one page (its headings, when no record is taken); a block report has one page per record and
// none without records. The document is begun only for a first page: with no page to draw (a block
// report without records, a query that fails at once) the canvas gets no call at all. Returns the
// number of pages drawn, or an e4... code: e4parm without a canvas (nothing is drawn), or the code of a
// query or table error met on the way (a document begun is still ended). Lays out the pages afresh: the
// page count and the places are renewed. The memory a long report needs is its page places, and what
// the engine caches of the index it walks (bounded, as every index's cache is).
int REPORT4DO(REPORT4* r);
// Draws page `page` (0-based) alone on `canvas` (begin_page .. end_page, no document calls), exactly as
// REPORT4DO draws it. The first time a page is reached, the place of its first record in the ordered
// relation is written down (record number and key, a few bytes); drawing a page goes back to the
// nearest page before it whose place is known and lays out the pages between without drawing them, so
// pages can be drawn in any order, whatever the table has been moved to meanwhile. 0, r4eof when the
// report has no such page (nothing drawn), or an e4... code. A new query lays the pages out afresh.
int REPORT4PAGE(REPORT4* r, long page, ReportCanvas* canvas);
// The number of pages, once the last one has been reached (by REPORT4DO or REPORT4PAGE); -1 before.
long REPORT4PAGECOUNT(REPORT4* r);
// Frees the report. With `free_relation` its relation goes too, and with `close_files` the tables the
// report opened itself (open_files 1) are closed with it; a table the report found open (open_files 0,
// as the program uses it) is never closed: the program goes on using it. REPORT4FREE(r, 1, 0) frees the
// report and its relation and leaves the tables open. Without `free_relation` the relation stays for
// RELATE4FREE, with the tables it opened. Free reports before D4INIT_UNDO and before closing the tables
// they use.
int REPORT4FREE(REPORT4* r, int free_relation, int close_files);

// Takes only the records for which the logical expression is true (fields written ALIAS->FIELD or
// FIELD); null or "" takes every record again. An expression that does not parse or is not logical
// gives its e4... code, and the relation takes nothing (REPORT4DO and RELATE4TOP give that code) until a
// good query or none is set.
int RELATE4QUERY_SET(RELATE4* rel, const char* expression);
// Moves the table onto the relation's first record, or its next: 0, r4eof, or an e4... code. The table
// is left on the record, with the relation's tag selected.
int RELATE4TOP(RELATE4* rel);
int RELATE4NEXT(RELATE4* rel);
// Frees a relation that REPORT4FREE left; `close_files` closes the tables it opened itself.
int RELATE4FREE(RELATE4* rel, int close_files);
