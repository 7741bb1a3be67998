// expr_parse.cpp: reading a dBASE expression into a tree, and evaluating the tree.
//
// Precedence, loosest first: .OR.; .AND.; .NOT.; the comparisons = # <> < > <= >= $; + and -; * and /;
// ^ and **; a sign. Operators of one level group from the left. A name is a field of the table, or of
// another open table when written ALIAS->FIELD; a name followed by "(" is a function. Literals: numbers,
// texts in "..", '..' or [..], .T. .F. (.Y. .N.), and dates in {..} written in the engine's date format.
#include "xbase/date.h"
#include "xbase/expr.h"
#include "xbase/table.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace xbase {

namespace {

enum class Tok { End, Number, Text, Date, Logical, Name, Arrow, Op, LParen, RParen, Comma };

struct Token {
    Tok kind = Tok::End;
    std::string text; // the operator symbol or dot-word upper-cased; the name or literal as written
    size_t pos = 0;
};

class ParseError {
  public:
    ParseError(int error_code, std::string reason) : code(error_code), why(std::move(reason)) {}
    int code;
    std::string why;
};

class Lexer {
  public:
    explicit Lexer(std::string_view s) : s_(s) {}

    Token next() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
        Token t;
        t.pos = i_ + 1;
        if (i_ >= s_.size()) return t;
        char c = s_[i_];
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
            size_t start = i_;
            while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.'))
                ++i_;
            t.kind = Tok::Number;
            t.text = s_.substr(start, i_ - start);
            return t;
        }
        if (c == '"' || c == '\'' || c == '[' || c == '{') {
            char close = c == '[' ? ']' : c == '{' ? '}' : c;
            size_t end = s_.find(close, i_ + 1);
            if (end == std::string_view::npos)
                throw ParseError(e4expr, "a literal at " + std::to_string(t.pos) + " never ends");
            t.kind = c == '{' ? Tok::Date : Tok::Text;
            t.text = s_.substr(i_ + 1, end - i_ - 1);
            i_ = end + 1;
            return t;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = i_;
            while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
                ++i_;
            t.kind = Tok::Name;
            t.text = s_.substr(start, i_ - start);
            return t;
        }
        if (c == '.') { // .T. .F. .Y. .N. .NOT. .AND. .OR.
            size_t end = s_.find('.', i_ + 1);
            if (end != std::string_view::npos) {
                std::string word(s_.substr(i_, end - i_ + 1));
                for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                if (word == ".T." || word == ".F." || word == ".Y." || word == ".N.") {
                    i_ = end + 1;
                    t.kind = Tok::Logical;
                    t.text = word;
                    return t;
                }
                if (word == ".NOT." || word == ".AND." || word == ".OR.") {
                    i_ = end + 1;
                    t.kind = Tok::Op;
                    t.text = word;
                    return t;
                }
            }
            throw ParseError(e4expr, "unexpected \".\" at " + std::to_string(t.pos));
        }
        static const char* const kOps[] = {"->", "**", "<>", "<=", ">=", "+", "-", "*", "/",
                                           "^",  "=",  "#",  "<",  ">",  "$", "(", ")", ","};
        for (const char* op : kOps) {
            std::string_view o = op;
            if (s_.substr(i_, o.size()) == o) {
                i_ += o.size();
                t.text = o;
                t.kind = o == "->"  ? Tok::Arrow
                         : o == "(" ? Tok::LParen
                         : o == ")" ? Tok::RParen
                         : o == "," ? Tok::Comma
                                    : Tok::Op;
                return t;
            }
        }
        throw ParseError(e4expr, std::string("unexpected \"") + c + "\" at " + std::to_string(t.pos));
    }

  private:
    std::string_view s_;
    size_t i_ = 0;
};

// Bounds on what a text may build, so that parsing, evaluating and freeing -- all recursive -- stay far
// inside the stack whatever is typed: brackets, signs and .NOT.s nested at most kMaxNesting deep, and a
// tree at most kMaxDepth nodes from root to leaf (a chain of 200 operators; a key joins a dozen fields).
constexpr int kMaxNesting = 64;
constexpr int kMaxDepth = 200;

class Parser {
  public:
    Parser(Table* table, std::string_view text) : table_(table), lex_(text) { advance(); }

    Node parse() {
        Node n = parse_or();
        if (tok_.kind != Tok::End)
            fail(e4expr, "unexpected \"" + tok_.text + "\" at " + std::to_string(tok_.pos));
        return n;
    }

  private:
    [[noreturn]] void fail(int code, std::string why) { throw ParseError(code, std::move(why)); }
    void advance() { tok_ = lex_.next(); }
    bool at_op(const char* op) const { return tok_.kind == Tok::Op && tok_.text == op; }

    const char* date_format() const { return table_->context().code4()->date_format; }

    Node make(int op, std::vector<Node> args) {
        Node n;
        n.op = op;
        n.type = entry_type(op);
        n.len = result_length(op, args, date_format());
        for (const Node& a : args) n.depth = std::max(n.depth, a.depth + 1);
        if (n.depth > kMaxDepth)
            fail(e4expr, "the expression is more than " + std::to_string(kMaxDepth) + " operations deep");
        n.args = std::move(args);
        return n;
    }

