// Reports in the running program, headless: each contact list from the Reports menu printed to a PDF and
// read back with poppler's pdftotext; a query built in the expression dialog narrowing the list; the
// envelope of the contact shown; the preview paging through a list on the screen; a definition that
// cannot be used; a print dialog cancelled. The contact window keeps its contact throughout.
#include "program_fixture.h"
#include "run_command.h"

#include "win/display.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

struct Person {
    const char* last;
    const char* first;
    const char* company;
    const char* street;
    const char* city;
    const char* state;
    const char* phone;
    long number;
    bool deleted;
};

// Every name, company and street is a word found nowhere else, so its place in the text shows its line.
const Person kPeople[] = {
    {"Quarles", "Ada", "Zenith Mills", "1 Elm Row", "Austin", "TX", "555-0101", 1, false},
    {"Abbott", "Bruno", "Mapleworks", "2 Oak Lane", "Fresno", "CA", "555-0102", 2, false},
    {"Nakamura", "Chiyo", "Birchline", "3 Ash Court", "Dallas", "TX", "555-0103", 3, false},
    {"Dorsey", "Dmitri", "Hollowell", "4 Fir Way", "Oakland", "CA", "555-0104", 4, true},
    {"Eckhart", "Elena", "Archway", "5 Yew Road", "Reno", "NV", "555-0105", 5, false},
};

class Reports : public Program {
  protected:
    void SetUp() override {
        Program::SetUp();
        start();
        dialog_answer = [](HWND, const std::string&) {};
        win::test::on_message_box([this](HWND, const std::string& text, const std::string& caption, UINT) {
            boxes.push_back(caption + ": " + text);
            return IDOK;
        });
        for (const Person& p : kPeople) {
            add_contact(p.last, p.first, p.phone, p.number);
            F4ASSIGN(D4FIELD(customer, "C"), p.company);
            F4ASSIGN(D4FIELD(customer, "D"), p.street);
            F4ASSIGN(D4FIELD(customer, "F"), p.city);
            F4ASSIGN(D4FIELD(customer, "G"), p.state);
            if (p.deleted) D4DELETE(customer);
            D4UNLOCK(customer);
        }
        D4GO(customer, 3); // Nakamura on the card
        pdf = (dir.path() / "out.pdf").string();
        setenv("PARVELA_PRINTER", ("pdf:" + pdf).c_str(), 1);
        setenv("PARVELA_PRINT_NOASK", "1", 1);
    }
    void TearDown() override {
        unsetenv("PARVELA_PRINTER");
        unsetenv("PARVELA_PRINT_NOASK");
        querytext[0] = '\0';
        Program::TearDown();
    }

    // Runs a Reports menu command; `print_dialog` answers "Print Report" (OK to the printer unless it
    // does something else), `expression` answers the expression dialog.
    void run_report(int command, std::function<void(HWND)> print_dialog = nullptr,
                    std::function<void(HWND)> expression = nullptr) {
        dialog_answer = [&](HWND dlg, const std::string& caption) {
            if (caption == "Print Report") {
                if (print_dialog) {
                    print_dialog(dlg);
                } else {
                    CheckRadioButton(dlg, IDC_TOSCREEN, IDC_TOPRINTER, IDC_TOPRINTER);
                    SendMessage(dlg, WM_COMMAND, IDOK, 0);
                }
            } else if (caption == "Enter Expression" && expression) {
                expression(dlg);
            }
        };
        SendMessage(hPVWindow, WM_COMMAND, command, 0);
        pump();
        dialog_answer = [](HWND, const std::string&) {};
    }
    // The printed text, or "" when nothing was printed.
    std::string printed() const {
        return fs::exists(pdf) ? pvtest::run_command("pdftotext -layout '" + pdf + "' -") : "";
    }
    static void query(HWND dlg) { SendMessage(dlg, WM_COMMAND, IDC_QUERY, 0); }
    static void to_printer(HWND dlg) {
        CheckRadioButton(dlg, IDC_TOSCREEN, IDC_TOPRINTER, IDC_TOPRINTER);
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
    }
    // "Print Report" answered with Query (the expression dialog comes up), then the printer.
    static void query_then_print(HWND dlg) {
        query(dlg);
        to_printer(dlg);
    }

    std::string pdf;
};

