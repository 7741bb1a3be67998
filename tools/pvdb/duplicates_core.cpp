// duplicates_core.cpp: the rules of duplicates_core.h by sorting normalized keys: equal keys lie side by
// side after a sort, so ties cost a sort and a walk, never a comparison of every pair. The typo rule looks
// only inside groups of contacts that share a company or city and one whole name part; inside a large such
// group, names meet through their deletion neighbourhood (the name and the name with any one letter
// dropped): two names one typo apart always share one of those.
#include "duplicates_core.h"

#include "win/codepage.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>

namespace pvdb::dups {

namespace {

// Groups with no more distinct names than this compare them pair by pair; larger ones use deletions.
constexpr size_t kPairwiseLimit = 32;
// An eleven-digit number starting with the trunk 1 is the ten-digit number after it.
constexpr size_t kTrunkDigits = 11;

// Union-find over contact indices, remembering the rules that tied each contact.
class Ties {
  public:
    explicit Ties(size_t n) : parent_(n), size_(n, 1), rules_(n, 0) {
        std::iota(parent_.begin(), parent_.end(), size_t{0});
    }
    size_t root(size_t i) {
        while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
        return i;
    }
    void tie(size_t a, size_t b, Rule rule) {
        if (a == b) return;
        rules_[a] |= rule;
        rules_[b] |= rule;
        a = root(a);
        b = root(b);
        if (a == b) return;
        if (size_[a] < size_[b]) std::swap(a, b);
        parent_[b] = a;
        size_[a] += size_[b];
    }
    size_t group_size(size_t i) { return size_[root(i)]; }
    unsigned rules(size_t i) const { return rules_[i]; }

  private:
    std::vector<size_t> parent_, size_;
    std::vector<unsigned> rules_;
};

// Text as the rules compare it: without outer blanks, inner runs of blanks as one, in upper case.
std::string normalized(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += static_cast<char>(win::ansi_upper(static_cast<uint8_t>(c)));
    }
    return out;
}

uint64_t hash_of(std::string_view s) {
    return std::hash<std::string_view>{}(s);
}
uint64_t hash_of(std::string_view a, std::string_view b) {
    uint64_t h = hash_of(a);
    return (h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull + hash_of(b);
}

// ---- telephone numbers

// A number's digits as one sortable value: the digits (at most 25, as wide as the field) and their count.
struct PhoneKey {
    unsigned __int128 digits;
    uint32_t count;
    uint32_t contact;
};

bool phone_key(std::string_view text, uint32_t contact, PhoneKey& key) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.size() == kTrunkDigits && digits[0] == '1') digits.erase(0, 1);
    if (digits.size() < kMinTelephoneDigits) return false;
    key = PhoneKey{0, static_cast<uint32_t>(digits.size()), contact};
    for (char d : digits) key.digits = key.digits * 10 + static_cast<unsigned>(d - '0');
    return true;
}

void tie_telephones(const std::vector<Contact>& contacts, Ties& ties) {
    std::vector<PhoneKey> keys;
    keys.reserve(contacts.size() * 2);
    PhoneKey key;
    for (uint32_t i = 0; i < contacts.size(); ++i) {
        if (phone_key(contacts[i].telephone, i, key)) keys.push_back(key);
        if (phone_key(contacts[i].auxiliary, i, key)) keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end(), [](const PhoneKey& a, const PhoneKey& b) {
        return a.digits != b.digits ? a.digits < b.digits : a.count < b.count;
    });
    for (size_t b = 0, e; b < keys.size(); b = e) {
        for (e = b + 1;
             e < keys.size() && keys[e].digits == keys[b].digits && keys[e].count == keys[b].count;)
            ties.tie(keys[b].contact, keys[e++].contact, kTelephone);
    }
}

// ---- names

struct Names {
    std::vector<std::string> last, first, company, city;
};

