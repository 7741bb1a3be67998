// The dialer in the running program, headless, with a pseudo-terminal as the modem's serial port: the dial
// string the dialog builds, the bytes the modem receives, the calling card, and each failure.
#include "program_fixture.h"

#include "win/test_support.h"

#include <fcntl.h>
#include <termios.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The master side of a pseudo-terminal whose slave PARVELA_COM1 names. The modem holds the slave open too,
// as a line stays up while the program opens and closes its port.
class Modem {
  public:
    Modem() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) slave_ = ::ptsname(master_);
        if (!slave_.empty()) line_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~Modem() {
        hang_up_line();
        if (line_ >= 0) ::close(line_);
    }
    const std::string& slave() const { return slave_; }
    // Everything the program has written so far.
    std::string received() {
        std::string bytes;
        char buf[512];
        while (master_ >= 0) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) break;
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            bytes.append(buf, static_cast<size_t>(n));
        }
        return bytes;
    }
    void hang_up_line() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // A line whose output is stopped (as by flow control): a write towards the modem waits in vain.
    void stop_line() { ::tcflow(line_, TCOOFF); }

  private:
    int master_ = -1;
    int line_ = -1;
    std::string slave_;
};

WPARAM clicked(int id) {
    return static_cast<WPARAM>(BN_CLICKED) << 16 | static_cast<WORD>(id);
}

