/*
 * Stands in for the real sound manager by turning each overridden call into one line of text with
 * its arguments, so a test can compare both the order and the values. Provider lookups give the
 * same index for any name, and opening a provider succeeds for any index.
 */
#pragma once
// A sound manager that records the calls applying the sound options makes, in
// order, and finds every provider at `providerIndex`.
#include <string>
#include <vector>

#include "morvane/sound/sound_manager.h"

class RecordingSoundManager : public SoundManager {
public:
    explicit RecordingSoundManager(int32_t providerIndex = 7) : providerIndex_(providerIndex) {}

    // Mutable because findProvider is const and still has to record its call.
    mutable std::vector<std::string> calls;

    int32_t findProvider(const String& name) const override {
        calls.push_back(std::string("findProvider ") + name.c_str());
        return providerIndex_;
    }
    bool openProvider(int32_t index) override {
        calls.push_back("openProvider " + std::to_string(index));
        return true;
    }
    void setMusicFolder(const String& folder) override { calls.push_back(std::string("setMusicFolder ") + folder.c_str()); }
    void setMusicVolume(int32_t v) override { calls.push_back("setMusicVolume " + std::to_string(v)); }
    void setSfxVolume(int32_t v) override { calls.push_back("setSfxVolume " + std::to_string(v)); }
    void setMasterVolume(int32_t v) override { calls.push_back("setMasterVolume " + std::to_string(v)); }
    void setSpeechVolume(int32_t v) override { calls.push_back("setSpeechVolume " + std::to_string(v)); }
    void setListenerPosition(float x, float y, float z) override {
        // Coordinates are cut toward zero, so 1.9 is recorded as 1.
        calls.push_back("setListenerPosition " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " +
                        std::to_string(int(z)));
    }

private:
    int32_t providerIndex_;
};
