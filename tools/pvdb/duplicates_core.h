// duplicates_core.h: finding the contacts of a table that are probably one person, by keys that can be
// sorted, so that a million contacts take seconds and no two contacts are ever compared blindly.
//
// Two contacts are tied together when
//   - a telephone number (E or K, in either field of either contact) has the same digits; numbers with
//     fewer than kMinTelephoneDigits digits are no numbers, and a leading trunk 1 of an eleven-digit
//     number is dropped ("1-555-123-4567" is "(555) 123-4567");
//   - the last name of one is the first name of the other and the other way round;
//   - they share a company (C) or a city (F), one of last and first name is the same and the other is
//     the same or one typo away (a letter changed, added, dropped, or two neighbours swapped); all four
//     name parts must be there.
// Blank values never tie: no telephone, no name part (SMITH with no first name is not SMITH J), no
// company, no city. Ties are followed through, so that every contact is in one group at most.
#pragma once

#include "xbase/xbase.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pvdb::dups {

// One contact as the rules see it: the table's values without the blanks that pad them.
struct Contact {
    long record = 0;    // its record number in the table (0 for a list made in memory)
    std::string number; // NTNUM as text
    std::string last, first, company, city, telephone, auxiliary;
};

// The rules, as bits so that a member can carry several.
enum Rule : unsigned {
    kTelephone = 1,
    kSwappedNames = 2,
    kSimilarNameCompany = 4,
    kSimilarNameCity = 8,
};
constexpr size_t kMinTelephoneDigits = 7;

// The rules as a member's reason reads: "telephone; swapped names".
std::string rule_words(unsigned rules);

// A member of a group: the index of the contact in the list, and the rules that tie it to others.
struct Member {
    size_t contact;
    unsigned rules;
};
using Group = std::vector<Member>;

// The groups of two or more contacts: members in list order, groups in the order of their first member.
std::vector<Group> find_duplicates(const std::vector<Contact>& contacts);

// True when `a` and `b` are equal or one typo apart (see above).
bool within_one_typo(std::string_view a, std::string_view b);

// duplicates_read.cpp: the contacts of an open contact table, every record not marked deleted, in
// record order, read straight from blocks of records. False with the reason for a table without the
// contact fields or one that cannot be read.
bool read_contacts(DATA4* d, std::vector<Contact>& out, std::string& why);

} // namespace pvdb::dups
