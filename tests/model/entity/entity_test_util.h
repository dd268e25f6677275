#pragma once
// Helpers of the entity and World tests: a fresh World that is theWorld
// while it lives, sprite files written by the sprite writer into a scratch
// data folder, and an entity that records the operations its sequence
// program reaches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/entity/estream_test_util.h"
#include "model/entity/entity.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/sprite/sprite_data.h"
#include "support/data_folder.h"
#include "tools/sprite_file.h"

namespace entity_test {

// A World that is theWorld while it lives, with no texts left queued by an
// earlier one.
class WorldScope {
public:
    WorldScope() : old_(theWorld) {
        World::textQueue().clear();
        theWorld = &world;
    }
    ~WorldScope() {
        World::textQueue().clear();
        theWorld = old_;
    }
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;

    World world;

private:
    World* old_;
};

// Test sprites come from the shared recipe: frame f of direction d covers
// (-10 - f, -40 - d, 10 + f, d + 1), so an extent tells which was shown.
using Sequence = sprite_file::Sequence;
using SpriteRecipe = sprite_file::Recipe;
using sprite_file::frameExtent;

inline std::string spriteBytes(const SpriteRecipe& recipe) { return sprite_file::bytes(recipe); }

// A World over a scratch data folder that sprite files are written into.
class SpriteWorld : public WorldScope {
public:
    void writeSprite(const std::string& name, const SpriteRecipe& recipe) { data.write(name, spriteBytes(recipe)); }
    DataFolder data;
};

// An entity that writes down what its sequence program reaches.
class RecordingEntity : public Entity {
public:
    std::vector<std::string> calls;

    void onSequenceEnd() override { calls.push_back("end"); }
    void playSoundEvent(int32_t event) override { calls.push_back("sound " + std::to_string(event)); }
    void onSequenceRelease(const Integer3& o) override {
        calls.push_back("release " + std::to_string(o.x) + " " + std::to_string(o.y) + " " + std::to_string(o.z));
    }
    void onPickupFrame() override { calls.push_back("pickup"); }
    void attachOverlay(const String& sprite, const String& sequence, const Matrix3&) override {
        calls.push_back("overlay " + std::string(sprite.c_str()) + " " + sequence.c_str());
    }
};

// Made in the World's table and reset, as every class's in-World creation does.
template <class T = Entity>
T* addToWorld() {
    T* e = new T();
    if (!theWorld->addEntity(e)) {
        delete e;
        return nullptr;
    }
    e->reset();
    return e;
}

// The stream tests' own, so the tests of this folder, which compile
// together, see one bytesOf.
using estream_test::bytesOf;

// What a write through a binary stream over memory produced.
template <class Fn>
std::string writtenBy(Fn write) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        write(out);
    }
    std::string bytes = bytesOf(file->str());
    file->release();
    return bytes;
}

}  // namespace entity_test
