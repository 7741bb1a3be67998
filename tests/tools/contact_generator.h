// contact_generator.h: made-up contact lists for measuring the duplicate search, with duplicates planted
// on purpose and known: the share it finds and the groups it makes wrongly can be counted.
//
// The people of a list have different telephone numbers, unique full names drawn from pools of last and
// first names that are at least two typos apart within a pool and share no name between the pools, so
// that no two of them meet any rule by accident. The plants copy a person as
//   - the same telephone number in another format (in the telephone or the auxiliary field), the person
//     moved to another city and company;
//   - last and first name swapped;
//   - one typo in the last or the first name (a letter changed, added, dropped, two neighbours swapped),
//     city and company kept.
// A typo may still, rarely, land one typo from another person of the same city or company: the list
// does not hide that, it is what the count of wrong groups sees.
#pragma once

#include "duplicates_core.h"

#include <cstdint>
#include <vector>

namespace pvgen {

enum class Plant { none, telephone, swapped, typo };

struct Generated {
    std::vector<pvdb::dups::Contact> contacts;
    std::vector<uint32_t> person;   // who each contact is: a plant is its original's person
    std::vector<Plant> plant;       // none for the people themselves
    std::vector<uint32_t> original; // for a plant, the index of the contact it copies
};

// `count` contacts, `plant_share` of them plants (in equal thirds), the same list for the same seed.
Generated generate_contacts(size_t count, uint64_t seed, double plant_share = 0.01);

// Damerau (adjacent transpositions) edit distance, the plain way, for checking the pools.
size_t edit_distance(const std::string& a, const std::string& b);

} // namespace pvgen
