// comm.cpp: serial ports as raw terminals (termios), locked for one user, written with a deadline; and the
// "tel:" port that hands dial commands to the desktop.
#include "win/comm.h"

#include "win/test_support.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFirstPort = 1;
constexpr int kLastPort = 9;
constexpr int kMaxId = 255;             // identifiers fit DCB.Id, a byte
constexpr size_t kMaxCommandLine = 256; // a tel: command longer than this is not a command: it is dropped
constexpr char kXon = 0x11;             // DC1
constexpr char kXoff = 0x13;            // DC3
constexpr auto kDrainPoll = std::chrono::milliseconds(10);

struct Speed {
    UINT bits_per_second;
    speed_t code;
};
constexpr Speed kSpeeds[] = {{110, B110},      {150, B150},     {300, B300},     {600, B600},
                             {1200, B1200},    {1800, B1800},   {2400, B2400},   {4800, B4800},
                             {9600, B9600},    {19200, B19200}, {38400, B38400}, {57600, B57600},
                             {115200, B115200}};

// MODE's two-digit speeds.
struct Abbreviation {
    int digits;
    UINT bits_per_second;
};
constexpr Abbreviation kAbbreviations[] = {{11, 110},  {15, 150},  {30, 300},  {60, 600},  {12, 1200},
                                           {24, 2400}, {48, 4800}, {96, 9600}, {19, 19200}};

const Speed* find_speed(UINT bits_per_second) {
    for (const Speed& s : kSpeeds)
        if (s.bits_per_second == bits_per_second) return &s;
    return nullptr;
}

// A descriptor closed with its owner.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

struct Port {
    int number = 0; // COMn's n
    Fd fd;          // none for a tel: port
    bool tel = false;
    std::string line; // a tel: port's command so far
    bool line_too_long = false;
    UINT errors = 0; // CE_ flags for GetCommError
};

std::map<int, Port>& ports() {
    static std::map<int, Port> table;
    return table;
}

int g_last_id = 0;
bool g_refuse_close = false;

Port* find_port(int cid) {
    auto it = ports().find(cid);
    return it == ports().end() ? nullptr : &it->second;
}

// An identifier not in use, after the last one given, so that a closed port's identifier is not given
// to the next port opened; 0 when all are taken.
int next_id() {
    for (int tries = 0; tries < kMaxId; ++tries) {
        g_last_id = g_last_id % kMaxId + 1;
        if (!ports().count(g_last_id)) return g_last_id;
    }
    return 0;
}

// ---- names and mode texts

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isblank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isblank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// "COMn" at the start of s (any case): n, with s moved past it; 0 when s does not start so.
int take_port_name(std::string_view& s) {
    if (s.size() < 4 || ::strncasecmp(s.data(), "COM", 3) != 0) return 0;
    int n = s[3] - '0';
    if (n < kFirstPort || n > kLastPort) return 0;
    s.remove_prefix(4);
    return n;
}

// "COMn" or "COMn:": n, else 0.
int port_number(LPCSTR name) {
    if (!name) return 0;
    std::string_view s(name);
    int n = take_port_name(s);
    if (s == ":") s.remove_prefix(1);
    return s.empty() ? n : 0;
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool parse_speed(std::string_view s, UINT& bits_per_second) {
    if (!all_digits(s) || s.size() > 6) return false;
    UINT n = static_cast<UINT>(std::stoul(std::string(s)));
    if (s.size() == 2) {
        for (const Abbreviation& a : kAbbreviations) {
            if (static_cast<UINT>(a.digits) != n) continue;
            bits_per_second = a.bits_per_second;
            return true;
        }
        return false;
    }
    if (!find_speed(n)) return false;
    bits_per_second = n;
    return true;
}

bool parse_parity(std::string_view s, BYTE& parity) {
    if (s.size() != 1) return false;
    switch (std::tolower(static_cast<unsigned char>(s[0]))) {
    case 'n': parity = NOPARITY; return true;
    case 'o': parity = ODDPARITY; return true;
    case 'e': parity = EVENPARITY; return true;
    case 'm': parity = MARKPARITY; return true;
    case 's': parity = SPACEPARITY; return true;
    default: return false;
    }
}

bool parse_stop_bits(std::string_view s, BYTE& stop) {
    if (s == "1")
        stop = ONESTOPBIT;
    else if (s == "1.5")
        stop = ONE5STOPBITS;
    else if (s == "2")
        stop = TWOSTOPBITS;
    else
        return false;
    return true;
}

// 1.5 stop bits go with 5 data bits only, and 2 with 6..8: the line has one switch for "more than one".
bool framing_valid(BYTE byte_size, BYTE stop) {
    if (stop == ONE5STOPBITS) return byte_size == 5;
    if (stop == TWOSTOPBITS) return byte_size != 5;
    return stop == ONESTOPBIT;
}

// ---- the terminal

// Raw, modem lines ignored, reads that never wait, DTR dropped on the last close; then the block's
// speed, framing and handshake. The block has been checked.
bool apply_state(int fd, const DCB& dcb) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | HUPCL;
    switch (dcb.ByteSize) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    switch (dcb.Parity) {
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
    if (dcb.fOutxCtsFlow || dcb.fRtsflow) t.c_cflag |= CRTSCTS;
    if (dcb.fOutX) t.c_iflag |= IXON;
    if (dcb.fInX) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = kXon;
    t.c_cc[VSTOP] = kXoff;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t speed = find_speed(dcb.BaudRate)->code;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// The old result for a block that cannot be applied, or 0.
int check_state(const DCB& dcb) {
    if (!find_speed(dcb.BaudRate)) return IE_BAUDRATE;
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8) return IE_BYTESIZE;
    if (dcb.Parity > SPACEPARITY || !framing_valid(dcb.ByteSize, dcb.StopBits)) return IE_DEFAULT;
    return 0;
}

int open_error(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV: return IE_BADID;
    case EBUSY: return IE_OPEN; // another program set TIOCEXCL
    default: return IE_HARDWARE;
    }
}

