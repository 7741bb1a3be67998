// Serial ports: the mode text, a pseudo-terminal as the port (settings, bytes both ways, exclusive use,
// failures that must not hang), the close the test hook refuses, the tel: port, and the modem simulator
// the program's dial tests use.
#include "win/comm.h"
#include "win/test_support.h"

#include "temp_dir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = 5s; // for what another process or the terminal does at its own pace

template <class Condition>
bool eventually(Condition done, std::chrono::milliseconds timeout = kPatience) {
    auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Reads from the port until `want` bytes or a CR LF have come, or the patience runs out.
std::string read_port(int cid, size_t want = 64) {
    std::string got;
    eventually([&] {
        char buf[256];
        int n = ReadComm(cid, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
        return got.size() >= want || got.find("\r\n") != std::string::npos;
    });
    return got;
}

// A pseudo-terminal whose slave is COM1; the test plays the modem on the master.
class Pty : public ::testing::Test {
  protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        slave_ = ::ptsname(master_);
        ::setenv("PARVELA_COM1", slave_.c_str(), 1);
    }
    void TearDown() override {
        close_master();
        ::unsetenv("PARVELA_COM1");
    }
    void close_master() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // What the port has sent, once `want` bytes have come (or the patience has run out).
    std::string read_master(size_t want) {
        std::string got;
        auto deadline = Clock::now() + kPatience;
        while (got.size() < want && Clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(master_, buf, std::min(sizeof buf, want - got.size()));
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    termios settings() {
        termios t{};
        EXPECT_EQ(::tcgetattr(master_, &t), 0); // a master reports its slave's settings
        return t;
    }

    int master_ = -1;
    std::string slave_;
};

} // namespace

// ---- the mode text

TEST(BuildCommDCB, ReadsTheOldModeText) {
    struct Case {
        const char* text;
        BYTE id;
        UINT baud;
        BYTE parity, byte_size, stop;
    };
    const Case good[] = {
        {"COM1:12,n,8,1", 0, 1200, NOPARITY, 8, ONESTOPBIT},
        {"com2:96,E,7,1", 1, 9600, EVENPARITY, 7, ONESTOPBIT},
        {"COM3:19,o,8,2", 2, 19200, ODDPARITY, 8, TWOSTOPBITS},
        {"COM9:115200,M,8,1", 8, 115200, MARKPARITY, 8, ONESTOPBIT},
        {"COM4 24,s,6,1", 3, 2400, SPACEPARITY, 6, ONESTOPBIT},
        {" COM1: 11 , n , 5 , 1.5 ", 0, 110, NOPARITY, 5, ONE5STOPBITS},
        {"COM1:38400,N,8,1", 0, 38400, NOPARITY, 8, ONESTOPBIT},
        {"COM1:1200,n,8,1", 0, 1200, NOPARITY, 8, ONESTOPBIT},
        {"COM2:30", 1, 300, EVENPARITY, 7, ONESTOPBIT}, // MODE's defaults
        {"COM2:11", 1, 110, EVENPARITY, 7, TWOSTOPBITS},
        {"COM2:15,n", 1, 150, NOPARITY, 7, ONESTOPBIT},
        {"COM2:60,n,8", 1, 600, NOPARITY, 8, ONESTOPBIT},
        {"COM2:48,n,8", 1, 4800, NOPARITY, 8, ONESTOPBIT},
        {"COM2:57600,n,8", 1, 57600, NOPARITY, 8, ONESTOPBIT},
    };
    for (const Case& c : good) {
        SCOPED_TRACE(c.text);
        DCB dcb;
        std::memset(&dcb, 0xFF, sizeof dcb); // whatever was there before
        ASSERT_EQ(BuildCommDCB(c.text, &dcb), 0);
        EXPECT_EQ(dcb.Id, c.id);
        EXPECT_EQ(dcb.BaudRate, c.baud);
        EXPECT_EQ(dcb.Parity, c.parity);
        EXPECT_EQ(dcb.ByteSize, c.byte_size);
        EXPECT_EQ(dcb.StopBits, c.stop);
        EXPECT_FALSE(dcb.fOutxCtsFlow || dcb.fRtsflow || dcb.fOutX || dcb.fInX);
    }

    const char* bad[] = {"",
                         "COM1",
                         "COM1:",
                         "COM0:12,n,8,1",
                         "COM10:12,n,8,1",
                         "COM112,n,8,1",
                         "LPT1:12,n,8,1",
                         "COM1:13,n,8,1",
                         "COM1:14400,n,8,1",
                         "COM1:-12,n,8,1",
                         "COM1:12.5,n,8,1",
                         "COM1:12,x,8,1",
                         "COM1:12,no,8,1",
                         "COM1:12,n,9,1",
                         "COM1:12,n,4,1",
                         "COM1:12,n,8,3",
                         "COM1:12,n,8,1.5", // 1.5 stop bits only with 5 data bits
                         "COM1:12,n,5,2",   // and 2 not with 5
                         "COM1:12,,8,1",
                         "COM1:12,n,8,1,",
                         "COM1:12,n,8,1,p",
                         "COM1:12n81",
                         "COM1:99999999999999999999,n,8,1"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        DCB dcb{};
        dcb.BaudRate = 4242;
        EXPECT_EQ(BuildCommDCB(text, &dcb), -1);
        EXPECT_EQ(dcb.BaudRate, 4242u); // untouched
    }
    DCB dcb{};
    EXPECT_EQ(BuildCommDCB(nullptr, &dcb), -1);
    EXPECT_EQ(BuildCommDCB("COM1:12,n,8,1", nullptr), -1);
}

// ---- a pseudo-terminal as the port

TEST_F(Pty, OpensRawAt1200SetsTheModeAndCarriesBytesBothWays) {
    int cid = OpenComm("COM1", 1024, 128);
    ASSERT_GT(cid, 0);

    termios t = settings();
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B1200));
    EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B1200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);

    DCB dcb{};
    ASSERT_EQ(BuildCommDCB("COM1:96,e,7,2", &dcb), 0);
    dcb.Id = static_cast<BYTE>(cid);
    dcb.fOutxCtsFlow = 1;
    dcb.fInX = 1;
    ASSERT_EQ(SetCommState(&dcb), 0);
    t = settings();
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
    // (A pseudo-terminal keeps 8 bits without parity whatever it is told, so those two are not seen here.)
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXOFF));

    ASSERT_EQ(BuildCommDCB("COM1:12,n,8,1", &dcb), 0); // back to 8N1 for the bytes
    dcb.Id = static_cast<BYTE>(cid);
    ASSERT_EQ(SetCommState(&dcb), 0);
    const std::string command = "ATDT5551234\r\n";
    EXPECT_EQ(WriteComm(cid, command.data(), static_cast<int>(command.size())), 13);
    EXPECT_EQ(read_master(command.size()), command); // CR and LF as they were

    char buf[16];
    EXPECT_EQ(ReadComm(cid, buf, sizeof buf), 0); // nothing has come: no waiting
    ASSERT_EQ(::write(master_, "OK\r\n\x00\xff", 6), 6);
    EXPECT_EQ(read_port(cid, 6), std::string("OK\r\n\x00\xff", 6));

    // Settings the port cannot take leave it as it was.
    DCB wrong = dcb;
    wrong.BaudRate = 14400;
    EXPECT_EQ(SetCommState(&wrong), IE_BAUDRATE);
    wrong = dcb;
    wrong.ByteSize = 9;
    EXPECT_EQ(SetCommState(&wrong), IE_BYTESIZE);
    wrong = dcb;
    wrong.StopBits = ONE5STOPBITS;
    EXPECT_EQ(SetCommState(&wrong), IE_DEFAULT);
    wrong = dcb;
    wrong.Id = static_cast<BYTE>(cid + 1);
    EXPECT_EQ(SetCommState(&wrong), IE_BADID);
    t = settings();
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B1200));

    EXPECT_EQ(CloseComm(cid), 0);
    EXPECT_EQ(CloseComm(cid), -1);
    EXPECT_EQ(WriteComm(cid, "AT\r", 3), -1);
    EXPECT_EQ(ReadComm(cid, buf, sizeof buf), -1);
    EXPECT_EQ(GetCommError(cid, nullptr), static_cast<int>(CE_MODE));
    int again = OpenComm("com1:", 0, 0); // free again, and under a new identifier
    EXPECT_GT(again, 0);
    EXPECT_NE(again, cid);
    EXPECT_EQ(CloseComm(again), 0);
}

