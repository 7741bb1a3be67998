// Printing: PrintDlg and its printer device context writing a PDF file, read back by poppler's tools
// (text per page and where it stands, page count and sizes, embedded fonts); the page a DEVMODE and
// ResetDC ask for; the dialogs driven as a person would, Cancel, a folder that does not exist; a failed
// or abandoned document leaving nothing behind; text alignment on a window's surface.
#include "win/print.h"
#include "win/print_dialog.h"
#include "win/test_support.h"

#include "../support/run_command.h"
#include "../support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace pd = win::print_dialog;
constexpr double kPointsPerDot = 72.0 / kPrinterDotsPerInch;

std::vector<std::string> files_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

// The pages of `pdftotext -layout`, split at its form feeds.
std::vector<std::string> pages_of(const std::string& pdf) {
    const std::string text = pvtest::run_command("pdftotext -layout '" + pdf + "' -");
    std::vector<std::string> pages;
    size_t start = 0, ff;
    while ((ff = text.find('\f', start)) != std::string::npos) {
        pages.push_back(text.substr(start, ff - start));
        start = ff + 1;
    }
    return pages;
}

struct Box {
    double x_min = -1, y_min = -1, x_max = -1, y_max = -1;
};

// Where a word stands on the first page it appears on, in points (pdftotext -bbox).
Box box_of(const std::string& pdf, const std::string& word) {
    const std::string html = pvtest::run_command("pdftotext -bbox '" + pdf + "' -");
    const std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">" +
                        word + "</word>");
    std::smatch m;
    if (!std::regex_search(html, m, re)) return {};
    return Box{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

std::string pdfinfo(const std::string& pdf, const std::string& options = "") {
    return pvtest::run_command("pdfinfo " + options + " '" + pdf + "'");
}

std::string devnames_text(HGLOBAL names, WORD DEVNAMES::*offset) {
    const char* block = static_cast<const char*>(GlobalLock(names));
    DEVNAMES dn;
    std::memcpy(&dn, block, sizeof dn);
    std::string text = block + dn.*offset;
    GlobalUnlock(names);
    return text;
}

class Printing : public ::testing::Test {
  protected:
    void SetUp() override {
        // No desktop printers: the list holds "PDF file" alone.
        setenv("CUPS_SERVER", (dir / "no-cups.sock").c_str(), 1);
        unsetenv("PARVELA_PRINTER");
        unsetenv("PARVELA_PRINT_NOASK");
        out = dir / "report.pdf";
    }
    void TearDown() override {
        unsetenv("PARVELA_PRINTER");
        unsetenv("PARVELA_PRINT_NOASK");
        win::test::on_window_shown(nullptr);
        win::test::on_message_box(nullptr);
        if (pd_.hDevMode) GlobalFree(pd_.hDevMode);
        if (pd_.hDevNames) GlobalFree(pd_.hDevNames);
    }
    // The program's request, through the overrides when `to` is given.
    PRINTDLG& request(const std::string& to = "") {
        if (!to.empty()) {
            setenv("PARVELA_PRINTER", to.c_str(), 1);
            setenv("PARVELA_PRINT_NOASK", "1", 1);
        }
        if (pd_.hDevMode) GlobalFree(pd_.hDevMode);
        if (pd_.hDevNames) GlobalFree(pd_.hDevNames);
        pd_ = PRINTDLG{};
        pd_.lStructSize = kPrintDlgOldSize;
        pd_.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE;
        return pd_;
    }
    HDC printer_to(const std::string& file) {
        PRINTDLG& p = request("pdf:" + file);
        EXPECT_TRUE(PrintDlg(&p)) << CommDlgExtendedError();
        return p.hDC;
    }

    pvtest::TempDir dir;
    std::string out;
    PRINTDLG pd_{};
};

HFONT report_font(int points, int weight = FW_NORMAL) {
    return CreateFont(-points * kPrinterDotsPerInch / 72, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
}

TEST_F(Printing, TwoPagesOfTextLinesAndBoxesReadBackFromThePdf) {
    HDC dc = printer_to(out);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(devnames_text(pd_.hDevNames, &DEVNAMES::wDeviceOffset), "PDF file");
    EXPECT_EQ(devnames_text(pd_.hDevNames, &DEVNAMES::wOutputOffset), out);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 5100); // Letter, no margins in a PDF file
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 6600);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);

    DOCINFO doc{sizeof(DOCINFO), "Addresses", nullptr};
    ASSERT_GT(StartDoc(dc, &doc), 0);
    HFONT font = report_font(12);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_NEAR(tm.tmHeight, 12 * 600 / 72 * 1.15, 10); // Liberation Sans: a cell of 1.15 em
    SIZE name{};
    ASSERT_TRUE(GetTextExtentPoint(dc, "M\xFCller", 7, &name));

    ASSERT_GT(StartPage(dc), 0);
    SetBkMode(dc, TRANSPARENT);
    EXPECT_TRUE(TextOut(dc, 600, 600, "M\xFCller", 7));
    EXPECT_TRUE(TextOut(dc, 600, 600 + tm.tmHeight, "\x8Cuvre compl\xE8te", 14));
    SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
    EXPECT_TRUE(TextOut(dc, 4500, 1500, "Total", 5));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    MoveTo(dc, 600, 1700);
    EXPECT_TRUE(LineTo(dc, 4500, 1700));
    EXPECT_TRUE(Rectangle(dc, 600, 1800, 4500, 2400));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(ExtTextOut(dc, 600, 600, 0, nullptr, "Second page", 11, nullptr));
    ASSERT_GT(EndPage(dc), 0);
    SelectObject(dc, old);
    DeleteObject(font);
    ASSERT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));

    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"report.pdf"}); // no temporary file stays
    const std::string info = pdfinfo(out);
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
    EXPECT_NE(info.find("Addresses"), std::string::npos) << info; // the title
    const std::vector<std::string> pages = pages_of(out);
    ASSERT_EQ(pages.size(), 2u);
    const size_t name_at = pages[0].find("Müller"), work_at = pages[0].find("Œuvre complète");
    EXPECT_NE(name_at, std::string::npos) << pages[0];
    EXPECT_NE(work_at, std::string::npos) << pages[0];
    EXPECT_LT(name_at, work_at);
    EXPECT_LT(work_at, pages[0].find("Total"));
    EXPECT_NE(pages[1].find("Second page"), std::string::npos) << pages[1];
    EXPECT_EQ(pages[1].find("Müller"), std::string::npos);
    EXPECT_NE(pvtest::run_command("pdffonts '" + out + "'").find("LiberationSans"), std::string::npos);

    // Text stands where it was put and is as wide as it was measured.
    const Box left = box_of(out, "Müller");
    EXPECT_NEAR(left.x_min, 600 * kPointsPerDot, 1.5);
    EXPECT_NEAR(left.x_max - left.x_min, name.cx * kPointsPerDot, 1.5);
    EXPECT_NEAR(box_of(out, "Total").x_max, 4500 * kPointsPerDot, 1.5);
}