    // One level deeper into brackets, a sign or a .NOT., for the length of a scope.
    class Deeper {
      public:
        explicit Deeper(Parser& p) : p_(p) {
            if (++p_.nesting_ > kMaxNesting)
                p_.fail(e4expr,
                        "the expression is nested more than " + std::to_string(kMaxNesting) + " deep");
        }
        ~Deeper() { --p_.nesting_; }
        Deeper(const Deeper&) = delete;
        Deeper& operator=(const Deeper&) = delete;

      private:
        Parser& p_;
    };

    Node binary(const std::string& symbol, Node left, Node right) {
        int op = find_entry(symbol, {left.type, right.type}, false);
        if (op < 0)
            fail(e4typeSub, "\"" + symbol + "\" cannot take operands of types " + std::string(1, left.type) +
                                " and " + std::string(1, right.type));
        std::vector<Node> args;
        args.push_back(std::move(left));
        args.push_back(std::move(right));
        return make(op, std::move(args));
    }

    Node parse_or() {
        Deeper deeper(*this); // every bracket and argument list starts here again
        Node n = parse_and();
        while (at_op(".OR.")) {
            advance();
            n = binary(".OR.", std::move(n), parse_and());
        }
        return n;
    }

    Node parse_and() {
        Node n = parse_not();
        while (at_op(".AND.")) {
            advance();
            n = binary(".AND.", std::move(n), parse_not());
        }
        return n;
    }

    Node parse_not() {
        if (!at_op(".NOT.")) return parse_compare();
        advance();
        Deeper deeper(*this);
        Node operand = parse_not();
        if (operand.type != 'L') fail(e4typeSub, ".NOT. needs a logical operand");
        std::vector<Node> args;
        args.push_back(std::move(operand));
        return make(find_entry(".NOT.", {'L'}, false), std::move(args));
    }

    Node parse_compare() {
        Node n = parse_sum();
        for (;;) {
            if (tok_.kind != Tok::Op) return n;
            std::string op = tok_.text;
            if (op != "=" && op != "#" && op != "<>" && op != "<" && op != ">" && op != "<=" && op != ">=" &&
                op != "$")
                return n;
            advance();
            n = binary(op, std::move(n), parse_sum());
        }
    }

    Node parse_sum() {
        Node n = parse_product();
        while (at_op("+") || at_op("-")) {
            std::string op = tok_.text;
            advance();
            n = binary(op, std::move(n), parse_product());
        }
        return n;
    }

    Node parse_product() {
        Node n = parse_power();
        while (at_op("*") || at_op("/")) {
            std::string op = tok_.text;
            advance();
            n = binary(op, std::move(n), parse_power());
        }
        return n;
    }

    Node parse_power() {
        Node n = parse_sign();
        while (at_op("^") || at_op("**")) {
            std::string op = tok_.text;
            advance();
            n = binary(op, std::move(n), parse_sign());
        }
        return n;
    }

    Node parse_sign() {
        if (!at_op("-") && !at_op("+")) return parse_primary();
        bool minus = tok_.text == "-";
        advance();
        Deeper deeper(*this);
        Node operand = parse_sign();
        if (operand.type != 'N') fail(e4typeSub, "a sign needs a numeric operand");
        if (!minus) return operand;
        std::vector<Node> args;
        args.push_back(std::move(operand));
        return make(kNegate, std::move(args));
    }

    Node constant(int op, Value v, int len) {
        Node n;
        n.op = op;
        n.type = v.type;
        n.len = len;
        n.constant = std::move(v);
        return n;
    }

    Node parse_primary() {
        Token t = tok_;
        switch (t.kind) {
        case Tok::Number: {
            advance();
            Value v;
            v.type = 'N';
            v.number = std::strtod(t.text.c_str(), nullptr);
            return constant(kConstN, v, 12);
        }
        case Tok::Text: {
            advance();
            Value v;
            v.type = 'C';
            v.text = t.text;
            return constant(kConstC, v, static_cast<int>(t.text.size()));
        }
        case Tok::Logical: {
            advance();
            Value v;
            v.type = 'L';
            v.logical = t.text == ".T." || t.text == ".Y.";
            return constant(kConstL, v, 1);
        }
        case Tok::Date: {
            advance();
            Value v;
            v.type = 'D';
            std::string d = parse_date(t.text, date_format());
            int y = 0, m = 0, day = 0;
            if (!d.empty() && parse_dbf_date(d, y, m, day))
                v.number = static_cast<double>(julian_day(y, m, day));
            return constant(kConstD, v, 8);
        }
        case Tok::LParen: {
            advance();
            Node n = parse_or();
            if (tok_.kind != Tok::RParen) fail(e4expr, "\")\" expected at " + std::to_string(tok_.pos));
            advance();
            return n;
        }
        case Tok::Name: return parse_name();
        default:
            if (t.kind == Tok::End) fail(e4expr, "the expression ends too soon");
            fail(e4expr, "unexpected \"" + t.text + "\" at " + std::to_string(t.pos));
        }
    }

