// The real thing under X: a virtual X server is started, this test program
// runs itself again as a client of it, opens the GDI display's window, draws
// a pattern through a draw context, and compares a dump of the window that X
// itself makes (found by its title) with what it drew. Skipped where the
// virtual X server or the dump tool is not installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "morvane/core/application.h"
#include "morvane/core/rect_list.h"
#include "morvane/display/draw_context.h"
#include "morvane/display/win32/win32_display.h"
#include "morvane/event/event_manager.h"
#include "morvane/image/image_32.h"

// Checks a real window's pixels with two processes of the same binary. The XvfbWindow test starts
// a private X server, then spawns itself with a filter that picks the XvfbClient test, passing the
// display, the dump tool and a result path through environment variables. The client draws, has
// xwd dump the window, turns the dump into 0xRRGGBB values and compares them with the display's
// own image. Its verdict comes back as an exit status and as a line in the result file, and the
// parent requires both.
extern char** environ;

namespace {

std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= lets the last entry through: for "/a:/b" the starts are 0 and 3, then 6, past the
    // size of 5, ends the loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

// Runs a program to its end (at most `seconds`); its exit status, or -1.
int runProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int seconds) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        // An inherited entry is dropped when extraEnv sets the same name. The comparison includes
        // the '=', so "DISPLAY=:99" replaces "DISPLAY=:0" but leaves "DISPLAY_X=1" alone.
        for (const std::string& x : extraEnv)
            if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
        if (!replaced) envStrings.push_back(entry);
    }
    // These pointers reach into envStrings, so they are taken only once it has stopped growing; a
    // later push_back could move the strings.
    std::vector<char*> envp;
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid;
    // posix_spawn does not search PATH, so args[0] must be a full path, as findProgram and
    // selfPath give.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed child is still waited for, so that no zombie is left behind.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal has no exit status and counts as -1, like a failed start or a
    // timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A virtual X server for the life of the object.
