// Copying contacts in the running program, headless: Copy puts the contact on the clipboard as ten lines,
// Copy to private adds a public contact to the private table under a new number with its picture and
// notes, and each failure says what it says and leaves what it leaves.
#include "program_fixture.h"

#include "dos/dos_file.h"

#include <cerrno>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

const char* const kTextFields[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N"};

std::string padded(const std::string& text) {
    return text + std::string(25 - text.size(), ' ');
}

// Engine errors that reach the program, where the program's own reporting would show them.
std::vector<std::string> g_engine_errors;
void record_engine_error(CODE4*, int, const char* text) {
    g_engine_errors.push_back(text);
}

// A multi-user installation: the private table in the test's folder, the public one in PUB.
class Copying : public Program {
  protected:
    void SetUp() override {
        Program::SetUp();
        write_configuration("NONE", "1");
        start();
        dialog_answer = [](HWND, const std::string&) {};
        fs::create_directory(dir / "PUB");
        std::snprintf(publicpath, sizeof publicpath, "%sPUB\\", here.c_str());
        win::test::on_message_box([this](HWND, const std::string& text, const std::string& caption, UINT) {
            boxes.push_back(caption + ": " + text);
            return IDOK;
        });
        g_engine_errors.clear();
        c4base.error_report = record_engine_error;
    }
    void TearDown() override {
        win::test::fail_install_writes(0);
        Program::TearDown();
    }
    void go_public() {
        SendMessage(hPVWindow, WM_COMMAND, IDM_PUBLIC, 0);
        ASSERT_EQ(PUBDATABASE, 1);
        boxes.clear();
    }
    // A contact with every text field filled ("A17", "B17" ...), its spare digit, and its number; left
    // current.
    void add_full_contact(long number) {
        D4APPEND_BLANK(customer);
        for (const char* f : kTextFields)
            F4ASSIGN(D4FIELD(customer, f), (std::string(f) + std::to_string(number)).c_str());
        F4ASSIGN(D4FIELD(customer, "Z"), "7");
        F4ASSIGN_LONG(D4FIELD(customer, "NTNUM"), number);
        D4UNLOCK(customer);
    }
    // Each record of the private table as field name -> text, read through a handle of the test's own.
    std::vector<std::map<std::string, std::string>> private_records() {
        std::vector<std::map<std::string, std::string>> records;
        DATA4* d = D4OPEN(&c4base, (here + "PHN").c_str());
        if (!d) return records;
        for (long r = 1; r <= D4RECCOUNT(d); ++r) {
            D4GO(d, r);
            std::map<std::string, std::string> fields;
            for (const char* f : kTextFields) fields[f] = F4STR(D4FIELD(d, f));
            for (const char* f : {"Z", "NTNUM"}) fields[f] = F4STR(D4FIELD(d, f));
            records.push_back(fields);
        }
        D4CLOSE(d);
        return records;
    }
    std::string clipboard_text() {
        std::string text;
        if (!OpenClipboard(nullptr)) return "(clipboard busy)";
        if (HGLOBAL h = GetClipboardData(CF_TEXT)) {
            text = static_cast<const char*>(GlobalLock(h));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return text;
    }
    void put_text_on_clipboard(const std::string& text) {
        OpenClipboard(nullptr);
        EmptyClipboard();
        HGLOBAL h = GlobalAlloc(GHND, static_cast<DWORD>(text.size() + 1));
        std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
        GlobalUnlock(h);
        SetClipboardData(CF_TEXT, h);
        CloseClipboard();
    }
    std::set<std::string> files_in(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file()) names.insert(e.path().filename().string());
        return names;
    }
    std::string private_status() const { return pvtest::read_file(dir / "STATUS"); }
};

const char kNumberFileMessage[] = "ERROR!: Can not open the customer number\nstatus file";
const char kFullMessage[] = "KM-FATAL INSTALL ERROR: Destination drive is full!\n\nThis program requires XXX "
                            "amount\nfree space to operate properly.\n";

} // namespace

