#pragma once
// The process tests' kit: the program itself, started under a virtual X
// server of the kit's own on a data folder and a user folder of the test's
// own, its window found by its caption, clicks and keys sent to it through
// xdotool, pictures of it taken through Xlib and compared by region in the
// test's own process (support/x_picture.h). A test may run several programs, each a seat with
// its own X server and user folder. Steps have names, deadlines and checks;
// every picture a test takes is kept, with the programs' output, in the
// build's "e2e-failures/<test>/" when the test fails.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/morvane/display/xvfb_util.h"
#include "tests/morvane/gui/xdo_tool.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/image/image_zar.h"
#include "support/child_environment.h"
#include "support/demo_data.h"
#include "support/load_clock.h"
#include "support/temp_folder.h"
#include "support/x_picture.h"
#include "support/x_window_close.h"
#include "tools/demo_data/png_out.h"
#include "tools/gui_data.h"
#include "support/source_dir.h"

namespace e2e {

// The packages of the tools the kit runs that are missing: a missing one
// fails the test with its package's name (a broken install must fail CI).
inline std::string missingPackages() { return xvfb::missingPackages({"Xvfb", "xdotool", "convert"}); }

// The caption the build's product strings give.
inline const std::string caption = programCaption();
// JPEG's loss inside flat areas, as a share of the full scale for compare.
constexpr double jpegFuzzPercent = 32.0 * 100.0 / 255.0;

// The demo data set, the test program's own copy, made once.
inline const TempFolder& dataSet() {
    static const TempFolder folder("zem-e2e-data");
    static const bool written = (demo_data_test::wholeSet(folder.path()), true);
    (void)written;
    return folder;
}

// A data folder of the test's own: the demo set's files linked (hard links,
// copies where the file system has none) beside the files given, which
// take the place of the set's files of those names ("core/..."). Nothing is
// written through a link into the shared set.
class DataOverlay {
public:
    explicit DataOverlay(const std::vector<std::pair<std::string, std::string>>& files) {
        namespace fs = std::filesystem;
        const fs::path from = dataSet().path();
        std::error_code ec;
        fs::create_directories(fs::path(folder_.path()) / "core", ec);
        for (auto it = fs::recursive_directory_iterator(from / "core"); it != fs::recursive_directory_iterator();
             ++it) {
            const fs::path to = fs::path(folder_.path()) / fs::relative(it->path(), from);
            if (it->is_directory()) {
                fs::create_directories(to, ec);
            } else {
                fs::create_hard_link(it->path(), to, ec);
                if (ec) fs::copy_file(it->path(), to, ec);
            }
        }
        for (const auto& [name, bytes] : files) {
            fs::remove(fs::path(folder_.path()) / name, ec);
            folder_.write(name, bytes);
        }
    }
    const std::string& path() const { return folder_.path(); }

private:
    TempFolder folder_{"zem-e2e-data"};
};

// One run of the program: started by the constructor, ended (by its process
// id) by the destructor when it is still running.
class Program {
public:
    Program(const std::string& path, const std::vector<std::string>& args, const std::string& folder,
            const std::vector<std::string>& extraEnv, const std::string& output) {
        std::vector<std::string> all{path};
        all.insert(all.end(), args.begin(), args.end());
        child_process::StringArray argv(std::move(all));
        child_process::StringArray envp(child_process::environment(extraEnv));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv.data()[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The exit status once it ended (128 + signal for a signal), else -1.
    int status() {
        running();
        return ended_ ? status_ : -1;
    }
    bool running() {
        if (pid_ <= 0 || ended_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return !ended_;
    }
    // Waits up to `seconds` of the load clock for the end: the exit status
    // (128 + signal for a signal), or -1 while it still runs.
    int waitForEnd(double seconds) {
        load_clock::Limit limit(seconds);
        while (running() && !limit.passed()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return running() ? -1 : status_;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
};

// The pause between two looks at a condition waited for `waited` seconds
// of the load clock: 50 ms for the first 5 s, then 200 ms. A look mostly
// takes a picture, and a road waiting out a fight would otherwise spend
// more processor time on pictures than its programs on the fight.
inline std::chrono::milliseconds pollPause(double waited) {
    return std::chrono::milliseconds(waited < 5.0 ? 50 : 200);
}

// Waits up to `seconds` of the load clock for the condition.
template <typename Condition>
bool waitFor(Condition condition, int seconds) {
    load_clock::Limit limit(seconds);
    for (;;) {
        if (condition()) return true;
        if (limit.passed()) return false;
        std::this_thread::sleep_for(pollPause(limit.clock().seconds()));
    }
}

// The lines of a text, without their ends.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Two peers' checksum logs ("frame F CRC" a line) over their first `frames`
// lines: empty when both have them and they are equal line for line, else
// what differs, by frame.
inline std::string compareChecksumLogs(const std::string& firstName, const std::string& first,
                                       const std::string& secondName, const std::string& second, size_t frames) {
    const std::vector<std::string> a = lines(first), b = lines(second);
    for (size_t i = 0; i < frames && i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i]) continue;
        unsigned frame = 0;
        if (std::sscanf(a[i].c_str(), "frame %u", &frame) != 1) frame = unsigned(i + 1);
        return "the logs differ at frame " + std::to_string(frame) + ": " + firstName + " \"" + a[i] + "\", " +
               secondName + " \"" + b[i] + "\"";
    }
    for (const auto& [name, log] : {std::pair{&firstName, &a}, std::pair{&secondName, &b}}) {
        if (log->size() >= frames) continue;
        unsigned last = 0;
        if (log->empty() || std::sscanf(log->back().c_str(), "frame %u", &last) != 1) last = 0;
        return "the " + *name + "'s log is short: " + std::to_string(log->size()) + " lines of " +
               std::to_string(frames) + ", it stops at frame " + std::to_string(last);
    }
    return std::string();
}

// The width and height of a picture of the data in its "<zar>" form (the
// tag, two bytes of version, then both as 32-bit little-endian numbers);
// {0, 0} when the file is not one.
struct PictureSize {
    int32_t width = 0, height = 0;
};
inline PictureSize zarSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[16] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h) || std::string(reinterpret_cast<char*>(h), 6) != std::string("<zar>\0", 6))
        return {};
    auto le = [&](int at) { return int32_t(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | uint32_t(h[at + 3]) << 24); };
    return {le(8), le(12)};
}

// A picture of the data in its "<zar>" form written as a PNG file that
// ImageMagick reads; false when it does not read or write.
inline bool zarToPng(const std::string& zarPath, const std::string& pngPath) {
    std::ifstream in(zarPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto* file = new RamFile();
    if (bytes.empty() || !file->open(bytes.data(), int32_t(bytes.size()))) {
        delete file;
        return false;
    }
    BIStream stream(file, Stream::Attach::adopt);
    RefPtr<ImageZAR> image(new ImageZAR());
    image->read(stream);
    if (stream.fail()) return false;
    const std::string png = demo_data::encodePng(image.get());
    std::ofstream out(pngPath, std::ios::binary);
    return !png.empty() && out.write(png.data(), std::streamsize(png.size())).good();
}

// One step under way: its deadline and the programs whose early end fails
// it at once. The deadline is on the load clock (support/load_clock.h):
// the step's seconds run at the wall clock's pace on a machine with a core
// for every runnable task, slower as the machine is loaded beyond that.
class Step {
public:
    Step(double seconds, std::vector<std::pair<std::string, Program*>> watched,
         load_clock::Clock::Source slowdown = load_clock::machineSlowdown)
        : limit_(seconds, std::move(slowdown)), watched_(std::move(watched)) {}
    // A deadline given as a time point: its distance from now, on the load clock.
    Step(std::chrono::steady_clock::time_point deadline, std::vector<std::pair<std::string, Program*>> watched)
        : Step(std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count(),
               std::move(watched)) {}

    // Polls the condition until it holds (true), or the deadline passes or
    // a watched program ends (false, with why()). A condition that holds
    // is always looked at once more after the deadline's last poll, so a
    // slow poll never fails a step whose condition came in meanwhile.
    template <typename Condition>
    bool until(Condition condition) {
        for (;;) {
            const bool late = limit_.passed();
            if (condition()) return true;
            for (auto& [name, program] : watched_)
                if (program && program->started() && !program->running()) {
                    why_ = name + " ended with status " + std::to_string(program->status());
                    return false;
                }
            if (late) {
                why_ = "the step's deadline passed";
                return false;
            }
            std::this_thread::sleep_for(pollPause(limit_.clock().seconds()));
        }
    }
    const std::string& why() const { return why_; }
    // Seconds of the load clock since the step began.
    double seconds() { return limit_.clock().seconds(); }
    double limit() const { return limit_.limit(); }
    // Where the deadline would fall on a quiet machine.
    std::chrono::steady_clock::time_point deadline() const {
        return start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(limit_.limit()));
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    load_clock::Limit limit_;
    std::vector<std::pair<std::string, Program*>> watched_;
    std::string why_;
};

// What a step gave: its check's failure ("expected ...; measured ...",
// empty when it passed), its time on the wall clock and on the load clock.
struct StepResult {
    std::string failure;
    double seconds = 0;
    double clockSeconds = 0;
    bool passed() const { return failure.empty(); }
};

// Step deadlines are what a step takes on a quiet machine; each step gets
// this many times its deadline on the load clock before it fails, for the
// programs' own variation from run to run (a first start's caches, a
// collection of the X server's) that the load does not show.
inline constexpr int stepDeadlineScale = 2;

// Runs a step's body, which answers its failure or an empty text; a body
// that took longer than its deadline on the load clock fails too.
inline StepResult runStep(int nominalSeconds, const std::vector<std::pair<std::string, Program*>>& watched,
                          const std::function<std::string(Step&)>& body,
                          load_clock::Clock::Source slowdown = load_clock::machineSlowdown) {
    const int seconds = nominalSeconds * stepDeadlineScale;
    const auto start = std::chrono::steady_clock::now();
    Step step(double(seconds), watched, std::move(slowdown));
    StepResult result;
    result.failure = body(step);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.clockSeconds = step.seconds();
    if (result.passed() && result.clockSeconds > seconds)
        result.failure = "took " + std::to_string(result.clockSeconds) + " s of " + std::to_string(seconds) +
                         " s on the load clock (" + std::to_string(result.seconds) + " s on the wall clock)";
    return result;
}

// A region of a window or picture: its top left corner and its size.
struct Region {
    int32_t x, y, w, h;
    std::string geometry() const {
        return std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
    }
};

// A picture's pixels, 8-bit RGB row by row.
using Pixels = x_picture::Pixels;

// The picture at `path`: kept in memory since it was taken or read, a PNG
// file decoded in the process, any other (the data's JPEG pictures) read
// once through ImageMagick's PPM into the scratch folder; null when it does
// not read.
inline std::shared_ptr<const Pixels> loadPicture(const std::string& scratch, const std::string& path) {
    if (auto kept = x_picture::load(path)) return kept;
    const std::string ppm = scratch + "/pixels.ppm";
    if (xvfb::runProgram({xvfb::findProgram("convert"), path, "-depth", "8", ppm}, {}, 30) != 0) return nullptr;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int32_t w = 0, h = 0, maxValue = 0;
    auto out = std::make_shared<Pixels>();
    if (!(in >> magic >> w >> h >> maxValue) || magic != "P6" || maxValue != 255 || w <= 0 || h <= 0) return nullptr;
    in.get();
    out->rgb.resize(size_t(w) * size_t(h) * 3);
    if (!in.read(reinterpret_cast<char*>(out->rgb.data()), std::streamsize(out->rgb.size()))) return nullptr;
    out->width = w, out->height = h;
    in.close();
    std::remove(ppm.c_str());
    x_picture::remember(path, out);
    return out;
}

// Pixels of region ra of picture a and region rb of picture b (of one size)
// whose colours differ by more than the fuzz (a share of the full scale, as
// ImageMagick's compare takes it); -1 when a picture does not read, the
// sizes differ or a region is negative. Two regions of one picture may be
// compared: an empty row of a list with a written one, say. A region is cut
// to its picture as compare cuts it.
inline int64_t differingRegions(const std::string& scratch, const std::string& a, const Region& ra,
                                const std::string& b, const Region& rb, double fuzzPercent) {
    if (ra.w != rb.w || ra.h != rb.h) return -1;
    for (const Region& r : {ra, rb})
        if (r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0) return -1;
    const auto pa = loadPicture(scratch, a), pb = loadPicture(scratch, b);
    if (!pa || !pb) return -1;
    return x_picture::differing(*pa, {ra.x, ra.y, ra.w, ra.h}, *pb, {rb.x, rb.y, rb.w, rb.h}, fuzzPercent);
}

// The region (x, y, w, h) of two pictures compared; the second picture's
// region may start elsewhere, at (bx, by).
inline int64_t differingPixels(const std::string& scratch, const std::string& a, const std::string& b, int32_t x,
                               int32_t y, int32_t w, int32_t h, double fuzzPercent, int32_t bx = -1,
                               int32_t by = -1) {
    return differingRegions(scratch, a, Region{x, y, w, h}, b, Region{bx < 0 ? x : bx, bx < 0 ? y : by, w, h},
                            fuzzPercent);
}

// The box around every pixel where two pictures of one size differ by more
// than the fuzz, as "WxH+X+Y"; empty when they are equal, "error" when a
// picture does not read or the sizes differ.
inline std::string differenceBox(const std::string& scratch, const std::string& a, const std::string& b,
                                 double fuzzPercent) {
    const auto pa = loadPicture(scratch, a), pb = loadPicture(scratch, b);
    if (!pa || !pb) return "error";
    return x_picture::differenceBox(*pa, *pb, fuzzPercent);
}

// One program with its own virtual X server, user folder and scratch
// folder (its output and pictures); the destructor ends the program, then
// the server, each by its process id.
class Seat {
public:
    // The X server's screen is "WIDTHxHEIGHTxDEPTH"; it runs no window manager.
    explicit Seat(std::string name, const std::string& screen = "1024x768x24")
        : name_(std::move(name)), x_(std::make_unique<xvfb::VirtualX>(xvfb::findProgram("Xvfb"), screen)) {}
    ~Seat() {
        program.reset();
        x_.reset();
    }
    const std::string& name() const { return name_; }
    void rename(std::string name) { name_ = std::move(name); }
    const std::string& display() const { return x_->display(); }
    std::vector<std::string> displayEnv() const { return {"DISPLAY=" + x_->display()}; }
    std::string outputPath() const { return work / "output.txt"; }
    std::string output() const { return work.read("output.txt"); }
    const std::vector<std::string>& pictures() const { return pictures_; }

    // The program's passes a second ($ZEM_FRAME_RATE): a road looks at the
    // window a few times a second, and at the player's sixty the map's
    // drawing alone took most of the processor a shard of roads has.
    // A road that checks the real pace sets 60.
    int32_t frameRate = 20;

    // The program on the data set, with the user folder and the X server.
    void start(const std::vector<std::string>& args = {}) {
        std::vector<std::string> env = displayEnv();
        // SDL's X11 back-end leaves a block of the system's message-bus
        // library behind at exit, which the leak checker would report.
        env.insert(env.end(), {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ZEM_USER_DIR=" + user.path(),
                               "ZEM_FRAME_RATE=" + std::to_string(frameRate), "ASAN_OPTIONS=detect_leaks=0"});
        program = std::make_unique<Program>(programPath(), args, data, env, outputPath());
    }
    // The settings a player's program starts with: the windowed 800 x 600 mode.
    void writeWindowedSettings() {
        user.write("zem.cfg", "{display.width} = {800}\n{display.height} = {600}\n{display.bpp} = {0}\n");
    }
    // The program's window by its caption, waited for up to `seconds`;
    // once the program runs, only a window of its process.
    std::unique_ptr<xdo::Window> findWindow(const std::string& caption, int seconds = 20) {
        return std::make_unique<xdo::Window>(caption, displayEnv(), seconds, program ? long(program->pid()) : 0L);
    }
    // Finds the window and keeps it for the actions below.
    bool attach(const std::string& caption, int seconds) {
        window = findWindow(caption, seconds);
        return window->available();
    }

    // A picture of the window, named after the step (x_picture.h: read in
    // this process, written as a PNG and kept decoded for the comparisons
    // that follow); its path, or empty when the window could not be read.
    std::string picture(const std::string& step) { return picture(*window, step); }
    std::string picture(const xdo::Window& of, const std::string& step) {
        const std::string path = work / (std::to_string(pictures_.size()) + "_" + name_ + "_" + step + ".png");
        std::string error;
        if (!x_picture::capture(display(), of.windowId(), path, &error)) return std::string();
        pictures_.push_back(path);
        return path;
    }
    int64_t differing(const std::string& a, const std::string& b, int32_t x, int32_t y, int32_t w, int32_t h,
                      double fuzzPercent, int32_t bx = -1, int32_t by = -1) const {
        return differingPixels(work.path(), a, b, x, y, w, h, fuzzPercent, bx, by);
    }
    int64_t differing(const std::string& a, const Region& ra, const std::string& b, const Region& rb,
                      double fuzzPercent) const {
        return differingRegions(work.path(), a, ra, b, rb, fuzzPercent);
    }

    // A player's hands: each true when xdotool did it.
    bool moveTo(int32_t x, int32_t y) { return window->run(xdo::Window::mouseMove(window->windowId(), x, y)) == 0; }
    bool click(int32_t x, int32_t y) { return moveTo(x, y) && window->run(xdo::Window::click(1)) == 0; }
    // Keypad digits and "." go as the keys they are with Num Lock on:
    // xdotool reaches a digit's name by pressing Num Lock before it, which
    // toggles it at every press, and the game reads a keypad key with Num
    // Lock off as the arrow printed on it. Num Lock is locked on first, by
    // its own key, which the program sees too.
    bool key(const std::string& keys) {
        const std::string sent = unlockedKeypadKeys(keys);
        const int locked = sent == keys ? 1 : x_window::numLockOn(display());
        // A server that cannot be asked gets the keys as they were asked for.
        if (locked < 0) return window->run(xdo::Window::key(keys)) == 0;
        if (locked == 0 && window->run(xdo::Window::key("Num_Lock")) != 0) return false;
        return window->run(xdo::Window::key(sent)) == 0;
    }
    // The keys with each keypad digit or "." named by what it is without
    // Num Lock ("shift+KP_2 KP_Decimal" -> "shift+KP_Down KP_Delete").
    static std::string unlockedKeypadKeys(const std::string& keys) {
        static const char* const unlocked[] = {"KP_Insert", "KP_End",   "KP_Down", "KP_Next", "KP_Left",
                                               "KP_Begin",  "KP_Right", "KP_Home", "KP_Up",   "KP_Prior"};
        std::string out;
        size_t i = 0;
        while (i < keys.size()) {
            const size_t end = std::min(keys.find_first_of(" +", i), keys.size());
            const std::string name = keys.substr(i, end - i);
            if (name.size() == 4 && name.compare(0, 3, "KP_") == 0 && name[3] >= '0' && name[3] <= '9')
                out += unlocked[name[3] - '0'];
            else if (name == "KP_Decimal")
                out += "KP_Delete";
            else
                out += name;
            if (end < keys.size()) out += keys[end];
            i = end + 1;
        }
        return out;
    }
    bool type(const std::string& text) { return window->run(xdo::Window::type(text)) == 0; }
    bool drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return moveTo(x0, y0) && window->run(xdo::Window::mouseDown(1)) == 0 && moveTo((x0 + x1) / 2, (y0 + y1) / 2) &&
               moveTo(x1, y1) && window->run(xdo::Window::mouseUp(1)) == 0;
    }
    // The window's close request (its close button under a window manager).
    bool requestClose() { return x_window::requestClose(display(), window->windowId()); }
    bool press() { return window->run(xdo::Window::mouseDown(1)) == 0; }
    bool release() { return window->run(xdo::Window::mouseUp(1)) == 0; }

    TempFolder user{"zem-e2e-user"};
    TempFolder work{"zem-e2e-work"};
    // The folder the program runs in, its data under "core/": the demo set
    // unless a test gives the seat a set of its own (an overlay).
    std::string data = dataSet().path();
    std::unique_ptr<Program> program;
    std::unique_ptr<xdo::Window> window;

private:
    std::string name_;
    std::unique_ptr<xvfb::VirtualX> x_;
    std::vector<std::string> pictures_;
};

// The fixture: a first seat (more on demand), steps run by name, and on
// failure every seat's pictures and output kept in the build's folder.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = missingPackages();
        ASSERT_TRUE(missing.empty()) << "not installed: " << missing;
        ASSERT_TRUE(std::filesystem::exists(dataSet() / "core")) << "the demo data set was not generated";
        ASSERT_FALSE(first_->display().empty()) << "the virtual X server did not start";
    }
    void TearDown() override {
        // ZEM_E2E_KEEP keeps a passing run's pictures too, for a look at them.
        if (HasFailure() || std::getenv("ZEM_E2E_KEEP")) keepEvidence(HasFailure());
        for (auto& seat : extra_) seat->program.reset();
        program.reset();
        extra_.clear();
        first_.reset();
        // Every program and server the kit started has ended and been
        // collected: none is left for the next test.
        errno = 0;
        const pid_t left = waitpid(-1, nullptr, WNOHANG);
        EXPECT_TRUE(left == -1 && errno == ECHILD) << "a child process is left: " << left;
    }

    // Another seat, with an X server of its own and its screen's size.
    Seat& addSeat(const std::string& name, const std::string& screen = "1024x768x24") {
        extra_.push_back(std::make_unique<Seat>(name, screen));
        EXPECT_FALSE(extra_.back()->display().empty()) << "the virtual X server of " << name << " did not start";
        return *extra_.back();
    }
    std::vector<Seat*> seats() {
        std::vector<Seat*> all{first_.get()};
        for (auto& s : extra_) all.push_back(s.get());
        return all;
    }

    // Runs a named step: its time printed when it passes, else a failure
    // naming the step with the check's expectation and measurement. Every
    // seat's program is watched: one that ends fails the step at once,
    // unless `expectEnd`.
    bool step(const std::string& name, int seconds, const std::function<std::string(Step&)>& body,
              bool expectEnd = false) {
        std::vector<std::pair<std::string, Program*>> watched;
        if (!expectEnd)
            for (Seat* seat : seats()) watched.push_back({"zem (" + seat->name() + ")", seat->program.get()});
        const StepResult result = runStep(seconds, watched, body);
        if (!result.passed()) {
            ADD_FAILURE() << "step \"" << name << "\" failed after " << result.seconds << " s (" << result.clockSeconds
                          << " s on the load clock, deadline " << seconds * stepDeadlineScale << " s): " << result.failure;
            return false;
        }
        std::printf("[ step     ] %-60s %6.2f s (deadline %d s; %.2f s on the wall clock)\n", name.c_str(),
                    result.clockSeconds, seconds, result.seconds);
        std::fflush(stdout);
        return true;
    }

    // The first seat's program and window, as the one-program tests use them.
    std::vector<std::string> displayEnv() const { return first_->displayEnv(); }
    std::string outputPath() const { return first_->outputPath(); }
    std::string output() const { return first_->output(); }
    void start(const std::vector<std::string>& args = {}) { first_->start(args); }
    std::unique_ptr<xdo::Window> findWindow(const std::string& caption, int seconds = 20) {
        return first_->findWindow(caption, seconds);
    }
    std::string picture(const xdo::Window& window, const std::string& step) { return first_->picture(window, step); }
    int64_t differingPixels(const std::string& a, const std::string& b, int32_t x, int32_t y, int32_t w, int32_t h,
                            double fuzzPercent) {
        return first_->differing(a, b, x, y, w, h, fuzzPercent);
    }

    std::unique_ptr<Seat> first_ = std::make_unique<Seat>("zem");
    TempFolder& user = first_->user;
    TempFolder& work = first_->work;
    std::unique_ptr<Program>& program = first_->program;
    // Added to the kept evidence's folder name, for runs of one test that
    // keep theirs side by side.
    std::string evidenceSuffix_;

