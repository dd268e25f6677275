#pragma once
// The process tests' kit: the program itself, started under a virtual X
// server of the kit's own on a data folder and a user folder of the test's
// own, its window found by its caption, clicks and keys sent to it through
// xdotool, pictures of it taken with ImageMagick's import and compared by
// region with compare. Every picture a test takes is kept, with the
// program's output, when the test fails.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display/xvfb_util.h"
#include "gui/xdo_tool.h"
#include "support/child_environment.h"
#include "support/demo_data.h"
#include "support/temp_folder.h"

namespace e2e {

// The tools the kit runs; a test skips when one is missing.
inline std::string missingTools() {
    std::string missing;
    for (const char* tool : {"Xvfb", "xdotool", "import", "compare", "convert"})
        if (xvfb::findProgram(tool).empty()) missing += std::string(missing.empty() ? "" : ", ") + tool;
    return missing;
}

// The demo data set, generated once per test program into its own folder.
inline const TempFolder& dataSet() {
    static const TempFolder folder("zem-e2e-data");
    static const bool written = (demo_data_test::generate(folder.path(), {}, 2), true);
    (void)written;
    return folder;
}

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
    bool running() {
        if (pid_ <= 0 || ended_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return !ended_;
    }
    // Waits up to `seconds` for the end: the exit status (128 + signal for
    // a signal), or -1 while it still runs.
    int waitForEnd(int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return running() ? -1 : status_;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
};

// Waits up to `seconds` for the condition.
template <typename Condition>
bool waitFor(Condition condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The fixture: a virtual X server, a user folder, the program's output and
// the pictures taken, kept in a folder named on failure.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = missingTools();
        if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
        ASSERT_TRUE(std::filesystem::exists(dataSet() / "core")) << "the demo data set was not generated";
        x_ = std::make_unique<xvfb::VirtualX>(xvfb::findProgram("Xvfb"));
        ASSERT_FALSE(x_->display().empty()) << "the virtual X server did not start";
    }
    void TearDown() override {
        program.reset();
        if (HasFailure() && !pictures_.empty()) {
            const std::string keep = testing::TempDir() + "zem_e2e_" + std::to_string(getpid());
            std::filesystem::create_directories(keep);
            std::error_code ec;
            for (const std::string& p : pictures_)
                std::filesystem::copy_file(p, keep + "/" + std::filesystem::path(p).filename().string(),
                                           std::filesystem::copy_options::overwrite_existing, ec);
            std::filesystem::copy_file(outputPath(), keep + "/output.txt",
                                       std::filesystem::copy_options::overwrite_existing, ec);
            std::printf("The pictures and the program's output are kept in %s\n", keep.c_str());
        }
        x_.reset();
    }

    std::vector<std::string> displayEnv() const { return {"DISPLAY=" + x_->display()}; }
    std::string outputPath() const { return work / "output.txt"; }
    std::string output() const { return work.read("output.txt"); }

    // Starts the program on the data set with the user folder.
    void start(const std::vector<std::string>& args = {}) {
        std::vector<std::string> env = displayEnv();
        // SDL's X11 back-end leaves a block of the system's message-bus
        // library behind at exit, which the leak checker would report.
        env.insert(env.end(), {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ZEM_USER_DIR=" + user.path(),
                               "ASAN_OPTIONS=detect_leaks=0"});
        program = std::make_unique<Program>(ZEM_PROGRAM, args, dataSet().path(), env, outputPath());
    }
    // The program's window by its caption, waited for up to `seconds`.
    std::unique_ptr<xdo::Window> findWindow(const std::string& caption, int seconds = 20) {
        return std::make_unique<xdo::Window>(caption, displayEnv(), seconds);
    }

    // A picture of the window (import), named after the step; its path, or
    // empty when import failed.
    std::string picture(const xdo::Window& window, const std::string& step) {
        const std::string path = work / (std::to_string(pictures_.size()) + "_" + step + ".png");
        const int status = xvfb::runProgram(
            {xvfb::findProgram("import"), "-window", window.windowId(), path}, displayEnv(), 30);
        if (status != 0) return std::string();
        pictures_.push_back(path);
        return path;
    }

    // Pixels of the region (x, y, w, h) of two pictures whose colours differ
    // by more than the fuzz (a share of the full scale, as compare takes it);
    // -1 when the tools failed.
    int64_t differingPixels(const std::string& a, const std::string& b, int32_t x, int32_t y, int32_t w,
                            int32_t h, double fuzzPercent) {
        const std::string geometry =
            std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
        const std::string ca = work / ("crop_a_" + std::to_string(crops_) + ".png");
        const std::string cb = work / ("crop_b_" + std::to_string(crops_++) + ".png");
        for (const auto& [from, to] : {std::pair{a, ca}, std::pair{b, cb}})
            if (xvfb::runProgram({xvfb::findProgram("convert"), from, "-crop", geometry, "+repage", to}, {}, 30) != 0)
                return -1;
        // compare writes its figure to standard error and answers 1 when the
        // pictures differ: the figure is read from a file.
        const std::string metric = work / "metric.txt";
        const std::string script = xvfb::findProgram("compare") + " -metric AE -fuzz " + std::to_string(fuzzPercent) +
                                   "% '" + ca + "' '" + cb + "' null: 2>'" + metric + "'";
        const int status = std::system(script.c_str());
        if (status == -1 || WEXITSTATUS(status) > 1) return -1;
        std::istringstream in(work.read("metric.txt"));
        double pixels = -1;
        in >> pixels;
        return int64_t(pixels);
    }

    TempFolder user{"zem-e2e-user"};
    TempFolder work{"zem-e2e-work"};
    std::unique_ptr<Program> program;

private:
    std::unique_ptr<xvfb::VirtualX> x_;
    std::vector<std::string> pictures_;
    int32_t crops_ = 0;
};

}  // namespace e2e