TEST_F(Copying, CopyPutsTheTenFieldsOnTheClipboardFirstNameFirst) {
    add_full_contact(17);
    SendMessage(hPVWindow, WM_COMMAND, IDM_COPY, 0);
    std::string expected;
    for (const char* f : {"B", "A", "C", "D", "F", "G", "H", "E", "K", "M"})
        expected += padded(std::string(f) + "17") + "\r\n";
    EXPECT_EQ(clipboard_text(), expected);
    EXPECT_EQ(expected.size(), 270u);
    OpenClipboard(nullptr);
    EXPECT_EQ(GlobalSize(GetClipboardData(CF_TEXT)), 500u) << "the block the text was written into";
    CloseClipboard();

    // A contact without any text: ten lines of blanks.
    D4APPEND_BLANK(customer);
    D4UNLOCK(customer);
    SendMessage(hPVWindow, WM_COMMAND, IDM_COPY, 0);
    std::string blanks;
    for (int i = 0; i < 10; ++i) blanks += std::string(25, ' ') + "\r\n";
    EXPECT_EQ(clipboard_text(), blanks);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Copying, CopyLeavesTheClipboardAloneWhileAnotherHasItOpen) {
    add_full_contact(17);
    put_text_on_clipboard("before");
    ASSERT_TRUE(OpenClipboard(nullptr));
    CopyClientToClip(hPVWindow);
    CloseClipboard();
    EXPECT_EQ(boxes, std::vector<std::string>{"KM-ERROR: Clipboard is being used by another application!"});
    EXPECT_EQ(clipboard_text(), "before");
}

// A table made elsewhere with wider fields than ours: the text is cut at the block's end, which stays a
// terminator, rather than written past it.
TEST_F(Copying, WideFieldsFromAnotherTableStayInsideTheBlock) {
    std::vector<FIELD4INFO> fields;
    for (const char* f : kTextFields) fields.push_back({f, 'C', 60, 0});
    fields.push_back({nullptr, 0, 0, 0});
    DATA4* wide = D4CREATE(&c4base, (dir / "WIDE").c_str(), fields.data(), nullptr);
    ASSERT_NE(wide, nullptr);
    D4APPEND_BLANK(wide);
    for (const char* f : kTextFields) F4ASSIGN(D4FIELD(wide, f), std::string(60, 'W').c_str());
    DATA4* ours = customer;
    customer = wide;
    CopyClientToClip(hPVWindow);
    customer = ours;
    D4CLOSE(wide);
    const std::string text = clipboard_text();
    EXPECT_EQ(text.size(), 499u);
    EXPECT_EQ(text.substr(0, 62), std::string(60, 'W') + "\r\n");
}

TEST_F(Copying, CopyToPrivateDoesNothingWithThePrivateTableOpen) {
    add_full_contact(17);
    pvtest::write_file(dir / "P17.BMP", "picture");
    pvtest::write_file(dir / "P17.PVN", "notes");
    const auto before = private_records();
    const auto files = files_in(dir.path());
    SendMessage(hPVWindow, WM_COMMAND, IDM_COPYPRIVATE, 0);
    EXPECT_EQ(private_records(), before);
    EXPECT_EQ(private_status(), "2\r\n");
    EXPECT_EQ(files_in(dir.path()), files);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Copying, APublicContactBecomesANewPrivateOneWithItsPictureAndNotes) {
    go_public();
    add_full_contact(17);
    const long public_record = D4RECNO(customer);
    const long public_count = D4RECCOUNT(customer);
    pvtest::write_file(dir / "PUB/P17.BMP", "BM the public picture");
    pvtest::write_file(dir / "P17.PVN", "my notes on the public contact");
    pvtest::write_file(dir / "STATUS", "40");

    SendMessage(hPVWindow, WM_COMMAND, IDM_COPYPRIVATE, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(g_engine_errors.empty());
    EXPECT_EQ(private_status(), "41");
    auto records = private_records();
    ASSERT_EQ(records.size(), 2u) << "the seed record and the copy";
    for (const char* f : kTextFields) EXPECT_EQ(records[1][f], padded(std::string(f) + "17")) << f;
    EXPECT_EQ(records[1]["Z"], "7");
    EXPECT_EQ(records[1]["NTNUM"], "     41");
    EXPECT_EQ(pvtest::read_file(dir / "P41.BMP"), "BM the public picture");
    EXPECT_EQ(pvtest::read_file(dir / "N41.PVN"), "my notes on the public contact");

    // The public side as it was: table, position, contact and files.
    EXPECT_EQ(PUBDATABASE, 1);
    EXPECT_EQ(D4RECNO(customer), public_record);
    EXPECT_EQ(D4RECCOUNT(customer), public_count);
    EXPECT_EQ(current("NTNUM"), "     17");
    EXPECT_EQ(current("A"), "A17");
    EXPECT_EQ(files_in(dir / "PUB"), (std::set<std::string>{"P17.BMP", "PHN.DBF", "PHN.MDX", "STATUS"}));
    EXPECT_EQ(pvtest::read_file(dir / "P17.PVN"), "my notes on the public contact");

    // Copying again is another private contact; nothing of a copy stays locked against other stations.
    CopyToPrivate();
    EXPECT_EQ(private_status(), "42");
    records = private_records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2]["NTNUM"], "     42");
    EXPECT_EQ(pvtest::read_file(dir / "P42.BMP"), "BM the public picture");
    EXPECT_EQ(pvtest::read_file(dir / "N42.PVN"), "my notes on the public contact");
    DATA4* other = D4OPEN(&c4base, (here + "PHN").c_str());
    ASSERT_NE(other, nullptr);
    c4base.lock_attempts = 1;
    EXPECT_EQ(D4LOCK(other, 3), 0);
    c4base.lock_attempts = -1;
    D4CLOSE(other);
}

