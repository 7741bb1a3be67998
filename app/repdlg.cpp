// repdlg.cpp: contact lists and envelopes through the engine's report writer. A list is chosen on the
// Reports menu, goes to the screen or a printer from the "Print Report" dialog, and may first be narrowed
// by a query built in the "Expression" dialog from field names and operators; an envelope is printed for
// the contact shown. The contact window keeps its contact.
#include "repdlg.h"

#include <cstdio>
#include <cstring>
#include <string>

REPORT4* report = nullptr;
char* expression_buf = nullptr;
const E4FUNCTIONS* mv4functions = nullptr;
char fieldnames[16][16] = {"Last Name", "First Name", "Company",  "Street",   "Phone",     "City",
                           "State",     "Zip",        "NOT USED", "NOT USED", "Aux Phone", "NOT USED",
                           "Fax",       "NOT USED",   "NOT USED", "NOT USED"};
char querytext[512] = "";

namespace {

constexpr int kExpressionRead = 512;                   // the expression is read up to 511 characters
constexpr int kFirstOperator = 14, kLastOperator = 51; // the operators' entries of the engine's table
constexpr int kNoQuery = 2;                            // the expression dialog cancelled

void free_report() {
    if (report) REPORT4FREE(report, 1, 0);
    report = nullptr;
}

void report_to_screen(HWND dlg) {
    REPORT4PARENT(report, dlg);
    PreviewReport(dlg, report);
}

} // namespace

void PrintReport(HWND hwnd, const char* file) {
    const long record = customer ? D4RECNO(customer) : 0;
    report = REPORT4RETRIEVE(&c4base, file, 0);
    if (!report) {
        MessageBox(nullptr,
                   "An error has occurred in reporting.\nProgram execution should continue normally.",
                   "KM-REPORT ERROR", MB_OK | MB_ICONSTOP);
        E4SET(&c4base, 0);
        return;
    }
    PrintDialog(hwnd);
    if (customer && record > 0) D4GO(customer, record);
}

int PrintDialog(HWND hwnd) {
    return BWCCDialogBox(hInst, "PRINTDLG", hwnd, PRINTDLGPROC);
}

BOOL CALLBACK PRINTDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        CheckRadioButton(dlg, IDC_TOSCREEN, IDC_TOPRINTER, IDC_TOSCREEN);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_QUERY:
        GetQueryExpression(dlg, querytext);
        if (querytext[0] && report) RELATE4QUERY_SET(REPORT4RELATION(report), querytext);
        return TRUE;
    case IDOK:
        // The report's output: the printer the common print dialog gives, or the screen (a preview).
        if (report && IsDlgButtonChecked(dlg, IDC_TOPRINTER))
            PrintReportToPrinter(dlg, report);
        else if (report)
            report_to_screen(dlg);
        free_report();
        EndDialog(dlg, 1);
        return TRUE;
    case IDCANCEL:
        free_report();
        EndDialog(dlg, 0);
        return TRUE;
    default: return FALSE;
    }
}

// Lets the user enter a logical expression into `text` (512 characters); `text` is empty when cancelled.
// An expression that does not parse, or is not logical, brings its message and the dialog back.
int GetQueryExpression(HWND hwnd, char* text) {
    expression_buf = text;
    for (;;) {
        if (BWCCDialogBox(hInst, "EXPRESSION", hwnd, EXPR_ENTRY_PROC) == kNoQuery) {
            text[0] = '\0';
            return 0;
        }
        rtrim(text);
        if (!text[0]) return 0;
        EXPR4* parsed = customer ? EXPR4PARSE(customer, text) : nullptr;
        const bool logical = parsed && EXPR4TYPE(parsed) == 'L';
        if (parsed) EXPR4FREE(parsed);
        if (logical) return 0;
        MessageBox(hwnd, "The query expression must be a logical expression.", "Query Expression Error",
                   MB_OK);
        E4SET(&c4base, 0);
    }
}

// Puts `text` at the caret of the expression (over the selection) and gives the expression the focus.
void addstr(HWND dlg, const char* text) {
    SendDlgItemMessage(dlg, IDC_EXPRESSION, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
    SetFocus(GetDlgItem(dlg, IDC_EXPRESSION));
}

void init_expr_dialog(HWND dlg) {
    SetWindowText(dlg, "Enter Expression");
    SetDlgItemText(dlg, IDC_EXPRESSION, expression_buf ? expression_buf : "");
    for (int code = kFirstOperator; code <= kLastOperator && mv4functions; ++code) {
        const E4FUNCTIONS& entry = mv4functions[code];
        if (entry.code < 0) break;
        if (entry.name)
            SendDlgItemMessage(dlg, IDC_OPERATORS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.name));
    }
    const int fields = customer ? D4NUM_FIELDS(customer) : 0;
    for (int j = 0; j < fields && j < 16; ++j)
        SendDlgItemMessage(dlg, IDC_FIELDS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fieldnames[j]));
    SetFocus(GetDlgItem(dlg, IDC_EXPRESSION));
}

BOOL CALLBACK EXPR_ENTRY_PROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        mv4functions = EXPR4FUNCTIONS();
        init_expr_dialog(dlg);
        return FALSE; // the focus is set
    }
    if (msg != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    if ((id == IDC_FIELDS || id == IDC_OPERATORS) && HIWORD(wParam) == LBN_DBLCLK) {
        const LRESULT k = SendDlgItemMessage(dlg, id, LB_GETCURSEL, 0, 0);
        if (k == LB_ERR) return TRUE;
        if (id == IDC_FIELDS && customer) {
            FIELD4* field = D4FIELD_J(customer, static_cast<int>(k) + 1);
            if (field) addstr(dlg, (std::string(D4ALIAS(customer)) + "->" + F4NAME(field)).c_str());
        } else if (id == IDC_OPERATORS) {
            char op[32] = "";
            if (SendDlgItemMessage(dlg, id, LB_GETTEXTLEN, k, 0) < static_cast<LRESULT>(sizeof op)) {
                SendDlgItemMessage(dlg, id, LB_GETTEXT, k, reinterpret_cast<LPARAM>(op));
                addstr(dlg, op);
            }
        }
        return TRUE;
    }
    switch (id) {
    case IDOK:
        if (expression_buf) GetDlgItemText(dlg, IDC_EXPRESSION, expression_buf, kExpressionRead);
        EndDialog(dlg, 1);
        return TRUE;
    case IDCANCEL: EndDialog(dlg, kNoQuery); return TRUE;
    default: return FALSE;
    }
}

// The envelope of the contact shown: the envelope report narrowed to its number, always to a printer.
void PrintEnvelope(HWND hwnd) {
    const long record = customer ? D4RECNO(customer) : 0;
    report = REPORT4RETRIEVE(&c4base, "ENVEL.REP", 0);
    if (!report) {
        // [sic] "reportProgram": the program's own text; do not correct.
        MessageBox(nullptr,
                   "An error has occurred in loading the envelope reportProgram execution should continue "
                   "normally.",
                   "KM-REPORT ERROR", MB_OK | MB_ICONSTOP);
        E4SET(&c4base, 0);
        return;
    }
    char number[64];
    std::snprintf(number, sizeof number, "%s", contact_field("NTNUM"));
    rtrim(number);
    const std::string query = std::string("PHN->NTNUM=") + number;
    RELATE4QUERY_SET(REPORT4RELATION(report), query.c_str());
    PrintReportToPrinter(hwnd, report);
    free_report();
    if (customer && record > 0) D4GO(customer, record);
}
