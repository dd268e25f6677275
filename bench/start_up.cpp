// The program's start: the application's init over the demo data set (the
// display a memory screen, sound on the device-less mixer), the first drawn
// frame of the title screen (its intro already played) and uninit.
// - startUp: one whole start, first frame and shut-down;
// - plainReads: reading every file that start opens into memory with plain
//   reads, the floor a start cannot go below.
// Reported per start and as a multiple of the plain reads. Goal: a start
// under 250 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "front/menu_state.h"
#include "front/main.h"
#include "front/main_menu.h"
#include "morvane/core/log.h"
#include "morvane/display/display_manager.h"
#include "morvane/file/file_device.h"
#include "morvane/file/file_manager.h"
#include "morvane/render/render_manager.h"
#include "morvane/style/style_manager.h"
#include "morvane/window/window_manager.h"
#include "platform/sound/sound_library.h"
#include "support/memory_display.h"
#include "support/temp_folder.h"
#include "tools/demo_data/generator.h"

namespace bench_start_up {

// Swallows the debug output.
class NullFile : public File {
public:
    NullFile() : File(2) {}
    int32_t read(void*, int32_t) override { return -1; }
    int32_t write(const void*, int32_t n) override { return n; }
    int32_t size() override { return 0; }
    int32_t tell() override { return 0; }
};

class BenchDisplayDevice : public DisplayDevice {
public:
    Display* createDisplay() override {
        auto* d = new MemoryDisplay(640, 480);
        d->keepLists = false;
        return d;
    }
    String key() override { return String("bench"); }
    bool isPreferred() override { return true; }
};

BenchDisplayDevice* device = nullptr;
bool registerDevice() {
    displayManager.addDevice(device);
    return true;
}

// Passes everything to the device it wraps, writing down the names of the
// files opened for reading.
class RecordingDevice : public FileDevice {
public:
    RecordingDevice(FileDevice* inner, std::set<std::string>* opened) : inner_(RefPtr<FileDevice>::share(inner)), opened_(opened) {}
    File* open(const String& name, uint32_t flags) override {
        File* f = inner_->open(name, flags);
        String resolved;
        if (f && !(flags & FILE_WRITE) && inner_->resolve(name, resolved, true))
            opened_->insert(std::string(resolved.c_str(), resolved.length()));
        return f;
    }
    bool remove(const String& n) override { return inner_->remove(n); }
    bool rename(const String& a, const String& b) override { return inner_->rename(a, b); }
    bool stat(const String& n, FileStat& out) override { return inner_->stat(n, out); }
    bool makeDirectory(const String& n) override { return inner_->makeDirectory(n); }
    bool removeDirectory(const String& n) override { return inner_->removeDirectory(n); }
    bool getFolder(const String& f, FolderInfo& out, const String& p) override { return inner_->getFolder(f, out, p); }
    bool resolve(const String& n, String& out, bool must) override { return inner_->resolve(n, out, must); }
    bool exists(const String& n) override { return inner_->exists(n); }

private:
    RefPtr<FileDevice> inner_;
    std::set<std::string>* opened_;
};

struct Setting {
    std::string data, user;
    std::vector<std::string> files;  // what a start opens
    bool ready = false;
};
Setting setting;

// The first frame of the title screen, then shut-down.
void titleFrameAndUninit(GameApplication& app) {
    introPlayed = 1;
    auto* menus = new WMenuManager(app.windowManager);
    app.render();
    delete menus;
    app.uninit();
    menuManager = nullptr;
}

void prepare() {
    if (setting.ready) return;
    setting.ready = true;
    // Folders of this run under the system's temporary folder ($TMPDIR),
    // removed when the program ends.
    static TempFolder data("zem-bench-start"), user("zem-bench-user");
    if (data.path().empty() || user.path().empty()) std::abort();
    setting.data = data.path();
    setting.user = user.path();
    demo_data::Options o;
    o.out = setting.data;
    o.jobs = 3;
    o.sheets = false;
    std::ostringstream log;
    demo_data::generate(o, log);
    std::filesystem::current_path(setting.data);
    setenv("ZEM_USER_DIR", setting.user.c_str(), 1);
    static NullFile quiet;
    setDebugStream(&quiet);
    static Log::Output silent = [](const char*) { return 0; };
    warningLog.setOutput(silent);
    device = new BenchDisplayDevice;
    DisplayBackEnds mine;
    mine.directX7 = &registerDevice;
    displayManager.setBackEnds(mine);
    platform::setSoundDeviceless(true);

    // One start with every file device wrapped once the search path is set.
    std::set<std::string> opened;
    GameApplication app;
    const auto steps = StandardApplication::startUpSteps();
    for (size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i].run(app) && steps[i].onFailure != StandardApplication::StartUpStep::OnFailure::none) std::abort();
        if (i == 4) {  // the search path is mounted
            std::vector<FileDevice*> devices;
            for (Object* d : fileManager.objects()) devices.push_back(static_cast<FileDevice*>(d));
            std::vector<RefPtr<FileDevice>> held;
            for (FileDevice* d : devices) held.push_back(RefPtr<FileDevice>::share(d));
            fileManager.releaseObjects();
            for (FileDevice* d : devices) {
                auto* r = new RecordingDevice(d, &opened);
                fileManager.addObject(r);
                r->release();
            }
        }
    }
    titleFrameAndUninit(app);
    setting.files.assign(opened.begin(), opened.end());
}

void resetBetweenStarts() {
    displayManager.releaseObjects();
    renderManager.releaseObjects();
    std::vector<Style*> styles;
    styleManager.getStyles(styles);
    for (Style* s : styles) styleManager.removeStyle(s);
    platform::resetSoundLibrary();
    platform::setSoundDeviceless(true);
    resetMenuState();
}

void startUp(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        GameApplication app;
        if (!app.init()) {
            state.SkipWithError("start-up failed");
            return;
        }
        titleFrameAndUninit(app);
        state.PauseTiming();
        resetBetweenStarts();
        state.ResumeTiming();
    }
}

void plainReads(benchmark::State& state) {
    prepare();
    std::vector<char> buffer;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& f : setting.files) {
            const int fd = ::open(f.c_str(), O_RDONLY);
            if (fd < 0) continue;
            const off_t size = lseek(fd, 0, SEEK_END);
            lseek(fd, 0, SEEK_SET);
            buffer.resize(size_t(size));
            bytes += read(fd, buffer.data(), buffer.size());
            close(fd);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["files"] = double(setting.files.size());
    benchmark::DoNotOptimize(bytes);
}

}  // namespace bench_start_up

ZEM_BENCH_PROGRAM(start_up)(int argc, char** argv) {
    const std::vector<bench::Member> members = {{"startUp", startUp, benchmark::kMillisecond, 1.0},
                                                {"plainReads", plainReads, benchmark::kMillisecond, 0.5}};
    const int status = bench::runRounds(argc, argv, members, [](const bench::Times& times) {
        if (auto r = bench::ratio(times, "startUp", "plainReads"))
            std::printf("startUp: %.1f ms per start (goal: under 250 ms) = %.1fx reading its %zu files\n",
                        *bench::median(times, "startUp") * 1000.0, *r, setting.files.size());
    });
    std::error_code ec;
    if (!setting.data.empty()) std::filesystem::remove_all(setting.data, ec);
    if (!setting.user.empty()) std::filesystem::remove_all(setting.user, ec);
    return status;
}