private:
    // Copies every seat's pictures, output and checksum log to the build's
    // "e2e-failures/<test>/" and names the folder.
    void keepEvidence(bool failed) {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path keep = std::filesystem::path(e2eFailuresDir()) /
                                           (std::string(info->test_suite_name()) + "." + info->name() + evidenceSuffix_);
        std::error_code ec;
        std::filesystem::remove_all(keep, ec);
        std::filesystem::create_directories(keep, ec);
        for (Seat* seat : seats()) {
            for (const std::string& p : seat->pictures())
                std::filesystem::copy_file(p, keep / std::filesystem::path(p).filename(),
                                           std::filesystem::copy_options::overwrite_existing, ec);
            std::filesystem::copy_file(seat->outputPath(), keep / (seat->name() + "_output.txt"),
                                       std::filesystem::copy_options::overwrite_existing, ec);
            // The checksum log and the order trace, where the test asked for them.
            for (const char* log : {"frames", "orders"})
                if (std::filesystem::exists(seat->user / (std::string(log) + ".txt")))
                    std::filesystem::copy_file(seat->user / (std::string(log) + ".txt"),
                                               keep / (seat->name() + "_" + log + ".txt"),
                                               std::filesystem::copy_options::overwrite_existing, ec);
        }
        std::printf("The pictures and the programs' output are kept in %s\n", keep.string().c_str());
        // A run elsewhere (CI) keeps only what is printed: each program's
        // state and its output's last lines.
        if (!failed) return;
        for (Seat* seat : seats()) {
            const int status = seat->program ? seat->program->status() : -2;
            std::printf("---- %s: %s; its output's last lines:\n", seat->name().c_str(),
                        status == -2   ? "never started"
                        : status == -1 ? "still running"
                                       : ("ended with status " + std::to_string(status)).c_str());
            const std::string out = seat->output();
            size_t from = out.size();
            for (int lines = 0; lines <= 16 && from > 0 && from != std::string::npos; ++lines)
                from = out.rfind('\n', from - 1);
            std::printf("%s\n", out.substr(from == std::string::npos || from == 0 ? 0 : from + 1).c_str());
        }
    }

    std::vector<std::unique_ptr<Seat>> extra_;
};

