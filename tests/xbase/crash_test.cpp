// A process killed (-9) while it appends or rewrites records leaves a table that opens again with every
// record whole or absent, and with every record whose append or flush had returned.
#include "temp_dir.h"
#include "xbase/index_check.h"
#include "xbase/table.h"
#include "xbase_test_util.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using pvtest::Engine;

namespace {

const FIELD4INFO kFields[] = {
    {"NAME", 'C', 200, 0}, {"N", 'N', 9, 0}, {"WHEN", 'D', 8, 0}, {nullptr, 0, 0, 0}};

// Every record carries its number three times; a torn record cannot agree with itself.
std::string name_for(long n, char fill) {
    return std::to_string(n) + std::string(150, fill) + std::to_string(n);
}

void write_record(DATA4* d, long n, char fill) {
    F4ASSIGN(D4FIELD(d, "NAME"), name_for(n, fill).c_str());
    F4ASSIGN_LONG(D4FIELD(d, "N"), n);
    char date[9];
    DATE4ASSIGN(date, 2450000 + n);
    F4ASSIGN(D4FIELD(d, "WHEN"), date);
}

bool record_is_whole(DATA4* d, long n, char* fill_seen) {
    std::string name = pvtest::field_text(d, "NAME");
    name.erase(name.find_last_not_of(' ') + 1);
    char date[9];
    DATE4ASSIGN(date, 2450000 + n);
    for (char fill : {'a', 'b'}) {
        if (name == name_for(n, fill) && F4LONG(D4FIELD(d, "N")) == n &&
            pvtest::field_text(d, "WHEN") == date) {
            if (fill_seen) *fill_seen = fill;
            return true;
        }
    }
    return false;
}

// Runs `work` in a child that reports each finished step on a pipe, kills it with SIGKILL after
// `steps_before_kill` reports plus a moment, and returns the number of the last step reported.
long kill_during(const std::function<void(int report_fd)>& work, long steps_before_kill, useconds_t moment) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        work(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    long last = 0, step;
    while (last < steps_before_kill && ::read(fds[0], &step, sizeof step) == sizeof step) last = step;
    ::usleep(moment);
    ::kill(pid, SIGKILL);
    while (::read(fds[0], &step, sizeof step) == sizeof step) last = step; // reported before it died
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return last;
}

} // namespace

TEST(Crash, KilledDuringAppendsLeavesNoPartialRecord) {
    for (useconds_t moment : {0u, 137u, 1000u, 3100u}) {
        pvtest::TempDir dir;
        std::string name = dir / "T";
        {
            Engine e;
            ASSERT_NE(D4CREATE(&e.c4, name.c_str(), kFields, nullptr), nullptr);
        }
        long acknowledged = kill_during(
            [&](int fd) {
                Engine e;
                DATA4* d = D4OPEN(&e.c4, name.c_str());
                for (long n = 1;; ++n) {
                    D4APPEND_START(d, 0);
                    D4BLANK(d);
                    write_record(d, n, 'a');
                    if (D4APPEND(d) != 0 || D4UNLOCK(d) != 0) ::_exit(1);
                    (void)!::write(fd, &n, sizeof n);
                }
            },
            200, moment);
        ASSERT_GE(acknowledged, 200);

        Engine e;
        DATA4* d = D4OPEN(&e.c4, name.c_str());
        ASSERT_NE(d, nullptr);
        long count = D4RECCOUNT(d);
        EXPECT_GE(count, acknowledged) << "an acknowledged append was lost";
        EXPECT_LE(count, acknowledged + 1);
        long n = 0;
        for (int rc = D4TOP(d); rc == 0; rc = D4SKIP(d, 1)) {
            ++n;
            ASSERT_TRUE(record_is_whole(d, n, nullptr)) << "record " << n << " of " << count;
        }
        EXPECT_EQ(n, count);
        // The table goes on taking appends after the crash.
        D4APPEND_START(d, 0);
        D4BLANK(d);
        write_record(d, count + 1, 'a');
        ASSERT_EQ(D4APPEND(d), 0);
        D4CLOSE(d);
        d = D4OPEN(&e.c4, name.c_str());
        ASSERT_EQ(D4GO(d, count + 1), 0);
        EXPECT_TRUE(record_is_whole(d, count + 1, nullptr));
    }
}

