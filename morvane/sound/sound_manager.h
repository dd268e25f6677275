#pragma once
// The one sound service of the engine. It starts and stops the sound
// library (platform/sound/sound_library.h), plays short sounds on a fixed
// pool of 2D voices and, while a 3D provider is open, positioned sounds on a
// pool of 3D voices, and keeps a record for every sound a caller started
// under a non-zero key (an entity's table index, the speech key 77777) so
// the caller can ask whether it still plays, stop it, change it or drop it.
// It keeps looping positioned sounds alive around the listener, holds the
// four volumes and the chosen provider, and streams one random track of the
// music folder after another. The event manager polls it once a frame.
//
// Records and voices are plain fields, as callers and tests read them. The
// library's end callbacks reach the manager on the main thread only: its
// processEvents pumps them first. A voice taken from a busy sound ends that
// sound for its owner's record as a natural end would, so a later call
// under the old key never reaches the new sound.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "morvane/core/geometry.h"
#include "morvane/event/event_manager.h"
#include "platform/sound/sound_library.h"

class Sound;

// One library sample, 2D or 3D (exactly one of the handles is set).
class SampleVoice {
public:
    // A voice over a new handle of the driver or the provider; null when the
    // library has no handle left.
    static SampleVoice* create2D(int32_t index, platform::HDIGDRIVER driver);
    static SampleVoice* create3D(int32_t index, platform::HPROVIDER provider);

    void start();
    // Ends what plays (without a callback) and lets its sound go.
    void stop();
    // Lets the sound go and gives the handle back; the caller deletes the voice.
    void release();
    // Holds one reference to the sound it plays (null: none), letting the
    // previous one go.
    void hold(Sound* sound);
    void setVolume(int32_t v);
    void setPan(int32_t p);  // 2D voices only
    void setPosition(const Vec3& position, const Vec3& velocity);
    // The library's status; 2 (SMP_DONE) is idle, 0 with no handle.
    uint32_t status() const;

    // The library's end-of-sample callbacks: the voice comes from user-data
    // slot 0.
    static void onEnd2D(platform::HSAMPLE sample);
    static void onEnd3D(platform::H3DSAMPLE sample);

    int32_t index = 0;  // in its pool, 0..14
    int32_t type = -1;  // sound type of what it plays; -1 idle
    int32_t volume = 0;
    Vec3 position;
    Sound* sound = nullptr;
    platform::HSAMPLE sample2D = nullptr;
    platform::H3DSAMPLE sample3D = nullptr;
};

// One keyed sound.
struct SampleRecord {
    int32_t key = 0;  // never 0 in the records
    int32_t voiceIndex = -1;
    SampleVoice* voice = nullptr;  // while it plays
    uint8_t is3D = 0;
    Vec3 position;
    Vec3 velocity;  // passed along, without effect on playback
    float distance = 0;  // from the listener at the last update
    float minDistance = 0;
    float maxDistance = 0;
    int32_t type = 0;  // 0 effects, 1 speech, 2..8 positioned kinds (5: outlives its sample)
    int32_t volume = 0;
    float pan = 64;
    uint8_t loop = 0;
    uint8_t playing = 0;
    uint8_t stereo = 0;     // stereo sounds always play on 2D voices
    uint8_t on2DVoice = 0;  // plays (or played) through a 2D voice
    String name;
};

class SoundManager : public EventDevice {
public:
    static constexpr int32_t voiceCount = 15;
    static constexpr int32_t providerSlots = 32;
    // The provider start-up opens.
    static constexpr const char* defaultProvider = "miles fast 2d positional audio";
    static constexpr const char* noProviderName = "No 3D Sound";

    // A static object's count starts at 2, so no release deletes it.
    SoundManager();
    ~SoundManager() override;
    String className() const override { return String("SoundManager"); }

    // Starts the library, the 2D voices and the default provider and
    // registers with the event manager. False ("Sound Init Failed") when the
    // library does not start.
    bool init();
    // Safe when init never ran or failed.
    void shutdown();

    // Keyed sounds. Key 0 plays and forgets; a new sound under a key stops
    // and replaces the one it had.
    void playSample(int32_t key, const String& name, bool loop, int32_t type);
    void playSample3D(int32_t key, const String& name, const Vec3& position, const Vec3& velocity, float minDistance,
                      float maxDistance, bool loop, int32_t type);
    bool isPlaying(int32_t key) const;
    void stopSample(int32_t key);
    void removeSample(int32_t key);
    void setSampleVolume(int32_t key, int32_t volume);
    void setSamplePan(int32_t key, int32_t pan);
    void setSamplePosition(int32_t key, const Vec3& position, const Vec3& velocity);
    void setSampleDistances(int32_t key, float maxDistance, float minDistance);
    void restartSample(int32_t key);
    void stopAllSamples();
    void stopAll();
    virtual void setListenerPosition(float x, float y, float z);
    void onSampleDone(int32_t voiceIndex, bool is2D);

