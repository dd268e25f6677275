#include "main.h"

#include <memory>

#include "game/core/options.h"
#include "game/gui/wlog.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/render/render_manager.h"

namespace {

// Standard error as a File: where the crash log goes when its file cannot be
// opened.
class StderrFile : public File {
public:
    int32_t read(void*, int32_t) override { return -1; }
    int32_t write(const void* buffer, int32_t count) override {
        return int32_t(std::fwrite(buffer, 1, size_t(count), stderr));
    }
    int32_t size() override { return 0; }
    int32_t tell() override { return 0; }
};

}  // namespace

void writeCrashLog(File& out) {
    for (const String& entry : WLog::messageHistory()) {
        if (entry.isEmpty()) continue;
        uint32_t n = entry.length();
        if (entry[n - 1] == '\n') --n;
        out.write("\"", 1);
        out.write(entry.c_str(), int32_t(n));
        out.write("\"\r\n", 3);
    }
    out.flush();
}

void writeCrashLog() {
    File* file = fileManager.open(String("/c:/zem_log.txt"), FILE_WRITE);
    if (file) {
        writeCrashLog(*file);
        file->release();
        return;
    }
    StderrFile log;
    log.addRef();  // lives on the stack; never deleted by a release
    writeCrashLog(log);
}

void installGameHooks() {
    setWarningLineHook([](const char* line) { WLog::addLine(String(line)); });
    renderManager.setOptions(&options.render);
}

int gameMain(std::vector<String>& /*arguments*/) {
    installGameHooks();
    int status = 0;
    try {
        auto app = std::make_unique<GameApplication>();
        if (app->init())
            app->run();
        else
            status = 1;
        app->uninit();
    } catch (const Exception& e) {
        String message = e.what();
        Log::reportTo(warningLog, "main", 357, "%s", message.c_str());
        writeCrashLog();
        Log::reportTo(fatalLog, "main", 359, "%s", message.c_str());
        status = 1;
    }
    return status;
}
