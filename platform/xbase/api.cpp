// api.cpp: the D4... calls: thin entries onto Table that check their handles.
#include "xbase/table.h"
#include "xbase/xbase.h"

using xbase::Context;
using xbase::Report;
using xbase::Table;

namespace {

bool ready(CODE4* c4) {
    return c4 && c4->impl;
}

} // namespace

DATA4* D4OPEN(CODE4* c4, const char* name) {
    if (!ready(c4) || !name) return nullptr;
    return Table::open(*c4->impl, name);
}

DATA4* D4CREATE(CODE4* c4, const char* name, const FIELD4INFO* fields, const TAG4INFO* tags) {
    if (!ready(c4) || !name || !fields) return nullptr;
    Table* d = Table::create(*c4->impl, name, fields);
    if (d && tags && tags->name && d->create_index(tags) != 0) {
        D4CLOSE(d);
        return nullptr;
    }
    return d;
}

int D4CLOSE(DATA4* d) {
    if (!d) return e4parm;
    int rc = d->close();
    delete d;
    return rc;
}

const char* D4ALIAS(DATA4* d) {
    return d ? d->alias().c_str() : "";
}
int D4NUM_FIELDS(DATA4* d) {
    return d ? d->field_count() : 0;
}
FIELD4* D4FIELD(DATA4* d, const char* name) {
    return d && name ? d->field(name) : nullptr;
}
FIELD4* D4FIELD_J(DATA4* d, int j) {
    return d ? d->field_at(j) : nullptr;
}
int D4RECORD_WIDTH(DATA4* d) {
    return d ? d->header().record_len : 0;
}
CODE4* D4CODE(DATA4* d) {
    return d ? d->context().code4() : nullptr;
}

int D4APPEND_START(DATA4* d, int use_memo_entries) {
    return d ? d->append_start(use_memo_entries != 0) : e4parm;
}

int D4BLANK(DATA4* d) {
    if (!d) return e4parm;
    d->blank();
    return 0;
}

int D4APPEND(DATA4* d) {
    return d ? d->append() : e4parm;
}

int D4APPEND_BLANK(DATA4* d) {
    if (!d) return e4parm;
    if (int rc = d->append_start(false)) return rc;
    d->blank();
    return d->append();
}

int D4GO(DATA4* d, long record) {
    return d ? d->go(record) : e4parm;
}
long D4RECNO(DATA4* d) {
    return d ? d->recno() : -1;
}
long D4RECCOUNT(DATA4* d) {
    return d ? d->reccount() : -1;
}
int D4TOP(DATA4* d) {
    return d ? d->top() : e4parm;
}
int D4BOTTOM(DATA4* d) {
    return d ? d->bottom() : e4parm;
}
int D4SKIP(DATA4* d, long n) {
    return d ? d->skip(n) : e4parm;
}
int D4EOF(DATA4* d) {
    return d ? d->eof() : 1;
}
int D4BOF(DATA4* d) {
    return d ? d->bof() : 1;
}
int D4DELETE(DATA4* d) {
    return d ? d->set_deleted(true) : e4parm;
}
int D4RECALL(DATA4* d) {
    return d ? d->set_deleted(false) : e4parm;
}
int D4DELETED(DATA4* d) {
    return d ? d->deleted() : 0;
}
int D4FLUSH(DATA4* d) {
    return d ? d->flush() : e4parm;
}
int D4PACK(DATA4* d) {
    return d ? d->pack() : e4parm;
}
int D4ZAP(DATA4* d, long first, long count) {
    return d ? d->zap(first, count) : e4parm;
}
int D4LOCK(DATA4* d, long record) {
    return d ? d->lock_record(record) : e4parm;
}
int D4LOCK_FILE(DATA4* d) {
    return d ? d->lock_file() : e4parm;
}
int D4UNLOCK(DATA4* d) {
    return d ? d->unlock() : e4parm;
}

INDEX4* I4CREATE(DATA4* d, const char* name, const TAG4INFO* tags) {
    if (!d || !tags) return nullptr;
    (void)name; // only the production index is kept: its name follows the table's
    return d->create_index(tags) == 0 ? d->index() : nullptr;
}

INDEX4* D4INDEX(DATA4* d, const char* name) {
    (void)name;
    return d ? d->index() : nullptr;
}

TAG4* D4TAG(DATA4* d, const char* name) {
    return d && name ? d->tag(name) : nullptr;
}

TAG4* D4TAG_DEFAULT(DATA4* d) {
    if (!d) return nullptr;
    if (d->selected_tag()) return d->selected_tag();
    return d->index() && !d->index()->tags().empty() ? d->index()->tags().front().get() : nullptr;
}

TAG4* D4TAG_NEXT(DATA4* d, TAG4* tag) {
    if (!d || !d->index()) return nullptr;
    auto& tags = d->index()->tags();
    if (!tag) return tags.empty() ? nullptr : tags.front().get();
    for (size_t i = 0; i + 1 < tags.size(); ++i)
        if (tags[i].get() == tag) return tags[i + 1].get();
    return nullptr;
}

TAG4* D4TAG_SELECTED(DATA4* d) {
    return d ? d->selected_tag() : nullptr;
}

void D4TAG_SELECT(DATA4* d, TAG4* tag) {
    if (d) d->select_tag(tag);
}

const char* T4ALIAS(TAG4* t) {
    return t ? t->name().c_str() : "";
}
const char* T4EXPR(TAG4* t) {
    return t ? t->header().expression.c_str() : "";
}
const char* T4FILTER(TAG4* t) {
    return t ? t->header().filter.c_str() : "";
}
int T4UNIQUE(TAG4* t) {
    return t ? t->header().unique : 0;
}
int T4DESCENDING(TAG4* t) {
    return t ? t->header().descending : 0;
}
int T4TYPE(TAG4* t) {
    return t ? t->key_type() : 0;
}

int D4SEEK(DATA4* d, const char* key) {
    return d && key ? d->seek_text(key) : e4parm;
}
int D4SEEK_DOUBLE(DATA4* d, double key) {
    return d ? d->seek_number(key) : e4parm;
}
int D4REINDEX(DATA4* d) {
    return d ? d->reindex() : e4parm;
}
double D4POSITION(DATA4* d) {
    return d ? d->position() : 0.0;
}

int D4POSITION2(DATA4* d, double* result) {
    if (!d || !result) return e4parm;
    *result = d->position();
    return 0;
}

int D4POSITION_SET(DATA4* d, double fraction) {
    return d ? d->set_position(fraction) : e4parm;
}
