#pragma once
// Sound files, loaded once and shared. The SoundCache maps a file name
// (letter case ignored) to a SoundProxy, which loads the whole file image
// into a Sound on request; the cache keeps the loaded sounds within a byte
// budget and unloads the least recently requested beyond it. A voice holds
// its own reference to the Sound it plays, so an unloaded sound lives on
// until the voice lets it go.
//
// The image is handed to the sound library as it was read: decoding is the
// library's task when a voice is given it (platform/sound/sound_library.h).
#include <cstdint>

#include "morvane/core/proxy.h"

class Sound : public Object {
public:
    // One reference, for the creator; nothing loaded.
    Sound();
    ~Sound() override;

    String className() const override { return String("Sound"); }
    // Bytes of the file image: what the cache's budget counts.
    uint32_t memoryUsage() const override { return size; }

    // Frees the image; every field back to empty.
    void clear();
    // Reads the whole file through the file manager into locked memory from
    // the sound library. False (and empty) when it cannot be opened, read in
    // full, or when no memory can be had for it.
    bool load(const String& fileName);
    // "." and the file name's extension, such as ".wav".
    String getSuffix() const { return suffix; }

    // The file image, from AIL_mem_alloc_lock; null when nothing is loaded.
    void* data = nullptr;
    String name;
    // The library reports a PCM WAV.
    uint8_t isPcm = 0;
    // The library reports a two-channel WAV.
    uint8_t stereo = 0;
    uint32_t size = 0;
    String suffix;
};

class SoundProxy : public Proxy {
public:
    explicit SoundProxy(const String& fileName) : name(fileName) {}
    ~SoundProxy() override = default;

    // The file name as its first caller gave it.
    String name;

protected:
    Object* load() override;
};

class SoundCache : public ProxyCache {
public:
    static constexpr uint32_t defaultBudget = 10485760;

    explicit SoundCache(uint32_t budget);
    // Deletes every proxy, unloading its sound.
    ~SoundCache() override;

    String className() const override { return String("SoundCache"); }
    // The sound of a file name with one reference for the caller (who
    // releases it), loading it if needed; null when the file cannot be
    // loaded. Every name asked for keeps its entry, loaded or not, and a
    // failed one is tried again on the next request.
    Sound* get(const String& fileName);

    size_t entries() const { return proxies.size(); }

    ProxyMap<SoundProxy> proxies;
};

extern SoundCache soundCache;