TEST_F(Pty, APortIsOpenOnceHereAndInOtherPrograms) {
    int cid = OpenComm("COM1", 0, 0);
    ASSERT_GT(cid, 0);
    EXPECT_EQ(OpenComm("COM1:", 0, 0), IE_OPEN);
    ::setenv("PARVELA_COM2", slave_.c_str(), 1); // the same device under another name
    EXPECT_EQ(OpenComm("COM2", 0, 0), IE_OPEN);

    // Another process: it shares this one's table after fork, so it uses a name this one has not used.
    ::setenv("PARVELA_COM3", slave_.c_str(), 1);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(-OpenComm("COM3", 0, 0));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), -IE_OPEN);

    EXPECT_EQ(CloseComm(cid), 0);
    int other = OpenComm("COM2", 0, 0); // the lock went with the close
    EXPECT_GT(other, 0);
    EXPECT_EQ(CloseComm(other), 0);
    ::unsetenv("PARVELA_COM2");
    ::unsetenv("PARVELA_COM3");
}

TEST(OpenComm, RefusesWhatIsNotAPort) {
    pvtest::TempDir dir;
    pvtest::write_file(dir / "plain", "not a terminal");
    struct Case {
        const char* name;
        std::string device; // PARVELA_COM1, "" for unset
        int result;
    };
    const Case cases[] = {
        {"COM1", dir / "no-such-tty", IE_BADID},
        {"COM1", dir / "plain", IE_HARDWARE},
        {"COM1", dir.path().string(), IE_HARDWARE},
        {"", "", IE_BADID},
        {"COM0", "", IE_BADID},
        {"COM10", "", IE_BADID},
        {"LPT1", "", IE_BADID},
        {"COM1x", "", IE_BADID},
        {"COM1::", "", IE_BADID},
        {"COM", "", IE_BADID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.device);
        if (c.device.empty())
            ::unsetenv("PARVELA_COM1");
        else
            ::setenv("PARVELA_COM1", c.device.c_str(), 1);
        EXPECT_EQ(OpenComm(c.name, 0, 0), c.result);
    }
    EXPECT_EQ(OpenComm(nullptr, 0, 0), IE_BADID);
    ::unsetenv("PARVELA_COM1");
}

