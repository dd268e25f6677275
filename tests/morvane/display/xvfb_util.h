#pragma once
// Running a test program against a virtual X server: finding programs,
// running them with a time limit, the server itself, this program run again
// as the server's client, and taking and reading X's own dump of a window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.h"

extern char** environ;

namespace xvfb {

inline std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

// The tools of a test in a real window that are not installed, each by the
// package that holds it (scripts/setup installs them all): "xvfb (Xvfb),
// x11-apps (xwd)"; empty when all are. Such a test fails without them rather
// than skipping: a broken install must fail CI.
inline std::string missingPackages(std::initializer_list<const char*> tools) {
    static const std::pair<const char*, const char*> packages[] = {
        {"Xvfb", "xvfb"}, {"xwd", "x11-apps"}, {"xdotool", "xdotool"}, {"convert", "imagemagick"}};
    std::string missing;
    for (const char* tool : tools) {
        if (!findProgram(tool).empty()) continue;
        const char* package = tool;
        for (const auto& [t, p] : packages)
            if (std::strcmp(t, tool) == 0) package = p;
        missing += std::string(missing.empty() ? "" : ", ") + package + " (" + tool + ")";
    }
    return missing;
}

// Shared with the other tests that run child programs.
using child_process::runProgram;
using child_process::selfPath;

// A virtual X server for the life of the object.
class VirtualX {
public:
    // The screen is "WIDTHxHEIGHTxDEPTH".
    explicit VirtualX(const std::string& program, const std::string& screen = "1024x768x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                              "-nolisten", "tcp", "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its display number once it accepts clients. On a
        // machine loaded by a whole suite that can take well over ten seconds;
        // a server that fails exits, which closes the pipe at once.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (pid_ > 0 && poll(&p, 1, 60000) == 1) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualX() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

inline uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

struct Dump {
    int32_t width = 0, height = 0;
    // Where X has the window: its top-left corner on the screen.
    int32_t x = 0, y = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
};

// Reads an X window dump: a big-endian header, a colour table, then rows.
inline bool readDump(const std::string& path, Dump* out) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (d.size() < 100) return false;
    uint32_t headerSize = be32(d, 0), format = be32(d, 8), width = be32(d, 16), height = be32(d, 20);
    uint32_t byteOrder = be32(d, 28), bitsPerPixel = be32(d, 44), bytesPerLine = be32(d, 48);
    uint32_t masks[3] = {be32(d, 56), be32(d, 60), be32(d, 64)};
    uint32_t colours = be32(d, 76);
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width > 4096 || height > 4096) return false;
    size_t data = size_t(headerSize) + size_t(colours) * 12;
    if (d.size() < data + size_t(bytesPerLine) * height) return false;
    out->width = int32_t(width);
    out->height = int32_t(height);
    out->x = int32_t(be32(d, 88));
    out->y = int32_t(be32(d, 92));
    out->rgb.resize(size_t(width) * height);
    const uint32_t bytes = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &d[data + size_t(y) * bytesPerLine + size_t(x) * bytes];
            uint32_t v = 0;
            for (uint32_t i = 0; i < bytes; ++i)
                v |= uint32_t(p[i]) << (byteOrder == 0 ? 8 * i : 8 * (bytes - 1 - i));
            uint32_t c = 0;
            for (int k = 0; k < 3; ++k) {
                uint32_t m = masks[k];
                if (!m) continue;
                uint32_t shift = uint32_t(__builtin_ctz(m));
                uint32_t bits = uint32_t(__builtin_popcount(m));
                uint32_t ch = (v & m) >> shift;
                if (bits < 8) ch <<= (8 - bits);
                if (bits > 8) ch >>= (bits - 8);
                c |= ch << (16 - 8 * k);
            }
            out->rgb[size_t(y) * width + x] = c;
        }
    return true;
}

// The server side of a test in two halves: starts a virtual X server, runs
// this program again as its client on the tests `filter` names, and expects
// the first line of the client's result file (named in the client's
// environment by `resultVariable`) to be `verdict`. Fails, naming the
// package, where Xvfb or xwd is not installed.
inline void runClientUnderX(const std::string& filter, const std::string& resultVariable,
                            const std::string& resultName, const std::string& verdict) {
    const std::string missing = missingPackages({"Xvfb", "xwd"});
    ASSERT_TRUE(missing.empty()) << "not installed: " << missing;
    std::string server = findProgram("Xvfb");
    std::string xwd = findProgram("xwd");
    VirtualX x(server);
    ASSERT_FALSE(x.display().empty()) << "the virtual X server did not start";
    std::string result = testing::TempDir() + resultName + std::to_string(getpid());
    std::remove(result.c_str());
    int status = runProgram({selfPath(), "--gtest_filter=" + filter},
                            {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", resultVariable + "=" + result,
                             // SDL's X11 back-end leaves a block of the system's
                             // message-bus library behind at exit.
                             "ZEM_XWD=" + xwd, "ASAN_OPTIONS=detect_leaks=0"},
                            120);
    EXPECT_EQ(status, 0);
    std::ifstream in(result);
    std::string got;
    std::getline(in, got);
    EXPECT_EQ(got, verdict);
    std::remove(result.c_str());
}

// What the client half is given: its result file, the dump tool, the display.
struct ClientEnvironment {
    const char* result = nullptr;
    const char* xwd = nullptr;
    const char* display = nullptr;
};

// False unless this program runs as the client that `runClientUnderX` starts.
inline bool clientEnvironment(const char* resultVariable, ClientEnvironment* env) {
    env->result = std::getenv(resultVariable);
    env->xwd = std::getenv("ZEM_XWD");
    env->display = std::getenv("DISPLAY");
    return env->result && env->xwd && env->display;
}

// Has X dump the window of the title into `path` and reads it; the dump is
// moved to `keep` when one is named, else removed.
inline void dumpWindow(const ClientEnvironment& env, const char* title, const std::string& path,
                       const std::string& keep, Dump* out) {
    int status = runProgram({env.xwd, "-silent", "-name", title, "-display", env.display, "-out", path}, {}, 30);
    ASSERT_EQ(status, 0) << "no window titled \"" << title << "\"";
    ASSERT_TRUE(readDump(path, out));
    if (!keep.empty()) std::rename(path.c_str(), keep.c_str());
    std::remove(path.c_str());
}

// The name to keep a dump under, from the environment variable; empty for none.
inline std::string keepName(const char* variable, const std::string& suffix = std::string()) {
    const char* keep = std::getenv(variable);
    return keep ? std::string(keep) + suffix : std::string();
}

}  // namespace xvfb
