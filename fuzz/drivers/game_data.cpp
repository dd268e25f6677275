// The game data files: the input up to its first NUL is "tables/aitable.txt",
// the rest "tables/races.txt". Whatever they hold: loading ends, every
// lookup by race index and name answers within the tables, matrix cells
// outside the rows answer -1, and the unarmed lookups answer an index from
// the table or -1.
#include <algorithm>
#include <cstring>

#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/memory_device.h"
#include "model/core/game_data.h"
#include "model/entity/entity.h"
#include "tools/demo_data/tables.h"

namespace fuzz_game_data {

namespace {

// An actor whose attributes and race name are plain fields, so that readFiles can set them and the
// unarmed lookups read them back through the overrides.
class Character : public Entity {
public:
    Attributes current;
    String race;
    const Attributes& currentAttributes() const override { return current; }
    String raceName() const override { return race; }
};

// Accepts -1 as no entity. Other values must stand in the second cell of a row with at least six
// cells, so a short row such as {7 1} can't vouch for entity 1.
bool inTable(int32_t entity, const std::vector<std::vector<int32_t>>& table) {
    if (entity == -1) return true;
    for (const std::vector<int32_t>& row : table)
        if (row.size() >= 6 && row[1] == entity) return true;
    return false;
}

}  // namespace

namespace {

// bothFiles tells whether the input had a NUL, and so whether a races file was mounted. A load
// that succeeds without one fails the check.
void readFiles(bool bothFiles) {
    GameData game;
    const bool loaded = game.load();
    if (!loaded) return;
    FUZZ_CHECK(bothFiles);
    FUZZ_CHECK(game.raceNames.size() == size_t(GameData::raceCount));
    FUZZ_CHECK(game.baseStats.size() == game.raceNames.size() && game.hitLocations.size() == game.raceNames.size());
    // Runs from one below the first index to one past the last. The answers are dropped: here the
    // calls only have to return.
    for (int32_t race = -1; race <= GameData::raceCount; ++race) {
        game.getRaceBaseStats(race);
        game.getHitLocationMap(race);
        game.getTraitType(race);
    }
    // The two matrices may differ in row count, so the larger one sets the range and its last row
    // number lies outside both.
    const int32_t rows = int32_t(std::max(game.demeanoursVersusEvents.size(), game.demeanoursVersusNatures.size()));
    for (int32_t row = -1; row <= rows; ++row)
        for (int32_t column = -1; column <= 12; ++column) {
            // The signs are tested before the casts, as -1 would turn into a huge size_t. Each row
            // has its own length: with a third row of {5}, row 2 column 1 is outside and must
            // answer -1.
            const bool eventCell = row >= 0 && size_t(row) < game.demeanoursVersusEvents.size() && column >= 0 &&
                                   size_t(column) < game.demeanoursVersusEvents[size_t(row)].size();
            if (!eventCell) FUZZ_CHECK(game.getDemeanourEventWeight(column, row) == -1);
            game.getDemeanourNatureWeight(column, row);
        }
    // Only asks for some index, not the name's own position, so a name listed twice still passes.
    for (const String& n : game.natures) FUZZ_CHECK(game.getNatureIndex(n) >= 0);
    Character actor;
    actor.current.skills[Skills::unarmed] = 60;
    actor.current.stats[Stats::strength] = 6;
    actor.current.stats[Stats::agility] = 6;
    actor.current.traits[Traits::experience] = 20000;
    for (int32_t race = 0; race < GameData::raceCount; race += 2) {
        // In range because the size of raceNames was checked against raceCount above.
        actor.race = game.raceNames[size_t(race)];
        FUZZ_CHECK(inTable(game.getPunchEntity(actor), game.punchTable));
        FUZZ_CHECK(inTable(game.getKickEntity(actor), game.kickTable));
    }
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    const uint8_t* end = data + size;
    // For the five bytes "ab", NUL, "cd" the files get 2 and 5 - 2 - 1 = 2 bytes. Without a NUL,
    // split equals end and no races file is added; a NUL as the last byte adds an empty one.
    const uint8_t* split = std::find(data, end, uint8_t(0));
    auto* device = new MemoryFileDevice;
    device->add("tables/aitable.txt", data, size_t(split - data));
    if (split != end) device->add("tables/races.txt", split + 1, size_t(end - split - 1));
    {
        // The inner block ends the mount before the driver drops its own reference to the device.
        MountedFiles mounted(device);
        readFiles(split != end);
    }
    device->release();
}

std::vector<std::string> seeds() {
    const std::string ai =
        "natures = {Brave Coward Loner}\n"
        "events = {Shot Saw Heard}\n"
        "demeanours = {Calm Alert}\n"
        "starting_demeanours = {0 1}\n"
        "demeanours_versus_events = { {1 2} {3 4} {5} }\n"
        "demeanours_versus_natures = { {10 20} {30 40} {50 60} }\n";
    const std::string races =
        "statbase_Human = {{1,1,1,1,1,1,1},{5,6,6,4,7,7,5},{10,10,10,10,10,10,10}}\n"
        "statbase_Skarn = {{1,2,3 4,5,6,7},{1,1,1,1,1,1,1},{9,9,9,9,9,9,9}}\n"
        "statbase_Dog = { { 3, 3, 3, 3, 3, 3, 3 } , {4,4,4,4,4,4,4}, {7,7,7,7,7,7,7} }\n"
        "locmap_Humanoid = {1,2,3,4,5,6,7,8}\n"
        "locmap_Dog = {8,7,6}\n"
        "usable_races = {ZEM Skarn Tribal}\n"
        "punch_entities = {\"entities/fist.ent\" \"entities/claw.ent\"}\n"
        "kick_entities = {\"entities/kick.ent\"}\n"
        "punch_table = { {2 0 1 0 0 0} {2 1 5 0 0 0} {4 0 1 0 0 0} {4 2 1 40 6 8} {7 1} }\n"
        "kick_table = { {2 0 1 0 0 0} {3 1 1 0 0 0} {2 1 5 0 0 0} }\n";
    // The demo data set's own tables, as the generator writes them.
    const std::string set = demo_data::tables::aiTableText() + std::string(1, '\0') + demo_data::tables::raceTableText();
    // The NUL is built as a one-character string because appending the literal "\0" would add
    // nothing. The last seed breaks off inside a stat block, with its outer brace still open.
    return {set, ai + std::string(1, '\0') + races, ai, std::string(1, '\0') + races,
            "natures = {A}\n" + std::string(1, '\0') + "statbase_Human = {{7,7,7,7,7,7,7}"};
}

}  // namespace fuzz_game_data