// The device opened, locked and set to 1200 8N1, or the old error.
int open_device(const std::string& path, Fd& out) {
    Fd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return open_error(errno);
    if (!::isatty(fd.get())) return IE_HARDWARE;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? IE_OPEN : IE_HARDWARE;
    (void)::ioctl(fd.get(), TIOCEXCL); // refused to root, who is stopped by the lock alone
    DCB start{};
    start.BaudRate = 1200;
    start.ByteSize = 8;
    start.Parity = NOPARITY;
    start.StopBits = ONESTOPBIT;
    if (!apply_state(fd.get(), start)) return IE_HARDWARE;
    out = std::move(fd);
    return 0;
}

// Waits (no longer than the write deadline) for what was written to go out, then drops what has not, so
// that closing never waits on a stopped line.
void drain_and_close(Port& port) {
    int fd = port.fd.get();
    auto deadline = Clock::now() + std::chrono::milliseconds(kCommWriteTimeoutMs);
    int queued = 0;
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(kDrainPoll);
    // Only what a stopped line never took is dropped: flushing a pseudo-terminal's output also throws away
    // what its other side has not read yet.
    if (queued > 0) (void)::tcflush(fd, TCOFLUSH);
    (void)::ioctl(fd, TIOCNXCL); // a pseudo-terminal's slave keeps the flag while its master is open
    port.fd.reset();
}

int failed(Port& port, UINT error, int done) {
    port.errors |= error;
    return done > 0 ? -done : -1;
}

// ---- the tel: port

// "ATD", "ATDT" or "ATDP" and a dial string (blanks allowed after AT): the number to hand on, the
// dial string's digits, '+', '*', '#' and ','; empty for any other command.
std::string dialled_number(const std::string& line) {
    std::string_view s = trim(line);
    if (s.size() < 3 || ::strncasecmp(s.data(), "AT", 2) != 0) return "";
    s = trim(s.substr(2));
    if (s.empty() || std::toupper(static_cast<unsigned char>(s[0])) != 'D') return "";
    s.remove_prefix(1);
    if (!s.empty() && (std::toupper(static_cast<unsigned char>(s[0])) == 'T' ||
                       std::toupper(static_cast<unsigned char>(s[0])) == 'P'))
        s.remove_prefix(1);
    std::string number;
    for (char c : s)
        if ((c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#' || c == ',') number += c;
    return number;
}

// Starts the desktop's handler for "tel:<number>" without a shell and without waiting for it.
bool open_tel_uri(const std::string& number) {
    const char* opener = std::getenv("PARVELA_TEL_OPENER");
    std::string program = opener && *opener ? opener : "xdg-open";
    std::string uri = "tel:";
    for (char c : number) uri += c == '#' ? std::string("%23") : std::string(1, c); // '#' would start a fragment
    char* argv[] = {program.data(), uri.data(), nullptr};
    pid_t pid;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach(); // nobody waits for it; no zombie stays
    return true;
}

int tel_write(Port& port, const char* bytes, int size) {
    bool opened = true;
    for (int i = 0; i < size; ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            if (!port.line_too_long) {
                std::string number = dialled_number(port.line);
                if (!number.empty()) opened = open_tel_uri(number) && opened;
            }
            port.line.clear();
            port.line_too_long = false;
        } else if (port.line.size() < kMaxCommandLine) {
            port.line += c;
        } else {
            port.line_too_long = true;
        }
    }
    // Every byte was taken; the dial failed only when the handler could not be started.
    return opened ? size : failed(port, CE_IOE, size);
}

} // namespace

namespace win::test {

void refuse_comm_close(bool refuse) {
    g_refuse_close = refuse;
}

} // namespace win::test

