#pragma once
// Running child programs from a test: this program's own path, a program
// run to its end within a time limit, and a child that runs beside the
// test (the peer processes of the network tests) until the test waits for
// it or ends it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/child_environment.h"
#include "support/load_clock.h"

namespace child_process {

// The running executable, to run it again as a child.
inline std::string selfPath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// A child started with the arguments and this program's environment plus
// the extra entries (without this run's GoogleTest shard variables). The
// destructor kills one still running.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
        StringArray argv(args);
        StringArray envp(environment(extraEnv, Shards::drop));
        if (posix_spawn(&pid_, argv.data()[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    }
    ~Child() { kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() const { return pid_ > 0 && !ended_; }
    // Waits at most `seconds` for the end: its exit status, or -1 when it
    // did not end in time (it is then killed), was killed or never started.
    // The seconds are the load clock's: a busy machine stretches them.
    int wait(double seconds) {
        if (pid_ <= 0) return -1;
        if (ended_) return status_;
        load_clock::Limit limit(seconds);
        int raw = 0;
        while (waitpid(pid_, &raw, WNOHANG) == 0) {
            if (limit.passed()) {
                kill();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ended_ = true;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return status_;
    }
    // Ends it at once (SIGKILL) when it still runs.
    void kill() {
        if (pid_ <= 0 || ended_) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        ended_ = true;
        status_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
};

// Runs a program to its end (at most `seconds`); its exit status, or -1.
inline int runProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int seconds) {
    Child child(args, extraEnv);
    return child.wait(seconds);
}

}  // namespace child_process
