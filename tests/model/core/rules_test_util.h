#pragma once
// Helpers of the rules tests: an entity that answers the statistics
// queries, a World for the draws, the saved-game flag for one scope, and
// the data files written into a scratch folder and loaded as the game does.
#include <gtest/gtest.h>

#include <string>

#include "model/core/attributes.h"
#include "model/core/game_data.h"
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"
#include "morvane/file/win32/win32_file_dev.h"
#include "support/temp_folder.h"

namespace rules_test {

// A character as the rules see it: a current block, a race name, a place.
class TestEntity : public Entity {
public:
    Attributes current;
    String race;

    const Attributes& currentAttributes() const override { return current; }
    String raceName() const override { return race; }
};

// A World that is theWorld while it lives.
class ScopedWorld {
public:
    ScopedWorld() : old_(theWorld) { theWorld = &world; }
    ~ScopedWorld() { theWorld = old_; }
    World world;

private:
    World* old_;
};

// Sets the saved-game flag for the life of the object.
class SavedGameScope {
public:
    explicit SavedGameScope(bool on = true) : old_(worldSavedGame) { worldSavedGame = on; }
    ~SavedGameScope() { worldSavedGame = old_; }

private:
    bool old_;
};

// The bytes an Attributes writes as its binary record, plus the three
// values that travel only as keys: equal images, equal records.
inline std::string image(const Attributes& a) {
    auto* file = new StringFile;
    BOStream out(file, Stream::Attach::adopt);
    a.writeRecord(out);
    std::string bytes(file->str().data(), file->str().length());
    bytes += char(a.temporaryEffect) + std::to_string(a.levSincePerk) + char(a.goneUpLevel);
    return bytes;
}

// A record with a different value in every field (flags and tags 0 or 1).
inline Attributes filled(int32_t seed = 1) {
    Attributes a;
    int32_t v = seed;
    for (int32_t& x : a.stats.values) x = v++;
    for (int32_t& x : a.traits.values) x = v++;
    for (int32_t& x : a.derived.values) x = v++;
    for (int32_t& x : a.skills.values) x = v++;
    for (uint8_t& x : a.skills.tags) x = uint8_t(v++ % 2);
    for (uint8_t& x : a.oTraits.flags) x = uint8_t(v++ % 3 == 0);
    for (int32_t& x : a.perks.ranks) x = -(v++);
    for (int32_t& x : a.chems.values) x = v++ * 1000;
    a.temporaryEffect = false;
    a.levSincePerk = 17;
    a.goneUpLevel = true;
    return a;
}

// A scratch folder on the file manager's search path for the test.
class DataFolder {
public:
    DataFolder() : device_(new Win32FileDevice(String(folder_.path().c_str()))) { fileManager.addDevice(device_); }
    ~DataFolder() {
        fileManager.removeDevice(device_);
        device_->release();
    }
    void write(const std::string& name, const std::string& text) const { folder_.write(name, text); }

private:
    TempFolder folder_;
    Win32FileDevice* device_;
};

// An AI table with ragged matrices: demeanours versus events has a short
// last row.
inline const char* const aiTable = R"(
natures = {Brave Coward Loner}
events = {Shot Saw Heard}
demeanours = {Calm Alert}
starting_demeanours = {0 1}
demeanours_versus_events = { {1 2} {3 4} {5} }
demeanours_versus_natures = { {10 20} {30 40} {50 60} }
)";

// A race table. Human races start at 5 6 6 4 7 7 5 with maxima of 10;
// Skarn has a broken separator after its third value. Race 2's punch rows
// stand together (levels 1 and 5); in the kick table a race-3 row parts
// them. Race 4's punch rows need unarmed 40, strength 6 and agility 8.
inline std::string raceTable(bool withHuman = true) {
    std::string t;
    if (withHuman) t += "statbase_Human = {{1,1,1,1,1,1,1},{5,6,6,4,7,7,5},{10,10,10,10,10,10,10}}\n";
    t += R"(
statbase_Skarn = {{1,2,3 4,5,6,7},{1,1,1,1,1,1,1},{9,9,9,9,9,9,9}}
statbase_Dog = { { 3, 3, 3, 3, 3, 3, 3 } , {4,4,4,4,4,4,4}, {7,7,7,7,7,7,7} }
locmap_Humanoid = {1,2,3,4,5,6,7,8}
locmap_Dog = {8,7,6}
usable_races = {ZEM Skarn Tribal}
punch_entities = {"entities/fist.ent" "entities/claw.ent" "entities/brass.ent"}
kick_entities = {"entities/kick.ent" "entities/stomp.ent"}
punch_table = { {2 0 1 0 0 0} {2 1 5 0 0 0} {4 0 1 0 0 0} {4 2 1 40 6 8} {7 1} }
kick_table = { {2 0 1 0 0 0} {3 1 1 0 0 0} {2 1 5 0 0 0} }
)";
    return t;
}

// Loads the tables into gameData from a scratch folder.
inline bool loadGameData(const std::string& ai = aiTable, const std::string& races = raceTable()) {
    DataFolder data;
    if (!ai.empty()) data.write("tables/aitable.txt", ai);
    if (!races.empty()) data.write("tables/races.txt", races);
    return gameData.load();
}

}  // namespace rules_test
