// Dates: Julian day numbers as dBASE counts them, pictures, weekdays.
#include "xbase/date.h"
#include "xbase/xbase.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(Date, JulianDayNumbersBothWays) {
    struct Case {
        const char* date;
        long jd;
        int dow;
    } cases[] = {
        {"00010101", 1721426, 2}, {"19000101", 2415021, 2}, {"19811231", 2444970, 5},
        {"19810101", 2444606, 5}, {"20000101", 2451545, 7}, {"20000229", 2451604, 3},
        {"20240728", 2460520, 1}, {"19940315", 2449427, 3}, {"99991231", 5373484, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DATE4LONG(c.date), c.jd) << c.date;
        char back[9];
        DATE4ASSIGN(back, c.jd);
        EXPECT_STREQ(back, c.date);
        EXPECT_EQ(DATE4DOW(c.date), c.dow) << c.date;
    }
    EXPECT_EQ(DATE4LONG("        "), 0);
    EXPECT_EQ(DATE4LONG("19000229"), -1); // 1900 was no leap year
    char blank[9];
    DATE4ASSIGN(blank, 0);
    EXPECT_STREQ(blank, "        ");
    EXPECT_EQ(DATE4DOW("        "), 0);
}

TEST(Date, PartsOfADate) {
    EXPECT_EQ(DATE4YEAR("19940315"), 1994);
    EXPECT_EQ(DATE4MONTH("19940315"), 3);
    EXPECT_EQ(DATE4DAY("19940315"), 15);
    EXPECT_EQ(DATE4DAY("        "), 0);
}

TEST(Date, FormatByPicture) {
    struct Case {
        const char* date;
        const char* picture;
        const char* shown;
    } cases[] = {
        {"19940315", "MM/DD/YY", "03/15/94"},       {"19940315", "MMM DD, CCYY", "Mar 15, 1994"},
        {"20011201", "MMM DD CCYY", "Dec 01 2001"}, {"20240728", "CCYYMMDD", "20240728"},
        {"19940315", "DD.MM.CCYY", "15.03.1994"},   {"19940915", "MMMMMMMMM", "September"},
        {"        ", "MM/DD/YY", "  /  /  "},
    };
    for (const Case& c : cases) {
        char out[32];
        DATE4FORMAT(c.date, out, c.picture);
        EXPECT_STREQ(out, c.shown) << c.date << " " << c.picture;
    }
}

TEST(Date, ParseByPicture) {
    char date[9];
    DATE4INIT(date, "03/15/94", "MM/DD/YY");
    EXPECT_STREQ(date, "19940315");
    DATE4INIT(date, "Dec 01, 2001", "MMM DD, CCYY");
    EXPECT_STREQ(date, "20011201");
    DATE4INIT(date, "02/30/94", "MM/DD/YY");
    EXPECT_STREQ(date, "        ");
}

TEST(Date, TodayAndNowHaveTheirForms) {
    char today[9], now[9];
    DATE4TODAY(today);
    DATE4TIME_NOW(now);
    EXPECT_GT(DATE4LONG(today), 2460000);
    ASSERT_EQ(std::strlen(now), 8u);
    EXPECT_EQ(now[2], ':');
    EXPECT_EQ(now[5], ':');
    EXPECT_LT(std::atoi(now), 24);
}
