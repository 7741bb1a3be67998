// Record and file locks between two handles of one process and between two processes.
#include "temp_dir.h"
#include "xbase/index_check.h"
#include "xbase/table.h"
#include "xbase_test_util.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using pvtest::Engine;

namespace {

const FIELD4INFO kFields[] = {{"NAME", 'C', 20, 0}, {"N", 'N', 7, 0}, {nullptr, 0, 0, 0}};

// Another station: a child process that runs `hold`, tells the parent it is ready, waits to be told
// to finish, then exits with the status `hold` returned. What `hold` opens stays open until then.
class Station {
  public:
    explicit Station(std::function<int()> hold) {
        if (::pipe(ready_) != 0 || ::pipe(go_) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            int status = hold();
            char c = 'r';
            (void)!::write(ready_[1], &c, 1);
            (void)!::read(go_[0], &c, 1);
            ::_exit(status);
        }
        char c;
        (void)!::read(ready_[0], &c, 1);
    }
    // Lets the station finish; returns its exit status.
    int finish() {
        char c = 'g';
        (void)!::write(go_[1], &c, 1);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    }

  private:
    pid_t pid_;
    int ready_[2], go_[2];
};

class Locks : public ::testing::Test {
  protected:
    void SetUp() override {
        DATA4* d = D4CREATE(&e.c4, name().c_str(), kFields, nullptr);
        for (int i = 1; i <= 3; ++i) {
            D4APPEND_BLANK(d);
            F4ASSIGN_INT(D4FIELD(d, "N"), i);
        }
        D4CLOSE(d);
        e.c4.lock_attempts = 1;
    }
    std::string name() const { return dir / "SHARED"; }

    pvtest::TempDir dir;
    Engine e;
};

} // namespace

TEST_F(Locks, TwoHandlesInOneProcessExcludeEachOther) {
    DATA4* a = D4OPEN(&e.c4, name().c_str());
    DATA4* b = D4OPEN(&e.c4, name().c_str());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(D4LOCK(a, 2), 0);
    EXPECT_EQ(D4LOCK(b, 2), r4locked);
    EXPECT_EQ(D4LOCK(b, 1), 0); // other records stay free
    EXPECT_EQ(D4LOCK_FILE(b), r4locked);
    EXPECT_EQ(D4PACK(b), r4locked);
    EXPECT_EQ(D4UNLOCK(a), 0);
    EXPECT_EQ(D4LOCK(b, 2), 0);

    // A whole-table lock keeps every record lock and every append out.
    EXPECT_EQ(D4LOCK_FILE(b), 0);
    EXPECT_EQ(D4LOCK(a, 3), r4locked);
    EXPECT_EQ(D4APPEND_BLANK(a), r4locked);
    EXPECT_EQ(D4RECCOUNT(a), 3);
    D4UNLOCK(b);
    EXPECT_EQ(D4LOCK(a, 3), 0);
    D4UNLOCK(a);
}

TEST_F(Locks, ARecordHeldElsewhereIsNotOverwritten) {
    DATA4* a = D4OPEN(&e.c4, name().c_str());
    DATA4* b = D4OPEN(&e.c4, name().c_str());
    ASSERT_EQ(D4LOCK(a, 1), 0);
    D4GO(b, 1);
    F4ASSIGN(D4FIELD(b, "NAME"), "INTRUDER");
    EXPECT_EQ(D4FLUSH(b), r4locked); // the change waits in b's record
    D4UNLOCK(a);
    EXPECT_EQ(D4FLUSH(b), 0);
    D4GO(a, 1);
    EXPECT_EQ(pvtest::field_text(a, "NAME").substr(0, 8), "INTRUDER");
}

TEST_F(Locks, AnAppendedRecordStaysLockedUntilUnlock) {
    DATA4* a = D4OPEN(&e.c4, name().c_str());
    DATA4* b = D4OPEN(&e.c4, name().c_str());
    ASSERT_EQ(D4APPEND_BLANK(a), 0);
    EXPECT_EQ(D4RECNO(a), 4);
    EXPECT_EQ(D4LOCK(b, 4), r4locked);
    EXPECT_EQ(D4APPEND_BLANK(b), 0); // appending goes on meanwhile
    EXPECT_EQ(D4RECNO(b), 5);
    D4UNLOCK(a);
    EXPECT_EQ(D4LOCK(b, 4), 0);
    D4UNLOCK(b);
}

