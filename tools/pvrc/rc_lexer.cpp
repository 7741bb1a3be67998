// rc_lexer.cpp: reading resource scripts into tokens, and the preprocessor lines among them.
#include "rc_lexer.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace rc {

namespace {

// Turns a script and the files it includes into one stream of tokens, and evaluates the number
// expressions made of them. Open files form a stack: an #include puts a new source on top,
// scanning reads from the top one, and a finished source gives way to the one that included it.
// Preprocessor lines are carried out while scanning for the next token, so callers never see them;
// they change the symbol table and the stack of conditions. A #define value is read by a second,
// short-lived lexer using the same expression parser that callers reach through
// parse_number_expression.
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool is_name_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Carriage return counts as blank because files are opened in binary mode, so a CR LF line still
// ends in one here. A text of blanks alone gives an empty string.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

} // namespace

Lexer::Lexer(const std::string& path, std::map<std::string, long>& symbols) : symbols_(symbols) {
    open(path, nullptr);
}

void Lexer::open(const std::string& path, const Token* from) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (from) fail(*from, "cannot read \"" + path + "\"");
        throw Error(path, 0, "cannot read the script");
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto s = std::make_unique<Source>();
    s->path = path;
    s->text = text.str();
    sources_.push_back(std::move(s));
    files_.push_back(path);
}

// Always throws, and callers rely on that: term() ends in a call to it with no value to return.
void Lexer::fail(const Token& at, const std::string& what) const {
    throw Error(at.file, at.line, what);
}

// One untaken level is enough, so an #ifdef that holds inside a branch not taken is still skipped.
bool Lexer::skipping() const {
    for (const auto& [taken, any] : conditions_)
        if (!taken) return true;
    return false;
}

void Lexer::skip_blanks_and_comments(Source& s) {
    const std::string& t = s.text;
    while (s.pos < t.size()) {
        char c = t[s.pos];
        if (c == '\n') {
            ++s.line, ++s.pos, s.at_line_start = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
            ++s.pos;
        } else if (t.compare(s.pos, 2, "//") == 0) {
            while (s.pos < t.size() && t[s.pos] != '\n') ++s.pos;
        } else if (t.compare(s.pos, 2, "/*") == 0) {
            size_t end = t.find("*/", s.pos + 2);
            // Line breaks inside the comment are counted here, since the jump past it would
            // otherwise leave later error lines too low.
            for (size_t k = s.pos; k < std::min(end, t.size()); ++k) s.line += t[k] == '\n';
            s.pos = end == std::string::npos ? t.size() : end + 2;
        } else {
            return;
        }
    }
}