Names normalized_names(const std::vector<Contact>& contacts) {
    Names n;
    for (auto* v : {&n.last, &n.first, &n.company, &n.city}) v->reserve(contacts.size());
    for (const Contact& c : contacts) {
        n.last.push_back(normalized(c.last));
        n.first.push_back(normalized(c.first));
        n.company.push_back(normalized(c.company));
        n.city.push_back(normalized(c.city));
    }
    return n;
}

struct HashedContact {
    uint64_t key, sub;
    uint32_t contact;
    bool operator<(const HashedContact& o) const { return key != o.key ? key < o.key : sub < o.sub; }
};

// Contacts whose last name is the other's first name and the other way round.
void tie_swapped_names(const Names& n, Ties& ties) {
    std::vector<HashedContact> keys;
    for (uint32_t i = 0; i < n.last.size(); ++i) {
        const std::string &a = n.last[i], &b = n.first[i];
        if (a.empty() || b.empty() || a == b) continue;
        bool in_order = a < b; // which way round the pair of names is
        keys.push_back({in_order ? hash_of(a, b) : hash_of(b, a), in_order, i});
    }
    std::sort(keys.begin(), keys.end());
    for (size_t b = 0, e; b < keys.size(); b = e) {
        for (e = b + 1; e < keys.size() && keys[e].key == keys[b].key;) ++e;
        // Within the run of one hash (sorted: one order of the names, then the other), each contact
        // ties with the first of the other order whose names are really the same (a hash is only where to
        // look); the ties then hold them all.
        size_t mid = b;
        while (mid < e && keys[mid].sub == 0) ++mid;
        auto tie_first_match = [&](size_t x, size_t from, size_t to) {
            for (size_t j = from; j < to; ++j) {
                uint32_t p = keys[x].contact, q = keys[j].contact;
                if (n.last[p] == n.first[q] && n.first[p] == n.last[q]) return ties.tie(p, q, kSwappedNames);
            }
        };
        if (mid == b || mid == e) continue;
        for (size_t x = b; x < mid; ++x) tie_first_match(x, mid, e);
        for (size_t x = mid; x < e; ++x) tie_first_match(x, b, mid);
    }
}

bool equal_after_drop(std::string_view longer, std::string_view shorter) {
    size_t i = 0;
    while (i < shorter.size() && longer[i] == shorter[i]) ++i;
    return longer.substr(i + 1) == shorter.substr(i);
}

// One pass of the typo rule: contacts in the same `block` (company or city) with the same `fixed` name
// part, whose `vary` parts are within one typo; none of the three blank.
class SimilarPass {
  public:
    SimilarPass(const std::vector<std::string>& block, const std::vector<std::string>& fixed,
                const std::vector<std::string>& vary, Rule rule, Ties& ties)
        : block_(block), fixed_(fixed), vary_(vary), rule_(rule), ties_(ties) {}

    void run() {
        std::vector<HashedContact> keys;
        // A blank name part is no name: one typo from a blank is any one letter.
        for (uint32_t i = 0; i < block_.size(); ++i)
            if (!block_[i].empty() && !fixed_[i].empty() && !vary_[i].empty())
                keys.push_back({hash_of(block_[i], fixed_[i]), hash_of(vary_[i]), i});
        std::sort(keys.begin(), keys.end());
        for (size_t b = 0, e; b < keys.size(); b = e) {
            for (e = b + 1; e < keys.size() && keys[e].key == keys[b].key;) ++e;
            if (e - b > 1) run_group(keys.data() + b, keys.data() + e);
        }
    }

  private:
    bool same_group(uint32_t x, uint32_t y) const { return block_[x] == block_[y] && fixed_[x] == fixed_[y]; }
    void try_tie(uint32_t x, uint32_t y) {
        if (same_group(x, y) && within_one_typo(vary_[x], vary_[y])) ties_.tie(x, y, rule_);
    }

