#pragma once
// Campaign: the one process-wide object that ties missions together: the
// mission to play next, the core and special missions placed on a world map
// over a grid of covered, uncovered and visited tiles, the random-encounter
// forces, the campaign's variables, the game clock carried between missions
// and the entities one mission hands on to the next.
//
// The World reads the encounter list, the forces and the carried entity
// files when it spawns a mission; the mission script sets mission states and
// campaign variables; the game start asks nextMission which mission follows.
// The ".cam" file reader and writer live in campaign-file.cpp.
//
// Campaign variables last for the whole campaign: only reset() and a read
// replace them (a World clear keeps them).
#include <cstdint>
#include <vector>

#include "model/entity/estream.h"
#include "model/world/entity_handle.h"
#include "model/world/world-utils.h"
#include "morvane/core/geometry.h"
#include "morvane/core/refcount.h"
#include "morvane/file/file.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;
class Image;
class ImageZAR;

// One cell of the world map's grid. Only the state means anything here; the
// per-force, per-special and per-landscape values are kept and saved, in
// step with the campaign's lists.
struct CampaignTile {
    int32_t state = 0;  // 0 covered, 1 uncovered, 2 visited
    std::vector<int32_t> forceValues;
    std::vector<int32_t> specialValues;
    std::vector<int32_t> landscapeValues;
    RefPtr<ImageZAR> picture;  // the tile's own picture, or none

    // The "<campaign_tile>" record. True when the stream is neither failed
    // nor bad afterwards; list lengths that the bytes left cannot hold fail
    // the read before anything is sized.
    bool read(BIStream& in);
    bool write(BOStream& out) const;

    // Header, state, three empty lists, no picture.
    static constexpr int64_t smallestRecord = 35;
};

// A force the World may place at mission start: between minCount and
// maxCount members, each drawn in proportion to its weight.
struct RandomForce {
    String name;
    String alignment;  // "good", "bad" or "critter"
    int32_t minCount = 0;
    int32_t maxCount = 0;
    std::vector<String> memberFiles;  // ".ent" files
    std::vector<int32_t> memberWeights;

    // The "<random_force>" record, checked as a tile record is.
    bool read(BIStream& in);
    bool write(BOStream& out) const;

    // Header, two empty strings, two counts, two empty lists.
    static constexpr int64_t smallestRecord = 41;
};

// A mission placed on the world map. Its schema is a file format.
class CampaignMission : public EntityStreamStruct {
public:
    int32_t x = 0;
    int32_t y = 0;
    int32_t radius = 50;
    Vec3 colour{0.0f, 1.0f, 0.0f};
    String name{"Unknown"};
    String missionFile;

    void stream(EntityStream& s) override;
};

// A mission of the campaign's main line.
class CoreMission : public CampaignMission {
public:
    int32_t state = 0;  // 0 covered, 1 uncovered, 2 visited

    // "State" is stored as its name; a stored name that is none of the
    // three, compared exactly, leaves the state as it was.
    void stream(EntityStream& s) override;
};

class SpecialMission : public CampaignMission {
public:
    bool shouldMorph = false;
    bool onceOnly = true;

    void stream(EntityStream& s) override;
};

class Campaign {
public:
    // Empty, through reset().
    Campaign();
    ~Campaign();
    Campaign(const Campaign&) = delete;
    Campaign& operator=(const Campaign&) = delete;

    // Back to the empty campaign. The current mission is kept.
    void reset();

    // ---- The file (campaign-file.cpp) ----
    // Reads a ".cam" file through the file manager. A file that does not
    // open warns and leaves the campaign as it was; one that does not read
    // leaves it reset.
    bool load(const String& fileName);
    // Writes the whole file in memory, then a temporary file renamed over
    // the old one: a failed save keeps the previous file.
    bool save(const String& fileName);
    // Replaces the whole campaign by the stream's, or leaves it reset (its
    // current mission as it was before the read) and answers false.
    bool read(BIStream& in);
    bool write(BOStream& out);
    // Builds the mission and force lists from a dictionary file ("cores",
    // "specials", "landscapes", "randoms"). False, changing nothing, when the
    // file cannot be loaded.
    bool importText(const String& fileName);

