// contact_generator.cpp: the made-up contact lists of contact_generator.h: name pools built once from real
// names and syllables, cities and companies of very different sizes (one city holds a tenth of everyone),
// telephone numbers written the ways people write them, and the three kinds of plants.
#include "contact_generator.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

namespace pvgen {

namespace {

using pvdb::dups::Contact;

// Shares of the list.
constexpr double kBiggestCityShare = 0.10; // NEW YORK
// any_city tests this share and the biggest city's against one draw: below 0.05 no city, below
// 0.15 NEW YORK, and the remaining 85 % goes to the weighted pool.
constexpr double kNoCityShare = 0.05;
constexpr double kCompanyShare = 0.60;   // contacts with a company
constexpr size_t kPeoplePerCompany = 50; // on average, among those with one
constexpr double kTelephoneShare = 0.92;
constexpr double kAuxiliaryShare = 0.25;
// Ten-digit numbers: area code and exchange 200..999, then four digits.
constexpr uint64_t kExchanges = 800;
constexpr uint64_t kLines = 10000;
// 6.4 billion, more than 32 bits hold, so the factors are 64-bit too.
constexpr uint64_t kNumbers = kExchanges * kExchanges * kLines;
// kNumbers has only the prime factors 2 and 5, so multiplying by this stride modulo kNumbers maps
// different indexes to different numbers. For an index below kNumbers the product still fits in 64
// bits.
constexpr uint64_t kNumberStride = 2654435761ull; // odd and not a multiple of 5: a permutation of them
// Pool sizes: enough full names for 1.5 million people.
constexpr size_t kLastNames = 2500;
constexpr size_t kFirstNames = 700;

const char* const kRealLast[] = {
    "SMITH",     "JOHNSON",  "WILLIAMS",  "BROWN",   "JONES",     "GARCIA",   "MILLER",   "DAVIS",
    "RODRIGUEZ", "MARTINEZ", "HERNANDEZ", "LOPEZ",   "GONZALEZ",  "WILSON",   "ANDERSON", "THOMAS",
    "TAYLOR",    "MOORE",    "JACKSON",   "MARTIN",  "LEE",       "PEREZ",    "THOMPSON", "WHITE",
    "HARRIS",    "SANCHEZ",  "CLARK",     "RAMIREZ", "LEWIS",     "ROBINSON", "WALKER",   "YOUNG",
    "ALLEN",     "KING",     "WRIGHT",    "SCOTT",   "TORRES",    "NGUYEN",   "HILL",     "FLORES",
    "GREEN",     "ADAMS",    "NELSON",    "BAKER",   "HALL",      "RIVERA",   "CAMPBELL", "MITCHELL",
    "CARTER",    "ROBERTS",  "MUELLER",   "SCHMIDT", "SCHNEIDER", "FISCHER",  "WEBER",    "ROSSI",
    "RUSSO",     "FERRARI",  "ESPOSITO",  "BIANCHI", "DUBOIS",    "LAMBERT",  "FONTAINE", "KOWALSKI",
    "NOWAK",     "WOJCIK",   "IVANOV",    "PETROV",  "SATO",      "SUZUKI",   "TANAKA",   "WATANABE",
    "KIM",       "PARK",     "CHOI",      "CHEN",    "WANG",      "HUANG",    "ZHANG",    "SINGH",
    "PATEL"};
const char* const kRealFirst[] = {
    "JAMES",   "MARY",      "ROBERT",      "PATRICIA", "JOHN",    "JENNIFER",  "MICHAEL", "LINDA",
    "DAVID",   "ELIZABETH", "WILLIAM",     "BARBARA",  "RICHARD", "SUSAN",     "JOSEPH",  "JESSICA",
    "CHARLES", "SARAH",     "CHRISTOPHER", "KAREN",    "DANIEL",  "NANCY",     "MATTHEW", "BETTY",
    "ANTHONY", "MARGARET",  "MARK",        "SANDRA",   "DONALD",  "ASHLEY",    "STEVEN",  "KIMBERLY",
    "PAUL",    "EMILY",     "ANDREW",      "DONNA",    "JOSHUA",  "MICHELLE",  "KENNETH", "DOROTHY",
    "KEVIN",   "CAROL",     "BRIAN",       "AMANDA",   "GEORGE",  "MELISSA",   "EDWARD",  "DEBORAH",
    "RONALD",  "STEPHANIE", "HANS",        "GRETA",    "LUCA",    "GIULIA",    "PIERRE",  "CAMILLE",
    "PIOTR",   "AGNIESZKA", "OLGA",        "DMITRI",   "HIROSHI", "YUKI",      "MINJUN",  "SEOYEON",
    "WEI",     "XIU",       "ARJUN",       "PRIYA",    "MATEO",   "VALENTINA", "SOFIA",   "NOAH"};

// 27 onsets, 8 vowels and 12 middles make 2592 stems, so the 25 last-name endings give 64,800
// candidates and the 19 first-name endings 49,248. Changing any of these tables changes what the
// fixed-seed shuffles yield, and with it the generated lists.
const char* const kOnsets[] = {"B", "BR", "C", "CH", "D", "DR", "F",  "G",  "GR", "H",  "J", "K", "KR", "L",
                               "M", "N",  "P", "PR", "R", "S",  "SH", "ST", "T",  "TR", "V", "W", "Z"};
const char* const kVowels[] = {"A", "E", "I", "O", "U", "AI", "EA", "OU"};
const char* const kMiddles[] = {"L", "R", "N", "M", "ND", "RT", "ST", "LL", "S", "V", "D", "K"};
const char* const kLastEnds[] = {"ER",  "SON", "TON", "MAN",  "LEY",  "ING",  "ELL",  "OW", "ETT",
                                 "INS", "EZ",  "ARD", "ICK",  "INI",  "SKI",  "OV",   "AN", "EN",
                                 "ES",  "AS",  "ERS", "BERG", "WOOD", "FORD", "STEIN"};
const char* const kFirstEnds[] = {"A",   "O",   "IA", "ELLE", "INE", "IN", "AN", "US", "IE",  "Y",
                                  "ELA", "INA", "ON", "ETTE", "ITA", "IO", "EL", "ER", "ISSA"};

// NEW YORK is left out on purpose of the count: any_city hands it out directly, and an entry here
// would add to its tenth. The order matters, since the weight falls with the position.
const char* const kRealCities[] = {
    "LOS ANGELES",  "CHICAGO",  "HOUSTON",   "PHOENIX",      "PHILADELPHIA", "SAN ANTONIO", "SAN DIEGO",
    "DALLAS",       "SAN JOSE", "AUSTIN",    "JACKSONVILLE", "FORT WORTH",   "COLUMBUS",    "CHARLOTTE",
    "INDIANAPOLIS", "SEATTLE",  "DENVER",    "WASHINGTON",   "BOSTON",       "EL PASO",     "NASHVILLE",
    "DETROIT",      "PORTLAND", "LAS VEGAS", "MEMPHIS",      "LOUISVILLE",   "BALTIMORE",   "MILWAUKEE",
    "ALBUQUERQUE",  "TUCSON",   "FRESNO",    "SACRAMENTO",   "KANSAS CITY",  "ATLANTA",     "OMAHA",
    "RALEIGH",      "MIAMI",    "OAKLAND",   "MINNEAPOLIS",  "TULSA",        "CLEVELAND",   "TAMPA"};
const char* const kCityFronts[] = {"SPRING", "OAK",  "MAPLE", "CEDAR", "RIVER", "LAKE", "FAIR",
                                   "GREEN",  "PINE", "ELM",   "HILL",  "WEST",  "EAST", "NORTH",
                                   "SOUTH",  "MILL", "STONE", "ASH",   "BIRCH", "CLEAR"};
const char* const kCityEnds[] = {"FIELD", "VILLE", "TON",   "WOOD",  "DALE",  "PORT", "BURG", "FORD",
                                 "VIEW",  "CREEK", "HAVEN", "RIDGE", "BROOK", "MONT", "LAND"};

const char* const kCompanyFronts[] = {
    "ACME",    "APEX",    "NORTHERN", "BLUE",   "SUMMIT", "PIONEER",  "UNITED",  "GLOBAL",  "PRIME",
    "EAGLE",   "RED",     "SILVER",   "GOLDEN", "ATLAS",  "LIBERTY",  "PACIFIC", "CENTRAL", "METRO",
    "ALLIED",  "FIRST",   "NOVA",     "VECTOR", "HARBOR", "KEYSTONE", "ORION",   "CROWN",   "FALCON",
    "TRINITY", "PRAIRIE", "COASTAL",  "IRON",   "COBALT", "BEACON",   "SUNRISE", "MERIDIAN"};
const char* const kCompanyTrades[] = {"SUPPLY",    "FOODS",    "MOTORS", "SYSTEMS", "BANK",     "TRUST",
                                      "HEALTH",    "MEDIA",    "LABS",   "FREIGHT", "BUILDERS", "ENERGY",
                                      "DENTAL",    "PRINTING", "TOOLS",  "TEXTILE", "PAPER",    "STEEL",
                                      "INSURANCE", "TRAVEL",   "DESIGN", "FARMS",   "PHARMA",   "AUDIO",
                                      "ROOFING",   "PLASTICS", "BAKERY", "CLINIC"};
const char* const kCompanyForms[] = {"INC", "LLC", "CO", "CORP", "GROUP", "& SONS", "LTD", "PARTNERS"};

// Random numbers the same on every machine for a seed.
class Dice {
  public:
    // The draws use the engine's raw output, which the C++ standard fixes for a given seed, and
    // not the library's distributions, whose results may differ between implementations. Adding,
    // dropping or reordering a draw changes everything generated after it.
    explicit Dice(uint64_t seed) : rng_(seed) {}
    // `n` must not be zero. The remainder favours small values slightly, which does not matter for
    // ranges this far below 2^64.
    uint64_t below(uint64_t n) { return rng_() % n; }
    // Dropping 11 of the 64 bits leaves the 53 a double holds exactly, so the result is at least 0
    // and strictly below 1. pick relies on that upper limit.
    double unit() { return static_cast<double>(rng_() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }

  private:
    std::mt19937_64 rng_;
};

// Picks by weight from cumulative weights.
size_t pick(const std::vector<double>& cumulative, Dice& dice) {
    // `r` stays below the last total, so upper_bound finds an entry and the index is in range,
    // provided the list is not empty. With totals 1, 1.5 and 1.83, an `r` of 1.2 picks index 1.
    double r = dice.unit() * cumulative.back();
    return static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), r) -
                               cumulative.begin());
}

