// dBASE expressions: the operator table, precedence, string rules, functions, types and errors.
#include "temp_dir.h"
#include "xbase_test_util.h"

#include <cstring>
#include <gtest/gtest.h>

using pvtest::Engine;

namespace {

const FIELD4INFO kFields[] = {{"A", 'C', 25, 0},   {"B", 'C', 25, 0},   {"NTNUM", 'N', 7, 0},
                              {"AMT", 'N', 8, 2},  {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0},
                              {"DATE", 'D', 8, 0}, {"TIME", 'C', 5, 0}, {nullptr, 0, 0, 0}};

class Expressions : public ::testing::Test {
  protected:
    void SetUp() override {
        d = D4CREATE(&e.c4, (dir / "PHN").c_str(), kFields, nullptr);
        ASSERT_NE(d, nullptr);
        D4APPEND_BLANK(d);
        F4ASSIGN(D4FIELD(d, "A"), "SMITH");
        F4ASSIGN(D4FIELD(d, "B"), "JOHN");
        F4ASSIGN_INT(D4FIELD(d, "NTNUM"), 42);
        F4ASSIGN(D4FIELD(d, "AMT"), "12.5");
        F4ASSIGN(D4FIELD(d, "WHEN"), "19940315");
        F4ASSIGN(D4FIELD(d, "OK"), "T");
        F4ASSIGN(D4FIELD(d, "DATE"), "19940315");
        F4ASSIGN(D4FIELD(d, "TIME"), "14:30");
        D4FLUSH(d);
    }

    // The value's text as EXPR4VARY gives it, and the expression's type.
    std::pair<std::string, char> eval(const char* text) {
        EXPR4* x = EXPR4PARSE(d, text);
        if (!x) return {"<error " + std::to_string(e.c4.error_code) + ">", '?'};
        char* out = nullptr;
        int len = EXPR4VARY(x, &out);
        std::pair<std::string, char> result{std::string(out, static_cast<size_t>(len)),
                                            static_cast<char>(EXPR4TYPE(x))};
        EXPR4FREE(x);
        return result;
    }

    pvtest::TempDir dir;
    Engine e;
    DATA4* d = nullptr;
};

std::string pad(const std::string& s, size_t n) {
    return s + std::string(n - s.size(), ' ');
}

} // namespace

TEST(OperatorTable, NamedEntries14To51AreTheOperatorsInOrder) {
    const E4FUNCTIONS* f = EXPR4FUNCTIONS();
    std::vector<std::string> named;
    for (int i = 14; i <= 51; ++i) {
        ASSERT_EQ(f[i].code, i);
        if (f[i].name)
            named.push_back(f[i].name);
        else
            EXPECT_EQ(f[i].name_len, 0);
    }
    EXPECT_EQ(named, (std::vector<std::string>{".NOT.", ".OR.", ".AND.", "+", "-", "=", "#", "<>",
                                               ">=", "<=", ">", "<", "^", "**", "*", "/", "$"}));
    int i = 52;
    while (f[i].code != -1) ++i;
    EXPECT_GT(i, 70); // the functions follow, and the table ends
    for (int k = 0; k < 14; ++k) EXPECT_EQ(f[k].name, nullptr);
}