// A preprocessor line, from '#' to the end of the line.
void Lexer::directive(Source& s) {
    size_t end = s.text.find('\n', s.pos);
    std::string line =
        trim(s.text.substr(s.pos + 1, end == std::string::npos ? std::string::npos : end - s.pos - 1));
    // Moved on before the directive is carried out, because an #include puts another source on top
    // and this one later resumes from here. The line break itself is left for
    // skip_blanks_and_comments to count.
    s.pos = end == std::string::npos ? s.text.size() : end;
    Token here{Token::Punct, "#", 0, s.path, s.line};
    size_t space = line.find_first_of(" \t");
    std::string word = line.substr(0, space),
                rest = space == std::string::npos ? "" : trim(line.substr(space));
    if (word == "ifdef" || word == "ifndef") {
        bool defined = symbols_.count(rest) != 0;
        bool taken = word == "ifdef" ? defined : !defined;
        // Pushed even within a branch not taken, so that the matching #endif removes this level
        // and not an outer one.
        conditions_.emplace_back(taken, taken);
    } else if (word == "else") {
        if (conditions_.empty()) fail(here, "#else without #ifdef");
        auto& [taken, any] = conditions_.back();
        // The second flag tells whether a branch of this level was already taken. An #ifdef that
        // failed has (false, false) and becomes (true, true); one that held has (true, true) and
        // becomes (false, true).
        taken = !any;
        any = true;
    } else if (word == "endif") {
        if (conditions_.empty()) fail(here, "#endif without #ifdef");
        conditions_.pop_back();
    } else if (skipping()) {
        return;
    } else if (word == "include") {
        if (rest.size() < 2 || (rest.front() != '"' && rest.front() != '<'))
            fail(here, "#include needs a file name");
        std::string name = rest.substr(1, rest.size() - 2);
        std::string dir = directory_of(s.path);
        // Quotes and angle brackets are treated alike: a relative name is taken from the directory
        // of the including file, so "ids.h" in res/app.rc opens res/ids.h.
        open(name[0] == '/' ? name : dir + name, &here);
    } else if (word == "define") {
        size_t at = rest.find_first_of(" \t");
        std::string name = rest.substr(0, at), value = at == std::string::npos ? "" : trim(rest.substr(at));
        if (name.empty() || !is_name_start(name[0])) fail(here, "#define needs a name");
        if (value.empty()) {
            symbols_[name] = 1;
            return;
        }
        // The value is read with a lexer of its own over a scratch file-less source.
        std::map<std::string, long>& symbols = symbols_;
        Lexer inner(symbols, value, here);
        // The value is worked out now, not at each use: with A at 100, a B defined as (A + 1)
        // stores 101 and keeps it if A changes later.
        symbols_[name] = parse_number_expression(inner, symbols);
        // The whole value must be used up, so "1 2" is refused.
        if (inner.peek().kind != Token::End) fail(here, "#define " + name + ": not a number");
    } else if (word == "undef") {
        symbols_.erase(rest);
    } else if (word == "pragma") {
        return;
    } else {
        fail(here, "#" + word + " is not supported");
    }
}

// Reads `text` as if it stood on the directive's line, so errors point there. With at_line_start
// false, a '#' in the value is an unexpected character and not a directive.
Lexer::Lexer(std::map<std::string, long>& symbols, const std::string& text, const Token& from)
    : symbols_(symbols) {
    auto s = std::make_unique<Source>();
    s->path = from.file;
    s->text = text;
    s->line = from.line;
    s->at_line_start = false;
    sources_.push_back(std::move(s));
}

// Holds one token ahead. The reference is to the lexer's own copy, which a later peek may
// overwrite.
const Token& Lexer::peek() {
    if (!has_peeked_) {
        peeked_ = scan();
        has_peeked_ = true;
    }
    return peeked_;
}

Token Lexer::next() {
    if (has_peeked_) {
        has_peeked_ = false;
        return peeked_;
    }
    return scan();
}