int BuildCommDCB(LPCSTR def, DCB* dcb) {
    if (!def || !dcb) return -1;
    std::string_view s = trim(def);
    int number = take_port_name(s);
    if (!number || s.empty() || !(s[0] == ':' || std::isblank(static_cast<unsigned char>(s[0])))) return -1;
    if (s[0] == ':') s.remove_prefix(1);

    std::string_view parts[4];
    int count = 0;
    for (;;) {
        size_t comma = s.find(',');
        if (count == 4) return -1;
        parts[count++] = trim(s.substr(0, comma));
        if (comma == std::string_view::npos) break;
        s.remove_prefix(comma + 1);
    }

    DCB result{};
    result.Id = static_cast<BYTE>(number - 1);
    result.Parity = EVENPARITY;
    result.ByteSize = 7;
    if (!parse_speed(parts[0], result.BaudRate)) return -1;
    result.StopBits = result.BaudRate == 110 ? TWOSTOPBITS : ONESTOPBIT;
    if (count > 1 && !parse_parity(parts[1], result.Parity)) return -1;
    if (count > 2) {
        if (parts[2].size() != 1 || parts[2][0] < '5' || parts[2][0] > '8') return -1;
        result.ByteSize = static_cast<BYTE>(parts[2][0] - '0');
    }
    if (count > 3 && !parse_stop_bits(parts[3], result.StopBits)) return -1;
    if (!framing_valid(result.ByteSize, result.StopBits)) return -1;
    *dcb = result;
    return 0;
}

int OpenComm(LPCSTR name, UINT, UINT) {
    int number = port_number(name);
    if (!number) return IE_BADID;
    for (const auto& [id, port] : ports())
        if (port.number == number) return IE_OPEN;

    std::string variable = "PARVELA_COM" + std::to_string(number);
    const char* named = std::getenv(variable.c_str());
    std::string path = named && *named ? named : "/dev/ttyS" + std::to_string(number - 1);

    Port port;
    port.number = number;
    if (path == "tel:") {
        port.tel = true;
    } else if (int error = open_device(path, port.fd)) {
        return error;
    }
    int id = next_id();
    if (!id) return IE_MEMORY;
    ports().emplace(id, std::move(port));
    return id;
}

int SetCommState(const DCB* dcb) {
    if (!dcb) return IE_DEFAULT;
    Port* port = find_port(dcb->Id);
    if (!port) return IE_BADID;
    if (int error = check_state(*dcb)) return error;
    if (port->tel) return 0;
    return apply_state(port->fd.get(), *dcb) ? 0 : IE_HARDWARE;
}

int WriteComm(int cid, const void* buf, int size) {
    Port* port = find_port(cid);
    if (!port || size < 0 || (!buf && size > 0)) return -1;
    const char* bytes = static_cast<const char*>(buf);
    if (port->tel) return tel_write(*port, bytes, size);

    auto deadline = Clock::now() + std::chrono::milliseconds(kCommWriteTimeoutMs);
    int done = 0;
    while (done < size) {
        ssize_t n = ::write(port->fd.get(), bytes + done, static_cast<size_t>(size - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return failed(*port, CE_IOE, done);
        // Full: wait for room until the deadline.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count(); // never early
        if (left <= 0) return failed(*port, CE_TXFULL, done);
        pollfd p{port->fd.get(), POLLOUT, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return failed(*port, CE_IOE, done);
        if (ready > 0 && !(p.revents & POLLOUT)) return failed(*port, CE_IOE, done); // hung up, failed
    }
    return done;
}

int ReadComm(int cid, void* buf, int size) {
    Port* port = find_port(cid);
    if (!port || size < 0 || (!buf && size > 0)) return -1;
    if (port->tel) return 0;
    char* bytes = static_cast<char*>(buf);
    int done = 0;
    while (done < size) {
        ssize_t n = ::read(port->fd.get(), bytes + done, static_cast<size_t>(size - done));
        if (n > 0) {
            done += static_cast<int>(n);
        } else if (n == 0 || errno == EAGAIN) {
            break; // nothing more has arrived
        } else if (errno != EINTR) {
            return failed(*port, CE_IOE, done);
        }
    }
    return done;
}

int CloseComm(int cid) {
    auto it = ports().find(cid);
    if (it == ports().end() || g_refuse_close) return -1;
    if (!it->second.tel) drain_and_close(it->second);
    ports().erase(it);
    return 0;
}

int GetCommError(int cid, COMSTAT* stat) {
    Port* port = find_port(cid);
    if (!port) return static_cast<int>(CE_MODE);
    if (stat) {
        *stat = COMSTAT{};
        int in = 0, out = 0;
        if (!port->tel && ::ioctl(port->fd.get(), FIONREAD, &in) == 0) stat->cbInQue = static_cast<UINT>(in);
        if (!port->tel && ::ioctl(port->fd.get(), TIOCOUTQ, &out) == 0)
            stat->cbOutQue = static_cast<UINT>(out);
    }
    return static_cast<int>(std::exchange(port->errors, 0));
}