class VirtualX {
public:
    // A failure at any step leaves display() empty, which the caller must check before using the
    // server.
    explicit VirtualX(const std::string& program) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string fd = std::to_string(fds[1]);
        // With -displayfd the server picks a free display number itself and writes it to the given
        // descriptor, so parallel runs do not clash. -noreset keeps it from resetting when its
        // last client leaves.
        const char* argv[] = {program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                              "-nolisten", "tcp", "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child closes only the read end; the write end stays open in it under the number
        // named on its command line.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end must go, or a server that dies early would never show
        // as end of file and the loop below would wait out its full timeout.
        close(fds[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // The ten seconds apply to each byte, not to the whole number. "99" and a newline make the
        // display ":99".
        while (pid_ > 0 && poll(&p, 1, 10000) == 1) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~VirtualX() {
        // The guard matters: kill with a pid of -1 would signal every process this user may
        // signal.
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

std::string selfPath() {
    char buffer[4096];
    // readlink does not end the text with a null, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// Holds the appTitle, appVersion and appDate that the client test sets; xwd finds the window by
// this exact text, so they must change together.
const char* const windowTitle = "Morvane test.  v1.02, Dec 20 2000";

TEST(XvfbWindow, TheWindowShowsWhatWasDrawn) {
    std::string xvfb = findProgram("Xvfb");
    std::string xwd = findProgram("xwd");
    if (xvfb.empty() || xwd.empty()) GTEST_SKIP() << "Xvfb or xwd not installed";
    VirtualX server(xvfb);
    ASSERT_FALSE(server.display().empty()) << "the virtual X server did not start";
    std::string result = testing::TempDir() + "zem_xvfb_result_" + std::to_string(getpid());
    // A file left by an earlier run with the same pid could otherwise pass for this run's verdict.
    std::remove(result.c_str());
    int status = runProgram({selfPath(), "--gtest_filter=XvfbClient.DrawsAndComparesTheDump"},
                            {"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11", "ZEM_XVFB_RESULT=" + result,
                             // SDL's X11 back-end leaves a block of the system's
                             // message-bus library behind at exit.
                             "ZEM_XWD=" + xwd, "ASAN_OPTIONS=detect_leaks=0"},
                            120);
    EXPECT_EQ(status, 0);
    std::ifstream in(result);
    std::string verdict;
    std::getline(in, verdict);
    // A skipped client also exits with 0, so this line is what proves the comparison ran.
    EXPECT_EQ(verdict, "match");
    std::remove(result.c_str());
}

uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

struct Dump {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
};

// Reads an X window dump: a big-endian header, a colour table, then rows.
bool readDump(const std::string& path, Dump* out) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (d.size() < 100) return false;
    uint32_t headerSize = be32(d, 0), format = be32(d, 8), width = be32(d, 16), height = be32(d, 20);
    uint32_t byteOrder = be32(d, 28), bitsPerPixel = be32(d, 44), bytesPerLine = be32(d, 48);
    uint32_t masks[3] = {be32(d, 56), be32(d, 60), be32(d, 64)};
    uint32_t colours = be32(d, 76);
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width > 4096 || height > 4096) return false;
    // The header size read from the file also covers the window name after the fixed fields; each
    // colour entry takes 12 bytes.
    size_t data = size_t(headerSize) + size_t(colours) * 12;
    if (d.size() < data + size_t(bytesPerLine) * height) return false;
    out->width = int32_t(width);
    out->height = int32_t(height);
    out->rgb.resize(size_t(width) * height);
    const uint32_t bytes = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &d[data + size_t(y) * bytesPerLine + size_t(x) * bytes];
            uint32_t v = 0;
            // Byte order 0 means least significant byte first.
            for (uint32_t i = 0; i < bytes; ++i)
                v |= uint32_t(p[i]) << (byteOrder == 0 ? 8 * i : 8 * (bytes - 1 - i));
            uint32_t c = 0;
            for (int k = 0; k < 3; ++k) {
                uint32_t m = masks[k];
                // An empty mask is skipped because __builtin_ctz is undefined for zero.
                if (!m) continue;
                uint32_t shift = uint32_t(__builtin_ctz(m));
                uint32_t bits = uint32_t(__builtin_popcount(m));
                uint32_t ch = (v & m) >> shift;
                // Scales the channel to 8 bits. A 5-bit maximum of 31 becomes 248, not 255, so
                // exact matches need 8-bit channels.
                if (bits < 8) ch <<= (8 - bits);
                if (bits > 8) ch >>= (bits - 8);
                c |= ch << (16 - 8 * k);
            }
            out->rgb[size_t(y) * width + x] = c;
        }
    return true;
}

// The pattern: a background, four coloured blocks, a tiled checker and a
// diagonal line, all through draw contexts (the blocks through a child).
void drawPattern(Display* display) {
    Image* screen = display->screenImage();
    RectList all;
    all.add(Rect{0, 0, screen->width(), screen->height()});
    std::unique_ptr<DrawContext> dc(display->newDrawContext(screen, all, Point{0, 0}));
    display->lockScreen();
    dc->rect(Rect{0, 0, screen->width(), screen->height()}, Color{96, 32, 16, 255}, true, nullptr);
    // The child's coordinates start at (100, 100), so the white block covers (250, 200) to (400,
    // 300), where the client test probes (350, 250).
    std::unique_ptr<DrawContext> blocks(dc->child(Point{100, 100}));
    blocks->rect(Rect{0, 0, 150, 100}, Color::red, true, nullptr);
    blocks->rect(Rect{150, 0, 300, 100}, Color::green, true, nullptr);
    blocks->rect(Rect{0, 100, 150, 200}, Color::blue, true, nullptr);
    blocks->rect(Rect{150, 100, 300, 200}, Color::white, true, nullptr);
    Image32* checker = Image32::create(8, 8);
    checker->rect(Rect{0, 0, 8, 8}, Color::yellow, true, nullptr);
    checker->rect(Rect{0, 0, 4, 4}, Color::black, true, nullptr);
    checker->rect(Rect{4, 4, 8, 8}, Color::black, true, nullptr);
    dc->tile(checker, Rect{500, 50, 760, 330});
    checker->release();
    dc->line(Point{20, 580}, Point{780, 360}, Color::cyan, nullptr);
    display->unlockScreen();
}

TEST(XvfbClient, DrawsAndComparesTheDump) {
    const char* result = std::getenv("ZEM_XVFB_RESULT");
    const char* xwd = std::getenv("ZEM_XWD");
    const char* displayName = std::getenv("DISPLAY");
    // DISPLAY may be set in any desktop session; the two ZEM_ variables are what keep this test
    // out of an ordinary run.
    if (!result || !xwd || !displayName) GTEST_SKIP() << "run by XvfbWindow.TheWindowShowsWhatWasDrawn";
    appTitle = "Morvane test";
    appVersion = "v1.02";
    appDate = "Dec 20 2000";
    createManager(eventManager);
    auto* display = new Win32Display;
    ASSERT_TRUE(display->setMode(800, 600, 0));
    drawPattern(display);
    // A few frames: the window is mapped, exposed and painted.
    for (int i = 0; i < 10; ++i) {
        eventManager.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    display->repaint();

    std::string dumpPath = std::string(result) + ".xwd";
    int status = runProgram({xwd, "-silent", "-name", windowTitle, "-display", displayName, "-out", dumpPath}, {},
                            30);
    ASSERT_EQ(status, 0) << "no window titled \"" << windowTitle << "\"";
    Dump dump;
    ASSERT_TRUE(readDump(dumpPath, &dump));
    if (const char* keep = std::getenv("ZEM_XVFB_KEEP")) std::rename(dumpPath.c_str(), keep);
    std::remove(dumpPath.c_str());
    // The size checks must stop the test here, as the loop below indexes the dump with a fixed 800
    // by 600.
    ASSERT_EQ(dump.width, 800);
    ASSERT_EQ(dump.height, 600);
    Image* screen = display->screenImage();
    int mismatches = 0;
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x) {
            Color c = screen->pixelAt(Point{x, y});
            uint32_t want = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            // The counter rises only on a mismatch, so the first five are reported and all are
            // counted.
            if (dump.rgb[size_t(y) * 800 + x] != want && mismatches++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << dump.rgb[size_t(y) * 800 + x]
                              << " instead of " << want;
        }
    EXPECT_EQ(mismatches, 0);
    // The pattern really is on screen, not just equal to an empty image.
    EXPECT_EQ(dump.rgb[size_t(150) * 800 + 150], 0xFF0000u);
    EXPECT_EQ(dump.rgb[size_t(250) * 800 + 350], 0xFFFFFFu);
    // The background given as {96, 32, 16, 255} is expected as red 0x10, green 0x20, blue 0x60:
    // the braces list blue first.
    EXPECT_EQ(dump.rgb[size_t(10) * 800 + 10], 0x102060u);
    display->release();
    eventManager.destroy();
    // Written last, so a failed ASSERT, which returns early, leaves no file and the parent reads
    // an empty verdict.
    if (!HasFailure()) std::ofstream(result) << "match\n";
}

}  // namespace
