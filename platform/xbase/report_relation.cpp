// report_relation.cpp: moving through a table in a tag's order, taking the records a report shows,
// and writing down and going back to places in that order.
#include "xbase/report_relation.h"

#include "xbase/table.h"

#include <cstring>

namespace xbase {

Relation::Relation(Table* table, Tag* order, bool owns_table)
    : table_(table), order_(order), owns_table_(owns_table),
      key_len_(order ? static_cast<size_t>(order->key_len()) : 0) {}

Relation::~Relation() {
    query_.reset(); // the expression reads the table: it goes first
    if (owns_table_) {
        table_->close();
        delete table_;
    }
}

int Relation::set_query(const char* text) {
    ++generation_;
    query_.reset();
    query_error_ = 0;
    if (!text) return 0;
    std::string_view s(text);
    if (s.find_first_not_of(" \t") == std::string_view::npos) return 0;
    int code = 0;
    std::string why;
    std::unique_ptr<Expr> e = Expr::parse(table_, s, code, why);
    if (e && e->type() != 'L') {
        code = e4typeSub;
        why = "the query is not a logical expression";
        e.reset();
    }
    if (!e) {
        query_error_ = code;
        return table_->context().error(code, "Query \"" + std::string(s) + "\": " + why);
    }
    query_ = std::move(e);
    return 0;
}

bool Relation::takes() const {
    return !table_->deleted() && (!query_ || query_->is_true());
}

int Relation::settle(int rc) {
    while (rc == 0 && !takes()) rc = table_->skip(1);
    if (rc < 0) return rc;
    return rc == 0 ? 0 : r4eof; // the end, or a record that vanished under a move: nothing more to take
}

int Relation::top() {
    if (query_error_) return query_error_;
    table_->select_tag(order_);
    return settle(table_->top());
}

int Relation::next() {
    if (query_error_) return query_error_;
    table_->select_tag(order_);
    return settle(table_->skip(1));
}

void Relation::mark(std::vector<uint8_t>& out) const {
    const uint32_t record = static_cast<uint32_t>(table_->recno());
    const size_t at = out.size();
    out.resize(at + place_size());
    std::memcpy(out.data() + at, &record, 4);
    if (order_) order_->current_key(out.data() + at + 4);
}

int Relation::resume(const uint8_t* place) {
    if (query_error_) return query_error_;
    uint32_t record;
    std::memcpy(&record, place, 4);
    table_->select_tag(order_);
    if (!order_) {
        int rc = table_->go(record);
        if (rc == r4entry) return r4eof; // the table was cut short since
        return settle(rc);
    }
    // The first entry with the key, then on past the records before this one that share it (a tag
    // keeps equal keys in record order).
    const uint8_t* key = place + 4;
    int rc = table_->seek(key, key_len_);
    if (rc == r4after) rc = 0;
    uint8_t current[kMaxKeyLength];
    while (rc == 0 && static_cast<uint32_t>(table_->recno()) < record) {
        order_->current_key(current);
        if (order_->compare(current, key, key_len_) != 0) break;
        rc = table_->skip(1);
    }
    return settle(rc);
}

TablePlace::TablePlace(Table* t)
    : table_(t), tag_(t->selected_tag()), recno_(t->recno()), eof_(t->eof()), error_code_(0) {}

TablePlace::~TablePlace() {
    CODE4* c4 = table_->context().code4();
    error_code_ = c4->error_code;
    table_->select_tag(tag_);
    if (eof_ || table_->go(recno_) != 0) {
        if (table_->bottom() == 0) table_->skip(1);
    }
    c4->error_code = error_code_;
}

} // namespace xbase