// Entry i weighs 1/(i + 1), so the second is half as likely as the first and the tenth a tenth.
// The running sums are what pick searches; three entries give 1, 1.5 and 1.83.
std::vector<double> zipf_cumulative(size_t n) {
    std::vector<double> c(n);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) c[i] = sum += 1.0 / static_cast<double>(i + 1);
    return c;
}

// A pool of names, each at least two typos from every other and none in `taken`: the real names first,
// then syllables, in a shuffled order.
std::vector<std::string> name_pool(const std::vector<std::string>& real, const char* const* ends,
                                   size_t n_ends, size_t size, const std::set<std::string>& taken,
                                   uint64_t seed) {
    // Real names go in front because an earlier candidate wins over a later one too close to it:
    // HILL is kept and HALL, one letter away, is refused.
    std::vector<std::string> candidates = real;
    std::vector<std::string> made;
    for (const char* o : kOnsets)
        for (const char* v : kVowels)
            for (const char* m : kMiddles)
                for (size_t e = 0; e < n_ends; ++e) made.push_back(std::string(o) + v + m + ends[e]);
    // Without the shuffle the pool would fill up from the first onsets alone, as the loops above
    // vary the endings fastest.
    std::shuffle(made.begin(), made.end(), std::mt19937_64(seed));
    candidates.insert(candidates.end(), made.begin(), made.end());

    // A name one typo from a taken one shares the name or a one-letter deletion with it (so do some two
    // typos apart, which are refused too: the pool only gets sparser).
    std::set<std::string> near;
    // Deleting one letter from both names brings a changed letter or a swap together: SMITH and
    // SMTIH both give SMTH. For an added letter, the shorter name is itself a deletion of the
    // longer. HUANG and ZHANG meet at HANG although they are two typos apart, so the later one is
    // refused.
    auto neighbourhood = [](const std::string& name) {
        std::vector<std::string> out{name};
        for (size_t k = 0; k < name.size(); ++k) out.push_back(name.substr(0, k) + name.substr(k + 1));
        return out;
    };
    std::vector<std::string> pool;
    for (const std::string& name : candidates) {
        // If the candidates run out first, the pool comes back smaller than asked, which is why
        // generate_contacts counts with the actual pool sizes.
        if (pool.size() == size) break;
        // Only an exact match with `taken` is refused here; a name one typo away from a taken one
        // may still enter the pool.
        if (taken.count(name)) continue;
        std::vector<std::string> around = neighbourhood(name);
        if (std::any_of(around.begin(), around.end(),
                        [&](const std::string& x) { return near.count(x) != 0; }))
            continue;
        pool.push_back(name);
        // Only accepted names leave their neighbourhood behind, so a refused name does not block
        // others.
        near.insert(around.begin(), around.end());
    }
    return pool;
}

