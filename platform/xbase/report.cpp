// report.cpp: the REPORT4... and RELATE4... calls: finding and loading a report definition, binding it
// to its table, and handing the program its relation and pages.
#include "xbase/report.h"

#include "dos/dos_path.h"
#include "dos/shipped_file.h"
#include "xbase/table.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xbase {

namespace {

bool is_regular_file(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The whole file: 0, e4open when it cannot be read, e4report when it is larger than any definition may be.
int read_definition(const std::string& path, std::string& text, std::string& why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return e4open;
    }
    text.assign(kMaxDefinitionBytes + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return e4open;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got > kMaxDefinitionBytes) {
        why = "larger than " + std::to_string(kMaxDefinitionBytes) + " bytes";
        return e4report;
    }
    text.resize(got);
    return 0;
}

// The newest open table with this alias.
Table* open_table(Context& ctx, const std::string& alias) {
    for (Table* t : ctx.open_tables())
        if (strcasecmp(t->alias().c_str(), alias.c_str()) == 0) return t;
    return nullptr;
}

std::string line_prefix(int line) {
    return line ? "line " + std::to_string(line) + ": " : "";
}

} // namespace

std::string find_report_file(std::string_view file) {
    if (file.empty()) return {};
    std::string path = dos::to_linux(file);
    if (is_regular_file(path)) return path;
    return dos::find_shipped_file(file); // "" for a name with a folder
}

ReportWriter::ReportWriter(std::string name, std::unique_ptr<ReportLayout> layout, Relation* relation)
    : name_(std::move(name)), layout_(std::move(layout)), relation_(relation),
      pages_(std::make_unique<ReportPages>(*layout_, *relation_)) {}

ReportWriter::~ReportWriter() {
    pages_.reset();
    layout_.reset(); // its expressions read the table, which the relation may close
    delete relation_;
}

Relation* ReportWriter::release_relation() {
    Relation* r = relation_;
    relation_ = nullptr;
    return r;
}

ReportWriter* ReportWriter::retrieve(Context& ctx, std::string_view file, bool open_files) {
    const std::string name(file);
    const std::string path = find_report_file(file);
    if (path.empty()) {
        ctx.error(e4open,
                  "Report definition " + name + " not found in the current folder, " +
                      dos::shipped_file_places(),
                  Report::Open);
        return nullptr;
    }
    std::string text, why;
    if (int code = read_definition(path, text, why)) {
        ctx.error(code, "Report definition " + name + ": " + why,
                  code == e4open ? Report::Open : Report::Always);
        return nullptr;
    }
    return from_text(ctx, name, text, open_files);
}

ReportWriter* ReportWriter::from_text(Context& ctx, const std::string& name, std::string_view text,
                                      bool open_files) {
    std::string why;
    auto refuse = [&](const std::string& reason) -> ReportWriter* {
        ctx.error(e4report, "Report definition " + name + ": " + reason);
        return nullptr;
    };
    ReportDefinition def;
    if (!parse_report_definition(text, def, why)) return refuse(why);

    Table* table = open_table(ctx, def.table);
    bool owned = false;
    if (!table && open_files) {
        table = Table::open(ctx, def.table);
        if (!table) return nullptr; // the open reported why
        owned = true;
    }
    if (!table)
        return refuse(line_prefix(def.table_line) + "no table with the alias " + def.table + " is open");
    auto drop = [&] {
        if (owned) {
            table->close();
            delete table;
        }
    };
    Tag* order = nullptr;
    if (!def.order.empty()) {
        order = table->index() ? table->index()->tag(def.order) : nullptr;
        if (!order) {
            drop();
            return refuse(line_prefix(def.order_line) + "the table " + def.table + " has no tag " +
                          def.order);
        }
    }
    std::unique_ptr<ReportLayout> layout = ReportLayout::bind(def, table, why);
    if (!layout) {
        drop();
        return refuse(why);
    }
    return new ReportWriter(name, std::move(layout), new Relation(table, order, owned));
}

} // namespace xbase

using xbase::Relation;
using xbase::ReportWriter;

REPORT4* REPORT4RETRIEVE(CODE4* c4, const char* file, int open_files) {
    if (!c4 || !c4->impl || !file) return nullptr;
    return ReportWriter::retrieve(*c4->impl, file, open_files != 0);
}

RELATE4* REPORT4RELATION(REPORT4* r) {
    return r ? r->relation() : nullptr;
}

void REPORT4PARENT(REPORT4* r, void* parent) {
    if (r) r->parent = parent;
}

void* REPORT4PARENT_GET(REPORT4* r) {
    return r ? r->parent : nullptr;
}

void REPORT4CANVAS(REPORT4* r, ReportCanvas* canvas) {
    if (r) r->canvas = canvas;
}

int REPORT4PAGESIZE(REPORT4* r, long* width, long* height, int* landscape) {
    if (!r || !r->relation()) return e4parm;
    const xbase::ReportDefinition& def = r->layout().definition();
    if (width) *width = def.page_width;
    if (height) *height = def.page_height;
    if (landscape) *landscape = def.landscape ? 1 : 0;
    return 0;
}

int REPORT4DO(REPORT4* r) {
    if (!r || !r->relation()) return e4parm;
    if (!r->canvas)
        return r->relation()->table()->context().error(e4parm,
                                                       "Report " + r->name() + ": no canvas to draw on");
    return r->pages().draw_all(*r->canvas, r->layout().definition().title.c_str());
}

int REPORT4PAGE(REPORT4* r, long page, ReportCanvas* canvas) {
    if (!r || !r->relation() || !canvas) return e4parm;
    return r->pages().draw_page(page, *canvas);
}

long REPORT4PAGECOUNT(REPORT4* r) {
    return r && r->relation() ? r->pages().count() : -1;
}

int REPORT4FREE(REPORT4* r, int free_relation, int close_files) {
    if (!r) return e4parm;
    if (!free_relation) {
        r->release_relation(); // the caller's now, with the tables it opened
    } else if (!close_files && r->relation()) {
        r->relation()->give_up_table();
    }
    delete r;
    return 0;
}

int RELATE4QUERY_SET(RELATE4* rel, const char* expression) {
    return rel ? rel->set_query(expression) : e4parm;
}

int RELATE4TOP(RELATE4* rel) {
    return rel ? rel->top() : e4parm;
}

int RELATE4NEXT(RELATE4* rel) {
    return rel ? rel->next() : e4parm;
}

int RELATE4FREE(RELATE4* rel, int close_files) {
    if (!rel) return e4parm;
    if (!close_files) rel->give_up_table();
    delete rel;
    return 0;
}
