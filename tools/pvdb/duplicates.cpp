// duplicates.cpp: pvdb duplicates TABLE -- the groups of contacts that are probably one person, as CSV:
// a header row, then one row per member (group number, the rules that tie it, its contact number and
// record number, names, company, city, telephone numbers). The rules are duplicates_core.h's; the seed
// record a new table starts with is no contact and is left out.
#include "commands.h"
#include "csv.h"
#include "duplicates_core.h"
#include "pvdb_common.h"

#include <cstdio>
#include <cstdlib>

namespace pvdb {

int cmd_duplicates(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') fail("usage: pvdb duplicates TABLE");
    Engine e;
    DATA4* d = e.open(args[0]);
    std::vector<dups::Contact> contacts;
    std::string why;
    if (!dups::read_contacts(d, contacts, why)) fail(why);
    std::erase_if(contacts, [](const dups::Contact& c) {
        return is_seed_record(std::strtol(c.number.c_str(), nullptr, 10), c.last, c.first);
    });
    std::vector<dups::Group> groups = dups::find_duplicates(contacts);

    std::string out = csv::format_row({"group", "reason", "number", "record", "last name", "first name",
                                       "company", "city", "telephone", "auxiliary telephone"});
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const dups::Member& m : groups[g]) {
            const dups::Contact& c = contacts[m.contact];
            out += csv::format_row({std::to_string(g + 1), dups::rule_words(m.rules), c.number,
                                    std::to_string(c.record), c.last, c.first, c.company, c.city, c.telephone,
                                    c.auxiliary});
        }
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) fail("duplicates: cannot write the output");
    return 0;
}

} // namespace pvdb