struct Pools {
    std::vector<std::string> last, first, cities, companies;
};

// Built on the first call and shared, read-only, by later ones. The shuffles inside use the fixed
// seeds 1 to 4, so the pools do not depend on the seed given to generate_contacts, which only
// chooses from them.
const Pools& pools() {
    static const Pools made = [] {
        Pools p;
        std::vector<std::string> real_last(std::begin(kRealLast), std::end(kRealLast));
        std::vector<std::string> real_first(std::begin(kRealFirst), std::end(kRealFirst));
        // First names must be ready before last names, which take them as `taken`. With no name in
        // both pools, one person's full name cannot be another's swapped round.
        p.first = name_pool(real_first, kFirstEnds, std::size(kFirstEnds), kFirstNames, {}, 1);
        std::set<std::string> firsts(p.first.begin(), p.first.end());
        p.last = name_pool(real_last, kLastEnds, std::size(kLastEnds), kLastNames, firsts, 2);
        p.cities.assign(std::begin(kRealCities), std::end(kRealCities));
        for (const char* f : kCityFronts)
            for (const char* e : kCityEnds) p.cities.push_back(std::string(f) + e);
        for (const char* f : kCompanyFronts)
            for (const char* t : kCompanyTrades)
                for (const char* k : kCompanyForms) p.companies.push_back(std::string(f) + " " + t + " " + k);
        // Only the 300 composed cities are shuffled; the real ones keep the front places and
        // therefore the largest weights.
        std::shuffle(p.cities.begin() + std::size(kRealCities), p.cities.end(), std::mt19937_64(3));
        // generate_contacts uses just the front part of this list, which unshuffled would hold
        // only the first few company fronts.
        std::shuffle(p.companies.begin(), p.companies.end(), std::mt19937_64(4));
        return p;
    }();
    return made;
}