TEST_F(Expressions, EvaluateWithDbasePrecedenceAndStringRules) {
    struct Case {
        const char* expr;
        std::string value;
        char type;
    } cases[] = {
        {"A", pad("SMITH", 25), 'C'},
        {"a+b", pad("SMITH", 25) + pad("JOHN", 25), 'C'},
        {"A-B", pad("SMITHJOHN", 50), 'C'},
        {"TRIM(A)+B", pad("SMITHJOHN", 50), 'C'},
        {"PHN->A", pad("SMITH", 25), 'C'},
        {"NTNUM+1", "43", 'N'},
        {"2+3*4", "14", 'N'},
        {"(2+3)*4", "20", 'N'},
        {"-2^2", "4", 'N'},
        {"2^3**2", "64", 'N'},
        {"10/4-AMT", "-10", 'N'},
        {"A = 'SM'", "T", 'L'},
        {"'SM' = A", "F", 'L'},
        {"A = ''", "T", 'L'},
        {"A # 'SM'", "F", 'L'},
        {"A <> 'JO'", "T", 'L'},
        {"'ab' < 'abc'", "T", 'L'},
        {"'abc' > 'ab'", "F", 'L'},
        {"'abd' >= 'abc'", "T", 'L'},
        {"'MI' $ A", "T", 'L'},
        {"'mi' $ A", "F", 'L'},
        {"NTNUM > 40 .AND. A = 'SM' .OR. .F.", "T", 'L'},
        {".NOT. OK .OR. NTNUM <= 41", "F", 'L'},
        {"WHEN + 1", "19940316", 'D'},
        {"WHEN - CTOD('01/01/94')", "73", 'N'},
        {"WHEN = {03/15/94}", "T", 'L'},
        {"WHEN < {03/16/94}", "T", 'L'},
        {"DTOS(WHEN)", "19940315", 'C'},
        {"DTOC(WHEN)", "03/15/94", 'C'},
        {"DTOC(DATE)+TIME", "03/15/9414:30", 'C'},
        {"CTOD('03/15/94') = WHEN", "T", 'L'},
        {"YEAR(WHEN)*10000 + MONTH(WHEN)*100 + DAY(WHEN)", "19940315", 'N'},
        {"DOW(WHEN)", "3", 'N'},
        {"STR(NTNUM)", "        42", 'C'},
        {"STR(AMT,6,2)", " 12.50", 'C'},
        {"STR(NTNUM,1)", "*", 'C'},
        {"VAL('  12.5abc') + 1", "13.5", 'N'},
        {"UPPER('abc') + LOWER('DEF')", "ABCdef", 'C'},
        {"SUBSTR(A,2,3)", "MIT", 'C'},
        {"SUBS(A,2,3)", "MIT", 'C'},
        {"LEFT(A,2) + RIGHT(TRIM(A),2)", "SMTH", 'C'},
        {"LTRIM('  x')", "x  ", 'C'},
        {"IIF(OK, 'yes', 'no')", "yes", 'C'},
        {"IIF(.NOT. OK, 'yes', 'no')", "no ", 'C'},
        {"IIF(OK, NTNUM, 0)", "42", 'N'},
        {"RECNO()", "1", 'N'},
        {"DELETED()", "F", 'L'},
        {".NOT. DELETED()", "T", 'L'},
        {"LEN(A) + AT('TH', A)", "29", 'N'},
    };
    for (const Case& c : cases) {
        auto [value, type] = eval(c.expr);
        EXPECT_EQ(value, c.value) << c.expr;
        EXPECT_EQ(type, c.type) << c.expr;
    }
}

TEST_F(Expressions, FollowTheCurrentRecord) {
    EXPR4* x = EXPR4PARSE(d, ".NOT. DELETED() .AND. NTNUM = 42");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(EXPR4TRUE(x));
    D4DELETE(d);
    EXPECT_FALSE(EXPR4TRUE(x));
    D4RECALL(d);
    D4APPEND_BLANK(d);
    F4ASSIGN_INT(D4FIELD(d, "NTNUM"), 42);
    EXPECT_TRUE(EXPR4TRUE(x));
    F4ASSIGN_INT(D4FIELD(d, "NTNUM"), 7);
    EXPECT_FALSE(EXPR4TRUE(x));
    EXPR4FREE(x);

    x = EXPR4PARSE(d, "NTNUM * 2");
    EXPECT_DOUBLE_EQ(EXPR4DOUBLE(x), 14.0);
    EXPECT_EQ(EXPR4VTYPE(x), 'N');
    EXPECT_STREQ(EXPR4SOURCE(x), "NTNUM * 2");
    EXPR4FREE(x);
}