    // ---- The step between missions ----
    // After a mission whose file was playedMission: true when the campaign
    // has finished (the mission did not send the squad on, or no core
    // mission is left uncovered). Otherwise the played core mission becomes
    // visited, the first uncovered one in list order becomes the current
    // mission, and the answer is false.
    bool nextMission(const String& playedMission);

    // ---- Queries ----
    // No core missions: no campaign is loaded.
    bool hasNoCoreMissions() const { return coreMissions.empty(); }
    // Whether random forces wait to be placed.
    bool hasEncounters() const { return !encounters.empty(); }
    bool hasCurrentMission() const { return !currentMission.isEmpty(); }
    // The first core mission of exactly that name, or null.
    CoreMission* findCoreMission(const String& name);
    // The index of the first random force of exactly that name, or -1.
    int32_t findRandomTable(const String& name) const;

    // ---- Carried entities ----
    // Writes a live entity of the World as a complete entity file in memory,
    // appends it to the carried entities and destroys it in the World. A
    // stale or null handle, or an entity that cannot be written, changes
    // nothing.
    void storeEntity(EntityHandle handle);
    // Opens an entity file through the file manager and appends it to the
    // carried entities; false, with nothing appended, when it does not open.
    bool carryEntityFile(const String& fileName);
    // Releases every carried file.
    void clearStoredEntities();

    // ---- The grid ----
    // Rows and columns outside the grid (negative ones included) are ignored;
    // their state reads as 0.
    int32_t getTileState(int32_t row, int32_t column) const;
    // Stores the value clamped to 0..2.
    void setTileState(int32_t row, int32_t column, int32_t value);
    void stepTileState(int32_t row, int32_t column, bool up);
    // A covered tile becomes uncovered.
    void uncoverTile(int32_t row, int32_t column);
    // The tile becomes visited and its eight neighbours are uncovered.
    void visitTile(int32_t row, int32_t column);

    // ---- Editing the lists ----
    // Removes that element (a pointer into the list), keeping the others'
    // order; a special mission's column leaves every tile too. A pointer
    // that is not an element changes nothing.
    void removeCoreMission(const CoreMission* mission);
    void removeSpecialMission(const SpecialMission* mission);
    // New rows x columns tiles: covered, no picture, per-list values sized
    // to the current lists and 0. A grid above maxTiles gets no tiles.
    void rebuildTiles();
    // Releases every tile picture and the map picture.
    void freeTiles();

    // ---- Data, in the file's order ----
    // Names of forces to place when a mission starts; not saved.
    std::vector<String> encounters;
    // The mission file to play next; empty: none.
    String currentMission;
    // Stored and saved; nothing here reads them.
    int32_t firstInteger = 0;
    int32_t secondInteger = 0;
    // Last for the whole campaign.
    WorldVars vars;
    // The World's game clock carried from mission to mission.
    uint64_t gameClock = 0;
    // Complete ".ent" images of the entities carried to the next mission.
    std::vector<RefPtr<File>> carriedEntities;
    // The world map's values, stored and saved.
    int32_t mapIntegers[2] = {0, 0};
    float mapFloats[2] = {50.0f, 50.0f};
    uint32_t rows = 0;
    uint32_t columns = 0;
    int32_t furtherInteger = 75;
    RefPtr<Image> mapPicture;
    // rows x columns, row by row.
    std::vector<CampaignTile> tiles;
    std::vector<CoreMission> coreMissions;
    std::vector<SpecialMission> specialMissions;
    std::vector<RandomForce> randomForces;
    std::vector<String> landscapes;

    // The most tiles a file may give (rows x columns).
    static constexpr uint64_t maxTiles = 1048576;
    // What the reader accepts and the writer gives.
    static constexpr int32_t oldestVersion = 3;
    static constexpr int32_t fileVersion = 4;

private:
    // The tile at (row, column), or null outside the grid.
    CampaignTile* tileAt(int32_t row, int32_t column);
    const CampaignTile* tileAt(int32_t row, int32_t column) const;
    // read() without the reset around it.
    bool readFields(BIStream& in, String& mission);
};

// Lives for the whole program.
extern Campaign campaign;
