// context.h: what the engine keeps per context (CODE4) besides its public settings.
#pragma once

#include "xbase/xbase.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

class Table;

// Which setting of the context decides whether an error is reported.
enum class Report { Always, Open, Create, TagName, FieldName };

class Context {
  public:
    explicit Context(CODE4* c4) : c4_(c4) {}

    CODE4* code4() const { return c4_; }

    // Records the error in the context and reports it unless that kind of report is switched off.
    // Returns the code, so that callers can write `return ctx.error(...)`.
    int error(int code, std::string_view text, Report kind = Report::Always);

    void add(Table* t) { tables_.push_back(t); }
    void remove(Table* t);
    // The tables still open, newest first (closing them detaches them from this list).
    std::vector<Table*> open_tables() const { return {tables_.rbegin(), tables_.rend()}; }

    // The buffer F4STR hands out; the next call overwrites it.
    char* scratch(size_t size);

  private:
    CODE4* c4_;
    std::vector<Table*> tables_;
    std::string scratch_;
};

} // namespace xbase
