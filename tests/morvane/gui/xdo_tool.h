#pragma once
// xdotool aimed at one window of an X server: the window found by its exact
// title, and each action run as one xdotool call that gives the window the
// focus first (an inactive window drops its input). The window tests drive
// their own program through it (gui_xvfb_util.h's XdoDriver), the process
// tests a program of their own (tests/e2e/e2e_kit.h).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/morvane/display/xvfb_util.h"
#include "support/child_environment.h"
#include "support/load_clock.h"

namespace xdo {

// Runs a program to its end (at most `seconds`, on the load clock) with the
// extra environment and answers its exit status (-1: did not start, failed or was ended) and
// what it wrote to standard output.
inline int capture(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int seconds,
                   std::string* out) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    child_process::StringArray argv(args);
    child_process::StringArray envp(child_process::environment(extraEnv));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const bool started = posix_spawn(&pid, argv.data()[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        return -1;
    }
    load_clock::Limit limit(seconds);
    int status = 0;
    bool ended = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 20) == 1) {
            char buffer[256];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n > 0 && out) out->append(buffer, size_t(n));
            if (n > 0) continue;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (limit.passed()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended = true;
            break;
        }
    }
    close(fds[0]);
    if (ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Window {
public:
    // Finds the window whose title is exactly `title`, waiting up to
    // `waitSeconds` for it to appear; extraEnv names the X server
    // ("DISPLAY=:n") where the caller's environment does not. With a
    // process id, only that process's windows (their _NET_WM_PID) count.
    explicit Window(const std::string& title, std::vector<std::string> extraEnv = {}, int waitSeconds = 0,
                    long pid = 0)
        : program_(xvfb::findProgram("xdotool")), title_(title), env_(std::move(extraEnv)) {
        if (program_.empty()) return;
        load_clock::Limit limit(waitSeconds);
        for (;;) {
            std::string out;
            // A regular expression: the title's dots match themselves too.
            std::vector<std::string> search{program_, "search"};
            if (pid > 0) search.insert(search.end(), {"--pid", std::to_string(pid)});
            search.insert(search.end(), {"--name", "^" + title + "$"});
            if (capture(search, env_, 10, &out) == 0) {
                windowId_ = std::to_string(std::strtoull(out.c_str(), nullptr, 10));
                if (windowId_ == "0") windowId_.clear();
            }
            if (!windowId_.empty() || limit.passed()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // xdotool is installed and the window was found.
    bool available() const { return !program_.empty() && !windowId_.empty(); }
    // Why available() is false (the package missing, or no such window);
    // empty when it is true.
    std::string whyUnavailable() const {
        if (program_.empty()) return "not installed: " + xvfb::missingPackages({"xdotool"});
        if (windowId_.empty()) return "no X window titled \"" + title_ + "\"";
        return std::string();
    }
    const std::string& windowId() const { return windowId_; }
    const std::vector<std::string>& environment() const { return env_; }

    // One action's xdotool arguments, the window's focus first.
    std::vector<std::string> command(const std::vector<std::string>& action) const {
        std::vector<std::string> args{program_, "windowfocus", windowId_};
        args.insert(args.end(), action.begin(), action.end());
        return args;
    }
    static std::vector<std::string> mouseMove(const std::string& window, int32_t x, int32_t y) {
        return {"mousemove", "--window", window, std::to_string(x), std::to_string(y)};
    }
    static std::vector<std::string> mouseDown(int32_t button) { return {"mousedown", std::to_string(button)}; }
    static std::vector<std::string> mouseUp(int32_t button) { return {"mouseup", std::to_string(button)}; }
    static std::vector<std::string> click(int32_t button) { return {"click", std::to_string(button)}; }
    // Two clicks 60 ms apart: one double click to every toolkit.
    static std::vector<std::string> doubleClick(int32_t button) {
        return {"click", "--repeat", "2", "--delay", "60", std::to_string(button)};
    }
    // Keys by their X names ("Return", "ctrl+c"), to the focused window
    // (events sent to a window would be marked synthetic).
    static std::vector<std::string> key(const std::string& keys) { return {"key", keys}; }
    // Keys held down, and let go, apart: xdotool's "key" lets go of a
    // combination's modifiers before its last key.
    static std::vector<std::string> keyDown(const std::string& keys) { return {"keydown", keys}; }
    static std::vector<std::string> keyUp(const std::string& keys) { return {"keyup", keys}; }
    static std::vector<std::string> type(const std::string& text) { return {"type", text}; }

    // Runs one action now: its exit status (-1: did not start or was ended).
    int run(const std::vector<std::string>& action, int seconds = 10) const {
        return xvfb::runProgram(command(action), env_, seconds);
    }

private:
    std::string program_;
    std::string title_;
    std::vector<std::string> env_;
    std::string windowId_;
};

}  // namespace xdo
