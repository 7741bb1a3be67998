// duplicates_read.cpp: a contact table's records as the duplicate rules see them. The records are read
// through the table's block scan (no current-record moves, no field calls), which reads a million records
// in a fraction of the time a D4SKIP/F4STR walk takes.
#include "duplicates_core.h"

#include "xbase/index.h"
#include "xbase/table.h"

#include <string_view>

namespace pvdb::dups {

namespace {

// The fields a contact is read from, by the table's names.
struct ContactFields {
    const xbase::FieldDesc *number, *last, *first, *company, *city, *telephone, *auxiliary;
};

std::string_view trimmed(const uint8_t* record, const xbase::FieldDesc* f) {
    std::string_view v(reinterpret_cast<const char*>(record) + f->offset, static_cast<size_t>(f->len));
    size_t b = v.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return v.substr(b, v.find_last_not_of(' ') - b + 1);
}

} // namespace

bool read_contacts(DATA4* d, std::vector<Contact>& out, std::string& why) {
    ContactFields f{};
    const std::pair<const char*, const xbase::FieldDesc**> wanted[] = {
        {"NTNUM", &f.number}, {"A", &f.last},      {"B", &f.first},    {"C", &f.company},
        {"F", &f.city},       {"E", &f.telephone}, {"K", &f.auxiliary}};
    for (const auto& [name, desc] : wanted) {
        const xbase::FieldDesc* found = nullptr;
        for (const xbase::FieldDesc& fd : d->header().fields)
            if (fd.name == name) found = &fd;
        if (!found) {
            why = d->alias() + " is not a contact table (no field " + name + ")";
            return false;
        }
        *desc = found;
    }
    out.clear();
    try {
        d->scan_records([&](uint32_t record) {
            if (d->deleted()) return;
            const uint8_t* r = d->record();
            out.push_back(Contact{record, std::string(trimmed(r, f.number)), std::string(trimmed(r, f.last)),
                                  std::string(trimmed(r, f.first)), std::string(trimmed(r, f.company)),
                                  std::string(trimmed(r, f.city)), std::string(trimmed(r, f.telephone)),
                                  std::string(trimmed(r, f.auxiliary))});
        });
    } catch (const xbase::IndexError& e) {
        why = e.why;
        return false;
    }
    return true;
}

} // namespace pvdb::dups
