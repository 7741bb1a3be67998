// Expressions beyond what they may build or hold: numbers typed far out of range where a function takes a
// whole number (a length, a position, a count, a character code) or a date are held to what it can use,
// never converted past what an integer holds; texts nested or chained without end are refused.
#include "temp_dir.h"
#include "xbase_test_util.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const FIELD4INFO kFields[] = {{"NAME", 'C', 8, 0}, {"WHEN", 'D', 8, 0}, {nullptr, 0, 0, 0}};

} // namespace

TEST(ExpressionBounds, HugeAndNegativeArgumentsAreHeldToWhatTheFunctionCanUse) {
    pvtest::TempDir dir;
    pvtest::Engine e;
    DATA4* d = D4CREATE(&e.c4, (dir / "T").c_str(), kFields, nullptr);
    ASSERT_NE(d, nullptr);
    D4APPEND_BLANK(d);
    F4ASSIGN(D4FIELD(d, "NAME"), "SMITH");
    F4ASSIGN(D4FIELD(d, "WHEN"), "19940315");
    D4FLUSH(d);
    // 10^23: beyond every integer type, as a user might type it.
    const struct {
        const char* expression;
        std::string text;
    } cases[] = {
        {"LEFT(NAME, 100000000000000000000000)", "SMITH   "},
        {"LEFT(NAME, -100000000000000000000000)", "        "}, // a negated number is no constant: 8 long
        {"RIGHT(NAME, 100000000000000000000000)", "SMITH   "},
        {"SUBSTR(NAME, 2, 100000000000000000000000)", "MITH   "},
        {"SUBSTR(NAME, 100000000000000000000000, 2)", ""},
        {"SUBSTR(NAME, -100000000000000000000000, 2)", "  "},
        {"STR(1.5, 6, 100000000000000000000000)", "1.5000"},
        {"STR(15, -100000000000000000000000)", "*         "},
        {"CHR(100000000000000000000000)", "\xFF"},
        {"DTOS(WHEN + 100000000000000000000000)", "        "},
        {"DTOS(WHEN - 100000000000000000000000)", "        "},
        {"DTOS(WHEN + 1)", "19940316"},
        {"DTOS(WHEN - 730000)", "        "}, // before 1 January of year 1
    };
    for (const auto& c : cases) {
        EXPR4* x = EXPR4PARSE(d, c.expression);
        ASSERT_NE(x, nullptr) << c.expression;
        char* out = nullptr;
        const int length = EXPR4VARY(x, &out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.text) << c.expression;
        EXPR4FREE(x);
    }
    EXPR4* x = EXPR4PARSE(d, "STR(15, 100000000000000000000000)");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(EXPR4LEN(x), 255) << "the widest a number's text can be";
    EXPR4FREE(x);
}

// Parsing, evaluating and freeing an expression are recursive: a text nested or chained without end is
// refused with the expression error instead of running out of stack.
TEST(ExpressionBounds, DeepNestingAndLongChainsAreRefused) {
    pvtest::TempDir dir;
    pvtest::Engine e;
    DATA4* d = D4CREATE(&e.c4, (dir / "T").c_str(), kFields, nullptr);
    ASSERT_NE(d, nullptr);
    D4APPEND_BLANK(d);
    auto repeated = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const struct {
        std::string expression;
        bool parses;
    } cases[] = {
        {repeated("(", 60) + "1" + repeated(")", 60), true},
        {repeated("(", 5000) + "1" + repeated(")", 5000), false},
        {repeated("-", 60) + "1", true},
        {repeated("+", 5000) + "1", false},
        {repeated(".NOT. ", 5000) + ".T.", false},
        {"1" + repeated(" + 1", 150), true},
        {"1" + repeated(" + 1", 5000), false},
        {repeated("INT(", 40) + "1" + repeated(")", 40), true},
        {repeated("LEN(STR(", 3000) + "1" + repeated("))", 3000), false},
    };
    for (const auto& c : cases) {
        e.c4.error_code = 0;
        EXPR4* x = EXPR4PARSE(d, c.expression.c_str());
        EXPECT_EQ(x != nullptr, c.parses) << c.expression.substr(0, 40);
        if (x) {
            char* out = nullptr;
            EXPR4VARY(x, &out);
            EXPR4FREE(x);
        } else {
            EXPECT_EQ(e.c4.error_code, e4expr);
        }
    }
}