TEST_F(Locks, TwoProcessesRefuseAtOnceAndGrantAfterRelease) {
    Station other([&] {
        auto* s = new Engine; // lives until the station's process ends
        DATA4* d = D4OPEN(&s->c4, name().c_str());
        return d && D4LOCK(d, 2) == 0 ? 0 : 1;
    });
    DATA4* d = D4OPEN(&e.c4, name().c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(D4LOCK(d, 2), r4locked);
    EXPECT_EQ(D4LOCK(d, 3), 0);
    EXPECT_EQ(D4PACK(d), r4locked);
    D4UNLOCK(d);
    EXPECT_EQ(other.finish(), 0); // its process ends, and with it its locks
    EXPECT_EQ(D4LOCK(d, 2), 0);
    EXPECT_EQ(D4PACK(d), 0);
    D4UNLOCK(d);
}

TEST_F(Locks, WaitingForALockIsGrantedWhenTheHolderLetsGo) {
    Station other([&] {
        auto* s = new Engine; // lives until the station's process ends
        DATA4* d = D4OPEN(&s->c4, name().c_str());
        return d && D4LOCK_FILE(d) == 0 ? 0 : 1;
    });
    DATA4* d = D4OPEN(&e.c4, name().c_str());
    EXPECT_EQ(D4LOCK(d, 1), r4locked);
    pid_t releaser = ::fork();
    if (releaser == 0) {
        ::usleep(200 * 1000);
        ::_exit(other.finish());
    }
    e.c4.lock_attempts = -1; // retry until granted
    EXPECT_EQ(D4LOCK(d, 1), 0);
    int status = 0;
    ::waitpid(releaser, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Locks, ConcurrentAppendsFromTwoProcessesAllArrive) {
    constexpr int kEach = 300;
    auto appender = [&](int base) {
        pid_t pid = ::fork();
        if (pid == 0) {
            Engine s;
            DATA4* d = D4OPEN(&s.c4, name().c_str());
            for (int i = 0; i < kEach && d; ++i) {
                D4APPEND_START(d, 0);
                D4BLANK(d);
                F4ASSIGN_INT(D4FIELD(d, "N"), base + i);
                if (D4APPEND(d) != 0 || D4UNLOCK(d) != 0) ::_exit(1);
            }
            ::_exit(d ? 0 : 1);
        }
        return pid;
    };
    pid_t p1 = appender(1000), p2 = appender(2000);
    for (pid_t p : {p1, p2}) {
        int status = 0;
        ::waitpid(p, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    DATA4* d = D4OPEN(&e.c4, name().c_str());
    EXPECT_EQ(D4RECCOUNT(d), 3 + 2 * kEach);
    std::set<long> seen;
    for (int rc = D4GO(d, 4); rc == 0; rc = D4SKIP(d, 1)) seen.insert(F4LONG(D4FIELD(d, "N")));
    EXPECT_EQ(seen.size(), 2u * kEach);
    EXPECT_EQ(*seen.begin(), 1000);
    EXPECT_EQ(*seen.rbegin(), 2000 + kEach - 1);
}

TEST_F(Locks, AStationSeesAnotherStationsAppendsWhenItMoves) {
    DATA4* reader = D4OPEN(&e.c4, name().c_str());
    EXPECT_EQ(D4BOTTOM(reader), 0);
    EXPECT_EQ(D4RECNO(reader), 3);
    Engine other;
    DATA4* writer = D4OPEN(&other.c4, name().c_str());
    D4APPEND_BLANK(writer);
    F4ASSIGN_INT(D4FIELD(writer, "N"), 4);
    D4UNLOCK(writer);
    EXPECT_EQ(D4SKIP(reader, 1), 0); // the last record is no longer the last
    EXPECT_EQ(D4RECNO(reader), 4);
    EXPECT_EQ(F4LONG(D4FIELD(reader, "N")), 4);
    EXPECT_EQ(D4RECCOUNT(reader), 4);

    D4GO(writer, 2); // and a changed record is read as it is now
    F4ASSIGN(D4FIELD(writer, "NAME"), "CHANGED");
    D4FLUSH(writer);
    D4GO(reader, 2);
    EXPECT_EQ(pvtest::field_text(reader, "NAME").substr(0, 7), "CHANGED");
}

TEST_F(Locks, ForwardSkipsSeeOtherStationsChangesOnceTheBlockReadAheadIsStale) {
    DATA4* reader = D4OPEN(&e.c4, name().c_str());
    D4TOP(reader);
    EXPECT_EQ(D4SKIP(reader, 1), 0); // reads ahead records 2 and 3
    Engine other;
    DATA4* writer = D4OPEN(&other.c4, name().c_str());
    D4GO(writer, 3);
    F4ASSIGN(D4FIELD(writer, "NAME"), "NEWER");
    D4FLUSH(writer);
    ::usleep(static_cast<useconds_t>(std::chrono::microseconds(xbase::kReadAheadFreshness).count() * 2));
    EXPECT_EQ(D4SKIP(reader, 1), 0);
    EXPECT_EQ(pvtest::field_text(reader, "NAME").substr(0, 5), "NEWER");
}

TEST_F(Locks, LockingTheCurrentRecordReadsItAgain) {
    DATA4* a = D4OPEN(&e.c4, name().c_str());
    DATA4* b = D4OPEN(&e.c4, name().c_str());
    D4GO(a, 2);
    D4GO(b, 2);
    F4ASSIGN(D4FIELD(b, "NAME"), "FROM B");
    D4FLUSH(b);
    ASSERT_EQ(D4LOCK(a, 2), 0); // an edit under this lock starts from B's version, and keeps it
    EXPECT_EQ(pvtest::field_text(a, "NAME").substr(0, 6), "FROM B");
    F4ASSIGN_INT(D4FIELD(a, "N"), 99);
    D4UNLOCK(a);
    D4GO(b, 2);
    EXPECT_EQ(pvtest::field_text(b, "NAME").substr(0, 6), "FROM B");
    EXPECT_EQ(F4LONG(D4FIELD(b, "N")), 99);
}

namespace {

const TAG4INFO kTags[] = {
    {"NAME", "NAME", ".NOT. DELETED()", 0, 0}, {"N", "N", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};

} // namespace

TEST(IndexedStations, ConcurrentAppendsKeepTheIndexRightAndEachSeesTheOthers) {
    pvtest::TempDir dir;
    std::string name = dir / "SHARED";
    {
        Engine e;
        ASSERT_NE(D4CREATE(&e.c4, name.c_str(), kFields, kTags), nullptr);
    }
    constexpr int kEach = 200;
    auto station = [&](const char* prefix) {
        pid_t pid = ::fork();
        if (pid == 0) {
            Engine s;
            DATA4* d = D4OPEN(&s.c4, name.c_str());
            for (int i = 0; i < kEach && d; ++i) {
                D4APPEND_START(d, 0);
                D4BLANK(d);
                F4ASSIGN(D4FIELD(d, "NAME"), (prefix + std::to_string(1000 + i)).c_str());
                F4ASSIGN_INT(D4FIELD(d, "N"), i);
                int rc = D4APPEND(d);
                if (rc == 0) rc = D4UNLOCK(d);
                if (rc != 0) {
                    std::fprintf(stderr, "station %s: %d %s\n", prefix, rc,
                                 s.reports.empty() ? "" : s.reports.back().c_str());
                    ::_exit(1);
                }
            }
            ::_exit(d ? 0 : 1);
        }
        return pid;
    };
    Engine e;
    DATA4* watcher = D4OPEN(&e.c4, name.c_str()); // open before the others start
    ASSERT_NE(watcher, nullptr);
    D4TAG_SELECT(watcher, D4TAG(watcher, "NAME"));
    EXPECT_EQ(D4TOP(watcher), r4eof);
    pid_t a = station("A"), b = station("B");
    for (pid_t p : {a, b}) {
        int status = 0;
        ::waitpid(p, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ::usleep(static_cast<useconds_t>(std::chrono::microseconds(xbase::kIndexFreshness).count() * 2));
    EXPECT_EQ(D4SEEK(watcher, "B1100"), 0); // what the others added, in the order of the tag
    EXPECT_EQ(D4SKIP(watcher, 1), 0);
    EXPECT_EQ(pvtest::field_text(watcher, "NAME").substr(0, 5), "B1101");
    long n = 0;
    for (int rc = D4TOP(watcher); rc == 0; rc = D4SKIP(watcher, 1)) ++n;
    EXPECT_EQ(n, 2 * kEach);
    EXPECT_TRUE(xbase::check_index(*watcher).faults.empty());
}

TEST(IndexedStations, AStationsEditIsSeenInTheOthersOrder) {
    pvtest::TempDir dir;
    std::string name = dir / "SHARED";
    Engine one, two;
    DATA4* a = D4CREATE(&one.c4, name.c_str(), kFields, kTags);
    for (const char* n : {"ALPHA", "BRAVO", "CHARLIE"}) {
        D4APPEND_BLANK(a);
        F4ASSIGN(D4FIELD(a, "NAME"), n);
    }
    D4UNLOCK(a);
    DATA4* b = D4OPEN(&two.c4, name.c_str());
    D4TAG_SELECT(b, D4TAG(b, "NAME"));
    EXPECT_EQ(D4TOP(b), 0);
    EXPECT_EQ(D4RECNO(b), 1);
    D4GO(a, 1);
    F4ASSIGN(D4FIELD(a, "NAME"), "ZULU");
    D4DELETE(a);
    D4GO(a, 3);
    D4UNLOCK(a);
    ::usleep(static_cast<useconds_t>(std::chrono::microseconds(xbase::kIndexFreshness).count() * 2));
    EXPECT_EQ(D4TOP(b), 0);
    EXPECT_EQ(D4RECNO(b), 2); // ALPHA became ZULU and was deleted: it left the filtered tag
    EXPECT_EQ(D4SEEK(b, "ZULU"), r4eof);
}

namespace {

// A table of `count` records numbered 1 to `count` in field N (tag N), made by `e` and left open there.
DATA4* numbered_table(Engine& e, const std::string& name, int count) {
    DATA4* d = D4CREATE(&e.c4, name.c_str(), kFields, kTags);
    for (int i = 1; d && i <= count; ++i) {
        D4APPEND_BLANK(d);
        F4ASSIGN_INT(D4FIELD(d, "N"), i);
    }
    D4UNLOCK(d);
    return d;
}

} // namespace

TEST(IndexedStations, SeeksAndTagMovesSeeAnotherStationsChangeOnceTheirBlockIsStale) {
    pvtest::TempDir dir;
    std::string name = dir / "SHARED";
    Engine one, two;
    DATA4* writer = numbered_table(one, name, 30);
    DATA4* reader = D4OPEN(&two.c4, name.c_str());
    ASSERT_TRUE(writer && reader);
    D4TAG_SELECT(reader, D4TAG(reader, "N"));
    // Each move lands on record 10 by the index, after the reader stood near it and read its neighbours.
    struct Case {
        const char* move;
        double before; // where the reader stands when record 10 changes
        std::function<int()> land;
    };
    const Case cases[] = {
        {"seek", 10, [&] { return D4SEEK_DOUBLE(reader, 10); }},
        {"seek after a miss", 8, [&] { return D4SEEK(reader, "  9.5") == r4after ? 0 : -1; }},
        {"skip forward", 9, [&] { return D4SKIP(reader, 1); }},
        {"skip back", 11, [&] { return D4SKIP(reader, -1); }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(D4SEEK_DOUBLE(reader, c.before), 0) << c.move;
        D4GO(writer, 10);
        F4ASSIGN(D4FIELD(writer, "NAME"), c.move);
        ASSERT_EQ(D4FLUSH(writer), 0);
        ::usleep(static_cast<useconds_t>(std::chrono::microseconds(xbase::kReadAheadFreshness).count() * 2));
        ASSERT_EQ(c.land(), 0) << c.move;
        EXPECT_EQ(D4RECNO(reader), 10) << c.move;
        EXPECT_EQ(pvtest::field_text(reader, "NAME").substr(0, std::strlen(c.move)), c.move);
    }
}

TEST(IndexedStations, AStationsOwnChangesAndAppendsAreSeenByItsNextSeek) {
    pvtest::TempDir dir;
    Engine e;
    DATA4* d = numbered_table(e, dir / "OWN", 20);
    ASSERT_NE(d, nullptr);
    D4TAG_SELECT(d, D4TAG(d, "N"));
    ASSERT_EQ(D4SEEK_DOUBLE(d, 5), 0); // reads the records around 5
    F4ASSIGN(D4FIELD(d, "NAME"), "MINE");
    ASSERT_EQ(D4SEEK_DOUBLE(d, 6), 0); // writes record 5
    ASSERT_EQ(D4SEEK_DOUBLE(d, 5), 0);
    EXPECT_EQ(pvtest::field_text(d, "NAME").substr(0, 4), "MINE");

    ASSERT_EQ(D4SEEK_DOUBLE(d, 20), 0); // the records around the last one, as the table ends now
    D4APPEND_START(d, 0);
    D4BLANK(d);
    F4ASSIGN_INT(D4FIELD(d, "N"), 21);
    F4ASSIGN(D4FIELD(d, "NAME"), "APPENDED");
    ASSERT_EQ(D4APPEND(d), 0);
    ASSERT_EQ(D4SEEK_DOUBLE(d, 19), 0);
    ASSERT_EQ(D4SEEK_DOUBLE(d, 21), 0);
    EXPECT_EQ(D4RECNO(d), 21);
    EXPECT_EQ(pvtest::field_text(d, "NAME").substr(0, 8), "APPENDED");
    F4ASSIGN(D4FIELD(d, "NAME"), "EDITED"); // and the appended record's edit, written by the next move
    ASSERT_EQ(D4SKIP(d, -1), 0);
    ASSERT_EQ(D4SKIP(d, 1), 0);
    EXPECT_EQ(pvtest::field_text(d, "NAME").substr(0, 6), "EDITED");
    EXPECT_TRUE(e.reports.empty());
}

TEST(IndexedStations, AReaderNeverSeesAHalfChangedTree) {
    pvtest::TempDir dir;
    std::string name = dir / "SHARED";
    {
        Engine e;
        ASSERT_NE(D4CREATE(&e.c4, name.c_str(), kFields, kTags), nullptr);
    }
    // The writer only appends, with keys in random order: leaves split all the time, and a record never
    // changes once written, so any consistent view of the tag lists the names in order. A third of the way
    // through, the writer waits until the reader has finished a pass, so at least one pass overlaps the
    // writes however the two processes are scheduled.
    int first_pass[2];
    ASSERT_EQ(::pipe(first_pass), 0);
    pid_t writer = ::fork();
    if (writer == 0) {
        ::close(first_pass[1]);
        // A reader that stops early closes its end, and the writer's wait ends with nothing read.
        Engine s;
        DATA4* d = D4OPEN(&s.c4, name.c_str());
        for (int i = 0; i < 3000 && d; ++i) {
            char byte;
            if (i == 1000 && ::read(first_pass[0], &byte, 1) != 1) ::_exit(1);
            D4APPEND_START(d, 0);
            D4BLANK(d);
            F4ASSIGN(D4FIELD(d, "NAME"), std::to_string(i * 104729 % 100003).c_str());
            if (D4APPEND(d) != 0 || D4UNLOCK(d) != 0) ::_exit(1);
        }
        ::_exit(d ? 0 : 1);
    }
    ::close(first_pass[0]);
    struct CloseOnReturn {
        int& fd;
        ~CloseOnReturn() {
            if (fd >= 0) ::close(fd);
        }
    } signal_end{first_pass[1]};
    Engine e;
    DATA4* reader = D4OPEN(&e.c4, name.c_str());
    ASSERT_NE(reader, nullptr);
    D4TAG_SELECT(reader, D4TAG(reader, "NAME"));
    int status = 0, passes = 0;
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        std::string previous;
        std::set<long> seen;
        int rc;
        for (rc = D4TOP(reader); rc == 0; rc = D4SKIP(reader, 1)) {
            std::string key = pvtest::field_text(reader, "NAME");
            ASSERT_GE(key, previous) << "pass " << passes;
            ASSERT_TRUE(seen.insert(D4RECNO(reader)).second) << "pass " << passes << ": a record twice";
            previous = key;
        }
        ASSERT_EQ(rc, r4eof) << "pass " << passes;
        D4SEEK(reader, "5");
        if (++passes == 1) {
            ASSERT_EQ(::write(first_pass[1], "x", 1), 1);
            ::close(first_pass[1]);
            first_pass[1] = -1;
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(e.reports.empty()) << e.reports.front();
    EXPECT_GT(passes, 0);
}
