// date.h: calendar arithmetic the engine shares between its date calls, tables and expressions.
//
// Dates are Julian day numbers as dBASE counts them: 1 January of year 1 is day 1 721 426, proleptic
// Gregorian throughout. A date's text form in a record is "CCYYMMDD"; eight blanks mean no date.
#pragma once

#include <string>
#include <string_view>

namespace xbase {

constexpr long kJulianOffset = 1721425; // day number of 31 December of year 0

long julian_day(int year, int month, int day); // 0 for an impossible date
void civil_from_julian(long jd, int& year, int& month, int& day);
bool valid_date(int year, int month, int day);

// Parses "CCYYMMDD"; false for blanks or anything that is not a real date.
bool parse_dbf_date(std::string_view text, int& year, int& month, int& day);

void today(int& year, int& month, int& day);

// Formats a "CCYYMMDD" date by a picture: CC century, YY year, MM month number, MMM (or more M) month
// name cut to that many letters, DD day; every other character is copied. A blank date gives the
// picture with blanks for its date letters.
std::string format_date(std::string_view date, std::string_view picture);

// Reads a date written by a picture (the inverse of format_date); "" when it is not a valid date.
// A two-digit year is 19YY unless the picture has a century; where the picture has a two-letter year
// and no century, four digits written there are the year as it stands.
std::string parse_date(std::string_view text, std::string_view picture);

} // namespace xbase
