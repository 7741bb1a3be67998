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
