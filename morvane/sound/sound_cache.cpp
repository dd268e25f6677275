/*
 * Reads whole sound files into memory and shares them by file name. A request to the cache finds
 * or makes the proxy for the name, and the proxy's load makes a Sound and fills it when one is
 * needed. The image must come from the sound library's allocator, because clear gives it back
 * there.
 */
#include "morvane/sound/sound_cache.h"

#include "morvane/file/file_manager.h"
#include "platform/sound/decoder.h"
#include "platform/sound/sound_library.h"

SoundCache soundCache(SoundCache::defaultBudget);

Sound::Sound() { clear(); }

Sound::~Sound() { clear(); }

void Sound::clear() {
    if (data) {
        platform::AIL_mem_free_lock(data);
        data = nullptr;
    }
    isPcm = 0;
    stereo = 0;
    size = 0;
    suffix = String();
}

bool Sound::load(const String& fileName) {
    // Whatever was loaded before goes first, so a failed load leaves the sound empty and not with
    // its old image.
    clear();
    File* file = fileManager.open(fileName, FILE_READ);
    if (!file) return false;
    const int32_t length = file->size();
    String extension;
    FileManager::splitPath(fileName, nullptr, nullptr, &extension);
    suffix = String(".") + extension;
    // A file whose size cannot be told, or no locked memory for it: nothing
    // is read into a missing block.
    data = length >= 0 ? platform::AIL_mem_alloc_lock(uint32_t(length)) : nullptr;
    if (!data) {
        file->release();
        clear();
        return false;
    }
    size = uint32_t(length);
    uint32_t got = 0;
    // A read may return less than was asked, so the loop goes on from where it stopped; zero or a
    // negative answer ends it.
    while (got < size) {
        const int32_t n = file->read(static_cast<uint8_t*>(data) + got, int32_t(size - got));
        if (n <= 0) break;
        got += uint32_t(n);
    }
    file->release();
    if (got < size) {
        clear();
        return false;
    }
    isPcm = platform::AIL_file_type(data, size) == platform::SOUND_FILE_PCM_WAV ? 1 : 0;
    platform::SoundFileInfo info;
    platform::AIL_WAV_info(data, size, &info);
    stereo = info.channels == 2 ? 1 : 0;
    name = fileName;
    return true;
}

Object* SoundProxy::load() {
    auto* sound = new Sound();
    if (!sound->load(name)) {
        sound->release();
        return nullptr;
    }
    return sound;
}

SoundCache::SoundCache(uint32_t budget) : ProxyCache(budget) {}

SoundCache::~SoundCache() {
    // A proxy unloads its sound and leaves the cache as it goes.
    for (auto& entry : proxies) delete entry.second;
    proxies.clear();
}

Sound* SoundCache::get(const String& fileName) {
    // Inserting a null entry finds an old proxy or makes room for a new one in a single lookup.
    auto [entry, inserted] = proxies.insertUnique(fileName, nullptr);
    if (inserted) entry->second = new SoundProxy(fileName);
    return static_cast<Sound*>(entry->second->get(this));
}