// Pictures of one window a moment apart: what equal means.
constexpr double sameFuzzPercent = 4.0;

// The data's pictures by name.
inline std::string corePath(const std::string& name) { return dataSet() / ("core/" + name); }
inline PictureSize faceSize(const char* kind) { return zarSize(corePath(std::string("gui/btn/") + kind + "/0.zar")); }

// The title's column of big buttons at x = 550: from y = 50 each starts
// below the one before by that one's height and its own gap (main_menu.cpp).
constexpr int32_t titleColumnX = 550;
constexpr int32_t titleExit = 5, titleSinglePlayer = 6, titleMultiplayer = 7;
inline int32_t titleButtonTop(int32_t index) {
    static const int32_t gaps[] = {0, 26, 6, 26, 6, 6, 26, 6};
    const int32_t h = faceSize("big").height;
    int32_t y = 50;
    for (int32_t i = 0; i <= index; ++i) y += (i ? h : 0) + gaps[i];
    return y;
}

// The tutorial menu's column of big buttons at x = 550 from y = 150
// (main_menu.cpp): Basics, Range, Gear, Turns, then Back.
inline int32_t tutorialButtonTop(int32_t index) {
    static const int32_t gaps[] = {0, 16, 6, 6, 16};
    const int32_t h = faceSize("big").height;
    int32_t y = 150;
    for (int32_t i = 0; i <= index; ++i) y += (i ? h : 0) + gaps[i];
    return y;
}