Token Lexer::scan() {
    for (;;) {
        if (sources_.empty()) return Token{};
        Source& s = *sources_.back();
        skip_blanks_and_comments(s);
        if (s.pos >= s.text.size()) {
            // The outermost source is never popped, so asking again at the end gives End again.
            // Open conditions are checked only here, not at the end of an included file.
            if (sources_.size() == 1) {
                if (!conditions_.empty()) throw Error(s.path, s.line, "#ifdef without #endif");
                return Token{Token::End, "", 0, s.path, s.line};
            }
            sources_.pop_back();
            continue;
        }
        if (s.text[s.pos] == '#' && s.at_line_start) {
            directive(s);
            // The top source may have changed, so the loop starts over and fetches it again.
            continue;
        }
        s.at_line_start = false;
        const std::string& t = s.text;
        Token tok{Token::Punct, "", 0, s.path, s.line};
        char c = t[s.pos];
        // The rest of the line is dropped unread, so text that would be an error elsewhere does no
        // harm in a branch not taken.
        if (skipping()) { // inside a branch not taken: only lines matter
            while (s.pos < t.size() && t[s.pos] != '\n') ++s.pos;
            continue;
        }
        if (is_name_start(c)) {
            size_t start = s.pos;
            while (s.pos < t.size() && is_name_char(t[s.pos])) ++s.pos;
            tok.kind = Token::Name;
            tok.text = t.substr(start, s.pos - start);
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t used = 0;
            tok.kind = Token::Number;
            try {
                // Base 0 lets the prefix decide: 0x10 is 16 and 010 is 8. For 08 only the 0 is
                // used, and the 8 left over makes it a malformed number below.
                tok.value = std::stol(t.substr(s.pos, 24), &used, 0);
            } catch (const std::exception&) {
                fail(tok, "a number out of range");
            }
            s.pos += used;
            while (s.pos < t.size() &&
                   (t[s.pos] == 'L' || t[s.pos] == 'l' || t[s.pos] == 'U' || t[s.pos] == 'u'))
                ++s.pos;
            if (s.pos < t.size() && is_name_char(t[s.pos])) fail(tok, "a malformed number");
        } else if (c == '"') {
            tok.kind = Token::String;
            ++s.pos;
            for (;;) {
                if (s.pos >= t.size() || t[s.pos] == '\n') fail(tok, "a string without its closing quote");
                char d = t[s.pos++];
                if (d == '"') {
                    if (s.pos < t.size() && t[s.pos] == '"') { // "" stands for one quote
                        tok.text += '"';
                        ++s.pos;
                        continue;
                    }
                    break;
                }
                if (d == '\\' && s.pos < t.size()) {
                    char e = t[s.pos++];
                    switch (e) {
                    case 't': tok.text += '\t'; break;
                    case 'n': tok.text += '\n'; break;
                    case 'r': tok.text += '\r'; break;
                    case 'a': tok.text += '\b'; break; // the old scripts' right-align mark
                    case '\\': tok.text += '\\'; break;
                    case '"': tok.text += '"'; break;
                    case '0': tok.text += '\0'; break;
                    default: fail(tok, std::string("an unknown escape \\") + e);
                    }
                    continue;
                }
                tok.text += d;
            }
        } else if (std::string(",|(){}+-~").find(c) != std::string::npos) {
            // Signs are tokens of their own, so -5 arrives as '-' and 5 and is put together in
            // term().
            tok.text = std::string(1, c);
            ++s.pos;
        } else {
            fail(tok, std::string("an unexpected character '") + c + "'");
        }
        return tok;
    }
}

namespace {

long term(Lexer& lex, const std::map<std::string, long>& symbols);

// The three operators rank equally and are applied from left to right: 1 | 1 + 1 gives 2.
long expression(Lexer& lex, const std::map<std::string, long>& symbols) {
    long v = term(lex, symbols);
    for (;;) {
        const Token& t = lex.peek();
        if (t.kind != Token::Punct || (t.text != "|" && t.text != "+" && t.text != "-")) return v;
        // Copied, because reading the right-hand side can peek again and overwrite the token `t`
        // refers to.
        std::string op = lex.next().text;
        long rhs = term(lex, symbols);
        v = op == "|" ? (v | rhs) : op == "+" ? v + rhs : v - rhs;
    }
}

// A sign applies to the next term alone, so -1 + 3 is 2. Names are looked up when reached and must
// already be defined.
long term(Lexer& lex, const std::map<std::string, long>& symbols) {
    Token t = lex.next();
    if (t.kind == Token::Number) return t.value;
    if (t.kind == Token::Name) {
        auto it = symbols.find(t.text);
        if (it == symbols.end()) lex.fail(t, "\"" + t.text + "\" is not defined");
        return it->second;
    }
    if (t.kind == Token::Punct && t.text == "-") return -term(lex, symbols);
    if (t.kind == Token::Punct && t.text == "~") return ~term(lex, symbols);
    if (t.kind == Token::Punct && t.text == "(") {
        long v = expression(lex, symbols);
        Token close = lex.next();
        if (close.text != ")") lex.fail(close, "a ')' is missing");
        return v;
    }
    lex.fail(t,
             t.kind == Token::End ? "the script ends where a number was expected" : "a number was expected");
}

} // namespace

// Stops at the first token that cannot continue the expression and leaves it for the caller: "10,
// 20" returns 10 with the comma still to be read.
long parse_number_expression(Lexer& lex, const std::map<std::string, long>& symbols) {
    return expression(lex, symbols);
}

} // namespace rc