    Node parse_name() {
        Token name = tok_;
        advance();
        if (tok_.kind == Tok::LParen) return parse_call(name);
        Table* table = table_;
        std::string field_name = name.text;
        if (tok_.kind == Tok::Arrow) {
            advance();
            if (tok_.kind != Tok::Name) fail(e4expr, "a field name must follow \"->\"");
            table = find_table(name.text);
            field_name = tok_.text;
            advance();
        }
        const FieldDesc* f = find_field(table, field_name);
        if (!f) fail(e4unrecValue, "no field \"" + field_name + "\" in " + table->alias());
        Node n;
        switch (f->type) {
        case 'N': n.op = kFieldN; break;
        case 'F': n.op = kFieldF; break;
        case 'D': n.op = kFieldD; break;
        case 'L': n.op = kFieldL; break;
        case 'M': n.op = kFieldM; break;
        default: n.op = kFieldC; break;
        }
        n.type = entry_type(n.op);
        n.len = f->len;
        n.table = table;
        n.field = f;
        return n;
    }

    Node parse_call(const Token& name) {
        advance(); // "("
        std::vector<Node> args;
        if (tok_.kind != Tok::RParen) {
            for (;;) {
                args.push_back(parse_or());
                if (tok_.kind != Tok::Comma) break;
                advance();
            }
        }
        if (tok_.kind != Tok::RParen) fail(e4expr, "\")\" expected at " + std::to_string(tok_.pos));
        advance();
        std::vector<char> types;
        for (const Node& a : args) types.push_back(a.type);
        int op = find_entry(name.text, types, true);
        if (op < 0) {
            bool known = false;
            for (int n = 0; n <= 3 && !known; ++n)
                for (char t : std::string("CNDL"))
                    known = known || find_entry(name.text, std::vector<char>(n, t), true) >= 0;
            if (!known && !looks_like_function(name.text))
                fail(e4unrecFunction, "no function " + name.text + "()");
            fail(known ? e4typeSub : e4numParms, name.text + "() does not take these arguments");
        }
        return make(op, std::move(args));
    }

    // Whether some function of the table has this name, whatever its arguments.
    static bool looks_like_function(const std::string& name) {
        const E4FUNCTIONS* f = EXPR4FUNCTIONS();
        for (int i = 52; f[i].code >= 0; ++i)
            if (f[i].name && strncasecmp(f[i].name, name.c_str(), name.size()) == 0 && name.size() >= 3)
                return true;
        return false;
    }

    Table* find_table(const std::string& alias) {
        if (strcasecmp(alias.c_str(), table_->alias().c_str()) == 0) return table_;
        for (Table* t : table_->context().open_tables())
            if (strcasecmp(alias.c_str(), t->alias().c_str()) == 0) return t;
        fail(e4unrecValue, "no open table \"" + alias + "\"");
    }

    static const FieldDesc* find_field(Table* t, const std::string& name) {
        for (const FieldDesc& f : t->header().fields)
            if (strcasecmp(f.name.c_str(), name.c_str()) == 0) return &f;
        return nullptr;
    }

    Table* table_;
    Lexer lex_;
    Token tok_;
    int nesting_ = 0;
};

// The static length a C result is padded or cut to, so that every evaluation has the same length.
void fit_length(Value& v, int len) {
    if (v.type == 'C' && static_cast<int>(v.text.size()) != len) v.text.resize(static_cast<size_t>(len), ' ');
}

} // namespace

void eval_node(const Node& node, Value& out, const EvalEnv& env) {
    Value args[3];
    size_t n = std::min<size_t>(node.args.size(), 3);
    for (size_t i = 0; i < n; ++i) eval_node(node.args[i], args[i], env);
    eval_function(node.op)(node, args, out, env);
}

std::unique_ptr<Expr> Expr::parse(Table* table, std::string_view text, int& error, std::string& why) {
    try {
        Parser p(table, text);
        Node root = p.parse();
        return std::unique_ptr<Expr>(new Expr(table, std::string(text), std::move(root)));
    } catch (const ParseError& e) {
        error = e.code;
        why = e.why;
        return nullptr;
    }
}

int Expr::length() const {
    return root_.type == 'C' ? root_.len : root_.type == 'N' ? 12 : root_.type == 'D' ? 8 : 1;
}

Value Expr::eval() const {
    EvalEnv env{table_, table_->context().code4()->date_format};
    Value v;
    eval_node(root_, v, env);
    fit_length(v, root_.len);
    return v;
}

std::string Expr::text() const {
    Value v = eval();
    switch (v.type) {
    case 'C': return v.text;
    case 'L': return v.logical ? "T" : "F";
    case 'D': return date_text(v.number);
    default: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6f", v.number);
        std::string s = buf;
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    }
}

double Expr::number() const {
    return eval().number;
}

bool Expr::is_true() const {
    return eval().logical;
}

} // namespace xbase