// Where each word stands in the text; npos for a word that is not there.
std::vector<size_t> places(const std::string& text, const std::vector<std::string>& words) {
    std::vector<size_t> at;
    for (const std::string& w : words) at.push_back(text.find(w));
    return at;
}

TEST_F(Reports, EachListPrintsEveryLiveContactInItsOrder) {
    struct Case {
        int command;
        const char* title;
        std::vector<std::string> in_order; // the live contacts, as the list orders them
        const char* also;                  // a column of its own
    };
    const Case cases[] = {
        {IDM_LISTPHONE, "Contact Phone", {"Abbott", "Eckhart", "Nakamura", "Quarles"}, "555-0103"},
        {IDM_LISTCOMPANYADDRESS,
         "Company Address",
         {"Archway", "Birchline", "Mapleworks", "Zenith"},
         "Dallas, TX"},
        {IDM_LISTNAMEADDRESS, "Name Address", {"Abbott", "Eckhart", "Nakamura", "Quarles"}, "3 Ash Court"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove(pdf);
        run_report(c.command);
        const std::string text = printed();
        ASSERT_NE(text, "") << "nothing printed";
        EXPECT_NE(text.find(c.title), std::string::npos) << text;
        EXPECT_NE(text.find(c.also), std::string::npos) << text;
        const std::vector<size_t> at = places(text, c.in_order);
        for (size_t k = 0; k < at.size(); ++k) {
            ASSERT_NE(at[k], std::string::npos) << c.in_order[k] << " missing:\n" << text;
            if (k > 0) {
                EXPECT_LT(at[k - 1], at[k]) << c.in_order[k - 1] << " after " << c.in_order[k] << ":\n"
                                            << text;
            }
        }
        EXPECT_EQ(text.find("Dorsey"), std::string::npos) << "a deleted contact printed";
        EXPECT_EQ(text.find("Hollowell"), std::string::npos) << "a deleted contact printed";
        EXPECT_EQ(report, nullptr) << "the report is freed when the dialog closes";
        EXPECT_EQ(D4RECNO(customer), 3) << "the card lost its contact";
    }
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

// A contact whose fields are filled to their 25 characters prints them whole in every list.
TEST_F(Reports, FieldsFilledToTheirWidthPrintWhole) {
    const std::map<std::string, std::string> full = {{"A", "HAMMERSTEIN-WOLFENBUTTELS"},
                                                     {"B", "MAXIMILIAN-ALEXANDER JOHN"},
                                                     {"C", "INTERNATIONAL BUSINESS MA"},
                                                     {"D", "12345 NORTH MAIN STREET #"},
                                                     {"E", "(555) 555-1234 EXT 12345"},
                                                     {"F", "SAN FRANCISCO CITY COUNTY"},
                                                     {"G", "CA"},
                                                     {"H", "94110-1234"},
                                                     {"K", "(555) 555-9876 EXT 54321"},
                                                     {"M", "(555) 555-4321 EXT 99999"}};
    add_contact("", "", "", 99);
    for (const auto& [field, value] : full) F4ASSIGN(D4FIELD(customer, field.c_str()), value.c_str());
    D4UNLOCK(customer);
    const struct {
        int command;
        std::vector<std::string> values;
    } cases[] = {
        {IDM_LISTPHONE, {full.at("A"), full.at("B"), full.at("E"), full.at("K"), full.at("M")}},
        {IDM_LISTCOMPANYADDRESS,
         {full.at("C"), full.at("B") + " " + full.at("A"), full.at("D"), full.at("F") + ", CA 94110-1234"}},
        {IDM_LISTNAMEADDRESS, {full.at("A") + ", " + full.at("B"), full.at("D"), full.at("F"), "94110-1234"}},
    };
    for (const auto& c : cases) {
        fs::remove(pdf);
        run_report(c.command);
        const std::string text = printed();
        for (const std::string& value : c.values)
            EXPECT_NE(text.find(value), std::string::npos) << value << ":\n" << text;
    }
}

TEST_F(Reports, AQueryOnTheStateKeepsOnlyThatStateAndIsForgottenWithTheDialog) {
    int asked = 0;
    run_report(IDM_LISTPHONE, query_then_print, [&](HWND dlg) {
        ++asked;
        SetDlgItemText(dlg, IDC_EXPRESSION, "PHN->G = 'TX'   ");
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(asked, 1);
    EXPECT_STREQ(querytext, "PHN->G = 'TX'") << "trailing blanks are taken off";
    std::string text = printed();
    EXPECT_NE(text.find("Nakamura"), std::string::npos) << text;
    EXPECT_NE(text.find("Quarles"), std::string::npos) << text;
    EXPECT_EQ(text.find("Abbott"), std::string::npos) << text;
    EXPECT_EQ(text.find("Eckhart"), std::string::npos) << text;

    // The next report starts without a query, though the dialog remembers the text.
    fs::remove(pdf);
    std::string shown;
    run_report(IDM_LISTPHONE, query_then_print, [&](HWND dlg) {
        char expression[512] = "";
        GetDlgItemText(dlg, IDC_EXPRESSION, expression, sizeof expression);
        shown = expression;
        SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(shown, "PHN->G = 'TX'");
    EXPECT_STREQ(querytext, "") << "cancelling leaves no query";
    text = printed();
    EXPECT_NE(text.find("Abbott"), std::string::npos) << text;
    EXPECT_NE(text.find("Quarles"), std::string::npos) << text;
    EXPECT_EQ(D4RECNO(customer), 3);
}

TEST_F(Reports, AnExpressionThatIsNotLogicalBringsTheMessageAndTheDialogBack) {
    std::vector<std::string> seen; // the expression each time the dialog comes up
    run_report(IDM_LISTPHONE, query_then_print, [&](HWND dlg) {
        char text[512] = "";
        GetDlgItemText(dlg, IDC_EXPRESSION, text, sizeof text);
        seen.push_back(text);
        if (seen.size() == 1) SetDlgItemText(dlg, IDC_EXPRESSION, "PHN->A");
        if (seen.size() == 2) SetDlgItemText(dlg, IDC_EXPRESSION, "PHN->G = ");
        if (seen.size() == 3) SetDlgItemText(dlg, IDC_EXPRESSION, "PHN->G = 'CA'");
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"", "PHN->A", "PHN->G ="}));
    const std::string message = "Query Expression Error: The query expression must be a logical expression.";
    EXPECT_EQ(boxes, (std::vector<std::string>{message, message}));
    EXPECT_EQ(c4base.error_code, 0) << "the engine's error is cleared";
    const std::string text = printed();
    EXPECT_NE(text.find("Abbott"), std::string::npos) << text;
    EXPECT_EQ(text.find("Quarles"), std::string::npos) << text;
}

TEST_F(Reports, TheExpressionDialogListsFieldsAndOperatorsAndInsertsThemAtTheCaret) {
    std::vector<std::string> fields, operators;
    std::string built, focused_on;
    auto list = [](HWND dlg, int id) {
        std::vector<std::string> items;
        const LRESULT n = SendDlgItemMessage(dlg, id, LB_GETCOUNT, 0, 0);
        for (LRESULT k = 0; k < n; ++k) {
            char item[64] = "";
            SendDlgItemMessage(dlg, id, LB_GETTEXT, k, reinterpret_cast<LPARAM>(item));
            items.push_back(item);
        }
        return items;
    };
    auto double_click = [](HWND dlg, int id, const std::string& item) {
        const LRESULT n = SendDlgItemMessage(dlg, id, LB_GETCOUNT, 0, 0);
        for (LRESULT k = 0; k < n; ++k) {
            char text[64] = "";
            SendDlgItemMessage(dlg, id, LB_GETTEXT, k, reinterpret_cast<LPARAM>(text));
            if (item != text) continue;
            SendDlgItemMessage(dlg, id, LB_SETCURSEL, k, 0);
            SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(MAKELPARAM(static_cast<WORD>(id), LBN_DBLCLK)),
                        reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
            return;
        }
        ADD_FAILURE() << item << " is not listed";
    };
    run_report(
        IDM_LISTPHONE,
        [](HWND dlg) {
            query(dlg);
            SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        },
        [&](HWND dlg) {
            fields = list(dlg, IDC_FIELDS);
            operators = list(dlg, IDC_OPERATORS);
            double_click(dlg, IDC_FIELDS, "Fax");
            double_click(dlg, IDC_OPERATORS, "$");
            // The caret goes back to the front: what is inserted next stands before the rest.
            SendDlgItemMessage(dlg, IDC_EXPRESSION, EM_SETSEL, 0, 0);
            double_click(dlg, IDC_OPERATORS, ".NOT.");
            char text[512] = "";
            GetDlgItemText(dlg, IDC_EXPRESSION, text, sizeof text);
            built = text;
            if (GetFocus() == GetDlgItem(dlg, IDC_EXPRESSION)) focused_on = "expression";
            SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        });
    EXPECT_EQ(fields, (std::vector<std::string>{"Last Name", "First Name", "Company", "Street", "Phone",
                                                "City", "State", "Zip", "NOT USED", "NOT USED", "Aux Phone",
                                                "NOT USED", "Fax", "NOT USED", "NOT USED", "NOT USED"}));
    EXPECT_EQ(operators, (std::vector<std::string>{".NOT.", ".OR.", ".AND.", "+", "-", "=", "#", "<>",
                                                   ">=", "<=", ">", "<", "^", "**", "*", "/", "$"}));
    EXPECT_EQ(built, ".NOT.PHN->M$");
    EXPECT_EQ(focused_on, "expression");
    EXPECT_FALSE(fs::exists(pdf)) << "cancelled, yet printed";
}

TEST_F(Reports, TheEnvelopeOfContact17PrintsThatContactAmongNamesakes) {
    const struct {
        long number;
        const char* street;
    } namesakes[] = {{7, "7 Seven Street"},
                     {17, "17 Seventeen Street"},
                     {170, "170 Hundred Street"},
                     {117, "117 Other Street"}};
    for (const auto& n : namesakes) {
        add_contact("Smith", "John", "555-0170", n.number);
        F4ASSIGN(D4FIELD(customer, "D"), n.street);
        F4ASSIGN(D4FIELD(customer, "F"), "Salem");
        F4ASSIGN(D4FIELD(customer, "G"), "OR");
        F4ASSIGN(D4FIELD(customer, "H"), "97301");
        D4UNLOCK(customer);
    }
    for (long r = 1; r <= D4RECCOUNT(customer); ++r) {
        D4GO(customer, r);
        if (current("D") == "17 Seventeen Street") break;
    }
    ASSERT_EQ(current("D"), "17 Seventeen Street");
    SendMessage(hPVWindow, WM_COMMAND, IDM_ENVELOPE, 0);
    pump();
    const std::string text = printed();
    EXPECT_NE(text.find("John Smith"), std::string::npos) << text;
    EXPECT_NE(text.find("17 Seventeen Street"), std::string::npos) << text;
    EXPECT_NE(text.find("Salem, OR 97301"), std::string::npos) << text;
    for (const char* other : {"Seven Street", "Hundred", "Other", "Nakamura"})
        EXPECT_EQ(text.find(other), std::string::npos) << other << " printed too:\n" << text;
    const std::string info = pvtest::run_command("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("684 x 297"), std::string::npos) << "a #10 envelope fed landscape:\n" << info;
    EXPECT_EQ(current("D"), "17 Seventeen Street") << "the card lost its contact";
    EXPECT_EQ(report, nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{});

    // Deleted meanwhile (by another station, say): there is nothing to print, and no blank envelope.
    D4DELETE(customer);
    D4UNLOCK(customer);
    fs::remove(pdf);
    SendMessage(hPVWindow, WM_COMMAND, IDM_ENVELOPE, 0);
    pump();
    EXPECT_FALSE(fs::exists(pdf)) << pvtest::run_command("pdftotext '" + pdf + "' -");
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(Reports, ADefinitionThatCannotBeUsedIsReportedAndNothingElseHappens) {
    // An edited copy in the data folder is used in place of the shipped one; these two are broken.
    pvtest::write_file(dir / "SIMP.REP", "title: Broken\ncolumn: 18 left \"Last Name\" PHN->NOSUCHFIELD\n");
    pvtest::write_file(dir / "ENVEL.REP", "page: envelope-10\nthis is not a definition\n");
    c4base.error_report = [](CODE4*, int, const char*) {}; // the engine's own message is not the point here
    run_report(IDM_LISTPHONE);
    SendMessage(hPVWindow, WM_COMMAND, IDM_ENVELOPE, 0);
    pump();
    EXPECT_EQ(boxes,
              (std::vector<std::string>{
                  "KM-REPORT ERROR: An error has occurred in reporting.\nProgram execution should continue "
                  "normally.",
                  "KM-REPORT ERROR: An error has occurred in loading the envelope reportProgram execution "
                  "should continue normally."}));
    EXPECT_EQ(std::count(shown_captions.begin(), shown_captions.end(), "Print Report"), 0);
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(c4base.error_code, 0);
    EXPECT_EQ(D4RECNO(customer), 3);
    c4base.error_report = nullptr;
}

// The print dialog has no owner; the window it prints for takes no commands while it is open, so a second
// OK or Envelope cannot start the report again.
TEST_F(Reports, CancellingTheCommonPrintDialogPrintsNothing) {
    unsetenv("PARVELA_PRINT_NOASK");
    HWND print_report = nullptr;
    std::vector<bool> parent_enabled;
    win::test::on_window_shown([&](HWND shown) {
        const std::string caption = text_of_window(shown);
        if (caption == "Print Report") {
            print_report = shown;
            to_printer(shown);
        }
        if (caption == "Print") {
            parent_enabled.push_back(IsWindowEnabled(print_report ? print_report : hPVWindow) != 0);
            print_report = nullptr;
            SendMessage(shown, WM_COMMAND, IDCANCEL, 0);
        }
    });
    SendMessage(hPVWindow, WM_COMMAND, IDM_LISTPHONE, 0);
    pump();
    SendMessage(hPVWindow, WM_COMMAND, IDM_ENVELOPE, 0);
    pump();
    EXPECT_EQ(parent_enabled, (std::vector<bool>{false, false}));
    EXPECT_TRUE(IsWindowEnabled(hPVWindow));
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(report, nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

// A PDF that cannot be written whole (here files may not grow past 2 KB, as on a full disk) is reported,
// and nothing is left under its name.
TEST_F(Reports, APrinterThatFailsIsReported) {
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 2048;
    setrlimit(RLIMIT_FSIZE, &small);
    run_report(IDM_LISTPHONE);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Print: The report could not be printed", 0), 0u) << boxes[0];
    EXPECT_FALSE(fs::exists(pdf));
}

// The preview: one page at a time, Page Down / End / Home, the count once known, Esc closing it.
TEST_F(Reports, ThePreviewPagesThroughTheListAndClosesBackToTheCard) {
    for (long n = 100; n < 260; ++n) add_contact(("Zulu" + std::to_string(n)).c_str(), "Many", "555-0199", n);
    D4GO(customer, 3);
    std::vector<std::string> captions;
    bool page_drawn = false;
    run_report(IDM_LISTPHONE, [&](HWND dlg) {
        win::test::on_window_shown([&](HWND shown) {
            const std::string caption = text_of_window(shown);
            if (caption.rfind("Print Preview", 0) != 0) return;
            const win::WindowImage image = win::window_image(shown);
            for (uint32_t px : image.pixels) page_drawn = page_drawn || (px & 0xFFFFFF) == 0;
            for (UINT key : {VK_NEXT, VK_END, VK_PRIOR, VK_HOME, VK_PRIOR}) {
                SendMessage(shown, WM_KEYDOWN, key, 0);
                captions.push_back(text_of_window(shown));
            }
            win::test::press_key(VK_ESCAPE, shown);
        });
        SendMessage(dlg, WM_COMMAND, IDOK, 0); // "Screen" is checked first
    });
    win::test::on_window_shown(nullptr);
    EXPECT_TRUE(page_drawn) << "the preview drew no text";
    ASSERT_EQ(captions.size(), 5u);
    EXPECT_EQ(captions[0], "Print Preview - Page 2");
    const std::string last = captions[1];
    ASSERT_EQ(last.rfind("Print Preview - Page ", 0), 0u) << last;
    const long pages = std::atol(last.substr(last.find("of ") + 3).c_str());
    EXPECT_GE(pages, 3);
    EXPECT_EQ(last, "Print Preview - Page " + std::to_string(pages) + " of " + std::to_string(pages));
    EXPECT_EQ(captions[2],
              "Print Preview - Page " + std::to_string(pages - 1) + " of " + std::to_string(pages));
    EXPECT_EQ(captions[3], "Print Preview - Page 1 of " + std::to_string(pages));
    EXPECT_EQ(captions[4], captions[3]) << "there is no page before the first";
    EXPECT_EQ(report, nullptr);
    EXPECT_FALSE(fs::exists(pdf)) << "the screen printed";
    EXPECT_EQ(D4RECNO(customer), 3);
    EXPECT_TRUE(IsWindowEnabled(hPVWindow));
}

} // namespace