    // A run of one group hash, sorted by the hash of the varying part: equal names tie with the first of
    // their kind, which then stands for them.
    void run_group(const HashedContact* b, const HashedContact* e) {
        std::vector<uint32_t> distinct;
        for (const HashedContact* p = b; p < e;) {
            const HashedContact* q = p + 1;
            for (; q < e && q->sub == p->sub; ++q) {
                if (same_group(p->contact, q->contact) && vary_[p->contact] == vary_[q->contact])
                    ties_.tie(p->contact, q->contact, rule_);
                else
                    distinct.push_back(q->contact); // another name of the same hash
            }
            distinct.push_back(p->contact);
            p = q;
        }
        if (distinct.size() <= kPairwiseLimit) {
            for (size_t i = 0; i < distinct.size(); ++i)
                for (size_t j = i + 1; j < distinct.size(); ++j) try_tie(distinct[i], distinct[j]);
            return;
        }
        std::vector<std::pair<uint64_t, uint32_t>> neighbours;
        std::string dropped;
        for (uint32_t x : distinct) {
            const std::string& v = vary_[x];
            neighbours.push_back({hash_of(v), x});
            for (size_t k = 0; k < v.size(); ++k) {
                dropped.assign(v, 0, k);
                dropped.append(v, k + 1);
                neighbours.push_back({hash_of(dropped), x});
            }
        }
        std::sort(neighbours.begin(), neighbours.end());
        for (size_t i = 0, j; i < neighbours.size(); i = j) {
            for (j = i + 1; j < neighbours.size() && neighbours[j].first == neighbours[i].first;) ++j;
            for (size_t x = i; x < j; ++x)
                for (size_t y = x + 1; y < j; ++y)
                    if (neighbours[x].second != neighbours[y].second)
                        try_tie(neighbours[x].second, neighbours[y].second);
        }
    }

    const std::vector<std::string>&block_, &fixed_, &vary_;
    Rule rule_;
    Ties& ties_;
};

} // namespace

bool within_one_typo(std::string_view a, std::string_view b) {
    if (a.size() < b.size()) std::swap(a, b);
    if (a.size() - b.size() > 1) return false;
    if (a.size() != b.size()) return equal_after_drop(a, b);
    size_t i = 0;
    while (i < a.size() && a[i] == b[i]) ++i;
    if (i == a.size()) return true;
    if (a.substr(i + 1) == b.substr(i + 1)) return true; // one letter changed
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2);
}

std::string rule_words(unsigned rules) {
    static const std::pair<Rule, const char*> kWords[] = {{kTelephone, "telephone"},
                                                          {kSwappedNames, "swapped names"},
                                                          {kSimilarNameCompany, "similar name and company"},
                                                          {kSimilarNameCity, "similar name and city"}};
    std::string out;
    for (const auto& [rule, words] : kWords) {
        if (!(rules & rule)) continue;
        if (!out.empty()) out += "; ";
        out += words;
    }
    return out;
}

std::vector<Group> find_duplicates(const std::vector<Contact>& contacts) {
    Ties ties(contacts.size());
    tie_telephones(contacts, ties);
    Names n = normalized_names(contacts);
    tie_swapped_names(n, ties);
    SimilarPass(n.company, n.last, n.first, kSimilarNameCompany, ties).run();
    SimilarPass(n.company, n.first, n.last, kSimilarNameCompany, ties).run();
    SimilarPass(n.city, n.last, n.first, kSimilarNameCity, ties).run();
    SimilarPass(n.city, n.first, n.last, kSimilarNameCity, ties).run();

    // Groups numbered in the order of their first member, which is the order of the list.
    std::vector<Group> groups;
    std::vector<size_t> group_of_root(contacts.size(), SIZE_MAX);
    for (size_t i = 0; i < contacts.size(); ++i) {
        if (ties.group_size(i) < 2) continue;
        size_t& g = group_of_root[ties.root(i)];
        if (g == SIZE_MAX) {
            g = groups.size();
            groups.emplace_back();
        }
        groups[g].push_back(Member{i, ties.rules(i)});
    }
    return groups;
}

} // namespace pvdb::dups
