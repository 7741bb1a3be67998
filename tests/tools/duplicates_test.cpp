// duplicates_test.cpp: the duplicate search against the plain, every-pair reading of its rules on lists
// made to have large groups, against a table file written with the same contacts, and its quality on
// 100 000 generated contacts with planted duplicates.
#include "contact_generator.h"
#include "duplicates_core.h"
#include "temp_dir.h"
#include "xbase/xbase.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace {

using pvdb::dups::Contact;

// Each contact's group (its first member's index, or -1 when alone) and the rules it carries.
struct Partition {
    std::vector<long> group;
    std::vector<unsigned> rules;
    bool operator==(const Partition&) const = default;
};

// A group is labelled by its front member, so two partitions compare equal only if both sides put
// the same contact first. The order of the groups and of the other members has no effect.
Partition partition_of(size_t n, const std::vector<pvdb::dups::Group>& groups) {
    Partition p{std::vector<long>(n, -1), std::vector<unsigned>(n, 0)};
    for (const auto& g : groups)
        for (const auto& m : g) {
            p.group[m.contact] = static_cast<long>(g.front().contact);
            p.rules[m.contact] = m.rules;
        }
    return p;
}

std::string digits_of(const std::string& text) {
    std::string d;
    for (char c : text)
        if (isdigit(static_cast<unsigned char>(c))) d += c;
    // Drops the leading country digit, so 1-555-017-0042 and (555) 017-0042 both become
    // 5550170042. Too few digits give an empty string, which every_pair never matches.
    if (d.size() == 11 && d[0] == '1') d.erase(0, 1);
    return d.size() >= pvdb::dups::kMinTelephoneDigits ? d : "";
}

// The rules read plainly: every pair of contacts looked at (names here need no normalizing).
Partition every_pair(const std::vector<Contact>& v) {
    size_t n = v.size();
    // Union-find: contacts joined by a chain of matches end under one root even if the two ends of
    // the chain match no rule between them.
    std::vector<size_t> parent(n);
    for (size_t i = 0; i < n; ++i) parent[i] = i;
    auto root = [&](size_t i) {
        while (parent[i] != i) i = parent[i];
        return i;
    };
    std::vector<unsigned> rules(n, 0);
    auto near = [](const std::string& a, const std::string& b) { return pvgen::edit_distance(a, b) <= 1; };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const Contact &a = v[i], &b = v[j];
            unsigned r = 0;
            for (const std::string* x : {&a.telephone, &a.auxiliary})
                for (const std::string* y : {&b.telephone, &b.auxiliary})
                    if (!digits_of(*x).empty() && digits_of(*x) == digits_of(*y)) r |= pvdb::dups::kTelephone;
            // Equal last and first names are left out, since swapping them changes nothing and two
            // contacts named LEE LEE would count as swapped.
            if (!a.last.empty() && !a.first.empty() && a.last != a.first && a.last == b.first &&
                a.first == b.last)
                r |= pvdb::dups::kSwappedNames;
            const bool named = !a.last.empty() && !a.first.empty() && !b.last.empty() && !b.first.empty();
            // One name part must be equal and the other at most one typo away; a typo in both
            // parts is not similar.
            bool similar = named && ((a.last == b.last && near(a.first, b.first)) ||
                                     (a.first == b.first && near(a.last, b.last)));
            if (similar && !a.company.empty() && a.company == b.company) r |= pvdb::dups::kSimilarNameCompany;
            if (similar && !a.city.empty() && a.city == b.city) r |= pvdb::dups::kSimilarNameCity;
            if (!r) continue;
            // Both contacts take the rules of this pair only. In a longer chain, a member
            // therefore does not show rules met solely by others of its group.
            rules[i] |= r;
            rules[j] |= r;
            parent[root(i)] = root(j);
        }
    std::vector<pvdb::dups::Group> groups;
    std::map<size_t, size_t> group_of_root;
    std::vector<size_t> size(n, 0);
    for (size_t i = 0; i < n; ++i) ++size[root(i)];
    // Going up through the indexes puts the lowest one at the front of its group, which
    // partition_of uses as the label.
    for (size_t i = 0; i < n; ++i) {
        if (size[root(i)] < 2) continue;
        auto [it, added] = group_of_root.try_emplace(root(i), groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back({i, rules[i]});
    }
    return partition_of(n, groups);
}

