// commands.h: the pvdb commands that live in files of their own; each takes the words after its name and
// returns the exit status (failures are thrown as pvdb::Failure).
#pragma once

#include <string>
#include <vector>

namespace pvdb {

// vcard.cpp: contacts out to vCard and in from it.
int cmd_vcard(const std::vector<std::string>& args);
// ical.cpp: appointments out to iCalendar.
int cmd_ical(const std::vector<std::string>& args);
// duplicates.cpp: groups of contacts that are probably one person.
int cmd_duplicates(const std::vector<std::string>& args);
// merge.cpp: one contact folded into another.
int cmd_merge(const std::vector<std::string>& args);

} // namespace pvdb
