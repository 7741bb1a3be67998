// source_command.cpp: frames from a program's standard output: "WxH@FPS:PROGRAM ARG...", raw RGB24
// frames of W x H pixels one after another. The program is started directly (no shell) with its
// arguments split on blanks (double quotes keep blanks); it is ended when the source goes.
#include "machine/card/source_kinds.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace machine::card {

namespace {

constexpr int kPollMilliseconds = 50;
constexpr int kLargestSide = 8192;
// Frame rates a video signal has: a field must outlast the card's sync pulse, and a frame come at least
// once a second.
constexpr double kLowestRate = 1.0, kHighestRate = 120.0;

// The frame programs running: ended when this program ends, however it leaves its sources behind. The
// list is never destroyed: the card (and a source with it) may be made while the libraries are still
// being set up, before this file's own objects would be, and the list must outlive every exit handler.
struct Children {
    std::mutex lock;
    std::vector<pid_t> pids;
};
Children& children() {
    static Children* c = new Children;
    return *c;
}

void end_children_at_exit() {
    std::lock_guard<std::mutex> hold(children().lock);
    for (pid_t pid : children().pids) kill(pid, SIGTERM);
}

void note_child(pid_t pid, bool running) {
    static const bool registered = std::atexit(end_children_at_exit) == 0;
    (void)registered;
    std::lock_guard<std::mutex> hold(children().lock);
    if (running)
        children().pids.push_back(pid);
    else
        std::erase(children().pids, pid);
}

struct CommandLine {
    int width = 0, height = 0;
    double fps = 0;
    std::vector<std::string> args;
};

bool parse(const std::string& text, CommandLine& out) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    char tail = 0;
    if (std::sscanf(text.substr(0, colon).c_str(), "%dx%d@%lf%c", &out.width, &out.height, &out.fps, &tail) !=
        3)
        return false;
    out.args = split_arguments(text.substr(colon + 1));
    return out.width > 0 && out.height > 0 && out.width <= kLargestSide && out.height <= kLargestSide &&
           out.fps >= kLowestRate && out.fps <= kHighestRate && !out.args.empty();
}

class CommandSource final : public LiveSource {
  public:
    explicit CommandSource(const std::string& text) {
        if (!parse(text, command_)) {
            fail("\"" + text + "\" is not WxH@FPS:PROGRAM ARG... (FPS from 1 to 120)");
            return;
        }
        if (start()) reader = std::thread([this] { read_frames(); });
    }
    ~CommandSource() override {
        if (pid_ > 0) kill(pid_, SIGTERM);
        stop();
        if (pipe_ >= 0) close(pipe_);
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
            note_child(pid_, false);
        }
    }
    double frames_per_second() const override {
        return command_.fps > 0 ? command_.fps : kDefaultFramesPerSecond;
    }

  private:
    bool start() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            fail(std::string("no pipe for the frame program: ") + std::strerror(errno));
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3); // none of the program's files but its output
        std::vector<char*> argv;
        for (std::string& a : command_.args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int result = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        pipe_ = fds[0];
        if (result != 0) {
            pid_ = -1;
            fail("cannot start " + command_.args[0] + ": " + std::strerror(result));
            return false;
        }
        note_child(pid_, true);
        return true;
    }

    void read_frames() {
        std::vector<uint8_t> buffer(static_cast<size_t>(command_.width) *
                                    static_cast<size_t>(command_.height) * 3);
        size_t have = 0;
        while (!stopping) {
            pollfd p{pipe_, POLLIN, 0};
            if (poll(&p, 1, kPollMilliseconds) <= 0) continue;
            const ssize_t n = read(pipe_, buffer.data() + have, buffer.size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fail(command_.args[0] +
                     (n == 0 ? " ended" : std::string(" cannot be read: ") + std::strerror(errno)));
                return;
            }
            have += static_cast<size_t>(n);
            if (have == buffer.size()) {
                publish(buffer.data(), command_.width, command_.height,
                        static_cast<size_t>(command_.width) * 3);
                have = 0;
            }
        }
    }

    CommandLine command_;
    pid_t pid_ = -1;
    int pipe_ = -1;
};

} // namespace

std::unique_ptr<FrameSource> make_command_source(const std::string& text) {
    return std::make_unique<CommandSource>(text);
}

} // namespace machine::card