TEST_F(Printing, TheProgramsDevmodeAndResetDcChooseEachPagesSheet) {
    PRINTDLG& p = request("pdf:" + out);
    DEVMODE envelope{};
    envelope.dmSize = sizeof envelope;
    envelope.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    envelope.dmPaperSize = DMPAPER_ENV_10;
    envelope.dmOrientation = DMORIENT_LANDSCAPE;
    p.hDevMode = GlobalAlloc(GHND, sizeof envelope);
    std::memcpy(GlobalLock(p.hDevMode), &envelope, sizeof envelope);
    GlobalUnlock(p.hDevMode);
    ASSERT_TRUE(PrintDlg(&p));
    HDC dc = p.hDC;
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 5700); // 9.5 x 4.125 inches
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 2475);

    DOCINFO doc{sizeof(DOCINFO), "Envelope", nullptr};
    ASSERT_GT(StartDoc(dc, &doc), 0);
    EXPECT_TRUE(TextOut(dc, 2400, 1200, "Anna Berger", 11)); // drawing opens the page
    ASSERT_GT(EndPage(dc), 0);
    DEVMODE a4{};
    a4.dmSize = sizeof a4;
    a4.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    a4.dmPaperSize = DMPAPER_A4;
    a4.dmOrientation = DMORIENT_PORTRAIT;
    EXPECT_EQ(ResetDC(dc, &a4), dc);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4961);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(TextOut(dc, 600, 600, "Letter", 6));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    const std::string info = pdfinfo(out, "-f 1 -l 2");
    EXPECT_NE(info.find("Page    1 size:  684 x 297 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  595.276 x 841.89 pts (A4)"), std::string::npos) << info;
}

