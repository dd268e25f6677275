#pragma once
// While one of these lives, entity files read by name (EntityRegistry::
// loadEntityFile) come from disk once and from memory after that. A World
// load keeps one for its entity passes: every character it places loads its
// race's punch and kick weapons from entity files in its fix-ups, so five
// hundred characters would read the same two files a thousand times. Data
// files do not change while a World loads; the cache ends with the load, and
// saving an entity file by name in the meantime empties it. Scopes
// nest; the bytes go when the outermost ends. One thread's loads only.
#include "morvane/string/string.h"

class EntityFileCache {
public:
    EntityFileCache();
    ~EntityFileCache();
    EntityFileCache(const EntityFileCache&) = delete;
    EntityFileCache& operator=(const EntityFileCache&) = delete;

    // Whether a cache is active; then the file's bytes, read once.
    static bool active();
    // The bytes of the file, from memory when read before; false when the
    // file cannot be read (not remembered, so a later read tries again).
    static bool read(const String& path, String& bytes);
    // Forgets every file read (one was written).
    static void forgetAll();
};
