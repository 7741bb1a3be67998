// Code page 1252: upper and lower case as the old desktop made them, and UTF-8 both ways, malformed
// input included.
#include "win/codepage.h"
#include "win/win16.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The case pairs of the code page: every byte not named here is its own upper and lower case.
std::vector<std::pair<uint8_t, uint8_t>> case_pairs() {
    std::vector<std::pair<uint8_t, uint8_t>> pairs{{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};
    for (int c = 'A'; c <= 'Z'; ++c) pairs.emplace_back(c, c + 0x20);
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            pairs.emplace_back(c, c + 0x20); // the multiplication and division signs are no letters
    return pairs;
}

} // namespace

TEST(CodePage, UpperAndLowerCaseEveryByte) {
    uint8_t upper[256], lower[256];
    for (int c = 0; c < 256; ++c) upper[c] = lower[c] = static_cast<uint8_t>(c);
    for (auto [capital, small] : case_pairs()) {
        upper[small] = capital;
        lower[capital] = small;
    }
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(win::ansi_upper(static_cast<uint8_t>(c)), upper[c]);
        EXPECT_EQ(win::ansi_lower(static_cast<uint8_t>(c)), lower[c]);
    }
    // The letters without a capital, by name.
    EXPECT_EQ(win::ansi_upper(0xDF), 0xDF); // sharp s
    EXPECT_EQ(win::ansi_upper(0xB5), 0xB5); // micro sign
    EXPECT_EQ(win::ansi_upper(0xF7), 0xF7); // division sign
}

TEST(CodePage, TheOldCallsConvertTextInPlace) {
    char names[] = "m\xFCller jos\xE9 zo\xEB \xF8"
                   "degaard \x9A\x9C\x9E\xFF \xDF\xB5 1-2";
    EXPECT_EQ(AnsiUpper(names), names);
    EXPECT_STREQ(names, "M\xDCLLER JOS\xC9 ZO\xCB \xD8"
                        "DEGAARD \x8A\x8C\x8E\x9F \xDF\xB5 1-2");
    AnsiLower(names);
    EXPECT_STREQ(names, "m\xFCller jos\xE9 zo\xEB \xF8"
                        "degaard \x9A\x9C\x9E\xFF \xDF\xB5 1-2");

    // The counted forms go past a NUL and stop at the count.
    char counted[] = {'a', '\0', '\xE0', 'b'};
    EXPECT_EQ(AnsiUpperBuff(counted, 3), 3u);
    EXPECT_EQ(std::string(counted, 4), std::string("A\0\xC0"
                                                   "b",
                                                   4));
    EXPECT_EQ(AnsiLowerBuff(counted, 4), 4u);
    EXPECT_EQ(std::string(counted, 4), std::string("a\0\xE0"
                                                   "b",
                                                   4));
    EXPECT_EQ(AnsiUpper(nullptr), nullptr);
    EXPECT_EQ(AnsiUpperBuff(nullptr, 5), 0u);
}

TEST(CodePage, EveryByteGoesToUtf8AndBack) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    const std::string utf8 = win::utf8_of_ansi(all);
    std::string back;
    for (size_t at = 0; at < utf8.size();) {
        const std::optional<uint8_t> c = win::ansi_of_unicode(win::next_utf8_character(utf8, at));
        ASSERT_TRUE(c.has_value());
        back += static_cast<char>(*c);
    }
    EXPECT_EQ(back, all);
    EXPECT_EQ(win::utf8_of_ansi("\x80\xE9\x9F"), "\u20AC\u00E9\u0178");
    EXPECT_EQ(win::ansi_of_unicode(0x0142), std::nullopt); // l with stroke: not in the code page
    EXPECT_EQ(win::ansi_of_unicode(0x0436), std::nullopt); // Cyrillic zhe
    EXPECT_EQ(win::ansi_of_unicode(0x1F600), std::nullopt);
}

TEST(CodePage, Utf8IsReadStrictly) {
    constexpr uint32_t R = win::kReplacementCharacter;
    struct Case {
        std::string bytes;
        std::vector<uint32_t> characters;
    } cases[] = {
        {"a\xC3\xA9z", {'a', 0xE9, 'z'}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"\x80x", {R, 'x'}},                // a continuation byte alone
        {"\xC3", {R}},                      // cut at the end
        {"\xE2\x82", {R, R}},               // cut at the end, longer
        {"\xC3(", {R, '('}},                // not followed by a continuation
        {"\xC0\xAF", {R, R}},               // overlong slash
        {"\xE0\x80\xAF", {R, R, R}},        // overlong, three bytes
        {"\xED\xA0\x80", {R, R, R}},        // a surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}}, // past U+10FFFF
        {"\xFF\xFE", {R, R}},               // never in UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<uint32_t> read;
        for (size_t at = 0; at < c.bytes.size();) read.push_back(win::next_utf8_character(c.bytes, at));
        EXPECT_EQ(read, c.characters);
    }
    std::string written;
    for (uint32_t u : {0x41u, 0xE9u, 0x20ACu, 0x1F600u, 0xD800u, 0x110000u}) win::append_utf8(written, u);
    EXPECT_EQ(written, "A\u00E9\u20AC\U0001F600\uFFFD\uFFFD");
}