// VAL() reads blanks, a sign, digits and one point, and stops at anything else.
TEST_F(Expressions, ValReadsOnlyWhatDbaseReads) {
    const std::pair<const char*, const char*> cases[] = {
        {"VAL('  -12.5abc')", "-12.5"}, {"VAL('')", "0"},    {"VAL('+7')", "7"},   {"VAL('1.2.3')", "1.2"},
        {"VAL('12 34')", "12"},         {"VAL('abc')", "0"}, {"VAL('0x10')", "0"}, {"VAL('+INF')", "0"},
        {"VAL('-NAN')", "0"},           {"VAL('1E2')", "1"}, {"VAL('-')", "0"},    {"VAL('.')", "0"},
    };
    for (const auto& [expr, value] : cases)
        EXPECT_EQ(eval(expr), std::make_pair(std::string(value), 'N')) << expr;
}

// CTOD() by the picture; a four-digit year where the picture has YY is the year as it stands.
TEST_F(Expressions, CtodTakesFourDigitYearsAsWritten) {
    const std::pair<const char*, const char*> cases[] = {
        {"10/13/1994", "19941013"}, {"10/13/94", "19941013"},   {"02/29/2000", "20000229"},
        {"02/29/1900", "        "}, {"01/02/0050", "00500102"}, {"13/01/1994", "        "},
        {"", "        "},
    };
    for (const auto& [text, value] : cases) {
        const std::string expr = std::string("DTOS(CTOD('") + text + "'))";
        EXPECT_EQ(eval(expr.c_str()).first, value) << expr;
    }
    // With the year first, what follows a four-digit year is read two places further on.
    std::strcpy(e.c4.date_format, "YY.MM.DD");
    EXPECT_EQ(eval("DTOS(CTOD('1994.10.13'))").first, "19941013");
    EXPECT_EQ(eval("DTOS(CTOD('94.10.13'))").first, "19941013");
    std::strcpy(e.c4.date_format, "DD/MM/CCYY");
    EXPECT_EQ(eval("DTOS(CTOD('13/10/1994'))").first, "19941013");
}

// STR() gives up decimals, rounding afresh, before it gives asterisks.
TEST_F(Expressions, StrDropsDecimalsBeforeAsterisks) {
    const std::pair<const char*, const char*> cases[] = {
        {"STR(10.765,4,2)", "10.8"}, {"STR(10.765,6,2)", " 10.77"}, {"STR(123456,4)", "****"},
        {"STR(-1.5,4,1)", "-1.5"},   {"STR(-12.5,4,1)", " -13"},    {"STR(9.96,3,1)", " 10"},
        {"STR(99.96,4,2)", " 100"},  {"STR(9999.5,4,1)", "****"},   {"STR(1234.5,4,1)", "1235"},
        {"STR(-0.04,4,1)", " 0.0"},  {"STR(3.14159,5,3)", "3.142"}, {"STR(-999.5,4,1)", "****"},
        {"STR(1.04999996,3,2)", "1.0"}, // rounded once from the number's digits, not from 1.05
    };
    for (const auto& [expr, value] : cases)
        EXPECT_EQ(eval(expr), std::make_pair(std::string(value), 'C')) << expr;
}

TEST_F(Expressions, RefuseWhatDoesNotParseWithACode) {
    struct Case {
        const char* expr;
        int code;
    } cases[] = {
        {"A +", e4expr},
        {"(A", e4expr},
        {"'open", e4expr},
        {"A B", e4expr},
        {"A + 1", e4typeSub},
        {".NOT. A", e4typeSub},
        {"-A", e4typeSub},
        {"NOSUCH", e4unrecValue},
        {"XX->A", e4unrecValue},
        {"FOO(1)", e4unrecFunction},
        {"SUBSTR(A)", e4numParms},
        {"UPPER(1)", e4typeSub},
        {"", e4expr},
    };
    for (const Case& c : cases) {
        e.c4.error_code = 0;
        EXPECT_EQ(EXPR4PARSE(d, c.expr), nullptr) << c.expr;
        EXPECT_EQ(e.c4.error_code, c.code) << c.expr;
    }
    EXPECT_EQ(e.reports.size(), std::size(cases)); // each reported, naming the expression
    EXPECT_NE(e.reports[0].find("A +"), std::string::npos);
}
