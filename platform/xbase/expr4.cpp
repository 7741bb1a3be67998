// expr4.cpp: the EXPR4... calls.
#include "xbase/expr.h"
#include "xbase/table.h"

#include <cstring>

using xbase::Expr;

EXPR4* EXPR4PARSE(DATA4* d, const char* text) {
    if (!d || !text) return nullptr;
    int code = 0;
    std::string why;
    std::unique_ptr<Expr> e = Expr::parse(d, text, code, why);
    if (!e) {
        d->context().error(code, "Expression \"" + std::string(text) + "\": " + why);
        return nullptr;
    }
    return e.release();
}

int EXPR4TYPE(EXPR4* e) {
    return e ? e->type() : 0;
}
int EXPR4VTYPE(EXPR4* e) {
    return e ? e->eval().type : 0;
}
int EXPR4LEN(EXPR4* e) {
    return e ? e->length() : 0;
}

int EXPR4VARY(EXPR4* e, char** result) {
    if (!e || !result) return e4parm;
    std::string text = e->text();
    char* out = e->table()->context().scratch(text.size());
    std::memcpy(out, text.data(), text.size());
    *result = out;
    return static_cast<int>(text.size());
}

double EXPR4DOUBLE(EXPR4* e) {
    return e ? e->number() : 0.0;
}
int EXPR4TRUE(EXPR4* e) {
    return e ? e->is_true() : 0;
}
const char* EXPR4SOURCE(EXPR4* e) {
    return e ? e->source().c_str() : "";
}
void EXPR4FREE(EXPR4* e) {
    delete e;
}
