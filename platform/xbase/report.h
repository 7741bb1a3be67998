// report.h: a loaded report (the engine's REPORT4): its definition bound to the table, its relation, its
// pages, and what the program gave it (the canvas, the parent window).
#pragma once

#include "xbase/report_layout.h"
#include "xbase/report_pages.h"
#include "xbase/report_relation.h"

#include <memory>
#include <string>
#include <string_view>

namespace xbase {

class Context;

class ReportWriter {
  public:
    // Loads the definition `file` (see REPORT4RETRIEVE). Null with the error reported in the context.
    static ReportWriter* retrieve(Context& ctx, std::string_view file, bool open_files);
    // The same for a definition's text at hand; `name` stands for the file in messages.
    static ReportWriter* from_text(Context& ctx, const std::string& name, std::string_view text,
                                   bool open_files);
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    Relation* relation() const { return relation_; }
    // The relation outlives the report: the caller frees it.
    Relation* release_relation();
    ReportLayout& layout() { return *layout_; }
    ReportPages& pages() { return *pages_; }
    const std::string& name() const { return name_; }

    ReportCanvas* canvas = nullptr;
    void* parent = nullptr;

  private:
    ReportWriter(std::string name, std::unique_ptr<ReportLayout> layout, Relation* relation);

    std::string name_;
    std::unique_ptr<ReportLayout> layout_;
    Relation* relation_; // owned unless released
    std::unique_ptr<ReportPages> pages_;
};

// Where a report definition named `file` is: a bare name in the current folder, else among the files
// shipped with the program (dos::find_shipped_file); a name with a folder as it is. The Linux path, or ""
// when it is not there.
std::string find_report_file(std::string_view file);

} // namespace xbase
