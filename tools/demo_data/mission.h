#pragma once
// The "missions" and "voices" families: the tutorials and the campaign's
// three missions under "campaigns/missions/demo/", the two-player skirmish
// under "missions/" (where the lobby's Choose mission opens: that folder
// holds the multiplayer missions alone), each with its speech file
// "locale/missions/<base>/<base>.txt" and a voice for every key said aloud;
// "campaigns/demo2.cam"; and "def_mission.txt", the default mission of a
// new lobby.
//
// A mission is built in a World of its own (entities::OwnWorld) from a
// layout written in code: floor, walls, doorways and roofs placed through
// the map's object editing, entities loaded from the set's entity files and
// stood on the ground, players, relations, zones, objectives and triggers
// made from the script's own classes; the file is World::buildFile's bytes.
// The World is process-wide: the missions run on the generator's own
// thread, after the entity files exist.
#include <cstdint>
#include <string>
#include <vector>

class World;

namespace demo_data::missions {

// One text of a mission's speech file; voiced texts have a voice file
// "<folder>/<key>.mp3".
struct Line {
    std::string key;
    std::string text;
    bool voiced = false;
};

// The lobby's missions folder, and the data's file naming the mission a new
// lobby starts with (the user folder's "def_mission.txt" comes first).
inline constexpr const char* multiplayerFolder = "missions/";
inline constexpr const char* defaultMissionFile = "def_mission.txt";
inline constexpr const char* defaultMission = "skirmish";

struct MissionDef {
    std::string name;        // "tut1": the file's base
    std::string speechBase;  // "tutorial1": the speech file's folder and base
    std::string title;       // the menus' name
    std::string description;
    std::vector<Line> lines;
    // Built for the squads: the six of the squad screen's default list, the
    // campaign's two, or the mission's own (the skirmish).
    bool forSix = true, forTwo = false;
    // A mission for several players, listed by the lobby.
    bool multiplayer = false;

    std::string file() const {
        return (multiplayer ? multiplayerFolder : std::string("campaigns/missions/demo/")) + name + ".mis";
    }
    std::string folder() const { return "locale/missions/" + speechBase; }
    std::string speechFile() const { return folder() + "/" + speechBase + ".txt"; }
    std::string voiceFile(const std::string& key) const { return folder() + "/" + key + ".mp3"; }
    // "<BASE>_BRIEF".
    std::string briefKey() const;
};

// Every mission of the set, in the order the family writes them.
const std::vector<MissionDef>& missions();
const MissionDef* findMission(const std::string& name);

// The campaign's core missions, in order, and its file.
inline constexpr const char* campaignFile = "campaigns/demo2.cam";
// Its base name and its title ("campaign_<base>" in the menus' texts).
inline constexpr const char* campaignBase = "demo2";
inline constexpr const char* campaignTitle = "The Road to the Stronghold";
std::vector<std::string> campaignMissions();

// Builds the mission into the world, which must be theWorld, cleared, with
// the file manager searching the set (tiles and entity files). Throws
// std::runtime_error naming what failed.
void build(const MissionDef& mission, World& world);
// The ".mis" bytes of the mission, built in an OwnWorld.
std::string missionBytes(const MissionDef& mission);
// The campaign file's bytes, written by Campaign::write.
std::string campaignBytes();
// "def_mission.txt": the dictionary line naming the default mission's file.
std::string defaultMissionBytes();
// A voice: a phrase of tones with the text's syllables for rhythm and
// pitch, as MP3; the seed varies the voice.
std::string voiceBytes(const std::string& text, uint32_t seed);

// The campaign's tag names a walkthrough and the tours use.
inline constexpr const char* squadTag = "squad";

// A point on the ground, in world units.
struct GroundPoint {
    int32_t x, z;
};
// The campaign's first mission: its squad's spawn point, where the camera
// starts, and two points of open floor in its view, one up and right of
// the squad and one up and left, clear of the outpost, the cache and each
// other, for a player's first orders.
inline constexpr GroundPoint mission1Squad{10, 10};
// The maps' extents of those two missions (from the origin), which the
// view may not leave.
inline constexpr GroundPoint mission1Size{80, 64};
inline constexpr GroundPoint skirmishSize{64, 96};
inline constexpr GroundPoint mission1Floor[2] = {{16, 9}, {9, 16}};
// The skirmish, blue (player 1) first, red (player 2) second: its squad's
// first member, the others in a row along x skirmishSquadStep apart; each
// side's spawn point, where its player's view starts, in the middle of its
// row, which stands far enough from the map's edge for the view to centre
// it; and a point of open floor in each side's view, clear of its row,
// the props and the wall, for a player's first order.
inline constexpr GroundPoint skirmishSquad[2] = {{26, 24}, {26, 72}};
inline constexpr int32_t skirmishSquadSize = 4, skirmishSquadStep = 4;
inline constexpr GroundPoint skirmishSpawn[2] = {
    {skirmishSquad[0].x + skirmishSquadStep * (skirmishSquadSize - 1) / 2, skirmishSquad[0].z},
    {skirmishSquad[1].x + skirmishSquadStep * (skirmishSquadSize - 1) / 2, skirmishSquad[1].z}};
inline constexpr GroundPoint skirmishFloor[2] = {{30, 34}, {34, 62}};

}  // namespace demo_data::missions
