// report_relation.h: a report's relation (the engine's RELATE4): one table read in the order of one of
// its tags (or in record order), taking the records that are not deleted and satisfy the query.
//
// A place in that order can be written down in a few bytes (the record number and the record's key in
// the tag) and gone back to later, wherever the table has moved in between: that is how a preview turns
// to a page without reading the pages before it again.
#pragma once

#include "xbase/expr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xbase {

class Table;
class Tag;

class Relation {
  public:
    // `order` null: record order. With `owns_table` the relation closes the table when it is freed.
    Relation(Table* table, Tag* order, bool owns_table);
    ~Relation();
    Relation(const Relation&) = delete;
    Relation& operator=(const Relation&) = delete;

    Table* table() const { return table_; }
    Tag* order() const { return order_; }
    bool owns_table() const { return owns_table_; }
    void give_up_table() { owns_table_ = false; } // the table stays open when the relation goes

    // Sets the query, a logical expression over the table's fields; null or blank clears it. A text
    // that does not parse, or is not logical, gives its e4... code (reported through the context) and
    // leaves the relation refusing to move until a good query or none is set: a report must not print
    // every record because its selection was mistyped.
    int set_query(const char* text);
    // Changes whenever the set of records taken may have changed (a new query).
    uint64_t generation() const { return generation_; }

    // Moves the table onto the first record taken, or the next one after the current. 0, r4eof when
    // there is none, or an e4... code. The relation's tag is selected while it moves.
    int top();
    int next();

    // Places: the current record's, written at the end of `out`; and going back to one: onto the
    // record it names, or (when that record has gone, changed its key or is no longer taken) onto the
    // first record taken after where it was. place_size() bytes each.
    size_t place_size() const { return 4 + key_len_; }
    void mark(std::vector<uint8_t>& out) const;
    int resume(const uint8_t* place);

  private:
    int settle(int rc); // from a move's result onto the first record taken at or after it
    bool takes() const;

    Table* table_;
    Tag* order_;
    bool owns_table_;
    size_t key_len_;
    std::unique_ptr<Expr> query_;
    int query_error_ = 0;
    uint64_t generation_ = 1;
};

// Keeps a table's selected tag and current record while a report moves it, and puts them back, so that
// the program finds its table as it left it.
class TablePlace {
  public:
    explicit TablePlace(Table* t);
    ~TablePlace();
    TablePlace(const TablePlace&) = delete;
    TablePlace& operator=(const TablePlace&) = delete;

  private:
    Table* table_;
    Tag* tag_;
    long recno_;
    bool eof_;
    int error_code_; // the context's error code: putting the table back must not change it
};

} // namespace xbase
