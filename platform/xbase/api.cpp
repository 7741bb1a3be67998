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
    (void)tags; // the production index is built by the index layer
    return Table::create(*c4->impl, name, fields);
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
    (void)use_memo_entries; // memo contents are not carried: tables here have no memo file
    return d ? d->append_start() : e4parm;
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
    if (int rc = d->append_start()) return rc;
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