// The character selection (wsingle_main.cpp): its medium buttons' places.
namespace selection {
constexpr Point select{83, 396}, create{83, 524}, modify{526, 396}, back{526, 524};
inline Point centre(Point at) {
    const PictureSize face = faceSize("med");
    return {at.x + face.width / 2, at.y + face.height / 2};
}
}  // namespace selection

// The character screen of a creation over the 800 x 600 window, at its top
// left (wcharacter.cpp's layout), with the data's pictures' sizes; the
// dialogs it opens are centred on it.
namespace character {
constexpr int32_t width = 800, height = 472;
inline Region picture(const char* name, int32_t x, int32_t y) {
    const PictureSize size = zarSize(corePath(std::string("gui/btn/") + name + ".zar"));
    return {x, y, size.width, size.height};
}
inline Point centre(const Region& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }
// The header's buttons; the age's plus and minus lie over the age button.
inline Region nameButton() { return picture("cname_up", 0, 0); }
inline Region ageButton() { return picture("cage_up", 135, 0); }
inline Region agePlus() { return picture("splus_up", 135, 6); }
inline Region ageMinus() { return picture("sminus_up", 135, 16); }
inline Region sexButton() { return picture("csex_up", 215, 0); }
inline Region raceButton() { return picture("crace_up", 296, 0); }
// Statistic i's row: its baseline, plus, minus and value.
inline int32_t statBaseline(int32_t i) { return 59 + 32 * i; }
inline Region statPlus(int32_t i) { return picture("splus_up", 135, statBaseline(i) - 20); }
inline Region statMinus(int32_t i) { return picture("sminus_up", 135, statBaseline(i) - 8); }
inline Region statValue(int32_t i) { return {39, statBaseline(i) - 19, 36, 22}; }
// The pool's counter, the skills' tag boxes and their counter.
inline Region pointsCounter() { return {112, 278, 36, 22}; }
inline Region tagBox(int32_t skill) { return picture("tag_up", 308, 68 + 10 * skill); }
inline Region tagCounter() { return {491, 40, 36, 22}; }
// The optional traits' boxes: rows 0 to 7 on the left, 8 to 15 on the right.
inline Region traitBox(int32_t row) { return picture("tag_up", row < 8 ? 6 : 279, 347 + 13 * (row % 8)); }
inline Region done() { return picture("small/0", 320, 440); }
inline Region cancel() { return picture("small/0", 450, 440); }
// The race picker: the data's picture, centred; its list's rows 12 high.
inline Region picker() {
    const PictureSize size = zarSize(corePath("gui/back/Perks.zar"));
    return {(width - size.width) / 2, (height - size.height) / 2, size.width, size.height};
}
inline Point pickerRow(int32_t row) { return {picker().x + 36 + 60, picker().y + 47 + 12 * row + 6}; }
inline Region pickerDone() {
    const Region box = picker();
    return picture("small/0", box.x + 30, box.y + 190);
}
// A message box of two buttons centred on the screen (402 by 174 before it
// takes its picture's size), its buttons spread evenly along its bottom.
inline Region messageBox() {
    const PictureSize size = zarSize(corePath("gui/back/error.zar"));
    return {width / 2 - 402 / 2, height / 2 - 174 / 2, size.width, size.height};
}
inline Region messageButton(int32_t index, int32_t count) {
    constexpr int32_t spacing = 95;
    const Region box = messageBox();
    const int32_t gap = (box.w - spacing * count) / (count + 1);
    return picture("small/0", box.x + gap + index * (gap + spacing), box.y + box.h - 32);
}
}  // namespace character

// ---------------------------------------------------------------- labels

// A copy of the picture's pixels; empty (0 by 0) when it does not read.
inline Pixels readPixels(const std::string& scratch, const std::string& path) {
    const auto p = loadPicture(scratch, path);
    return p ? *p : Pixels{};
}