// Contacts crowded into two cities and three companies with four last names, first names from six
// letters, now and then a name part missing: groups of a hundred and more distinct names, where names
// meet through their deletions.
std::vector<Contact> crowded(size_t n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto below = [&](size_t k) { return static_cast<size_t>(rng() % k); };
    const char* const lasts[] = {"LEE", "LI", "LEA", "KIM"};
    const char* const cities[] = {"X", "Y", ""};
    const char* const companies[] = {"P", "Q", ""};
    const char* const formats[] = {"(555) 0%02zu-%04zu", "555.0%02zu.%04zu", "1-555-0%02zu-%04zu"};
    std::vector<Contact> v;
    for (size_t i = 0; i < n; ++i) {
        Contact c;
        c.last = lasts[below(4)];
        // Names of four to six letters from A to F are close enough for many to lie one typo
        // apart. `len` is drawn once, in the loop's initializer.
        for (size_t k = 0, len = 4 + below(3); k < len; ++k) c.first += static_cast<char>('A' + below(6));
        // Here and below, `i > 0` keeps below(i) from dividing by zero on the first contact.
        if (i > 0 && below(10) == 0) c.first = v[below(i)].first; // the same name again
        if (i > 0 && below(20) == 0) {                            // a name swapped
            const Contact& o = v[below(i)];
            c.last = o.first;
            c.first = o.last;
        }
        if (below(30) == 0) (below(2) ? c.last : c.first).clear(); // a name part missing
        c.city = cities[below(3)];
        c.company = companies[below(3)];
        char text[32];
        if (below(5) == 0) {
            // Number 1742 becomes 017 and 0042, in one of three formats. Some 300 of 1500 contacts
            // draw from 3000 numbers, so only about 15 pairs are expected to share one.
            size_t number = below(3000);
            std::snprintf(text, sizeof text, formats[below(3)], number / 100, number % 100);
            (below(2) ? c.telephone : c.auxiliary) = text;
        }
        v.push_back(c);
    }
    return v;
}

TEST(Duplicates, LargeGroupsFindWhatEveryPairFinds) {
    for (uint64_t seed : {1, 2, 3}) {
        std::vector<Contact> v = crowded(1500, seed);
        Partition want = every_pair(v);
        Partition got = partition_of(v.size(), pvdb::dups::find_duplicates(v));
        size_t grouped = 0;
        for (long g : want.group) grouped += g >= 0;
        // These two limits guard the test itself: with almost nothing grouped, or almost
        // everything, agreement between the two searches would prove little.
        ASSERT_GT(grouped, 100u) << "the list should hold groups";
        ASSERT_LT(grouped, 1400u) << "the list should not be one group";
        for (size_t i = 0; i < v.size(); ++i) {
            ASSERT_EQ(got.group[i], want.group[i])
                << "seed " << seed << " contact " << i << " " << v[i].last << " " << v[i].first;
            ASSERT_EQ(got.rules[i], want.rules[i]) << "seed " << seed << " contact " << i;
        }
    }
}

TEST(Duplicates, WithinOneTypo) {
    struct Case {
        const char *a, *b;
        bool near;
    } cases[] = {{"SMITH", "SMITH", true},   {"SMITH", "SMYTH", true},
                 {"SMITH", "SMTIH", true},   {"SMITH", "SMIT", true},
                 {"SMITH", "SMITHS", true},  {"SMITH", "MITH", true},
                 {"SMITH", "SMYTHE", false}, {"SMITH", "MSITHS", false},
                 {"AB", "BA", true},         {"", "A", true},
                 {"", "AB", false},          {"ABCD", "BADC", false}};
    for (const Case& c : cases) {
        // Tried in both argument orders, because the answer must not depend on which name is
        // longer. The plain distance is held to the same table, as every_pair relies on it.
        EXPECT_EQ(pvdb::dups::within_one_typo(c.a, c.b), c.near) << c.a << " " << c.b;
        EXPECT_EQ(pvdb::dups::within_one_typo(c.b, c.a), c.near) << c.b << " " << c.a;
        EXPECT_EQ(pvgen::edit_distance(c.a, c.b) <= 1, c.near) << c.a << " " << c.b;
    }
}

