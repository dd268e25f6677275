#pragma once
// A sound manager of its own over a temporary search path, with the sound
// library stand-in reset around it: sound files are written by the test,
// the calendar of the music pick is the test's, warnings are captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvane/file/file_manager.h"
#include "morvane/sound/sound_cache.h"
#include "morvane/sound/sound_manager.h"
#include "platform/sound/sound_library.h"
#include "support/temp_folder.h"
#include "support/warning_capture.h"
#include "tools/sound/sound_fixtures.h"

namespace sound_test {

inline int64_t calendarNow = 0;
inline int64_t testCalendar() { return calendarNow; }

class SoundManagerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::resetSoundLibrary();
        platform::setSoundDeviceless(true);
        created_ = fileManager.isCreated();
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(folder.path().c_str()));
        calendarNow = 0;
        SoundManager::setCalendarSource(&testCalendar);
        unloadSounds();
    }
    void TearDown() override {
        manager.shutdown();
        unloadSounds();
        platform::resetSoundLibrary();
        SoundManager::setCalendarSource(nullptr);
        fileManager.setSearchPath(String());
        fileManager.setCreated(created_);
    }

    // Sounds of earlier tests' folders leave the shared cache.
    static void unloadSounds() {
        while (Proxy* p = soundCache.leastRecent()) soundCache.unload(p);
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        folder.write(name, sound_fixtures::asString(bytes));
    }
    // A mono sound of n frames at 44,100 Hz, every frame non-zero.
    void writeSound(const std::string& name, uint32_t frames, uint16_t channels = 1) {
        write(name, sound_fixtures::wave16(std::vector<int16_t>(size_t(frames) * channels, 3000), channels, 44100));
    }
    void start() { ASSERT_TRUE(manager.init()); }
    std::vector<int16_t> mix(uint32_t frames) {
        std::vector<int16_t> out(size_t(frames) * 2);
        EXPECT_TRUE(platform::mixSoundFrames(out.data(), frames));
        return out;
    }
    const SampleRecord* record(int32_t key) const {
        for (const SampleRecord& r : manager.records)
            if (r.key == key) return &r;
        return nullptr;
    }
    std::vector<int32_t> keys() const {
        std::vector<int32_t> out;
        for (const SampleRecord& r : manager.records) out.push_back(r.key);
        return out;
    }

    TempFolder folder;
    WarningCapture warnings;
    SoundManager manager;

private:
    bool created_ = false;
};

}  // namespace sound_test