// The pixels a window drew over its background picture inside a region:
// their bounding box (right and bottom exclusive) and count. A pixel is
// drawn where a colour channel differs from the picture's by more than the
// display's rounding; pixels outside the picture are not counted.
struct Ink {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int64_t count = 0;
};
inline bool drawnOver(const uint8_t* a, const uint8_t* b) {
    constexpr int32_t rounding = 40;
    for (int32_t c = 0; c < 3; ++c)
        if (std::abs(int32_t(a[c]) - int32_t(b[c])) > rounding) return true;
    return false;
}
inline Ink inkIn(const Pixels& shot, const Region& r, const Pixels& back, Point backAt) {
    Ink ink{r.x + r.w, r.y + r.h, r.x, r.y, 0};
    for (int32_t y = r.y; y < r.y + r.h; ++y)
        for (int32_t x = r.x; x < r.x + r.w; ++x) {
            if (!shot.inside(x, y) || !back.inside(x - backAt.x, y - backAt.y)) continue;
            if (!drawnOver(shot.at(x, y), back.at(x - backAt.x, y - backAt.y))) continue;
            ink.left = std::min(ink.left, x), ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x + 1), ink.bottom = std::max(ink.bottom, y + 1);
            ++ink.count;
        }
    return ink;
}

// A text a screen shows in a box of its layout, over a background picture
// at a place; `valueColumn` (from the box's left) where a line's value
// starts, 0 for none.
struct Label {
    std::string name;
    Region box;
    std::string text;
    std::string font;  // the style's key, "font_large"
    const Pixels* back = nullptr;
    Point backAt{0, 0};
    int32_t valueColumn = 0;
    // How far around the box drawn pixels count as the label's, for a box
    // whose neighbours keep that distance: a text a widget does not clip
    // shows there. Boxes that touch or overlap others (as a layout may
    // place them) look inside only.
    int32_t marginX = 0, marginY = 0;
};
// Empty when the label's pixels lie inside its box, show the whole text's
// width and the capitals' height, and leave a gap before its value; else
// what is wrong, naming the label.
inline std::string checkLabel(const Pixels& shot, const Label& l) {
    const gui_data::FontSpec& f = gui_data::font(l.font);
    const Region around{l.box.x - l.marginX, l.box.y - l.marginY, l.box.w + 2 * l.marginX, l.box.h + 2 * l.marginY};
    const Ink ink = inkIn(shot, around, *l.back, l.backAt);
    const auto where = [&] {
        return " (box " + std::to_string(l.box.x) + "," + std::to_string(l.box.y) + " " + std::to_string(l.box.w) +
               "x" + std::to_string(l.box.h) + "; drawn " + std::to_string(ink.left) + "," + std::to_string(ink.top) +
               "-" + std::to_string(ink.right) + "," + std::to_string(ink.bottom) + ")";
    };
    if (ink.count == 0) return l.name + " \"" + l.text + "\": nothing drawn" + where();
    if (ink.left < l.box.x || ink.top < l.box.y || ink.right > l.box.x + l.box.w || ink.bottom > l.box.y + l.box.h)
        return l.name + " \"" + l.text + "\": drawn outside its box" + where();
    // The text's ink: its cells less the last spacing column and the
    // patterns' blank edges (a pixel a side at the font's scale).
    const int32_t wide = gui_data::textWidth(l.text, f) - 1 - 2 * f.scaleX - (f.bold ? 1 : 0);
    if (ink.right - ink.left < wide)
        return l.name + " \"" + l.text + "\": cut, " + std::to_string(ink.right - ink.left) + " pixels wide of " +
               std::to_string(wide) + where();
    const int32_t tall = (gui_glyphs::ascent - 1) * f.scaleY;
    if (ink.bottom - ink.top < tall)
        return l.name + " \"" + l.text + "\": cut, " + std::to_string(ink.bottom - ink.top) + " pixels high of " +
               std::to_string(tall) + where();
    if (l.valueColumn > 0) {
        const Ink gap = inkIn(shot, {l.box.x + l.valueColumn - 2, l.box.y, 2, l.box.h}, *l.back, l.backAt);
        if (gap.count > 0) return l.name + " \"" + l.text + "\": runs into its value at x " +
                                  std::to_string(l.box.x + l.valueColumn) + where();
    }
    return "";
}

// A loopback port free for both streams and datagrams now; 0 when none.
inline int32_t freeLoopbackPort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int tcp = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        int32_t port = 0;
        if (bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
            const int udp = socket(AF_INET, SOCK_DGRAM, 0);
            if (bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) port = ntohs(a.sin_port);
            close(udp);
        }
        close(tcp);
        if (port > 0) return port;
    }
    return 0;
}

// Where the pointer rests during play: on the game bar, clear of its
// buttons and their tooltips and of the map's scrolling edges.
inline constexpr Point playRest{330, 590};

// Players' roads from the title: each seat's settings, its start, the
// intro skipped, the title's buttons, and waits for a region to change.
// The end picture, shown, clicked until the program ends; its exit status,
// -1 when it still runs after some 20 s. The picture takes clicks a quarter
// second after its first draw, which a look may catch: a click while it
// still shows is clicked again. Shut-down writes the game's replay, long
// after a whole fight, and the settings.
inline int clickEndPicture(Seat& seat, const xdo::Window& window) {
    const std::string endPicture = corePath("gui/back/exit_screen.jpg");
    window.run(xdo::Window::click(1));
    int status = -1;
    for (int round = 0; round < 40 && (status = seat.program->waitForEnd(0.5)) == -1; ++round) {
        const std::string shot = seat.picture(window, "exit_again");
        if (!shot.empty() && seat.program->running() &&
            seat.differing(shot, endPicture, 0, 0, 540, 300, jpegFuzzPercent) == 0)
            window.run(xdo::Window::click(1));
    }
    return status;
}
inline int clickEndPicture(Seat& seat) { return clickEndPicture(seat, *seat.window); }

class PlayersTest : public ProcessTest {
protected:
    // The windowed mode, and the network's listings asked of the loopback
    // address on `port`, never a real broadcast.
    static void writeSettings(Seat& seat, int32_t port) {
        seat.user.write("zem.cfg", "{display.width} = {800}\n{display.height} = {600}\n{display.bpp} = {0}\n"
                                   "{network.broadcastAddress} = {127.0.0.1}\n{network.port} = {" +
                                       std::to_string(port) + "}\n");
    }

    // Starts the seat's program and finds its window by the caption.
    bool startSeat(Seat& seat, const std::vector<std::string>& args) {
        return step(seat.name() + ": the window appears with the caption", 20, [&](Step& s) -> std::string {
            seat.start(args);
            if (!seat.program->started()) return "zem did not start";
            // The display may make its window again as it sets the mode.
            if (!s.until([&] { return seat.output().find("Done: new WWindowManager()") != std::string::npos; }))
                return "expected start-up to finish; " + s.why();
            if (!seat.attach(caption, 10)) return "expected a window captioned \"" + caption + "\"; none";
            seat.moveTo(790, 590);
            return "";
        });
    }

    // Whether the seat shows the title picture in (0,0)-(540,560), the
    // pointer, which the program draws, moved off it first.
    static bool showsTitle(Seat& seat, const std::string& pictureName) {
        seat.moveTo(790, 590);
        const std::string shot = seat.picture(pictureName);
        return !shot.empty() &&
               seat.differing(shot, corePath("gui/back/title_screen.jpg"), 0, 0, 540, 560, jpegFuzzPercent) == 0;
    }

