// A window's local pause of the World, known by the World's serial.
#pragma once

#include <cstdint>

class World;

// One local pause of theWorld, held by a window for its life: released
// only into the World it was taken on, never into a later World (a load
// or a new mission) that took the same address.
class WorldPause {
public:
    WorldPause() = default;
    // A holder that ends (an exception out of a modal loop, say) gives its
    // pause back.
    ~WorldPause() { release(); }
    WorldPause(const WorldPause&) = delete;
    WorldPause& operator=(const WorldPause&) = delete;
    // Pauses the World and remembers it; a pause already held is kept.
    void take(World& world);
    // Undoes the pause if theWorld is still the World paused; forgets it
    // either way.
    void release();
    bool held() const { return serial_ != 0; }
    // theWorld while it is the World paused, else null; it never reads a
    // World that is gone, even one theWorld was left naming.
    World* world() const;

private:
    uint64_t serial_ = 0;
};
