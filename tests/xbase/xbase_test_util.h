// xbase_test_util.h: an engine context for a test, and the layouts the program's tables use.
#pragma once

#include "xbase/xbase.h"

#include <string>
#include <vector>

namespace pvtest {

// A context whose error reports are collected instead of printed.
class Engine {
  public:
    Engine() {
        D4INIT(&c4);
        c4.user_data = this;
        c4.error_report = [](CODE4* c, int, const char* text) {
            static_cast<Engine*>(c->user_data)->reports.emplace_back(text);
        };
    }
    ~Engine() { D4INIT_UNDO(&c4); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    CODE4 c4{};
    std::vector<std::string> reports;
};

// The contact table: fourteen 25-character texts, the contact number and a spare digit.
inline const FIELD4INFO kContactFields[] = {
    {"A", 'C', 25, 0}, {"B", 'C', 25, 0},  {"C", 'C', 25, 0}, {"D", 'C', 25, 0}, {"E", 'C', 25, 0},
    {"F", 'C', 25, 0}, {"G", 'C', 25, 0},  {"H", 'C', 25, 0}, {"I", 'C', 25, 0}, {"J", 'C', 25, 0},
    {"K", 'C', 25, 0}, {"L", 'C', 25, 0},  {"M", 'C', 25, 0}, {"N", 'C', 25, 0}, {"NTNUM", 'N', 7, 0},
    {"Z", 'N', 1, 0},  {nullptr, 0, 0, 0},
};

// The appointment table.
inline const FIELD4INFO kSchedFields[] = {
    {"DATE", 'D', 8, 0},      {"TIME", 'C', 5, 0},      {"DESCR", 'C', 25, 0}, {"ALARM", 'C', 1, 0},
    {"CONTACT1", 'C', 25, 0}, {"CONTACT2", 'C', 25, 0}, {"ATIME", 'C', 5, 0},  {nullptr, 0, 0, 0},
};

inline std::string field_text(DATA4* d, const char* name) {
    return F4STR(D4FIELD(d, name));
}

} // namespace pvtest
