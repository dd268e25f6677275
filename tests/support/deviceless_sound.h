#pragma once
// The sound manager started on the device-less mixer for the life of the
// object, with an empty sound cache before and after, so that tests can
// read what it records and plays without a sound device.
#include <gtest/gtest.h>

#include "morvane/sound/sound_cache.h"
#include "morvane/sound/sound_manager.h"
#include "platform/sound/sound_library.h"

class DevicelessSound {
public:
    DevicelessSound() {
        platform::resetSoundLibrary();
        platform::setSoundDeviceless(true);
        unloadCachedSounds();
        started = soundManager.init();
        EXPECT_TRUE(started);
    }
    ~DevicelessSound() {
        soundManager.shutdown();
        unloadCachedSounds();
        platform::resetSoundLibrary();
    }
    DevicelessSound(const DevicelessSound&) = delete;
    DevicelessSound& operator=(const DevicelessSound&) = delete;

    static void unloadCachedSounds() {
        while (Proxy* p = soundCache.leastRecent()) soundCache.unload(p);
    }

    bool started = false;
};