TEST_F(Pty, AWriteToAClosedLineFailsAtOnce) {
    int cid = OpenComm("COM1", 0, 0);
    ASSERT_GT(cid, 0);
    close_master();
    EXPECT_LT(WriteComm(cid, "ATH\r", 4), 0);
    // The failure itself, not the deadline, ended it.
    EXPECT_EQ(GetCommError(cid, nullptr), static_cast<int>(CE_IOE));
    EXPECT_EQ(GetCommError(cid, nullptr), 0); // reported once
    EXPECT_EQ(CloseComm(cid), 0);
}

TEST_F(Pty, AWriteTheOtherSideNeverTakesGivesUp) {
    int cid = OpenComm("COM1", 0, 0);
    ASSERT_GT(cid, 0);
    std::vector<char> big(4 << 20, 'x'); // far more than a terminal's buffer holds
    auto start = Clock::now();
    int result = WriteComm(cid, big.data(), static_cast<int>(big.size()));
    auto waited = Clock::now() - start;
    EXPECT_LT(result, 0);
    EXPECT_GT(-result, 0); // what fitted went out
    EXPECT_LT(-result, static_cast<int>(big.size()));
    EXPECT_GE(waited, std::chrono::milliseconds(kCommWriteTimeoutMs));             // it waited for room ...
    EXPECT_LT(waited, std::chrono::milliseconds(kCommWriteTimeoutMs) + kPatience); // ... and no more
    EXPECT_EQ(GetCommError(cid, nullptr), static_cast<int>(CE_TXFULL));

    // Once the other side reads, the port writes again.
    EXPECT_EQ(read_master(static_cast<size_t>(-result)).size(), static_cast<size_t>(-result));
    EXPECT_EQ(WriteComm(cid, "AT\r", 3), 3);
    EXPECT_EQ(read_master(3), "AT\r");
    EXPECT_EQ(CloseComm(cid), 0);
}

TEST_F(Pty, ACloseTheHookRefusesLeavesThePortOpen) {
    int cid = OpenComm("COM1", 0, 0);
    ASSERT_GT(cid, 0);
    win::test::refuse_comm_close(true);
    EXPECT_EQ(CloseComm(cid), -1);
    win::test::refuse_comm_close(false);
    EXPECT_EQ(WriteComm(cid, "ATH\r", 4), 4);
    EXPECT_EQ(read_master(4), "ATH\r");
    EXPECT_EQ(OpenComm("COM1", 0, 0), IE_OPEN);
    EXPECT_EQ(CloseComm(cid), 0);
}

// ---- the tel: port

