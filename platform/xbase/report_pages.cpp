// report_pages.cpp: drawing a report's pages in order or one at a time, and the table of the places
// where pages start.
#include "xbase/report_pages.h"

#include "xbase/date.h"
#include "xbase/report_layout.h"
#include "xbase/report_relation.h"
#include "xbase/table.h"

namespace xbase {

namespace {

std::string today_in(const char* picture) {
    char date[9];
    DATE4TODAY(date);
    return format_date(date, picture);
}

} // namespace

long ReportPages::places_known() const {
    return static_cast<long>(places_.size() / relation_.place_size());
}

void ReportPages::start_afresh() {
    places_.clear();
    places_.shrink_to_fit();
    count_ = -1;
    generation_ = relation_.generation();
    date_ = today_in(relation_.table()->context().code4()->date_format);
}

void ReportPages::note_start(long page) {
    if (page == places_known() + 1) relation_.mark(places_);
}

int ReportPages::go_to_start(long page, bool& at_end) {
    int rc;
    if (page == 0) {
        rc = relation_.top();
    } else {
        rc = relation_.resume(places_.data() + static_cast<size_t>(page - 1) * relation_.place_size());
    }
    if (rc < 0) return rc;
    at_end = rc == r4eof;
    return 0;
}

int ReportPages::draw_all(ReportCanvas& canvas, const char* title) {
    TablePlace keep(relation_.table());
    start_afresh();
    const ReportDefinition& def = layout_.definition();
    bool at_end = false;
    int rc = go_to_start(0, at_end);
    long page = 0;
    if (rc == 0 && at_end && def.layout == Layout::Block) count_ = 0;
    // The document is opened only for a page to draw: a block report without records, or a query that
    // fails, leaves the canvas untouched (a printer gets no blank sheet).
    bool begun = false;
    while (rc == 0 && count_ < 0) {
        if (!begun) canvas.begin_document(def.page_width, def.page_height, def.landscape ? 1 : 0, title);
        begun = true;
        canvas.begin_page(page);
        rc = layout_.page(relation_, page, at_end, &canvas, date_);
        const int stop = canvas.end_page();
        if (rc < 0) break;
        ++page;
        if (at_end)
            count_ = page;
        else
            note_start(page);
        if (stop) break;
    }
    if (begun) canvas.end_document();
    return rc < 0 ? rc : static_cast<int>(page);
}

int ReportPages::draw_page(long page, ReportCanvas& canvas) {
    if (page < 0) return r4eof;
    TablePlace keep(relation_.table());
    if (generation_ != relation_.generation()) start_afresh();
    if (count_ >= 0 && page >= count_) return r4eof;
    long at = std::min(page, places_known());
    bool at_end = false;
    if (int rc = go_to_start(at, at_end)) return rc;
    if (at_end && (at > 0 || layout_.definition().layout == Layout::Block)) {
        count_ = at; // the records that began this page have gone since it was reached
        return r4eof;
    }
    for (; at < page; ++at) { // the pages in between, laid out but not drawn
        if (int rc = layout_.page(relation_, at, at_end, nullptr, date_)) return rc;
        if (at_end) {
            count_ = at + 1;
            return r4eof;
        }
        note_start(at + 1);
    }
    canvas.begin_page(page);
    const int rc = layout_.page(relation_, page, at_end, &canvas, date_);
    canvas.end_page();
    if (rc < 0) return rc;
    if (at_end)
        count_ = page + 1;
    else
        note_start(page + 1);
    return 0;
}

} // namespace xbase