// The telephone number with index `n` (each index its own number), in one of the ways people write them.
constexpr int kFormats = 6;
std::string telephone(uint64_t n, int format) {
    uint64_t v = (n * kNumberStride + 12345) % kNumbers;
    unsigned area = static_cast<unsigned>(200 + v / (kExchanges * kLines));
    unsigned exchange = static_cast<unsigned>(200 + v / kLines % kExchanges);
    unsigned line = static_cast<unsigned>(v % kLines);
    static const char* const kPatterns[kFormats] = {"(%03u) %03u-%04u", "%03u.%03u.%04u",
                                                    "%03u-%03u-%04u",   "%03u %03u %04u",
                                                    "1-%03u-%03u-%04u", "+1 %03u %03u %04u"};
    char text[32];
    std::snprintf(text, sizeof text, kPatterns[format], area, exchange, line);
    return text;
}

// One typo in `name`: a letter changed, added or dropped, or two neighbours swapped.
std::string typo(const std::string& name, Dice& dice) {
    // Tries again when the edit changed nothing, as with the same letter drawn, two equal
    // neighbours or a swap at the last position, or when it left nothing of a one-letter name.
    // `name` must not be empty, because below(0) would divide by zero.
    for (;;) {
        std::string t = name;
        size_t at = dice.below(name.size());
        char letter = static_cast<char>('A' + dice.below(26));
        switch (dice.below(4)) {
        case 0: t[at] = letter; break;
        case 1: t.insert(t.begin() + static_cast<long>(at), letter); break;
        case 2: t.erase(at, 1); break;
        default:
            if (at + 1 < t.size()) std::swap(t[at], t[at + 1]);
        }
        if (t != name && !t.empty()) return t;
    }
}

} // namespace

