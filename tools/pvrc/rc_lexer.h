// rc_lexer.h: the tokens of a resource script: names, numbers, strings and punctuation, with the
// preprocessor's #include, #define, #undef, #ifdef, #ifndef, #else and #endif carried out on the way.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace rc {

// An error in a script: where it is and what is wrong.
struct Error : std::runtime_error {
    Error(const std::string& file, int line, const std::string& what)
        : std::runtime_error(file + ":" + std::to_string(line) + ": " + what) {}
};

struct Token {
    enum Kind { End, Name, Number, String, Punct } kind = End;
    std::string text; // the name, the string's contents, or the punctuation character
    long value = 0;   // a number's value
    std::string file;
    int line = 0;
};

class Lexer {
  public:
    // `symbols` holds the names numbers may be written as; #define adds to it.
    Lexer(const std::string& path, std::map<std::string, long>& symbols);

    Token next();
    const Token& peek();
    [[noreturn]] void fail(const Token& at, const std::string& what) const;
    // Every file read so far (the script and what it included), for the build's dependencies.
    const std::vector<std::string>& files() const { return files_; }

  private:
    // A lexer over one piece of text (a #define's value) that reads names from the same symbols.
    Lexer(std::map<std::string, long>& symbols, const std::string& text, const Token& from);

    struct Source {
        std::string path, text;
        size_t pos = 0;
        int line = 1;
        bool at_line_start = true;
    };
    void open(const std::string& path, const Token* from);
    Token scan();
    void directive(Source& s);
    bool skipping() const;
    void skip_blanks_and_comments(Source& s);

    std::vector<std::unique_ptr<Source>> sources_; // the innermost #include last
    std::map<std::string, long>& symbols_;
    std::vector<std::pair<bool, bool>> conditions_; // (this branch taken, some branch taken) per #ifdef
    std::vector<std::string> files_;
    Token peeked_;
    bool has_peeked_ = false;
};

// A number written as an expression: numbers and names joined by |, +, -, with ~, unary - and
// parentheses. A name that is not defined is an error.
long parse_number_expression(Lexer& lex, const std::map<std::string, long>& symbols);

} // namespace rc
