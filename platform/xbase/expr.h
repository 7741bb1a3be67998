// expr.h: dBASE expressions, as index keys, filters and queries write them.
//
// An expression is parsed once against a table into a tree of nodes, each naming an entry of the
// engine's operator and function table (expr_functions.cpp; EXPR4FUNCTIONS hands it out). Evaluating it
// reads the fields of the table's current record. Types: C character (with a length fixed when the
// expression is parsed, as an index key needs), N numeric, D date (a Julian day number, 0 for a blank
// date), L logical.
//
// String rules are dBASE's with SET EXACT OFF: "=" compares over the right operand's length ("Smith" =
// "Sm" is true, "Sm" = "Smith" false), "<" and ">" compare the common part and count a longer right
// operand as greater, "$" is a substring test, "+" concatenates and "-" concatenates with the left
// operand's trailing blanks moved to the end.
#pragma once

#include "xbase/xbase.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

class Table;
struct FieldDesc;

struct Value {
    char type = 'L';
    std::string text;  // C
    double number = 0; // N, and D as a Julian day number (0: blank)
    bool logical = false;
};

struct Node {
    int op = 0; // index into the operator and function table
    char type = 'L';
    int len = 0;   // the length of a C result; the width of a field
    int depth = 1; // nodes from here down to the deepest leaf
    std::vector<Node> args;
    Table* table = nullptr; // field reads
    const FieldDesc* field = nullptr;
    Value constant;
};

// What evaluation needs besides the record: the engine's date format.
struct EvalEnv {
    Table* table;
    const char* date_format;
};

using EvalFn = void (*)(const Node& node, const Value* args, Value& out, const EvalEnv& env);

// The evaluator of table entry `op`; null for entries that are not evaluated (punctuation).
EvalFn eval_function(int op);
// The index of the entry with this operator symbol or function name for these operand types, or -1.
int find_entry(std::string_view symbol, const std::vector<char>& operand_types, bool is_function);
// The result type of entry `op`.
char entry_type(int op);
// The static length of a C result of entry `op` with these arguments (constants known at parse time).
int result_length(int op, const std::vector<Node>& args, const char* date_format);
// Table entries the parser builds directly.
enum InternalEntry : int {
    kFieldC = 0,
    kFieldN = 1,
    kFieldF = 2,
    kFieldD = 3,
    kFieldL = 4,
    kFieldM = 5,
    kConstC = 6,
    kConstN = 7,
    kConstD = 8,
    kConstL = 9,
    kNegate = 10,
    kUnaryPlus = 11,
};

class Expr {
  public:
    // Parses `text` against `table`. Null with an error code (e4expr ...) and a reason when it is not a
    // valid expression.
    static std::unique_ptr<Expr> parse(Table* table, std::string_view text, int& error, std::string& why);

    char type() const { return root_.type; }
    int length() const; // C: the fixed length; N: 12 (key form); D: 8; L: 1
    const std::string& source() const { return source_; }
    const Node& root() const { return root_; }
    Table* table() const { return table_; }

    Value eval() const;
    // The text form of the value: C as is, N as STR(value, 20, 6) trimmed, D as CCYYMMDD, L as T/F.
    std::string text() const;
    double number() const;
    bool is_true() const;

  private:
    Expr(Table* table, std::string source, Node root)
        : table_(table), source_(std::move(source)), root_(std::move(root)) {}
    Table* table_;
    std::string source_;
    Node root_;
};

void eval_node(const Node& node, Value& out, const EvalEnv& env);

// A number from an expression taken as a count, a length, a position or a character code: cut towards
// zero and held inside [lo, hi] (a NaN counts as lo; both bounds below 2^53), so that no value typed into
// a query can overflow the conversion.
long whole_number(double v, long lo, long hi);
// The first and last days a date can hold (1 January of year 1, 31 December 9999) as Julian day numbers.
constexpr double kFirstJulianDay = 1721426;
constexpr double kLastJulianDay = 5373484;
// A date value as CCYYMMDD; blanks for a blank date and for a number beyond the dates CCYYMMDD can hold.
std::string date_text(double julian);

// Shapes that keys and filters take so often that they are worth reading without evaluating:
// character fields of `table` joined by "+" (each slice: offset in the record, length), and
// ".NOT. DELETED()".
struct Slice {
    int offset;
    int len;
};
bool field_slices(const Node& node, const Table* table, std::vector<Slice>& out);
bool is_not_deleted(const Node& node);

} // namespace xbase