// The dialogs as a person meets them: each one, as it shows, is answered; a refusal is answered and then
// both dialogs are cancelled.
TEST_F(Printing, TheDialogsChooseAFileRefuseAMissingFolderAndCancel) {
    struct Case {
        const char* name;
        int print_answer;
        std::string file_name; // typed into the file dialog
        bool confirmed;
    };
    const std::string missing = dir / "gone";
    const Case cases[] = {
        {"Cancel in the Print dialog", IDCANCEL, "", false},
        {"a folder that does not exist", IDOK, missing + "/report.pdf", false},
        {"a file in a folder that exists", IDOK, out, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal, listed, typed;
        win::test::on_message_box([&](HWND box, const std::string& text, const std::string&, UINT) {
            refusal = text;
            HWND file_dialog = GetWindow(box, GW_OWNER);
            PostMessage(file_dialog, WM_COMMAND, IDCANCEL, 0);
            PostMessage(GetWindow(file_dialog, GW_OWNER), WM_COMMAND, IDCANCEL, 0);
            return IDOK;
        });
        win::test::on_window_shown([&](HWND w) {
            if (GetDlgItem(w, pd::kPrinterList)) { // "PDF file" is the only printer here
                char entry[64] = "";
                SendDlgItemMessage(w, pd::kPrinterList, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(entry));
                listed = entry;
                PostMessage(w, WM_COMMAND, c.print_answer, 0);
            } else if (GetDlgItem(w, pd::kFileName)) {
                typed = c.file_name;
                SetDlgItemText(w, pd::kFileName, c.file_name.c_str());
                PostMessage(w, WM_COMMAND, IDOK, 0);
            }
        });
        PRINTDLG& p = request();
        EXPECT_EQ(PrintDlg(&p), c.confirmed ? TRUE : FALSE);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(listed, "PDF file");
        EXPECT_EQ(typed, c.file_name);
        if (c.file_name.rfind(missing, 0) == 0)
            EXPECT_EQ(refusal, "The folder " + missing + " does not exist.");
        else
            EXPECT_EQ(refusal, "");
        if (!c.confirmed) {
            EXPECT_EQ(p.hDC, nullptr);
            EXPECT_TRUE(files_in(dir.path()).empty());
            continue;
        }
        DOCINFO doc{sizeof(DOCINFO), "Chosen", nullptr};
        ASSERT_GT(StartDoc(p.hDC, &doc), 0);
        TextOut(p.hDC, 600, 600, "Chosen", 6);
        ASSERT_GT(EndDoc(p.hDC), 0);
        DeleteDC(p.hDC);
        EXPECT_NE(pages_of(out).at(0).find("Chosen"), std::string::npos);
    }
}

TEST_F(Printing, RequestsThatCannotBeMetFailWithTheirReason) {
    PRINTDLG& wrong_size = request();
    wrong_size.lStructSize = 40;
    EXPECT_FALSE(PrintDlg(&wrong_size));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));

    for (const std::string& to : {"pdf:" + dir / "gone/report.pdf", std::string("NO_SUCH_PRINTER")}) {
        PRINTDLG& p = request(to);
        EXPECT_FALSE(PrintDlg(&p)) << to;
        EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_PRINTERNOTFOUND)) << to;
        EXPECT_EQ(p.hDC, nullptr);
    }

    PRINTDLG& defaults = request();
    defaults.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    ASSERT_TRUE(PrintDlg(&defaults));
    EXPECT_EQ(devnames_text(defaults.hDevNames, &DEVNAMES::wDeviceOffset), "PDF file");
    EXPECT_NE(defaults.hDC, nullptr);
    DeleteDC(defaults.hDC);
    defaults.Flags = PD_RETURNDEFAULT; // with the blocks it handed out still set
    EXPECT_FALSE(PrintDlg(&defaults));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_RETDEFFAILURE));
    EXPECT_TRUE(files_in(dir.path()).empty());
}

