// pvdb_common.h: what every pvdb command shares: a failure as one line of text, the engine's context for
// one run (closing every table on the way out), checks of the engine's results, the seed record that is no
// contact, and the folders of a contact table as the program sees them (where its picture files and its
// user's notes lie).
#pragma once

#include "xbase/xbase.h"

#include <string>
#include <vector>

namespace pvdb {

// A command's failure: main prints "pvdb: " and the message, and exits 1.
struct Failure {
    std::string message;
};
[[noreturn]] void fail(const std::string& message);

// The engine's context for one run of the tool; closes every table on the way out.
class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    DATA4* open(const std::string& name); // fails with the engine's reason
    CODE4 c4{};
};

// Fails when an engine call did: "locked by another station", or the engine's words.
void check(int rc, const std::string& what);
// The last error the engine reported (empty when none); a caller may clear it before a call it checks.
std::string& engine_message();

std::string trim_right(std::string s);
std::string trim_left(std::string s);

// The record a new contact table starts with holds no contact: number 0, last name FIRST, first name
// RECORD. The texts are the fields' values, with or without the blanks that pad them.
bool is_seed_record(long number, const std::string& last, const std::string& first);

// The folders of the contact table `table` (a DOS or Linux name): its own (where the number file STATUS
// and the picture files lie) and the private folder of the user (where the notes lie): `private_option`
// when given, else the private path of netset.pvw in the current folder, else the table's own folder.
// The table is the public one when its folder is not the private folder. Folders end with '/'.
struct ContactFolders {
    std::string table_folder;
    std::string private_folder;
    bool public_table = false;
};
ContactFolders contact_folders(const std::string& table, const std::string& private_option);

} // namespace pvdb