size_t edit_distance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of `a` and the first j of `b`, so row
    // and column 0 are plain deletions and insertions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // A swap of neighbours costs one step from the state before both letters: for AB and
            // BA, d[2][2] becomes d[0][0] + 1 = 1 instead of 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// People come first, plants are appended as copies of them, and at the end everything is shuffled
// and the indexes rewritten. Until that last step, a person's index in `g` is also its identity.
Generated generate_contacts(size_t count, uint64_t seed, double plant_share) {
    const Pools& p = pools();
    Dice dice(seed);
    size_t plants = static_cast<size_t>(std::llround(static_cast<double>(count) * plant_share));
    size_t people = count - plants;
    uint64_t combos = p.first.size() * p.last.size();
    // Past this limit the combinations below would repeat, and two people would share a full name.
    if (people > combos) throw std::length_error("more people than full names: " + std::to_string(combos));
    uint64_t stride = 1000003; // a prime that does not divide the number of full names
    while (std::gcd(stride, combos) != 1) stride += 2;

    std::vector<double> city_weights = zipf_cumulative(p.cities.size());
    // One company per 50 people, kept between 50 and the 7840 in the pool: 99,000 people use the
    // first 1980, and fewer than 2500 people get the minimum.
    size_t n_companies = std::clamp<size_t>(people / kPeoplePerCompany, 50, p.companies.size());
    std::vector<double> company_weights = zipf_cumulative(n_companies);
    auto any_city = [&]() -> std::string {
        double r = dice.unit();
        if (r < kNoCityShare) return "";
        if (r < kNoCityShare + kBiggestCityShare) return "NEW YORK";
        return p.cities[pick(city_weights, dice)];
    };
    auto any_company = [&]() -> std::string {
        return dice.chance(kCompanyShare) ? p.companies[pick(company_weights, dice)] : "";
    };

    Generated g;
    std::vector<int> formats;      // how each person's telephone number is written
    std::vector<uint64_t> numbers; // and its index
    uint64_t next_number = 0;
    for (size_t i = 0; i < people; ++i) {
        // With a stride that shares no factor with `combos`, successive people land on different
        // combinations. The number then splits into two indexes: with 700 first names, 1403 means
        // last name 2 and first name 3.
        uint64_t combo = (i * stride + seed) % combos;
        Contact c;
        c.last = p.last[combo / p.first.size()];
        c.first = p.first[combo % p.first.size()];
        c.city = any_city();
        c.company = any_company();
        // Drawn even when the person gets no telephone, so that `formats` keeps one entry per
        // person.
        int format = static_cast<int>(dice.below(kFormats));
        if (dice.chance(kTelephoneShare)) c.telephone = telephone(next_number, format);
        // The index is used up whether or not a telephone was written, so numbers[i] belongs to
        // person i and no later contact receives it by accident.
        numbers.push_back(next_number++);
        if (dice.chance(kAuxiliaryShare))
            c.auxiliary = telephone(next_number++, static_cast<int>(dice.below(kFormats)));
        formats.push_back(format);
        g.contacts.push_back(std::move(c));
        g.person.push_back(static_cast<uint32_t>(i));
        g.plant.push_back(Plant::none);
        g.original.push_back(static_cast<uint32_t>(i));
    }

    std::vector<bool> copied(people, false);
    for (size_t k = 0; k < plants; ++k) {
        // The kinds take turns in the order of the enum after `none`: 1000 plants are 334
        // telephone, 333 swapped and 333 typo.
        Plant kind = static_cast<Plant>(1 + k % 3);
        size_t o;
        // Draws until it meets a person not yet copied, and for a telephone plant one whose number
        // can be repeated. Enough such people must remain, or the loop does not end, so the plant
        // share has to stay small.
        do o = dice.below(people);
        while (copied[o] || (kind == Plant::telephone && g.contacts[o].telephone.empty()));
        copied[o] = true;
        Contact c = g.contacts[o];
        // The original's numbers go, so that a swapped or typo plant can be found only by its
        // name. Half of the plants then get a fresh number of their own.
        c.telephone.clear();
        c.auxiliary.clear();
        if (dice.chance(0.5)) c.telephone = telephone(next_number++, static_cast<int>(dice.below(kFormats)));
        switch (kind) {
        case Plant::telephone: {
            // The same number written another way, in either field; another city and company.
            int other = (formats[o] + 1 + static_cast<int>(dice.below(kFormats - 1))) % kFormats;
            // The offset is 1 to 5 modulo 6, so it never returns to the original's format: from
            // format 4, an offset of 4 gives 8 % 6 = 2.
            std::string text = telephone(numbers[o], other);
            if (dice.chance(0.7)) {
                c.telephone = text;
            } else {
                // The main field gets an unrelated number and the shared one sits in the auxiliary
                // field, so the search must compare across fields to find this plant.
                c.telephone = telephone(next_number++, static_cast<int>(dice.below(kFormats)));
                c.auxiliary = text;
            }
            // The name is unchanged, so a shared city or company would let the similar-name rules
            // find the plant and hide a miss by the telephone rule. A person without a company
            // stays without one, and two empty companies do not match.
            std::string city = c.city, company = c.company;
            while (c.city == city) c.city = any_city();
            while (c.company == company && !company.empty()) c.company = any_company();
            break;
        }
        case Plant::swapped: std::swap(c.last, c.first); break;
        default:
            // City and company stay as they were. About 2 % of people have neither (0.05 × 0.40),
            // and a typo plant of such a person meets no rule.
            if (dice.chance(0.5))
                c.last = typo(c.last, dice);
            else
                c.first = typo(c.first, dice);
        }
        g.contacts.push_back(std::move(c));
        g.person.push_back(static_cast<uint32_t>(o));
        g.plant.push_back(kind);
        g.original.push_back(static_cast<uint32_t>(o));
    }

    // Plants spread through the list, as they would be entered over time.
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), std::mt19937_64(seed + 1));
    // `place` is the inverse of `order`: it tells where an old index went. With order 2, 0, 1, old
    // contact 0 moves to place 1, so a plant of it must now name 1 as its original.
    std::vector<uint32_t> place(count);
    for (uint32_t at = 0; at < count; ++at) place[order[at]] = at;
    Generated out;
    for (uint32_t at = 0; at < count; ++at) {
        uint32_t from = order[at];
        // `order` holds each index once, so no contact is moved from twice.
        out.contacts.push_back(std::move(g.contacts[from]));
        out.contacts.back().number = std::to_string(at + 1);
        out.person.push_back(g.person[from]);
        out.plant.push_back(g.plant[from]);
        out.original.push_back(place[g.original[from]]);
    }
    return out;
}

} // namespace pvgen