TEST_F(Copying, AContactWithoutPictureOrNotesIsCopiedQuietly) {
    go_public();
    add_full_contact(18);
    const std::set<std::string> private_files = files_in(dir.path());
    CopyToPrivate();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(private_status(), "3");
    ASSERT_EQ(private_records().size(), 2u);
    EXPECT_EQ(private_records()[1]["NTNUM"], "      3");
    EXPECT_EQ(files_in(dir.path()), private_files) << "no picture, notes or temporary file made";
}

TEST_F(Copying, WithoutTheNumberFileNothingIsCopied) {
    go_public();
    add_full_contact(17);
    pvtest::write_file(dir / "PUB/P17.BMP", "picture");
    fs::remove(dir / "STATUS");
    const auto before = private_records();
    CopyToPrivate();
    EXPECT_EQ(boxes, std::vector<std::string>{kNumberFileMessage});
    EXPECT_EQ(private_records(), before);
    EXPECT_FALSE(fs::exists(dir / "P1.BMP"));
    EXPECT_FALSE(fs::exists(dir / "STATUS"));
}

// A private table that cannot be opened: the number is used up, and nothing is said or copied -- the
// engine's own report of the failed open is switched off for it and on again afterwards.
TEST_F(Copying, APrivateTableThatCannotBeOpenedUsesUpTheNumberOnly) {
    go_public();
    add_full_contact(17);
    pvtest::write_file(dir / "PUB/P17.BMP", "picture");
    pvtest::write_file(dir / "STATUS", "40");
    pvtest::write_file(dir / "PHN.DBF", "not a table");
    c4base.open_error = 1;
    CopyToPrivate();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(g_engine_errors.empty());
    EXPECT_EQ(c4base.open_error, 1);
    EXPECT_EQ(c4base.error_code, 0);
    EXPECT_EQ(private_status(), "41");
    EXPECT_FALSE(fs::exists(dir / "P41.BMP"));
}

TEST_F(Copying, AFullDriveIsToldForEachFileAndTheContactStaysAdded) {
    go_public();
    add_full_contact(17);
    pvtest::write_file(dir / "PUB/P17.BMP", "picture");
    pvtest::write_file(dir / "P17.PVN", "notes");
    pvtest::write_file(dir / "STATUS", "40");
    win::test::fail_install_writes(ENOSPC);
    CopyToPrivate();
    EXPECT_EQ(boxes, (std::vector<std::string>{kFullMessage, kFullMessage})) << "notes, then picture";
    EXPECT_EQ(private_records().size(), 2u);
    EXPECT_FALSE(fs::exists(dir / "P41.BMP"));
    EXPECT_FALSE(fs::exists(dir / "N41.PVN"));
    for (const std::string& name : files_in(dir.path())) EXPECT_NE(name.rfind("~V", 0), 0u) << name;
}

TEST_F(Copying, CopyFileTellsOnlyAFullDrive) {
    pvtest::write_file(dir / "SRC.TXT", "text");
    pvtest::write_file(dir / "plain", "a file, not a folder");
    const std::string not_a_folder = here + "plain\\";
    struct Case {
        const char* name;
        const char* dest_dir;
        int fail_with;
        int result;
        size_t messages;
    } cases[] = {
        {"SRC.TXT", here.c_str(), 0, 0, 0},
        {"NONE.TXT", here.c_str(), 0, 0, 0}, // a missing source is no failure
        {"SRC.TXT", not_a_folder.c_str(), 0, -1, 0},
        {"SRC.TXT", here.c_str(), EACCES, -1, 0},
        {"SRC.TXT", here.c_str(), ENOSPC, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " to " + c.dest_dir);
        boxes.clear();
        win::test::fail_install_writes(c.fail_with);
        EXPECT_EQ(CopyFile(here.c_str(), c.name, c.dest_dir, "DEST.TXT"), c.result);
        EXPECT_EQ(boxes.size(), c.messages);
    }
    win::test::fail_install_writes(0);
    EXPECT_EQ(pvtest::read_file(dir / "DEST.TXT"), "text");
}