// A document that fails or is dropped leaves no file, and an older file under the name stays whole.
TEST_F(Printing, AFailedOrAbandonedDocumentLeavesNothingBehind) {
    pvtest::write_file(out, "the earlier report");
    const auto draw_pages = [](HDC dc, int pages) {
        for (int page = 0; page < pages; ++page) {
            for (int line = 0; line < 60; ++line)
                TextOut(dc, 600, 600 + line * 100, "Line of a long report", 21);
            EndPage(dc);
        }
    };
    DOCINFO doc{sizeof(DOCINFO), "Long", nullptr};

    HDC aborted = printer_to(out);
    ASSERT_GT(StartDoc(aborted, &doc), 0);
    draw_pages(aborted, 2);
    EXPECT_GT(AbortDoc(aborted), 0);
    EXPECT_LE(EndDoc(aborted), 0);
    DeleteDC(aborted);

    HDC deleted = printer_to(out);
    ASSERT_GT(StartDoc(deleted, &doc), 0);
    draw_pages(deleted, 2);
    DeleteDC(deleted);

    // The file may not grow past a few kilobytes: writing fails as on a full disk.
    HDC full = printer_to(out);
    ASSERT_GT(StartDoc(full, &doc), 0);
    draw_pages(full, 20);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    draw_pages(full, 20);
    const int ended = EndDoc(full);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_LE(ended, 0);
    DeleteDC(full);

    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"report.pdf"});
    EXPECT_EQ(pvtest::read_file(out), "the earlier report");
}

// On a window's surface too: the alignment places the text, ExtTextOut fills and clips to its rectangle.
TEST(TextPlacement, AlignmentOpaqueAndClippedTextOnASurface) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 200, 60);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    const RECT all{0, 0, 200, 60};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    const auto inked_columns = [&](int top, int bottom) {
        int first = -1, last = -1;
        for (int x = 0; x < 200; ++x)
            for (int y = top; y < bottom; ++y)
                if (GetPixel(dc, x, y) != RGB(255, 255, 255) && GetPixel(dc, x, y) != RGB(0, 0, 255)) {
                    if (first < 0) first = x;
                    last = x;
                }
        return std::make_pair(first, last);
    };
    SIZE size{};
    GetTextExtentPoint(dc, "Wide", 4, &size);
    EXPECT_EQ(SetTextAlign(dc, TA_RIGHT | TA_BOTTOM), static_cast<UINT>(TA_LEFT | TA_TOP));
    TextOut(dc, 150, 20, "Wide", 4); // ends at x = 150, sits on y = 20
    const auto [first, last] = inked_columns(0, 20);
    EXPECT_GE(first, 150 - size.cx - 1);
    EXPECT_LE(last, 149);
    EXPECT_GT(last, 150 - size.cx / 4);

    SetTextAlign(dc, TA_LEFT | TA_TOP);
    SetBkColor(dc, RGB(0, 0, 255));
    const RECT box{20, 30, 60, 50};
    EXPECT_TRUE(ExtTextOut(dc, 20, 30, ETO_OPAQUE | ETO_CLIPPED, &box, "Clipped text", 12, nullptr));
    EXPECT_EQ(GetPixel(dc, 59, 49), RGB(0, 0, 255)); // the rectangle is filled
    EXPECT_EQ(GetPixel(dc, 60, 40), RGB(255, 255, 255));
    const auto [from, to] = inked_columns(30, 50);
    EXPECT_GE(from, 20);
    EXPECT_LE(to, 59); // the text stops at the rectangle
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

} // namespace
