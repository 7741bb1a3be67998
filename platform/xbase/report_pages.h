// report_pages.h: a report's pages: drawing them all in order, or any one of them alone.
//
// Only one page is ever laid out at a time. What is kept from one page to the next is the place of each
// page's first record in the ordered relation (record number and key, Relation::place_size() bytes),
// written down the first time the page is reached; a page is drawn by going back to the nearest known
// place at or before it and laying out the pages in between without drawing them.
#pragma once

#include "xbase/xbase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xbase {

class ReportLayout;
class Relation;

class ReportPages {
  public:
    ReportPages(ReportLayout& layout, Relation& relation) : layout_(layout), relation_(relation) {}

    // Every page, as one document. The number of pages drawn, or an e4... code.
    int draw_all(ReportCanvas& canvas, const char* title);
    // Page `page` alone: 0, r4eof when there is no such page, or an e4... code.
    int draw_page(long page, ReportCanvas& canvas);
    long count() const { return count_; } // -1 until the last page has been reached

    // The memory the places take (for checking that it stays a few bytes a page).
    size_t place_bytes() const { return places_.capacity(); }
    long places_known() const;

  private:
    void start_afresh();
    void note_start(long page); // the relation is on page `page`'s first record
    int go_to_start(long page, bool& at_end);

    ReportLayout& layout_;
    Relation& relation_;
    std::vector<uint8_t>
        places_; // the first record of page i + 1 at i * place_size (page 0 starts at the top)
    long count_ = -1;
    uint64_t generation_ = 0; // the relation's, when the places were written down
    std::string date_;        // the date the report shows: the day it was laid out
};

} // namespace xbase