    // Whether the seat shows the Multiplayer screen (the session list): its
    // picture below the name box and left of the list, where nothing else
    // draws, within the display's rounding of its colours.
    static bool showsMultiplayer(Seat& seat, const std::string& pictureName) {
        seat.moveTo(790, 590);
        const std::string shot = seat.picture(pictureName);
        if (shot.empty()) return false;
        const int64_t off = seat.differing(shot, dataPng(seat, "gui/back/multi"), 20, 140, 340, 200, 8.0);
        return off >= 0 && off < 340 * 200 / 100;
    }
    // After a multiplayer game: the Multiplayer screen the players came
    // from; its Cancel then goes back to the title.
    std::string multiplayerThenTitle(Seat& seat, Step& s) {
        if (!s.until([&] { return showsMultiplayer(seat, "multiplayer_after_game"); }))
            return "expected the Multiplayer screen; " + s.why();
        int32_t polls = 0;
        if (!s.until([&] {
                if (showsTitle(seat, "title_after_multiplayer")) return true;
                if (polls++ % 10 == 0) {
                    const PictureSize big = faceSize("big");
                    seat.click(20 + big.width / 2, 432 + big.height / 2);
                }
                return false;
            }))
            return "expected the title after the Multiplayer screen's Cancel; " + s.why();
        return "";
    }

    // Escape until the title picture shows (the intro starts from a timer
    // once the title is built; the title ignores the key).
    bool skipIntro(Seat& seat) {
        return step(seat.name() + ": Escape skips the intro, the title shows", 20, [&](Step& s) -> std::string {
            int32_t escapes = 0;
            const bool shown = s.until([&] {
                if (showsTitle(seat, "title")) return true;
                seat.key("Escape");
                ++escapes;
                return false;
            });
            return shown ? "" : "expected the title picture in (0,0)-(540,560) after " + std::to_string(escapes) +
                                    " presses of Escape; " + s.why();
        });
    }

    // Clicks the title's button by its place in the column.
    static bool pressTitleButton(Seat& seat, int32_t index) {
        const PictureSize face = faceSize("big");
        return seat.click(titleColumnX + face.width / 2, titleButtonTop(index) + face.height / 2);
    }

    // The multiplayer screen from the title with the player's name typed;
    // its picture before the name in *shown. Empty when it went, else why not.
    static std::string openMultiplayer(Seat& seat, Step& s, const std::string& name, std::string* shown) {
        const std::string title = seat.picture("title_before_multi");
        pressTitleButton(seat, titleMultiplayer);
        int64_t changed = -1;
        if (!waitChange(seat, s, title, {0, 0, 800, 600}, 100000, "multiplayer", &changed))
            return "expected the multiplayer screen; " + std::to_string(changed) + " pixels changed; " + s.why();
        seat.moveTo(790, 590);
        *shown = seat.picture("multiplayer");
        seat.click(167, 110);
        seat.type(name);
        seat.key("Return");
        return "";
    }
    // The host dialog at (250,250) filled as a player does: the name box
    // clicked, its text all selected (Ctrl+A) and typed over, then the
    // password typed into its box when there is one. Return, which would
    // host at once, is left to the caller's OK.
    static void fillHostDialog(Seat& host, const std::string& session, const std::string& password = "") {
        host.click(450, 307);
        host.key("ctrl+a");
        host.type(session);
        if (password.empty()) return;
        host.click(450, 359);
        host.type(password);
    }
    // Host, the session's name typed (no password), Ok: the lobby, whose
    // picture goes to *lobby.
    static std::string hostSession(Seat& host, Step& s, const std::string& session, std::string* lobby) {
        std::string multi;
        const std::string opened = openMultiplayer(host, s, "host", &multi);
        if (!opened.empty()) return opened;
        const PictureSize big = faceSize("big"), small = faceSize("small");
        host.click(280 + big.width / 2, 432 + big.height / 2);
        int64_t changed = -1;
        if (!waitChange(host, s, multi, {250, 250, 400, 150}, 1000, "host_dialog", &changed))
            return "expected the host dialog at (250,250); " + std::to_string(changed) + " pixels; " + s.why();
        fillHostDialog(host, session);
        host.click(277 + small.width / 2, 377 + small.height / 2);
        if (!waitChange(host, s, multi, {0, 0, 800, 600}, 50000, "lobby", &changed))
            return "expected the lobby; " + std::to_string(changed) + " pixels changed; " + s.why();
        host.moveTo(790, 590);
        *lobby = host.picture("lobby_one_player");
        return "";
    }
    // Both lobbies' Ready, the host's Start: both games load.
    static std::string readyStartAndLoad(Seat& host, Seat& guest, Step& s) {
        const PictureSize check = zarSize(corePath("gui/btn/check_up.zar"));
        const PictureSize big = faceSize("big");
        guest.click(441 + check.width / 2, 124 + check.height / 2);
        host.click(441 + check.width / 2, 124 + check.height / 2);
        host.click(542 + big.width / 2, 423 + big.height / 2);
        // A Start that came before the server heard the guest's Ready is
        // refused with a box: closed by Return, then Start again.
        const auto refusals = [&] {
            size_t n = 0;
            const std::string out = host.output(), box = "warning: net_playersReady";
            for (size_t at = out.find(box); at != std::string::npos; at = out.find(box, at + 1)) ++n;
            return n;
        };
        size_t answered = 0;
        if (!s.until([&] {
                if (const size_t now = refusals(); now > answered) {
                    answered = now;
                    host.key("Return");
                    host.click(542 + big.width / 2, 423 + big.height / 2);
                    host.moveTo(790, 590);
                }
                return host.output().find("Loading Done...") != std::string::npos &&
                       guest.output().find("Loading Done...") != std::string::npos;
            }))
            return "expected both games to load (\"Loading Done...\"); " + s.why();
        return "";
    }
    // The host's address and port typed, its session selected in the list,
    // Join: the guest's lobby shows a second name where the host's lobby
    // (`hostLobby`, the host alone) had none.
    static std::string joinByAddress(Seat& guest, Step& s, int32_t port, const std::string& hostLobby) {
        std::string empty;
        const std::string opened = openMultiplayer(guest, s, "guest", &empty);
        if (!opened.empty()) return opened;
        guest.click(560, 396);
        guest.type("127.0.0.1:" + std::to_string(port));
        guest.key("Return");
        const auto sessionRow = [](int32_t i) { return Region{395, 114 + 20 * i, 220, 16}; };
        int64_t changed = -1;
        if (!s.until([&] {
                const std::string shot = guest.picture("session_listed");
                changed = shot.empty() ? -1 : guest.differing(shot, sessionRow(0), shot, sessionRow(1), sameFuzzPercent);
                return changed > 20;
            }))
            return "expected the session in the list's first row; " + std::to_string(changed) + " pixels; " + s.why();
        // Join shows once the row is selected; the list's refresh each
        // second may take a click that came before it. Two clicks on the
        // row that a busy program takes in one frame are a double click,
        // which joins at once: the lobby may come before Join is pressed.
        const PictureSize big = faceSize("big");
        bool joined = false;
        if (!s.until([&] {
                guest.click(420, 122);
                guest.moveTo(790, 590);
                const std::string selected = guest.picture("session_selected");
                if (selected.empty()) return false;
                joined = guest.differing(empty, selected, 0, 0, 800, 600, sameFuzzPercent) > 100000;
                changed = guest.differing(empty, selected, 542, 432, big.width, big.height, sameFuzzPercent);
                return joined || changed > 500;
            }))
            return "expected Join at (542,432) once the session is selected; " + std::to_string(changed) +
                   " pixels; " + s.why();
        if (!joined) guest.click(542 + big.width / 2, 432 + big.height / 2);
        guest.moveTo(790, 590);
        const Region secondName{27, 124, 100, 13};
        if (!waitChange(guest, s, hostLobby, secondName, 20, "lobby", &changed))
            return "expected the guest's lobby with a second name; " + std::to_string(changed) + " pixels; " + s.why();
        return "";
    }

    // The in-game menu: its picture centred over the map above the game
    // bar, its big buttons in a column 50 apart from 80.
    struct MenuPlace {
        int32_t x, y, w, h, buttonX, firstButtonY;
        int32_t buttonY(int32_t i) const { return firstButtonY + 50 * i; }
    };
    static MenuPlace menuPlace() {
        const PictureSize menu = zarSize(corePath("gui/back/menu.zar"));
        const PictureSize bar = zarSize(corePath("gui/back/game_bar_long.zar"));
        const PictureSize big = faceSize("big");
        const int32_t x = (800 - menu.width) / 2, y = (600 - bar.height - menu.height) / 2;
        return {x, y, menu.width, menu.height, x + menu.width / 2, y + 80 + big.height / 2};
    }

