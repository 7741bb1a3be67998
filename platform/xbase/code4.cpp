// code4.cpp: the engine context: settings, error reporting, the tables it owns.
#include "xbase/context.h"
#include "xbase/table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace xbase {

int Context::error(int code, std::string_view text, Report kind) {
    c4_->error_code = code;
    bool report = true;
    switch (kind) {
    case Report::Always: break;
    case Report::Open: report = c4_->open_error != 0; break;
    case Report::Create: report = c4_->create_error != 0; break;
    case Report::TagName: report = c4_->tag_name_error != 0; break;
    case Report::FieldName: report = c4_->field_name_error != 0; break;
    }
    if (!report) return code;
    std::string line(text);
    if (c4_->error_report) {
        c4_->error_report(c4_, code, line.c_str());
    } else {
        std::fprintf(stderr, "xbase error %d: %s\n", code, line.c_str());
    }
    return code;
}

void Context::remove(Table* t) {
    tables_.erase(std::remove(tables_.begin(), tables_.end(), t), tables_.end());
}

char* Context::scratch(size_t size) {
    scratch_.assign(size + 1, '\0');
    return scratch_.data();
}

} // namespace xbase

int D4INIT(CODE4* c4) {
    if (!c4) return e4parm;
    c4->auto_open = 1;
    c4->create_error = 1;
    c4->open_error = 1;
    c4->tag_name_error = 1;
    c4->field_name_error = 1;
    c4->lock_attempts = -1;
    c4->safety = 1;
    c4->error_code = 0;
    std::strcpy(c4->date_format, "MM/DD/YY");
    c4->error_report = nullptr;
    c4->user_data = nullptr;
    c4->impl = new xbase::Context(c4);
    return 0;
}

int D4INIT_UNDO(CODE4* c4) {
    if (!c4 || !c4->impl) return e4parm;
    int rc = 0;
    for (xbase::Table* t : c4->impl->open_tables()) {
        int r = D4CLOSE(t);
        if (r < 0 && rc == 0) rc = r;
    }
    delete c4->impl;
    c4->impl = nullptr;
    return rc;
}

int E4SET(CODE4* c4, int new_code) {
    int old = c4->error_code;
    c4->error_code = new_code;
    return old;
}

int E4CODE(CODE4* c4) {
    return c4->error_code;
}