// The contacts written to a contact table, some of them marked deleted, read back: the same contacts
// (the deleted ones left out) and the same groups as the list in memory.
TEST(Duplicates, TableReadsAsTheList) {
    pvgen::Generated g = pvgen::generate_contacts(3000, 7, 0.05);
    pvtest::TempDir dir;
    std::string path = dir / "PHN";
    static const FIELD4INFO fields[] = {
        {"A", 'C', 25, 0}, {"B", 'C', 25, 0}, {"C", 'C', 25, 0}, {"D", 'C', 25, 0}, {"E", 'C', 25, 0},
        {"F", 'C', 25, 0}, {"G", 'C', 25, 0}, {"H", 'C', 25, 0}, {"I", 'C', 25, 0}, {"J", 'C', 25, 0},
        {"K", 'C', 25, 0}, {"L", 'C', 25, 0}, {"M", 'C', 25, 0}, {"N", 'C', 25, 0}, {"NTNUM", 'N', 7, 0},
        {"Z", 'N', 1, 0},  {nullptr, 0, 0, 0}};
    CODE4 c4;
    D4INIT(&c4);
    DATA4* d = D4CREATE(&c4, path.c_str(), fields, nullptr);
    ASSERT_TRUE(d);
    std::vector<Contact> live;
    for (size_t i = 0; i < g.contacts.size(); ++i) {
        const Contact& c = g.contacts[i];
        ASSERT_EQ(D4APPEND_START(d, 0), 0);
        D4BLANK(d);
        F4ASSIGN(D4FIELD(d, "A"), c.last.c_str());
        F4ASSIGN(D4FIELD(d, "B"), c.first.c_str());
        F4ASSIGN(D4FIELD(d, "C"), c.company.c_str());
        F4ASSIGN(D4FIELD(d, "F"), c.city.c_str());
        F4ASSIGN(D4FIELD(d, "E"), c.telephone.c_str());
        F4ASSIGN(D4FIELD(d, "K"), c.auxiliary.c_str());
        F4ASSIGN(D4FIELD(d, "M"), "555-000-0000"); // a fax the whole list shares: not a telephone
        F4ASSIGN_LONG(D4FIELD(d, "NTNUM"), static_cast<long>(i + 1));
        // Marks records 4, 11, 18 and so on, 429 of the 3000, so that deleted ones lie scattered
        // among the live ones and 2571 remain.
        bool deleted = i % 7 == 3;
        if (deleted) D4DELETE(d);
        ASSERT_EQ(D4APPEND(d), 0);
        if (!deleted) {
            live.push_back(c);
            // Record numbers start at 1 and count deleted records too, so the numbers expected in
            // `live` have gaps.
            live.back().record = static_cast<long>(i + 1);
        }
    }
    D4UNLOCK(d);

    std::vector<Contact> read;
    std::string why;
    ASSERT_TRUE(pvdb::dups::read_contacts(d, read, why)) << why;
    ASSERT_EQ(read.size(), live.size());
    for (size_t i = 0; i < read.size(); ++i) {
        const Contact &a = read[i], &b = live[i];
        ASSERT_EQ(std::tie(a.record, a.last, a.first, a.company, a.city, a.telephone, a.auxiliary),
                  std::tie(b.record, b.last, b.first, b.company, b.city, b.telephone, b.auxiliary));
        ASSERT_EQ(a.number, std::to_string(a.record));
    }
    auto groups = pvdb::dups::find_duplicates(read);
    EXPECT_FALSE(groups.empty());
    // Groups refer to positions in the list, not to record numbers; the loop above has shown that
    // both lists hold the same contacts in the same order.
    EXPECT_EQ(partition_of(read.size(), groups),
              partition_of(live.size(), pvdb::dups::find_duplicates(live)));
    D4INIT_UNDO(&c4);
}

// The goal on 100 000 contacts with 1 % planted: every telephone and swapped-name plant found, at least
// 95 % of the typo plants, under 1 % of the groups wrong (holding more than one person).
TEST(Duplicates, QualityOnGeneratedContacts) {
    pvgen::Generated g = pvgen::generate_contacts(100000, 2024);
    auto groups = pvdb::dups::find_duplicates(g.contacts);
    Partition p = partition_of(g.contacts.size(), groups);

    std::map<pvgen::Plant, std::pair<size_t, size_t>> found; // kind: found, planted
    for (size_t i = 0; i < g.contacts.size(); ++i) {
        if (g.plant[i] == pvgen::Plant::none) continue;
        auto& [hit, all] = found[g.plant[i]];
        ++all;
        // The first test is needed because a plant and an original that are both ungrouped carry
        // -1 and would otherwise compare as equal.
        hit += p.group[i] >= 0 && p.group[i] == p.group[g.original[i]];
    }
    size_t wrong = 0;
    for (const auto& group : groups) {
        std::set<uint32_t> people;
        for (const auto& m : group) people.insert(g.person[m.contact]);
        // Counts a group once, however many different people it mixes.
        wrong += people.size() > 1;
    }
    auto [tel_hit, tel_all] = found[pvgen::Plant::telephone];
    auto [swap_hit, swap_all] = found[pvgen::Plant::swapped];
    auto [typo_hit, typo_all] = found[pvgen::Plant::typo];
    std::printf("telephone %zu/%zu, swapped %zu/%zu, typo %zu/%zu, groups %zu, wrong %zu\n", tel_hit, tel_all,
                swap_hit, swap_all, typo_hit, typo_all, groups.size(), wrong);
    // Makes sure that the expected plants exist, since the checks on shares below would also pass
    // with none planted.
    ASSERT_EQ(tel_all + swap_all + typo_all, 1000u);
    EXPECT_EQ(tel_hit, tel_all);
    EXPECT_EQ(swap_hit, swap_all);
    // Whole-number form of the percentage: of 333 typo plants at least 317 must be found. Those
    // whose contact has neither city nor company cannot be, so the goal is not all of them.
    EXPECT_GE(typo_hit * 100, typo_all * 95);
    EXPECT_LT(wrong * 100, groups.size());
    // The plants copy 1000 different people, so about as many groups are due; a search that merged
    // them into a few large ones fails here.
    EXPECT_GE(groups.size(), 950u);
}

} // namespace
