// Header bytes and numeric text.
#include "xbase/dbf_format.h"

#include <gtest/gtest.h>

using namespace xbase;

TEST(DbfFormat, NumbersAreRightAlignedAndRounded) {
    struct Case {
        const char* text;
        int len, dec;
        const char* stored;
    } cases[] = {
        {"42", 7, 0, "     42"},   {"-42", 7, 0, "    -42"},
        {"0", 1, 0, "0"},          {"9", 1, 0, "9"},
        {"10", 1, 0, "*"},         {"-1", 1, 0, "*"},
        {"2.5", 5, 0, "    3"},    {"-2.5", 5, 0, "   -3"},
        {"0.999", 6, 2, "  1.00"}, {"99.995", 6, 2, "100.00"},
        {"99.995", 5, 2, "*****"}, {"-0.001", 6, 2, "  0.00"},
        {"+7", 3, 0, "  7"},       {"  12abc", 4, 0, "  12"},
        {".5", 4, 1, " 0.5"},      {"12345678901234567890", 20, 0, "12345678901234567890"},
        {"   ", 5, 0, "     "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_number(c.text, c.len, c.dec), c.stored) << c.text << " " << c.len << "." << c.dec;
}

TEST(DbfFormat, HeaderRoundTrips) {
    DbfHeader h;
    h.fields = {{"name", 'c', 20}, {"AMOUNT", 'N', 10, 2}, {"WHEN", 'D'}, {"OK", 'L'}};
    std::string why;
    ASSERT_TRUE(layout_fields(h, why)) << why;
    EXPECT_EQ(h.header_len, 32 * 5 + 1);
    EXPECT_EQ(h.record_len, 1 + 20 + 10 + 8 + 1);
    h.record_count = 77;
    h.year = 2024, h.month = 8, h.day = 4;
    std::vector<uint8_t> bytes = encode_header(h);
    EXPECT_EQ(bytes[1], 124); // years since 1900, as dBASE writes them
    DbfHeader back;
    ASSERT_TRUE(parse_fixed_header(bytes.data(), bytes.size(), back, why)) << why;
    ASSERT_TRUE(parse_descriptors(bytes.data(), bytes.size(), back, why)) << why;
    EXPECT_EQ(back.record_count, 77u);
    EXPECT_EQ(back.year, 2024);
    ASSERT_EQ(back.fields.size(), 4u);
    EXPECT_EQ(back.fields[0].name, "NAME");
    EXPECT_EQ(back.fields[1].offset, 21);
    EXPECT_EQ(back.fields[2].len, 8);
    EXPECT_EQ(back.fields[3].type, 'L');
}

TEST(DbfFormat, ReadsTheVariantsOtherWritersUse) {
    DbfHeader h;
    h.fields = {{"A", 'C', 5}};
    std::string why;
    ASSERT_TRUE(layout_fields(h, why));
    std::vector<uint8_t> bytes = encode_header(h);
    // An extra 0x00 after the terminator, counted in the header length; memo-table version bytes.
    bytes.push_back(0);
    bytes[8] = static_cast<uint8_t>(bytes.size());
    for (uint8_t version : {0x03, 0x83, 0x8B}) {
        bytes[0] = version;
        DbfHeader back;
        EXPECT_TRUE(parse_fixed_header(bytes.data(), bytes.size(), back, why) &&
                    parse_descriptors(bytes.data(), bytes.size(), back, why))
            << why;
        EXPECT_EQ(back.fields.size(), 1u);
        EXPECT_EQ(back.header_len, bytes.size());
    }
}