TEST(TelPort, HandsDialledNumbersToTheDesktop) {
    pvtest::TempDir dir;
    std::string opener = dir / "opener.sh";
    std::string calls = dir / "calls.txt";
    // Each call: its number of arguments, then the arguments.
    pvtest::write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$#:$*\" >> '" + calls + "'\n");
    ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
    ::setenv("PARVELA_COM2", "tel:", 1);
    ::setenv("PARVELA_TEL_OPENER", opener.c_str(), 1);

    int cid = OpenComm("COM2", 0, 0);
    ASSERT_GT(cid, 0);
    EXPECT_EQ(OpenComm("COM2", 0, 0), IE_OPEN);
    DCB dcb{};
    ASSERT_EQ(BuildCommDCB("COM2:12,n,8,1", &dcb), 0);
    dcb.Id = static_cast<BYTE>(cid);
    EXPECT_EQ(SetCommState(&dcb), 0);

    auto write = [&](const std::string& s) { return WriteComm(cid, s.data(), static_cast<int>(s.size())); };
    // Every command is taken whole, whatever it does.
    const std::string commands[] = {
        "ATZ\r\n",
        "ATDT 1 (555) 123-4567,,#*+;\r\n",
        "atd",
        "p0049 30\r",   // a command in pieces, any case
        "ATDT\r\n",     // no number: nothing to open
        "ATDTabc;\r\n", // nor here
        "ATH\r",
        "AT&F X4 D9\r",                       // D not right after AT: not a dial
        "ATD" + std::string(300, '5') + "\r", // too long to be a command
        "ATD9\r",
    };
    for (const std::string& command : commands) EXPECT_EQ(write(command), static_cast<int>(command.size()));
    char buf[8];
    EXPECT_EQ(ReadComm(cid, buf, sizeof buf), 0);

    auto lines = [&] {
        std::vector<std::string> out;
        std::string text = pvtest::read_file(calls), line;
        for (char c : text) {
            if (c != '\n')
                line += c;
            else
                out.push_back(std::exchange(line, ""));
        }
        std::sort(out.begin(), out.end()); // the openers run side by side
        return out;
    };
    ASSERT_TRUE(eventually([&] { return lines().size() >= 3; }));
    std::this_thread::sleep_for(200ms); // time for a call that should not have been
    EXPECT_EQ(lines(), (std::vector<std::string>{"1:tel:004930", "1:tel:15551234567,,%23*+", "1:tel:9"}));

    ::setenv("PARVELA_TEL_OPENER", (dir / "no-such-opener").c_str(), 1);
    EXPECT_LT(write("ATDT123\r"), 0);
    EXPECT_EQ(GetCommError(cid, nullptr), static_cast<int>(CE_IOE));
    EXPECT_EQ(CloseComm(cid), 0);
    ::unsetenv("PARVELA_TEL_OPENER");
    ::unsetenv("PARVELA_COM2");
}

// ---- the modem simulator

namespace {

// hayes_modem.py running with the given options; stopped with SIGTERM.
class Modem {
  public:
    Modem(const pvtest::TempDir& dir, const std::string& mode) : path_file_(dir / "path"), log_(dir / "log") {
        std::vector<std::string> words = {
            "/usr/bin/python3", PV_HAYES_MODEM, "--path-file", path_file_, "--log", log_, "--seconds", "60"};
        if (!mode.empty()) words.push_back(mode);
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet; // the path it prints on stdout is read from the file here
        ::posix_spawn_file_actions_init(&quiet);
        ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, argv[0], &quiet, nullptr, argv.data(), environ) != 0) pid_ = -1;
        ::posix_spawn_file_actions_destroy(&quiet);
    }
    ~Modem() { stop(); }
    // The slave's path, once the modem has written it.
    std::string path() {
        std::string text;
        eventually([&] { return !(text = pvtest::read_file(path_file_)).empty(); });
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    std::string log() const { return pvtest::read_file(log_); }
    // The modem's exit status after SIGTERM, -1 if it did not exit by itself.
    int stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool started() const { return pid_ > 0; }

  private:
    std::string path_file_, log_;
    pid_t pid_ = -1;
};

} // namespace

TEST(HayesModem, AnswersLogsAndMisbehavesAsAsked) {
    struct Case {
        const char* mode;
        bool reads;
        std::string answer; // "" for none
    };
    const Case cases[] = {
        {"", true, "OK\r\n"},
        {"--garbage", true, "\xff"},
        {"--silent", true, ""},
        {"--busy", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        pvtest::TempDir dir;
        Modem modem(dir, c.mode);
        ASSERT_TRUE(modem.started());
        std::string path = modem.path();
        ASSERT_FALSE(path.empty());
        ::setenv("PARVELA_COM4", path.c_str(), 1);
        int cid = OpenComm("COM4", 0, 0);
        ASSERT_GT(cid, 0);
        EXPECT_EQ(WriteComm(cid, "ATZ\r", 4), 4);
        if (c.reads) {
            EXPECT_TRUE(eventually([&] { return modem.log() == "ATZ\r"; }));
        }
        if (c.answer.empty()) {
            std::this_thread::sleep_for(300ms);
            char buf[16];
            EXPECT_EQ(ReadComm(cid, buf, sizeof buf), 0);
            EXPECT_EQ(modem.log(), c.reads ? "ATZ\r" : "");
        } else {
            std::string got = read_port(cid);
            EXPECT_EQ(got.substr(0, c.answer.size()), c.answer);
            EXPECT_EQ(got.find("OK"), c.answer == "OK\r\n" ? 0 : std::string::npos);
        }
        EXPECT_EQ(CloseComm(cid), 0);
        EXPECT_EQ(modem.stop(), 0);
        ::unsetenv("PARVELA_COM4");
    }
}