    // Volumes: effects and speech are kept within 0..127, master and music
    // are stored as given (the library clamps what it is given).
    virtual void setMasterVolume(int32_t v);
    virtual void setMusicVolume(int32_t v);
    virtual void setSfxVolume(int32_t v);
    virtual void setSpeechVolume(int32_t v);
    int32_t getMasterVolume() const { return masterVolume; }
    int32_t getMusicVolume() const { return musicVolume; }
    int32_t getSfxVolume() const { return sfxVolume; }
    int32_t getSpeechVolume() const { return speechVolume; }

    // Music: the folder is taken only when the file manager can list it.
    virtual void setMusicFolder(const String& folder);
    String getMusicFolder() const { return musicFolder; }
    void playRandomMusic();
    // Plays a file (a native name) looping, with no end callback.
    void playMusicFile(const String& fileName);
    void pauseStream();
    void resumeStream();
    static void onStreamDone(platform::HSTREAM stream);

    // 3D providers: indices are places in the provider table counted from
    // 1; 0 is "No 3D Sound".
    void enumerateProviders();
    virtual int32_t findProvider(const String& name) const;
    virtual bool openProvider(int32_t index);
    void closeProvider();
    std::vector<String> listProviders() const { return providerNames; }
    int32_t currentProvider() const;

    // Pumps the library's end callbacks, then starts the next track when
    // one ended. Always false.
    bool processEvents() override;
    // For the movie player.
    platform::HDIGDRIVER getDriver() const { return driver; }
    // The file decoded to a PCM WAV image in the library's locked memory
    // (free it with AIL_mem_free_lock), its size in *size; null when it
    // cannot be read or decoded.
    void* loadSoundData(const String& name, uint32_t* size = nullptr);

    // The calendar time in seconds that picks the random track; tests
    // replace it (null restores the system's).
    using CalendarSource = int64_t (*)();
    static void setCalendarSource(CalendarSource source);
    // The manager that started the library: the library's callbacks go to it.
    static SoundManager* active;
    // Sees every playSample request (key, name, loop, type) before it is
    // served, whether or not the library runs: tests record the interface
    // click through it. Empty by default.
    using PlayObserver = std::function<void(int32_t key, const String& name, bool loop, int32_t type)>;
    static PlayObserver playObserver;

    uint8_t musicDone = 0;
    String musicFolder;
    int32_t musicVolume = 127;
    int32_t speechVolume = 127;
    int32_t sfxVolume = 127;
    int32_t masterVolume = 127;
    Vec3 listener;
    int32_t openProviderIndex = 0;
    std::vector<String> providerNames;
    std::vector<int32_t> providerIndices;
    platform::HPROVIDER provider = nullptr;
    platform::HDIGDRIVER driver = nullptr;
    platform::HSTREAM stream = nullptr;
    std::array<platform::HPROVIDER, providerSlots> providerTable{};
    int32_t providerCount = 0;  // slots of the table in use (at most 31)
    std::vector<SampleVoice*> voices2D;
    std::vector<SampleVoice*> voices3D;
    std::vector<SampleRecord> records;

private:
    SampleRecord* find(int32_t key);
    const SampleRecord* find(int32_t key) const;
    int32_t typeVolume(int32_t type) const { return type == 1 ? speechVolume : sfxVolume; }
    SampleRecord newRecord(int32_t key, const String& name, bool loop, int32_t type) const;
    // Replaces the key's record (stopping it first) or appends it; key 0
    // records nothing.
    void store(const SampleRecord& record);
    void startVoice2D(int32_t key, Sound* sound, bool loop, int32_t type);
    void startVoice3D(int32_t key, Sound* sound, const Vec3& position, const Vec3& velocity, float minDistance,
                      float maxDistance, bool loop, int32_t type);
    // Stops a busy voice for a new sound, ending its old sound's record.
    void steal(SampleVoice* voice, bool is2D);
    void restartRecord(int32_t key);
    void updateRecords(float x, float y, float z);
    // Stops the record's voice and clears its links.
    void halt(SampleRecord& record);
    void releaseVoices(std::vector<SampleVoice*>& pool);
};

extern SoundManager soundManager;