class Dialer : public Program {
  protected:
    void SetUp() override {
        Program::SetUp();
        ASSERT_FALSE(modem.slave().empty());
        setenv("PARVELA_COM1", modem.slave().c_str(), 1);
        start();
        add_contact("SMITH", "JOHN", "555-1234", 11);
        SelectTag("NAME");
        SeekClient("SMITH");
        ASSERT_EQ(current("A"), "SMITH");
        answer_boxes();
        dialog_answer = [](HWND, const std::string&) {};
    }
    void TearDown() override {
        win::test::refuse_comm_close(false);
        if (CID > 0) Hangup();
        CID = 0;
        unsetenv("PARVELA_COM1");
        Program::TearDown();
    }
    // Message boxes are recorded as "caption: text" and answered OK.
    void answer_boxes() {
        win::test::on_message_box([this](HWND, const std::string& text, const std::string& caption, UINT) {
            boxes.push_back(caption + ": " + text);
            return IDOK;
        });
    }
    // Presses the card's dial button `command` and lets `act` work in the dial dialog.
    void dial(int command, std::function<void(HWND)> act) {
        dialog_answer = [act](HWND dlg, const std::string& caption) {
            if (caption == "Dial") act(dlg);
        };
        SendMessage(hPVWindow, WM_COMMAND, command, 0);
        pump();
        dialog_answer = [](HWND, const std::string&) {};
    }
    static std::string field_text(HWND dlg, int id) {
        char text[256] = "";
        GetDlgItemText(dlg, id, text, sizeof text);
        return text;
    }
    static void click_box(HWND dlg, int id, bool checked) {
        CheckDlgButton(dlg, id, checked ? 1 : 0);
        SendMessage(dlg, WM_COMMAND, clicked(id), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
    }
    static std::string padded(const char* text) {
        std::string s = text;
        s.resize(25, ' ');
        return s;
    }

    Modem modem;
    const std::string dialing = "Dialing...: Select OK and pick up reciever after\ndialing has stopped.";
};

TEST_F(Dialer, TheOutsideLineAndLongDistanceComeBeforeTheNumberAndTheModemHangsUp) {
    std::string shown_after_both, shown_after_none;
    dial(IDM_DIALPHONE, [&](HWND dlg) {
        EXPECT_EQ(field_text(dlg, IDC_DIALSTRING), padded("555-1234"));
        EXPECT_EQ(field_text(dlg, IDC_OUTSIDECODE), "9");
        click_box(dlg, IDC_EXTERNAL, true);
        click_box(dlg, IDC_LONGDISTANCE, true);
        shown_after_both = field_text(dlg, IDC_DIALSTRING);
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(shown_after_both, "9-1-" + padded("555-1234"));
    EXPECT_EQ(modem.received(), "ATDT9-1-" + padded("555-1234") + "\r\nATH\r\n");
    EXPECT_EQ(boxes, std::vector<std::string>{dialing});
    EXPECT_EQ(CID, 0);

    // Unchecking both restores the number handed in, whatever was typed; the code is read at each click.
    dial(IDM_DIALPHONE, [&](HWND dlg) {
        SetDlgItemText(dlg, IDC_DIALSTRING, "typed over");
        SetDlgItemText(dlg, IDC_OUTSIDECODE, "0");
        click_box(dlg, IDC_EXTERNAL, true);
        EXPECT_EQ(field_text(dlg, IDC_DIALSTRING), "0-" + padded("555-1234"));
        click_box(dlg, IDC_EXTERNAL, false);
        shown_after_none = field_text(dlg, IDC_DIALSTRING);
        SendMessage(dlg, WM_COMMAND, IDCANCEL, 0); // Abort sends nothing
    });
    EXPECT_EQ(shown_after_none, padded("555-1234"));
    EXPECT_EQ(modem.received(), "");
}

TEST_F(Dialer, ThePhoneCardWrapsTheNumberOnlyWhenDialing) {
    std::string shown;
    dial(IDM_DIALPHONE, [&](HWND dlg) {
        click_box(dlg, IDC_PHONECARDUSE, true);
        shown = field_text(dlg, IDC_DIALSTRING);
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(shown, padded("555-1234")); // the field never shows the sequences
    EXPECT_EQ(modem.received(), "ATDT0,,,555-1234#,,,\r\nATH\r\n");
}

TEST_F(Dialer, SetupChangesTheCardForThisRunOnly) {
    const std::string setup_before = pvtest::read_file(dir / "setup.pvw");
    bool masked = false;
    dialog_answer = [&](HWND dlg, const std::string& caption) {
        if (caption == "Credit Card") {
            masked = GetWindowLong(GetDlgItem(dlg, IDC_CARDCODE), GWL_STYLE) & ES_PASSWORD;
            EXPECT_EQ(field_text(dlg, IDC_CARDACCESS), "0,,,");
            SetDlgItemText(dlg, IDC_CARDACCESS, "8,,");
            SetDlgItemText(dlg, IDC_CARDCODE, "4711");
            SendMessage(dlg, WM_COMMAND, IDOK, 0);
        } else if (caption == "Dial") {
            SendMessage(dlg, WM_COMMAND, clicked(IDC_CARDSETUP), 0);
            SetDlgItemText(dlg, IDC_DIALSTRING, "555-9999");
            click_box(dlg, IDC_PHONECARDUSE, true);
            SendMessage(dlg, WM_COMMAND, IDOK, 0);
        }
    };
    SendMessage(hPVWindow, WM_COMMAND, IDM_DIALAUX, 0);
    pump();
    EXPECT_TRUE(masked);
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Notice: Please Note: Credit card setup information is\nonly modified temporarily. To make "
                        "permanant\nchanges, you must use PERSONAL CONFIGURE.");
    EXPECT_EQ(modem.received(), "ATDT8,,555-99994711\r\nATH\r\n");
    EXPECT_EQ(pvtest::read_file(dir / "setup.pvw"), setup_before);
    ReadConfigLocal(); // reading the configuration again brings the stored sequences back
    EXPECT_STREQ(creditaccess, "0,,,");
    EXPECT_STREQ(creditcode, "#,,,");
}

TEST_F(Dialer, TheLocalConfigurationStoresTheCardCodeProtected) {
    dialog_answer = [](HWND dlg, const std::string& caption) {
        if (caption == "Credit Card") {
            SetDlgItemText(dlg, IDC_CARDACCESS, "0,,");
            SetDlgItemText(dlg, IDC_CARDCODE, "98765432");
            SendMessage(dlg, WM_COMMAND, IDOK, 0);
        } else if (caption == "Local Configure") {
            SendMessage(dlg, WM_COMMAND, clicked(IDC_PHONECARD), 0);
            SendMessage(dlg, WM_COMMAND, IDOK, 0);
        }
    };
    SendMessage(hPVWindow, WM_COMMAND, IDM_PERSONAL, 0);
    pump();
    const std::string stored = pvtest::read_file(dir / "setup.pvw");
    EXPECT_NE(stored.find("0,,\r\n"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("98765432"), std::string::npos) << stored; // never in clear
    std::strcpy(creditcode, "");
    ReadConfigLocal();
    EXPECT_STREQ(creditcode, "98765432");
    dialog_answer = [](HWND, const std::string&) {};
    dial(IDM_DIALFAX, [](HWND dlg) {
        SetDlgItemText(dlg, IDC_DIALSTRING, "555");
        click_box(dlg, IDC_PHONECARDUSE, true);
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(modem.received(), "ATDT0,,55598765432\r\nATH\r\n");

    // Without the user's key the code cannot be opened: it reads as empty, and writing the configuration
    // keeps the stored line, so that the code comes back with the key.
    const std::filesystem::path key = std::filesystem::path(dir / "config") / "parvela" / "key";
    std::filesystem::rename(key, dir / "key.away");
    ReadConfigLocal();
    EXPECT_STREQ(creditcode, "");
    dialog_answer = [](HWND dlg, const std::string& caption) {
        if (caption == "Local Configure") SendMessage(dlg, WM_COMMAND, IDOK, 0);
    };
    SendMessage(hPVWindow, WM_COMMAND, IDM_PERSONAL, 0);
    pump();
    EXPECT_EQ(pvtest::read_file(dir / "setup.pvw"), stored);
    EXPECT_FALSE(std::filesystem::exists(key)); // reading made no new key
    std::filesystem::rename(dir / "key.away", key);
    ReadConfigLocal();
    EXPECT_STREQ(creditcode, "98765432");
}

TEST_F(Dialer, ABlankNumberIsDialedAsItStandsAndLineEndsInANumberAreNotSent) {
    F4ASSIGN(D4FIELD(customer, "E"), "");
    D4UNLOCK(customer);
    dial(IDM_DIALPHONE, [](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDOK, 0); });
    EXPECT_EQ(modem.received(), "ATDT" + std::string(25, ' ') + "\r\nATH\r\n");
    // A number written into the table by another program, with line ends that would start commands of
    // their own (auto-answer, stored in the modem).
    F4ASSIGN(D4FIELD(customer, "K"), "555\rATS0=1\r\nAT&W");
    D4UNLOCK(customer);
    dial(IDM_DIALAUX, [](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDOK, 0); });
    EXPECT_EQ(modem.received(), "ATDT555ATS0=1AT&W" + std::string(9, ' ') + "\r\nATH\r\n");
}

TEST_F(Dialer, FailuresAreReportedAsTheProgramAlwaysDid) {
    // No port: nothing sent, nothing reported but the dialing box.
    setenv("PARVELA_COM1", (dir / "no-such-modem").c_str(), 1);
    dial(IDM_DIALPHONE, [](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDOK, 0); });
    EXPECT_EQ(boxes, std::vector<std::string>{dialing});
    EXPECT_LT(CID, 0);

    // The port cannot be closed: "Hangup Error", the port stays the open one, and the next dial sends nothing.
    setenv("PARVELA_COM1", modem.slave().c_str(), 1);
    boxes.clear();
    win::test::refuse_comm_close(true);
    dial(IDM_DIALPHONE, [](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDOK, 0); });
    EXPECT_EQ(boxes, (std::vector<std::string>{dialing, "Error: Hangup Error"}));
    EXPECT_GT(CID, 0);
    EXPECT_EQ(modem.received(), "ATDT" + padded("555-1234") + "\r\nATH\r\n");
    boxes.clear();
    dial(IDM_DIALPHONE, [](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDOK, 0); });
    EXPECT_EQ(modem.received(), "ATH\r\n"); // no second dial command, only the hang-up
    win::test::refuse_comm_close(false);
    EXPECT_EQ(Hangup(), 1);
    EXPECT_EQ(CID, 0);

    // The dial command cannot be written (the modem takes nothing): "Dial Error", then the dialing box.
    modem.received();
    modem.stop_line();
    boxes.clear();
    dial(IDM_DIALPHONE, [](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDOK, 0); });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Error: Dial Error");
    EXPECT_EQ(boxes[1], dialing);
}

} // namespace
