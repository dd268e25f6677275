/*
 * Keeps the state that outlasts a single mission: the mission lists, the map grid, the carried
 * entity files and the choice of what to play next. Missions stream their fields through a shared
 * base, and a core mission's state is what nextMission reads to pick a successor. Grid calls go
 * through tileAt, which turns a row and column into an index or null, so callers need no bounds
 * checks. Each tile's value lists run parallel to the campaign's lists, so rebuildTiles must run
 * after the lists and dimensions are set, and removing a special mission edits both sides.
 */
#include "model/campaign/campaign.h"

#include <algorithm>
#include <string_view>

#include "model/entity/entity.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image.h"
#include "morvane/image/image_zar.h"

Campaign campaign;

namespace {

// Names compare by their bytes, whatever no-case scope a caller has open.
bool sameName(const String& a, const String& b) {
    return std::string_view(a.data(), a.length()) == std::string_view(b.data(), b.length());
}

int32_t clampState(int32_t value) { return std::clamp(value, 0, 2); }

const std::vector<String>& stateNames() {
    // The position in this list is the state number, so the order must stay in step with states 0,
    // 1 and 2.
    static const std::vector<String> names{String("Covered"), String("UnCovered"), String("Visited")};
    return names;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mission records

void CampaignMission::stream(EntityStream& s) {
    // The defaults repeat the initialisers in the class; change both together.
    s.fieldText("Name", &name, String("Unknown"), ClassField);
    s.field("Loc x", &x, 0, KindInt, 0);
    s.field("Loc y", &y, 0, KindInt, 0);
    s.fieldColour("Color", &colour, Vec3(0.0f, 1.0f, 0.0f), ClassField);
    s.field("Radius", &radius, 50, KindInt, ClassField);
    s.fieldString("MissionFile", &missionFile, String(), KindMissionFile, {}, 0, ClassField);
}

void CoreMission::stream(EntityStream& s) {
    CampaignMission::stream(s);
    const std::vector<String>& names = stateNames();
    // A state outside 0..2 goes out as empty text, which keeps the index inside the list.
    String text = state >= 0 && state <= 2 ? names[size_t(state)] : String();
    s.fieldChoice("State", &text, names[0], names, 0, ClassField);
    // In other modes the text was only derived from the state, so there is nothing to take back.
    if (s.mode != EntityStream::Read && s.mode != EntityStream::Exchange) return;
    for (size_t i = 0; i < names.size(); ++i)
        if (sameName(text, names[i])) {
            // For example, "Visited" matches index 2 and gives state 2.
            state = int32_t(i);
            return;
        }
}

void SpecialMission::stream(EntityStream& s) {
    CampaignMission::stream(s);
    s.field("Should Morph", &shouldMorph, false, KindBool, ClassField);
    s.field("Once Only", &onceOnly, true, KindBool, ClassField);
}

// ---------------------------------------------------------------------------
// The campaign

Campaign::Campaign() { reset(); }

Campaign::~Campaign() { reset(); }

void Campaign::reset() {
    firstInteger = 0;
    secondInteger = 0;
    gameClock = 0;
    vars.clear();
    clearStoredEntities();
    // Zero dimensions make the rebuildTiles call below drop the whole grid instead of building
    // one.
    rows = 0;
    columns = 0;
    mapIntegers[0] = mapIntegers[1] = 0;
    mapFloats[0] = mapFloats[1] = 50.0f;
    furtherInteger = 75;
    mapPicture.reset();
    rebuildTiles();
    encounters.clear();
    coreMissions.clear();
    specialMissions.clear();
    randomForces.clear();
    landscapes.clear();
    clearStoredEntities();
}

// The pointer goes into the vector, so adding or removing core missions can invalidate it.
CoreMission* Campaign::findCoreMission(const String& name) {
    for (CoreMission& m : coreMissions)
        if (sameName(m.name, name)) return &m;
    return nullptr;
}

int32_t Campaign::findRandomTable(const String& name) const {
    for (size_t i = 0; i < randomForces.size(); ++i)
        if (sameName(randomForces[i].name, name)) return int32_t(i);
    return -1;
}

bool Campaign::nextMission(const String& playedMission) {
    // Only an ending that sends the squad on empties the current mission.
    if (!currentMission.isEmpty()) return true;
    for (CoreMission& m : coreMissions)
        if (sameName(m.missionFile, playedMission)) {
            // Marking comes before the search below, so the entry just played, if it was
            // uncovered, is not picked again.
            m.state = 2;
            break;
        }
    for (const CoreMission& m : coreMissions)
        if (m.state == 1) {
            currentMission = m.missionFile;
            return false;
        }
    return true;
}

void Campaign::storeEntity(EntityHandle handle) {
    if (!theWorld || handle.index == 0) return;
    EntityHandle h = handle;
    if (theWorld->entityFromHandle(h) == theWorld->nullEntity) return;
    auto* file = new StringFile;
    bool written;
    {
        // The inner scope ends the stream before the file is released or rewound.
        BOStream out(file);
        written = EntityRegistry::saveEntityFile(out, handle) && !out.fail();
    }
    if (!written) {
        // No list owns the file yet, so this path must give up the reference itself.
        file->release();
        return;
    }
    // Writing left the position at the end; a later reader has to start at the first byte.
    file->seek(0);
    carriedEntities.emplace_back(file);
    // It leaves the mission it came from.
    h = handle;
    // Looked up afresh after the save, and destroyed only once the file is in the list, so a
    // failed write leaves the entity in the World.
    Entity* e = theWorld->entityFromHandle(h);
    if (e != theWorld->nullEntity) e->destroy();
}

bool Campaign::carryEntityFile(const String& fileName) {
    File* file = fileManager.open(fileName, FILE_READ);
    if (!file) return false;
    carriedEntities.emplace_back(file);
    return true;
}

void Campaign::clearStoredEntities() { carriedEntities.clear(); }

// ---------------------------------------------------------------------------
// The grid

CampaignTile* Campaign::tileAt(int32_t row, int32_t column) {
    return const_cast<CampaignTile*>(static_cast<const Campaign*>(this)->tileAt(row, column));
}

const CampaignTile* Campaign::tileAt(int32_t row, int32_t column) const {
    if (row < 0 || column < 0 || uint32_t(row) >= rows || uint32_t(column) >= columns) return nullptr;
    // Row 2, column 3 in a grid 10 columns wide gives 23. The 64-bit product cannot wrap.
    const uint64_t at = uint64_t(uint32_t(row)) * columns + uint32_t(column);
    // The size is checked as well because rows and columns can describe a grid for which
    // rebuildTiles made no tiles.
    return at < tiles.size() ? &tiles[size_t(at)] : nullptr;
}

int32_t Campaign::getTileState(int32_t row, int32_t column) const {
    const CampaignTile* t = tileAt(row, column);
    return t ? t->state : 0;
}

void Campaign::setTileState(int32_t row, int32_t column, int32_t value) {
    if (CampaignTile* t = tileAt(row, column)) t->state = clampState(value);
}

void Campaign::stepTileState(int32_t row, int32_t column, bool up) {
    // Widened, so that a state from a file at either end of int32 cannot wrap.
    if (CampaignTile* t = tileAt(row, column))
        t->state = int32_t(std::clamp<int64_t>(int64_t(t->state) + (up ? 1 : -1), 0, 2));
}

void Campaign::uncoverTile(int32_t row, int32_t column) {
    // Negative states count as covered too, while a visited tile is never set back.
    if (CampaignTile* t = tileAt(row, column); t && t->state <= 0) t->state = 1;
}

void Campaign::visitTile(int32_t row, int32_t column) {
    if (CampaignTile* t = tileAt(row, column); t && t->state < 2) t->state = 2;
    // Offsets are row, then column. At corner (0, 0) only (1, 0), (0, 1) and (1, 1) pass the range
    // checks.
    static constexpr int32_t around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (const auto& d : around) {
        // A neighbour past the int32 range is outside the grid anyway.
        const int64_t r = int64_t(row) + d[0], c = int64_t(column) + d[1];
        if (r < 0 || c < 0 || r > INT32_MAX || c > INT32_MAX) continue;
        uncoverTile(int32_t(r), int32_t(c));
    }
}

// ---------------------------------------------------------------------------
// Editing the lists

void Campaign::removeCoreMission(const CoreMission* mission) {
    // Elements are matched by address, not by name, so duplicates are told apart. After the erase,
    // pointers to this and later elements are no longer valid.
    for (auto i = coreMissions.begin(); i != coreMissions.end(); ++i)
        if (&*i == mission) {
            coreMissions.erase(i);
            return;
        }
}

void Campaign::removeSpecialMission(const SpecialMission* mission) {
    for (size_t i = 0; i < specialMissions.size(); ++i)
        if (&specialMissions[i] == mission) {
            specialMissions.erase(specialMissions.begin() + std::ptrdiff_t(i));
            // The same index leaves each tile: removing special 1 turns values {4, 5, 6} into {4,
            // 6}. The size test skips tiles whose list is shorter.
            for (CampaignTile& t : tiles)
                if (i < t.specialValues.size()) t.specialValues.erase(t.specialValues.begin() + std::ptrdiff_t(i));
            return;
        }
}

void Campaign::rebuildTiles() {
    // This drops the map picture too, so a picture meant to stay must be set after the rebuild.
    freeTiles();
    // Emptying first makes the resize below create fresh tiles rather than keep old states.
    tiles.clear();
    const uint64_t count = uint64_t(rows) * columns;
    // Only a grid the file reader accepted, or one set by hand, is built.
    if (count == 0 || count > maxTiles) {
        // Rows and columns keep their values here; tileAt then answers null for every position.
        tiles.shrink_to_fit();
        return;
    }
    tiles.resize(size_t(count));
    for (CampaignTile& t : tiles) {
        // One zero per list entry, so index i in a tile belongs to entry i of the matching list.
        t.forceValues.assign(randomForces.size(), 0);
        t.specialValues.assign(specialMissions.size(), 0);
        t.landscapeValues.assign(landscapes.size(), 0);
    }
}

void Campaign::freeTiles() {
    // Only the pictures go; tile states and values stay.
    for (CampaignTile& t : tiles) t.picture.reset();
    mapPicture.reset();
}
