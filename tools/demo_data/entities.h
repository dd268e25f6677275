#pragma once
// The "entities" family: the entity files of the set, one table per kind.
// Each row names its file, its class and its English texts; the job builds
// the entity through the entity registry in a World of its own and writes
// it with EntityRegistry::saveEntityFile. The World is the process's one
// theWorld, so the family runs on the generator's main thread alone.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GameData;
class World;

namespace demo_data::entities {

// A World of the caller's own, theWorld while it lives, with a fixed wall
// clock (a new World seeds its random state from it) and the set's rule
// tables in the game data; everything goes back as it was. Process-wide
// state: main-thread families only.
class OwnWorld {
public:
    OwnWorld();
    ~OwnWorld();
    OwnWorld(const OwnWorld&) = delete;
    OwnWorld& operator=(const OwnWorld&) = delete;
    World& world() { return *world_; }

private:
    World* old_;
    World* world_ = nullptr;
    uint64_t (*oldClock_)();
    std::unique_ptr<GameData> oldData_;
};

// The text table an entity's name and description go to.
enum class TextTable { items, characters };

// One entity file: its name under "entities/", its class and the key of
// its texts (its "Display Name"), with the English name and description.
struct FileRow {
    std::string file;
    std::string className;
    std::string key;
    std::string name;
    std::string description;
    TextTable table;
};

// Every entity file of the set in the order the job writes them (items
// before what holds them).
const std::vector<FileRow>& files();

// Builds every entity of files() in a World of its own (theWorld meanwhile;
// put back after) and hands each file's bytes to write, in order; starting
// is told each file's name first. Sprites come from the file manager's
// search path. Throws std::runtime_error naming the file on a failure.
void writeFiles(const std::function<void(const std::string&, const std::string&)>& write,
                const std::function<void(const std::string&)>& starting = {});

// The keys the family adds to a text table, with their texts: "name_" and
// "desc_" of each entity in "game/items.txt" or "game/characters.txt", and
// "name_" of each calibre in "game/ammo.txt"; empty for any other table
// (the modes' labels, "mode_" keys of "game/weapon.txt", are in its source).
std::map<std::string, std::string> textKeys(const std::string& table);

// The sound files the set's non-actor entities name themselves (ambient
// loops), without "sound/" and ".wav".
std::vector<std::string> ambientSounds();

// The weapons' "Sound Type" values and, per weapon, its modes' "Animation
// Name"s; the door and container "Type of sounds"; the impact sounds of the
// weapons' modes and ammunition.
struct SoundData {
    std::vector<std::pair<std::string, std::vector<std::string>>> weaponModes;  // sound type, animations
    std::vector<std::string> reloadingTypes;  // sound types of weapons with a magazine
    std::vector<std::string> doorTypes;
    std::vector<std::string> containerTypes;
    std::vector<std::string> impactSounds;
};
SoundData soundData();

// A portrait: a squad character's "Display Name" key (the portrait files
// are "gui/char/<name>" and "gui/character/character pictures/<name>.zar")
// and, for a start character, the base of its file under "entities/start/"
// (the portrait "entities/start/<base>.png"; empty for none). From the
// character table, so every squad character has its portrait.
struct Portrait {
    std::string name;
    std::string startBase;
};
std::vector<Portrait> portraits();

// The light files of the weapon light table, under
// "entities/lights/weapons/".
std::vector<std::string> weaponLightFiles();

}  // namespace demo_data::entities