    // Escape until the in-game menu shows (its picture's frame at its
    // place; the first Escape may close another dialog). Its picture in
    // *shown.
    std::string openGameMenu(Seat& seat, Step& s, std::string* shown) {
        const MenuPlace m = menuPlace();
        const Dialog menu = dialog(seat, "menu", m.x, m.y);
        int32_t polls = 0;
        if (!s.until([&] {
                *shown = seat.picture("game_menu");
                if (shown->empty()) return false;
                if (shows(seat, *shown, menu)) return true;
                if (polls++ % 3 == 0) seat.key("Escape");
                return false;
            }))
            return "expected the in-game menu's picture at (" + std::to_string(m.x) + "," + std::to_string(m.y) +
                   ") after " + std::to_string(polls) + " polls; " + s.why();
        return "";
    }

    // The in-game menu's "Exit Game", yes: the question's box centred 64
    // above the window's centre, its buttons spread evenly on its bottom.
    std::string leaveGame(Seat& seat, Step& s) {
        const PictureSize box = zarSize(corePath("gui/back/error.zar"));
        const PictureSize small = faceSize("small");
        const int32_t boxX = 400 - box.width / 2, boxY = 300 - box.height / 2 - 64;
        const int32_t gap = (box.width - 2 * 95) / 3;
        std::string menuShown;
        const std::string opened = openGameMenu(seat, s, &menuShown);
        if (!opened.empty()) return opened;
        const MenuPlace m = menuPlace();
        const Dialog question = dialog(seat, "error", boxX, boxY);
        if (!seat.click(m.buttonX, m.buttonY(4)) || !s.until([&] {
                const std::string shot = seat.picture("exit_question");
                return !shot.empty() && shows(seat, shot, question);
            }))
            return "expected the question of Exit Game at (" + std::to_string(boxX) + "," + std::to_string(boxY) +
                   "); " + s.why();
        if (!seat.click(boxX + gap + small.width / 2, boxY + box.height - 32 + small.height / 2)) return "xdotool failed";
        return "";
    }

    static size_t logLines(Seat& seat) { return lines(seat.user.read("frames.txt")).size(); }

    // The seat's "replays/last.rep" played headless by the program: exit 0,
    // checksum frames compared and none mismatched.
    static std::string playsBack(Seat& seat, Step& s, unsigned long long* played = nullptr) {
        const std::string replay = seat.user / "replays/last.rep";
        if (!std::filesystem::exists(replay)) return "expected " + replay;
        const std::string out = seat.work / "replay_output.txt";
        Program check(programPath(), {"--replay", replay, "--headless"}, seat.data,
                           {"ZEM_USER_DIR=" + seat.user.path(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                            "ASAN_OPTIONS=detect_leaks=0"},
                           out);
        int status = -1;
        s.until([&] { return (status = check.waitForEnd(0)) != -1; });
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        unsigned long long ticks = 0;
        unsigned compared = 0, mismatched = 1;
        // The result's line, after whatever the game warned while it ran.
        const size_t found = text.find(" ticks played, ");
        const size_t line = found == std::string::npos ? 0 : text.rfind('\n', found);
        const std::string result = text.substr(line == std::string::npos ? 0 : line + (text[line] == '\n'));
        const bool read = std::sscanf(result.c_str(), "%llu ticks played, %u checksum frames compared, %u mismatched",
                                      &ticks, &compared, &mismatched) == 3;
        if (status != 0 || !read || compared == 0 || mismatched != 0)
            return "expected the replay to play back with exit 0 and its checksum frames equal; status " +
                   std::to_string(status) + ", output:\n" + text.substr(0, 2000);
        if (played) *played = ticks;
        return "";
    }

    // A dialog of the data's picture `name` at (x, y): its top rows, where
    // its frame is, show on the window.
    struct Dialog {
        std::string png;
        int32_t x, y, w;
    };
    // The data's picture ("gui/back/tutor") as a PNG in the seat's folder.
    static std::string dataPng(Seat& seat, const std::string& name) {
        std::string file = name;
        std::replace(file.begin(), file.end(), '/', '_');
        const std::string png = seat.work / (file + ".png");
        if (!std::filesystem::exists(png)) zarToPng(corePath(name + ".zar"), png);
        return png;
    }
    static Dialog dialog(Seat& seat, const std::string& name, int32_t x, int32_t y) {
        return {dataPng(seat, "gui/back/" + name), x, y, zarSize(corePath("gui/back/" + name + ".zar")).width};
    }
    static bool shows(Seat& seat, const std::string& shot, const Dialog& d) {
        // The display's colour depth rounds the picture's colours a little.
        constexpr int32_t rows = 12;
        const int64_t off = seat.differing(shot, d.png, d.x, d.y, d.w, rows, 8.0, 0, 0);
        return off >= 0 && off < d.w * rows / 20;
    }
    // Waits for the dialog, presses the button at (x, y) and waits for it
    // to go; pressed again only when it stays a while (a press made while
    // the game still builds its window can be lost), as a press where it
    // no longer is would reach the map under it.
    std::string closeDialog(Seat& seat, Step& s, const Dialog& d, int32_t x, int32_t y,
                            const std::string& name) {
        std::string shot;
        if (!s.until([&] {
                shot = seat.picture(name);
                return !shot.empty() && shows(seat, shot, d);
            }))
            return "expected the " + name + " at (" + std::to_string(d.x) + "," + std::to_string(d.y) + "); " + s.why();
        auto pressed = std::chrono::steady_clock::now();
        seat.click(x, y);
        if (!s.until([&] {
                seat.moveTo(playRest.x, playRest.y);
                shot = seat.picture(name + "_closing");
                if (shot.empty()) return false;
                if (!shows(seat, shot, d)) return true;
                if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(3)) {
                    pressed = std::chrono::steady_clock::now();
                    seat.click(x, y);
                }
                return false;
            }))
            return "expected the " + name + " to close; " + s.why();
        return "";
    }
    // A new mission's wrist computer (over the area above the game bar, its
    // "Start Mission" at (500, 425) on it), then its briefing's box
    // (centred and raised by 65, its Done at (220, 430) on it).
    std::string closeBriefing(Seat& seat, Step& s, bool wristOnly = false) {
        const PictureSize pad = zarSize(corePath("gui/back/vizpad.zar"));
        const PictureSize box = zarSize(corePath("gui/back/tutor.zar"));
        const PictureSize bar = zarSize(corePath("gui/back/game_bar_long.zar"));
        const PictureSize small = faceSize("small");
        const Dialog wrist = dialog(seat, "vizpad", (800 - pad.width) / 2, (600 - bar.height - pad.height) / 2);
        const Dialog briefing = dialog(seat, "tutor", (800 - box.width) / 2, (600 - box.height) / 2 - 65);
        std::string closed = closeDialog(seat, s, wrist, wrist.x + 500, wrist.y + 425, "wrist_computer");
        if (closed.empty() && !wristOnly)
            closed = closeDialog(seat, s, briefing, briefing.x + 220 + small.width / 2,
                                 briefing.y + 430 + small.height / 2, "briefing");
        return closed;
    }

    // The briefing closed, then the World running: the checksum log grows.
    std::string closeBriefingWorldRuns(Seat& seat, Step& s) {
        if (std::string closed = closeBriefing(seat, s); !closed.empty()) return closed;
        const size_t frames = logLines(seat);
        if (!s.until([&] { return logLines(seat) > frames + 10; }))
            return "expected the checksum log to grow past " + std::to_string(frames + 10) + " lines; " +
                   std::to_string(logLines(seat)) + "; " + s.why();
        return "";
    }