TEST(Crash, KilledDuringRewritesLeavesEachRecordOldOrNew) {
    pvtest::TempDir dir;
    std::string name = dir / "T";
    constexpr long kRecords = 400;
    // Step s rewrites record (s-1) % kRecords + 1, with 'b' on odd passes over the table and 'a' on even.
    auto fill_of_step = [](long step) { return (step - 1) / kRecords % 2 == 0 ? 'b' : 'a'; };
    {
        Engine e;
        DATA4* d = D4CREATE(&e.c4, name.c_str(), kFields, nullptr);
        for (long n = 1; n <= kRecords; ++n) {
            D4APPEND_START(d, 0);
            D4BLANK(d);
            write_record(d, n, 'a');
            D4APPEND(d);
        }
    }
    long acknowledged = kill_during(
        [&](int fd) {
            Engine e;
            DATA4* d = D4OPEN(&e.c4, name.c_str());
            for (long step = 1;; ++step) {
                long n = (step - 1) % kRecords + 1;
                D4GO(d, n);
                write_record(d, n, fill_of_step(step));
                if (D4FLUSH(d) != 0) ::_exit(1);
                (void)!::write(fd, &step, sizeof step);
            }
        },
        150, 500);
    ASSERT_GE(acknowledged, 150);

    Engine e;
    DATA4* d = D4OPEN(&e.c4, name.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(D4RECCOUNT(d), kRecords);
    long in_flight = acknowledged % kRecords + 1; // the record being rewritten when the kill came
    for (long n = 1; n <= kRecords; ++n) {
        ASSERT_EQ(D4GO(d, n), 0);
        char fill = 0;
        ASSERT_TRUE(record_is_whole(d, n, &fill)) << "record " << n;
        long last_step = acknowledged - (acknowledged - n + kRecords) % kRecords; // last step on n
        char expected = last_step >= 1 ? fill_of_step(last_step) : 'a';
        if (n != in_flight) {
            EXPECT_EQ(fill, expected) << "record " << n << ": a flushed change was lost";
        }
    }
}

namespace {

// Builds a table of 20000 records, about a third of them deleted; returns the live ones' numbers.
std::vector<long> table_to_pack(const std::string& name) {
    std::vector<long> live;
    Engine e;
    DATA4* d = D4CREATE(&e.c4, name.c_str(), kFields, nullptr);
    for (long n = 1; n <= 20000; ++n) {
        D4APPEND_START(d, 0);
        D4BLANK(d);
        write_record(d, n, 'a');
        if (n % 3 == 2 || (n > 15000 && n % 7 == 0)) {
            D4DELETE(d);
        } else {
            live.push_back(n);
        }
        D4APPEND(d);
        D4UNLOCK(d);
    }
    return live;
}

// Packs in a child and kills it: after `moment`, or as soon as the header shows pack phase `phase`.
void kill_pack(const std::string& name, useconds_t moment, char phase) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        Engine e;
        DATA4* d = D4OPEN(&e.c4, name.c_str());
        (void)!::write(fds[1], "s", 1);
        D4PACK(d);
        ::_exit(0);
    }
    char c;
    (void)!::read(fds[0], &c, 1);
    if (phase) {
        int fd = ::open((name + ".DBF").c_str(), O_RDONLY);
        char header[18] = {};
        while (::waitpid(pid, nullptr, WNOHANG) == 0 &&
               !(::pread(fd, header, 18, 0) == 18 && header[17] == phase)) {
        }
        ::close(fd);
    } else {
        ::usleep(moment);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace

TEST(Crash, KilledDuringPackLosesNothingAndDuplicatesNothing) {
    struct When {
        useconds_t moment;
        char phase;
    } whens[] = {{0, 0}, {0, 1}, {0, 2}, {1500, 0}, {4000, 0}, {6000, 0}, {8000, 0}, {30000, 0}};
    for (const When& when : whens) {
        pvtest::TempDir dir;
        std::string name = dir / "T";
        std::vector<long> live = table_to_pack(name);
        kill_pack(name, when.moment, when.phase);

        Engine e;
        DATA4* d = D4OPEN(&e.c4, name.c_str());
        ASSERT_NE(d, nullptr);
        std::vector<long> seen;
        for (int rc = D4TOP(d); rc == 0; rc = D4SKIP(d, 1)) {
            long n = F4LONG(D4FIELD(d, "N"));
            ASSERT_TRUE(record_is_whole(d, n, nullptr)) << "record " << D4RECNO(d);
            if (!D4DELETED(d)) seen.push_back(n);
        }
        EXPECT_EQ(seen, live) << "killed at " << when.moment << " us / phase " << int(when.phase);
        long count = D4RECCOUNT(d);
        EXPECT_TRUE(count == 20000 || count == static_cast<long>(live.size())) << count;
        EXPECT_EQ(pvtest::read_file(name + ".DBF").size(), 32u * 4 + 1 + count * 218 + 1);
        std::string header = pvtest::read_file(name + ".DBF").substr(16, 12);
        EXPECT_EQ(header, std::string(12, '\0')) << "the pack mark is cleared";
        // A pack after the crash finishes the job.
        ASSERT_EQ(D4PACK(d), 0);
        EXPECT_EQ(D4RECCOUNT(d), static_cast<long>(live.size()));
    }
}

namespace {

const TAG4INFO kIndexTags[] = {{"NAME", "LEFT(NAME, 40)", ".NOT. DELETED()", 0, 0},
                               {"N", "N", ".NOT. DELETED()", 0, 0},
                               {"WHEN", "WHEN", nullptr, 0, 1},
                               {nullptr, nullptr, nullptr, 0, 0}};

// Opens the table the way the program does: an index error means the index is deleted and built again.
// Returns the table, and whether the index had to be rebuilt.
DATA4* open_as_the_program_does(Engine& e, const std::string& name, bool& rebuilt) {
    e.c4.open_error = 0;
    DATA4* d = D4OPEN(&e.c4, name.c_str());
    rebuilt = false;
    if (e.c4.error_code <= -300 && e.c4.error_code >= -340) {
        std::filesystem::remove(name + ".MDX");
        e.c4.error_code = 0;
        e.c4.auto_open = 0;
        d = D4OPEN(&e.c4, name.c_str());
        e.c4.auto_open = 1;
        if (d && !I4CREATE(d, nullptr, kIndexTags)) return nullptr;
        rebuilt = true;
    }
    return d;
}

} // namespace

TEST(Crash, KilledDuringIndexedChangesLeavesTagsThatAgreeWithTheTable) {
    int rebuilt_count = 0, intact_count = 0;
    for (useconds_t moment : {0u, 200u, 700u, 1500u, 3000u, 6000u}) {
        pvtest::TempDir dir;
        std::string name = dir / "T";
        {
            Engine e;
            ASSERT_NE(D4CREATE(&e.c4, name.c_str(), kFields, kIndexTags), nullptr);
        }
        kill_during(
            [&](int fd) {
                Engine e;
                DATA4* d = D4OPEN(&e.c4, name.c_str());
                for (long step = 1;; ++step) {
                    long count = D4RECCOUNT(d);
                    if (count < 50 || step % 3 == 0) {
                        D4APPEND_START(d, 0);
                        D4BLANK(d);
                        write_record(d, count + 1, 'a');
                        D4APPEND(d);
                    } else {
                        D4GO(d, 1 + step * 7919 % count);
                        if (step % 3 == 1)
                            D4DELETE(d);
                        else
                            write_record(d, D4RECNO(d), step % 2 ? 'a' : 'b');
                        D4FLUSH(d);
                    }
                    D4UNLOCK(d);
                    (void)!::write(fd, &step, sizeof step);
                }
            },
            100, moment);
        Engine e;
        bool rebuilt = false;
        DATA4* d = open_as_the_program_does(e, name, rebuilt);
        ASSERT_NE(d, nullptr);
        (rebuilt ? rebuilt_count : intact_count)++;
        xbase::IndexCheck check = xbase::check_index(*d);
        EXPECT_TRUE(check.faults.empty()) << "after a kill at " << moment << " us: " << check.faults.front();
    }
    RecordProperty("rebuilt", rebuilt_count);
    RecordProperty("intact", intact_count);
}