    // Exit on the title, the end picture, a click: status 0.
    bool exitFromTitle(Seat& seat) {
        return step(seat.name() + ": Exit, the end picture, a click ends with status 0", 20,
                    [&](Step& s) -> std::string {
                        const std::string titlePicture = corePath("gui/back/title_screen.jpg");
                        const std::string endPicture = corePath("gui/back/exit_screen.jpg");
                        if (!s.until([&] { return showsTitle(seat, "title_again"); }))
                            return "expected the title; " + s.why();
                        // Exit, pressed again while the title stays three
                        // seconds on the load clock: a second press that a
                        // busy program takes after the first would land on
                        // the end picture and end the program unseen.
                        pressTitleButton(seat, titleExit);
                        auto pressed = std::make_unique<load_clock::Clock>();
                        int64_t differing = -1;
                        if (!s.until([&] {
                                if (!seat.program->running()) return true;
                                const std::string shot = seat.picture("exit");
                                if (shot.empty()) return false;
                                differing = seat.differing(shot, endPicture, 0, 0, 540, 300, jpegFuzzPercent);
                                if (differing == 0) return true;
                                if (pressed->seconds() > 3 &&
                                    seat.differing(shot, titlePicture, 0, 0, 540, 560, jpegFuzzPercent) == 0) {
                                    pressTitleButton(seat, titleExit);
                                    pressed = std::make_unique<load_clock::Clock>();
                                }
                                return false;
                            }))
                            return "expected the end picture; " + std::to_string(differing) + " pixels differ; " +
                                   s.why();
                        if (differing != 0)
                            return "expected the end picture; the program ended first with status " +
                                   std::to_string(seat.program->status());
                        const int status = clickEndPicture(seat);
                        if (status != 0) return "expected exit status 0; measured " + std::to_string(status);
                        return "";
                    },
                    true);
    }

    // The in-game menu's Exit Game, yes, and the title shows.
    std::string leaveToTitle(Seat& seat, Step& s) {
        const std::string left = leaveGame(seat, s);
        if (!left.empty()) return left;
        if (!s.until([&] { return showsTitle(seat, "title_again"); })) return "expected the title; " + s.why();
        return "";
    }

    // The seat's "zem.cfg" as the shut-down writes it whole (the display's
    // cursor mode, which a test's own settings never hold).
    static std::string settingsWritten(Seat& seat) {
        const std::string settings = seat.user.read("zem.cfg");
        if (settings.find("{display.cursorMode} = {") == std::string::npos)
            return "expected zem.cfg written whole by the shut-down; it holds:\n" + settings;
        return "";
    }

    // The "Loading Done..." lines in the seat's output so far.
    static size_t loadsDone(Seat& seat) {
        size_t n = 0;
        for (const std::string& line : lines(seat.output()))
            n += line.find("Loading Done...") != std::string::npos;
        return n;
    }

    // F6 until the quick save's file appears: pressed again every 3 s (the
    // game may not take keys yet), not at every poll, as a save under the
    // sanitizers takes seconds and a press that comes in after it starts a
    // second save, which makes a quick load pressed meanwhile do nothing.
    static std::string quickSave(Seat& seat, Step& s) {
        const std::string save = seat.user / "user/save/quick_save.sav";
        auto pressed = std::chrono::steady_clock::now();
        seat.key("F6");
        if (!s.until([&] {
                if (std::filesystem::exists(save)) return true;
                if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(3)) {
                    pressed = std::chrono::steady_clock::now();
                    seat.key("F6");
                }
                return false;
            }))
            return "expected " + save + "; " + s.why();
        return "";
    }

    // F7 until the quick save has loaded (one more "Loading Done..."):
    // pressed again every 5 s, as a press during a quick save or in the
    // lockout after it is not taken.
    static std::string quickLoad(Seat& seat, Step& s) {
        const size_t before = loadsDone(seat);
        auto pressed = std::chrono::steady_clock::now();
        seat.key("F7");
        if (!s.until([&] {
                if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(5)) {
                    pressed = std::chrono::steady_clock::now();
                    seat.key("F7");
                }
                return loadsDone(seat) > before;
            }))
            return "expected the quick save loaded (another \"Loading Done...\"); " + s.why();
        return "";
    }

    // The single-player menu from the title: its column of big buttons
    // from y = 200, New campaign first (wsingle_main.cpp), the title's
    // column above it gone. Its picture in *shown.
    static Region newCampaignButton() {
        const PictureSize big = faceSize("big");
        return {titleColumnX, 200, big.width, big.height};
    }
    static std::string openSinglePlayerMenu(Seat& seat, Step& s, std::string* shown) {
        const PictureSize big = faceSize("big");
        const Region titleColumnTop{titleColumnX, 50, big.width, 200 - 50};
        const Region newCampaign = newCampaignButton();
        const std::string titlePicture = corePath("gui/back/title_screen.jpg");
        pressTitleButton(seat, titleSinglePlayer);
        int64_t gone = -1, there = -1;
        if (!s.until([&] {
                seat.moveTo(790, 590);
                *shown = seat.picture("single_menu");
                if (shown->empty()) return false;
                gone = seat.differing(*shown, titlePicture, titleColumnTop.x, titleColumnTop.y, titleColumnTop.w,
                                      titleColumnTop.h, jpegFuzzPercent);
                there = seat.differing(*shown, titlePicture, newCampaign.x, newCampaign.y, newCampaign.w,
                                       newCampaign.h, jpegFuzzPercent);
                return gone == 0 && there > newCampaign.w * newCampaign.h / 4;
            }))
            return "expected the title's column gone above y = 200 and New campaign at y = 200; " +
                   std::to_string(gone) + " pixels above differ from the title picture, " + std::to_string(there) +
                   " of the button's; " + s.why();
        return "";
    }
    // New campaign: the character selection's picture fills the window, the
    // start characters' story in its list at (540, 50)-(730, 330).
    static std::string openCharacterSelection(Seat& seat, Step& s, const std::string& singleMenu) {
        const Region newCampaign = newCampaignButton(), story{540, 50, 190, 280};
        seat.click(newCampaign.x + newCampaign.w / 2, newCampaign.y + newCampaign.h / 2);
        int64_t changed = -1;
        if (!waitChange(seat, s, singleMenu, {0, 0, 800, 600}, 800 * 600 / 3, "character_selection", &changed))
            return "expected the character selection's picture; " + std::to_string(changed) + " pixels changed; " +
                   s.why();
        if (!waitChange(seat, s, singleMenu, story, 200, "character_story", &changed))
            return "expected a story in its list; " + std::to_string(changed) + " pixels changed; " + s.why();
        return "";
    }
    // Select, at (83, 396): the campaign's first mission loads.
    static std::string selectCharacter(Seat& seat, Step& s) {
        const Point select = selection::centre(selection::select);
        seat.click(select.x, select.y);
        if (!s.until([&] { return seat.output().find("Loading Done...") != std::string::npos; }))
            return "expected \"Loading Done...\" in the output; " + s.why();
        return "";
    }

    // Waits until the region of the seat's window differs from the picture
    // by more than `pixels`; the last count in *measured.
    static bool waitChange(Seat& seat, Step& s, const std::string& before, const Region& r, int64_t pixels,
                           const std::string& name, int64_t* measured) {
        return s.until([&] {
            const std::string shot = seat.picture(name);
            *measured = shot.empty() ? -1 : seat.differing(before, shot, r.x, r.y, r.w, r.h, sameFuzzPercent);
            return *measured > pixels;
        });
    }
};

// The next of the six members (after *member) selected alone by its keypad
// key, and its aimed shots turned on by T. The key is not pressed for the
// member already selected: a second press centres the view on it, which
// would move what the view was predicted to show.
inline void nextMemberAimed(Seat& player, int32_t* member, int32_t* selected) {
    *member = *member % 6 + 1;
    if (*member != *selected) player.key("KP_" + std::to_string(*member));
    *selected = *member;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    player.key("t");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

}  // namespace e2e
