// The mission builder and the set's missions. Coordinates: tiles in map
// units (a floor tile is 8 a side, walls 24 high), entities on whole world
// units (4 map units each); everything is an integer on the grid, so a
// mission's bytes are the same in every run and build.
#include "tools/demo_data/mission.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "model/campaign/campaign.h"
#include "model/entity/actor/actor.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/door.h"
#include "model/entity/usable/spawn_point.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "morvane/image/image_zar.h"
#include "morvane/map/map_object.h"
#include "morvane/map/map_region.h"
#include "model/script/trigger.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"
#include "morvane/string/dictionary.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/families.h"
#include "tools/demo_data/synth.h"
#include "tools/sound/sound_fixtures.h"

namespace demo_data::missions {

namespace {

// The top of the floor tiles: where an actor on the ground stands.
constexpr float floorTop = 0.25f;

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// ------------------------------------------------------------ conditions

PlayerSet onePlayer(int32_t p) {
    PlayerSet s;
    s.mode = 1;
    s.player = uint8_t(p);
    return s;
}

// A living member of the player inside the zone.
std::unique_ptr<TriggerProperty> memberIn(int32_t player, const char* zone) {
    auto c = std::make_unique<ConditionQuantityCheckPlayer>();
    c->players = onePlayer(player);
    c->check.type = QuantityType{String("Alive"), String()};
    c->check.has = QualifiedNumber{1, 0, 0};
    c->check.location = String(zone);
    return c;
}

// Nobody of the player is alive.
std::unique_ptr<TriggerProperty> allDead(int32_t player) {
    auto c = std::make_unique<ConditionQuantityCheckPlayer>();
    c->players = onePlayer(player);
    c->check.type = QuantityType{String("Alive"), String()};
    c->check.has = QualifiedNumber{0, 1, 1};
    return c;
}

// Nothing under the tag is alive.
std::unique_ptr<TriggerProperty> unitDead(const char* tag) {
    auto c = std::make_unique<ConditionQuantityCheckUnit>();
    c->unit = String(tag);
    c->check.type = QuantityType{String("Alive"), String()};
    c->check.has = QualifiedNumber{0, 1, 1};
    return c;
}

// A member of the player holds an item of the tag.
std::unique_ptr<TriggerProperty> holds(int32_t player, const char* tag) {
    auto c = std::make_unique<ConditionQuantityCheckPlayer>();
    c->players = onePlayer(player);
    c->check.type = QuantityType{String("ItemsTagged"), String(tag)};
    c->check.has = QualifiedNumber{1, 0, 0};
    return c;
}

// A member of the player equips an item of the tag (a hand or the armour).
std::unique_ptr<TriggerProperty> equips(int32_t player, const char* tag) {
    auto c = std::make_unique<ConditionQuantityCheckPlayer>();
    c->players = onePlayer(player);
    c->check.type = QuantityType{String("ItemsTaggedEquipped"), String(tag)};
    c->check.has = QualifiedNumber{1, 0, 0};
    return c;
}

// A living member of the player outside the zone.
std::unique_ptr<TriggerProperty> memberOut(int32_t player, const char* zone) {
    auto c = std::make_unique<ConditionQuantityCheckPlayer>();
    c->players = onePlayer(player);
    c->check.type = QuantityType{String("Alive"), String()};
    c->check.has = QualifiedNumber{1, 0, 0};
    c->check.location = String(zone);
    c->check.inLocation = false;
    return c;
}

// A member of the player in the posture ("Crouching", "Prone").
std::unique_ptr<TriggerProperty> memberIs(int32_t player, const char* posture) {
    auto c = std::make_unique<ConditionQuantityCheckPlayer>();
    c->players = onePlayer(player);
    c->check.type = QuantityType{String(posture), String()};
    c->check.has = QualifiedNumber{1, 0, 0};
    return c;
}

// Fewer than `count` alive under the tag.
std::unique_ptr<TriggerProperty> aliveBelow(const char* tag, int16_t count) {
    auto c = std::make_unique<ConditionQuantityCheckUnit>();
    c->unit = String(tag);
    c->check.type = QuantityType{String("Alive"), String()};
    c->check.has = QualifiedNumber{0, count, count};
    return c;
}

// The average of an attribute (in percent for "hitPoints") of the living
// and dead under the tag below the value.
std::unique_ptr<TriggerProperty> below(const char* tag, const char* attribute, int16_t value) {
    auto c = std::make_unique<ConditionQuantityCheckUnit>();
    c->unit = String(tag);
    c->check.type = QuantityType{String("Attribute"), String(attribute)};
    c->check.has = QualifiedNumber{0, value, value};
    return c;
}

// The door or container of the tag open.
std::unique_ptr<TriggerProperty> isOpen(const char* tag) {
    auto c = std::make_unique<ConditionObjectScriptState>();
    c->unit = String(tag);
    c->state = true;
    return c;
}

// The interface's dialog ("Inv", "Steal", ...), as its records set it.
std::unique_ptr<TriggerProperty> dialogOpen(const char* gui, const char* party = "") {
    auto c = std::make_unique<ConditionGUIOpen>();
    c->gui = String(gui);
    c->otherUnit = String(party);
    return c;
}

std::unique_ptr<TriggerProperty> variableIs(const char* name, const char* value, bool campaign = false) {
    auto c = std::make_unique<ConditionVariable>();
    c->variable = String(name);
    c->value = String(value);
    c->campaign = campaign;
    return c;
}

std::unique_ptr<TriggerProperty> timerDone(const char* name) {
    auto c = std::make_unique<ConditionTimer>();
    c->timer = String(name);
    return c;
}

std::unique_ptr<TriggerProperty> sees(int32_t seer, int32_t seen) {
    auto c = std::make_unique<ConditionCanSee>();
    c->seers = onePlayer(seer);
    c->seen = onePlayer(seen);
    return c;
}

std::unique_ptr<TriggerProperty> atExitGrid(int32_t player) {
    auto c = std::make_unique<ConditionAllAliveAtExitGrids>();
    c->players = onePlayer(player);
    return c;
}

// ------------------------------------------------------------ actions

std::unique_ptr<TriggerProperty> showText(const char* key) {
    auto a = std::make_unique<ActionDisplayWorldText>();
    a->label = String(key);
    a->setBlocking(true);
    return a;
}

// The player's view centred on the first entity of the tag: only the view
// moves, on the player's own screen.
std::unique_ptr<TriggerProperty> centreOn(int32_t player, const char* tag) {
    auto a = std::make_unique<ActionCenterView>();
    a->players = onePlayer(player);
    a->unit = String(tag);
    return a;
}

std::unique_ptr<TriggerProperty> speak(const char* unit, const char* key) {
    auto a = std::make_unique<ActionEntitySpeek>();
    a->unit = String(unit);
    a->key = String(key);
    return a;
}

std::unique_ptr<TriggerProperty> chat(const char* unit) {
    auto a = std::make_unique<ActionEntityChat>();
    a->unit = String(unit);
    return a;
}

std::unique_ptr<TriggerProperty> setSpeech(const char* unit, const char* chatNode) {
    auto a = std::make_unique<ActionSetSpeech>();
    a->unit = String(unit);
    a->speechNode = String("None");
    a->chatNode = String(chatNode);
    return a;
}

std::unique_ptr<TriggerProperty> setVariable(const char* name, const char* value, bool campaign = false) {
    auto a = std::make_unique<ActionSetVariable>();
    a->variable = String(name);
    a->value = String(value);
    a->campaign = campaign;
    return a;
}

// The wrist computer shows the objective of that name met.
std::unique_ptr<TriggerProperty> met(const char* objective) { return setVariable(objective, "met"); }

std::unique_ptr<TriggerProperty> setTimer(const char* name, int16_t seconds) {
    auto a = std::make_unique<ActionSetTimer>();
    a->timer = String(name);
    a->modifier.mode = 0;
    a->modifier.low = uint16_t(seconds);
    a->modifier.high = uint16_t(seconds);
    return a;
}

std::unique_ptr<TriggerProperty> endMission(const char* to) {
    auto a = std::make_unique<ActionEndMission>();
    a->exitTo = String(to);
    return a;
}

std::unique_ptr<TriggerProperty> missionState(const char* mission, int32_t state) {
    auto a = std::make_unique<ActionSetMissionState>();
    a->mission = String(mission);
    a->state = state;
    return a;
}

std::unique_ptr<TriggerProperty> exitGrids(bool on) {
    auto a = std::make_unique<ActionToggleExitGrids>();
    a->on = on;
    return a;
}

std::unique_ptr<TriggerProperty> scriptState(const char* unit, bool state) {
    auto a = std::make_unique<ActionObjectScriptState>();
    a->unit = String(unit);
    a->state = state;
    return a;
}

// Turn-based combat even with the option off (the Turns tutorial).
std::unique_ptr<TriggerProperty> turns() {
    auto a = std::make_unique<ActionStartCombatMode>();
    a->whateverTheOption = true;
    return a;
}

std::unique_ptr<TriggerProperty> killPlayer(int32_t player, int32_t target) {
    auto a = std::make_unique<ActionPlayerPriorityKillPlayer>();
    a->players = onePlayer(player);
    a->targets = onePlayer(target);
    a->urgency = 10;
    return a;
}

// The player's Controller walks its members round the zone's edge.
std::unique_ptr<TriggerProperty> beat(int32_t player, const char* zone) {
    auto a = std::make_unique<ActionPlayerMoveStatePerimeter>();
    a->players = onePlayer(player);
    a->zone = String(zone);
    return a;
}

// The weight of the player's move orders: from 6 its brains act on them
// even while nothing stirs them.
std::unique_ptr<TriggerProperty> movePriority(int32_t player, int32_t level) {
    auto a = std::make_unique<ActionPlayerPriorityMoveState>();
    a->players = onePlayer(player);
    a->level = level;
    return a;
}

std::unique_ptr<TriggerProperty> experience(const char* unit, int32_t amount) {
    auto a = std::make_unique<ActionAddExperience>();
    a->unit = String(unit);
    a->amount = amount;
    return a;
}

// ------------------------------------------------------------ the builder

// The map is [0, width) x [0, depth) in map units; regions of 256.
class Builder {
public:
    Builder(World& world, const MissionDef& def) : world_(world), def_(def) {}

    World& world() { return world_; }

    void map(int32_t width, int32_t depth) {
        width_ = width;
        depth_ = depth;
        MapManager& map = world_.map;
        if (!map.create(MapBox{0, 0, 0, width, 256, depth})) fail("the map could not be made");
        const int32_t bounds[6] = {0, 0, 0, width, 0, depth};
        map.setScaledBounds(bounds);
        map.groups.resize(1);
        map.groups[0].name = String("Defualt Group");
        map.groupVisible.assign(1, 0);
        map.baseColour = Vec3{0.55f, 0.55f, 0.55f};
        map.sunColour = Vec3{0.45f, 0.45f, 0.4f};
        map.mapReady = 1;
    }

    uint16_t tile(const char* file) {
        const auto it = tiles_.find(file);
        if (it != tiles_.end()) return it->second;
        MapManager& map = world_.map;
        const uint32_t index = map.addTile(String(file));
        if (!map.loadTile(index) || map.getTileName(index) != String(file)) fail(std::string("no tile ") + file);
        tiles_[file] = uint16_t(index);
        return uint16_t(index);
    }

    // One tile object at its low corner, through the map's object editing.
    MapObjectCore* place(const char* file, int32_t x, int32_t y, int32_t z, int16_t group = 0) {
        const uint16_t index = tile(file);
        MapObjectCore stored;
        stored.init(index, world_.map.tiles[index], Integer3{0, 0, 0}, 0, 0, 0);
        stored.group = group;
        MapObjectCore* o = world_.map.placeObject(stored, Integer3{x, y, z}, false);
        if (!o) fail(std::string("the tile does not fit the map: ") + file);
        // Placing takes the tile and the named group only: the object's
        // group (a roof's, which pops while the squad is under it) is set
        // on the placed object, as the editor's group command does.
        o->group = group;
        layout_.push_back(Mark{x, z, file});
        return o;
    }

    // Floor over [x0, x1) x [z0, z1), two variants in a checker. A cell
    // already laid keeps its floor, unless `over` is given: then ground this
    // method laid before (the outdoor floor under a building) takes the new
    // tile in place; an exit grid's cell stays.
    void floor(const char* a, const char* b, int32_t x0, int32_t z0, int32_t x1, int32_t z1, bool over = false) {
        for (int32_t x = x0; x < x1; x += 8)
            for (int32_t z = z0; z < z1; z += 8) {
                const char* file = ((x + z) / 8) % 2 ? a : b;
                if (floors_.insert({x, z}).second) {
                    ground_[{x, z}] = place(file, x, 0, z);
                    continue;
                }
                const auto laid = ground_.find({x, z});
                if (!over || laid == ground_.end()) continue;
                const uint16_t index = tile(file);
                MapObjectCore* o = laid->second;
                o->init(index, world_.map.tiles[index], Integer3{x, 0, z}, 0, 0, o->id);
                for (Mark& m : layout_)
                    if (m.x == x && m.z == z && m.file.find("floor_") != std::string::npos) m.file = file;
            }
    }

    // Exit-grid floor, laid before the ground around it: its objects carry
    // the grid mark (the per-object bit 0x100).
    void exitGrid(int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
        for (int32_t x = x0; x < x1; x += 8)
            for (int32_t z = z0; z < z1; z += 8) {
                floors_.insert({x, z});
                place("tiles/floor_metal_2.til", x, 0, z)->tileFlags |= 0x100;
            }
    }

    // A wall along x from x0 (length in map units), gaps at the given
    // offsets (doorways, lintel above).
    void wallX(const char* kind, int32_t x0, int32_t z, int32_t length, std::vector<int32_t> doors = {},
               int32_t height = 24) {
        const std::string wall = std::string("tiles/wall_") + kind + "_x.til";
        const std::string door = std::string("tiles/wall_") + kind + "_door_x.til";
        for (int32_t s = 0; s < length; s += 8) {
            if (std::find(doors.begin(), doors.end(), s) != doors.end()) {
                if (height >= 24) place(door.c_str(), x0 + s, 19, z);
                continue;
            }
            if (height >= 24)
                place(wall.c_str(), x0 + s, 1, z);
            else
                place("tiles/prop_rubble.til", x0 + s, 1, z);
        }
    }
    void wallZ(const char* kind, int32_t x, int32_t z0, int32_t length, std::vector<int32_t> doors = {}) {
        const std::string wall = std::string("tiles/wall_") + kind + "_z.til";
        const std::string door = std::string("tiles/wall_") + kind + "_door_z.til";
        for (int32_t s = 0; s < length; s += 8) {
            if (std::find(doors.begin(), doors.end(), s) != doors.end()) {
                place(door.c_str(), x, 19, z0 + s);
                continue;
            }
            place(wall.c_str(), x, 1, z0 + s);
        }
    }

    // A building's wall along x or z (axis "x" or "z") in two courses: the
    // low course in the default group, the high one and the doorways'
    // lintels in the building's wall group `upper`. The high course starts
    // 9 over the floor, so the map's popping cone (tiles 8 or more over the
    // focus, in front of it) lifts it while a member stands inside.
    void buildingWall(const char* kind, const char* axis, int32_t x, int32_t z, int32_t length,
                      std::vector<int32_t> doors, int16_t upper) {
        const std::string base = std::string("tiles/wall_") + kind + "_" + axis;
        const std::string door = std::string("tiles/wall_") + kind + "_door_" + axis + ".til";
        const bool alongX = axis[0] == 'x';
        for (int32_t s = 0; s < length; s += 8) {
            const int32_t px = alongX ? x + s : x, pz = alongX ? z : z + s;
            if (std::find(doors.begin(), doors.end(), s) != doors.end()) {
                place(door.c_str(), px, 19, pz, upper);
                continue;
            }
            place((base + "_low.til").c_str(), px, 1, pz);
            place((base + "_high.til").c_str(), px, 10, pz, upper);
        }
    }

    // A building over [x0, x0 + w) x [z0, z0 + d): its own floor in place
    // of the ground, walls with a doorway in the front (low z) wall at
    // frontDoor (map units from x0; negative: none) and one in the back wall
    // at backDoor, corners, and its roof. The walls' high course is a group
    // of its own whose child is the roof's group, as the map's group
    // builder links a layer to the one standing over it: the roof pops
    // while the squad is under it, the high course (and the roof with it)
    // when a member stands behind it.
    void building(const char* kind, int32_t x0, int32_t z0, int32_t w, int32_t d, int32_t frontDoor,
                  int32_t backDoor = -1) {
        const std::string floorA = std::string("tiles/floor_") + (std::strcmp(kind, "metal") ? "concrete" : "metal") + "_1.til";
        const std::string floorB = std::string("tiles/floor_") + (std::strcmp(kind, "metal") ? "concrete" : "metal") + "_2.til";
        floor(floorA.c_str(), floorB.c_str(), x0, z0, x0 + w, z0 + d, true);
        MapManager& map = world_.map;
        const int16_t walls = newGroup("walls");
        const int16_t group = newGroup("roof");
        map.groups[size_t(walls)].children.push_back(uint32_t(group));
        std::vector<int32_t> front, back;
        if (frontDoor >= 0) front.push_back(frontDoor);
        if (backDoor >= 0) back.push_back(backDoor);
        buildingWall(kind, "x", x0, z0, w, front, walls);
        buildingWall(kind, "x", x0, z0 + d - 1, w, back, walls);
        buildingWall(kind, "z", x0, z0 + 8, d - 16 > 0 ? d - 16 : 0, {}, walls);
        buildingWall(kind, "z", x0 + w - 1, z0 + 8, d - 16 > 0 ? d - 16 : 0, {}, walls);
        buildingWall(kind, "z", x0, z0, 8, {}, walls);
        buildingWall(kind, "z", x0 + w - 1, z0, 8, {}, walls);
        buildingWall(kind, "z", x0, z0 + d - 8, 8, {}, walls);
        buildingWall(kind, "z", x0 + w - 1, z0 + d - 8, 8, {}, walls);
        const std::string corner = std::string("tiles/wall_") + kind + "_corner";
        for (const auto& [cx, cz] : {std::pair{x0, z0}, std::pair{x0 + w - 1, z0 + d - 1}}) {
            place((corner + "_low.til").c_str(), cx, 1, cz);
            place((corner + "_high.til").c_str(), cx, 10, cz, walls);
        }
        const char* roof = std::strcmp(kind, "metal") ? "tiles/roof_shingle.til" : "tiles/roof_flat.til";
        for (int32_t x = x0; x < x0 + w; x += 8)
            for (int32_t z = z0; z < z0 + d; z += 8) place(roof, x, 25, z, group);
        buildings_.push_back({x0, z0, w, d});
    }

    // A new dynamic group named by its kind and number; its number.
    int16_t newGroup(const char* kind) {
        MapManager& map = world_.map;
        const int16_t group = int16_t(map.groups.size());
        map.groups.emplace_back();
        map.groups.back().name = String((kind + std::to_string(group)).c_str());
        map.groupVisible.assign(map.groups.size(), 0);
        return group;
    }

    // ---- Entities (world units) ----

    Entity* put(const std::string& file, int32_t x, int32_t z, const char* tag = "", int32_t player = 0,
                bool mustStand = true) {
        if (!FileManager::isDataName(String(file.c_str()))) fail("not a data name: " + file);
        EntityHandle h = EntityRegistry::loadEntityFile(String(file.c_str()));
        Entity* e = world_.entityFromHandle(h);
        if (e == world_.nullEntity) fail("the entity file does not load: " + file);
        Vec3 at;
        if (!world_.findStandingHeight(h, Integer3{x * 4, 1, z * 4}, at)) {
            if (mustStand) fail("no standing room for " + file + " at " + std::to_string(x) + "," + std::to_string(z));
            at = Vec3(float(x), 0.25f, float(z));
        }
        e->position = at;
        e->playerIndex = player;
        if (*tag) {
            e->tagName = String(tag);
            world_.addTag(String(tag), h);
        }
        e->updateMapBounds();
        marks_.push_back(Mark{x * 4, z * 4, file});
        return e;
    }

    Actor* actor(const std::string& file, int32_t x, int32_t z, const char* tag, int32_t player, int32_t faceX = 0,
                 int32_t faceZ = -1) {
        auto* a = dynamic_cast<Actor*>(put(file, x, z, tag, player));
        if (!a) fail("not a character: " + file);
        a->orientation.lookAt(Vec3(float(faceX), 0.0f, float(faceZ)));
        a->updateRotation();
        return a;
    }

    void spawn(int32_t x, int32_t z, int32_t player, const char* tag) {
        Entity* e = put("entities/markers/SpawnPoint.ent", x, z, tag, player, false);
        auto* s = dynamic_cast<SpawnPoint*>(e);
        if (!s) fail("the spawn point is no SpawnPoint");
        s->type = String(def_.name == "skirmish" ? "Multi Player" : "Single Player");
        spawns_.push_back({x, z});
    }

    Door* door(const char* file, int32_t x, int32_t z, const char* tag = "", bool locked = false) {
        auto* d = dynamic_cast<Door*>(put(file, x, z, tag, 0, false));
        if (!d) fail(std::string("not a door: ") + file);
        if (locked) {
            d->isLockable = 1;
            d->isLockedFlag = 1;
        }
        d->postLoad();
        return d;
    }

    // A locked one's `difficulty` is taken off the picker's lockpick skill
    // (below 0 it eases the pick).
    Container* container(const char* file, int32_t x, int32_t z, const char* tag, std::vector<std::string> items,
                         bool locked = false, const char* itemTag = "", int32_t difficulty = 0) {
        auto* c = dynamic_cast<Container*>(put(file, x, z, tag, 0, false));
        if (!c) fail(std::string("not a container: ") + file);
        for (const std::string& item : items) {
            EntityHandle h = EntityRegistry::loadEntityFile(String(item.c_str()));
            Entity* e = world_.entityFromHandle(h);
            if (e == world_.nullEntity) fail("the item does not load: " + item);
            if (*itemTag) {
                e->tagName = String(itemTag);
                world_.addTag(String(itemTag), h);
            }
            // The whole stack goes in: a part would leave the rest held by nobody.
            EntityHandle stack;
            c->addToInventory(h, stack, e->quantity() > 0 ? e->quantity() : 1, 1);
        }
        if (locked) {
            c->isLockable = 1;
            c->isLockedFlag = 1;
            c->chanceToUnlock = difficulty;
        }
        c->postLoad();
        return c;
    }

    // An item of the tag in a character's pockets.
    void carry(Actor& who, const char* file, const char* tag) {
        EntityHandle h = EntityRegistry::loadEntityFile(String(file));
        Entity* e = world_.entityFromHandle(h);
        if (e == world_.nullEntity) fail(std::string("the item does not load: ") + file);
        if (*tag) {
            e->tagName = String(tag);
            world_.addTag(String(tag), h);
        }
        EntityHandle stack;
        if (who.addToInventory(h, stack, e->quantity() > 0 ? e->quantity() : 1, 0).flags != 0)
            fail(std::string("the character does not take ") + file);
    }

    // An item lying on the ground.
    Entity* item(const std::string& file, int32_t x, int32_t z, const char* tag = "") {
        Entity* e = put(file, x, z, tag, 0, false);
        e->postLoad();
        return e;
    }

    // ---- Sides ----

    // Player 1 the squad on team 1; each further side a Controller-led
    // player on its own team, hostile to the squad (and to each other).
    void sides(std::vector<std::pair<int32_t, const char*>> others) {
        const size_t count = 2 + others.size();
        if (world_.players.size() < count) world_.players.resize(count);
        world_.players[1].team = 1;
        world_.players[1].setSquadMode();
        world_.teams[1].name = String("Squad");
        for (size_t i = 0; i < others.size(); ++i) {
            Player& p = world_.players[i + 2];
            p.team = uint8_t(others[i].first);
            p.setControllerMode();
            world_.teams[others[i].first].name = String(others[i].second);
        }
        for (auto* r : {&world_.currentRelations, &world_.targetRelations})
            for (int32_t a = 1; a < World::teamCount; ++a)
                for (int32_t b = 1; b < World::teamCount; ++b) (*r)[a][b] = int8_t(a == b ? 10 : -10);
    }

    // The skirmish: two squads of human players.
    void twoSquads() {
        if (world_.players.size() < 3) world_.players.resize(3);
        for (int32_t p : {1, 2}) {
            world_.players[size_t(p)].team = uint8_t(p);
            world_.players[size_t(p)].setSquadMode();
        }
        world_.teams[1].name = String("Blue");
        world_.teams[2].name = String("Red");
        for (auto* r : {&world_.currentRelations, &world_.targetRelations}) {
            (*r)[1][1] = (*r)[2][2] = 10;
            (*r)[1][2] = (*r)[2][1] = -10;
        }
    }

    // A zone 16 high from the ground; a patrol's beat zone is given its top
    // at the floor's height, as its route runs at its top.
    void zone(const char* name, int32_t x0, int32_t z0, int32_t x1, int32_t z1, float top = 16.0f) {
        Zone z;
        z.name = String(name);
        z.boxMin = Vec3(float(x0), 0.0f, float(z0));
        z.boxMax = Vec3(float(x1), top, float(z1));
        z.referencePoint = Vec3(float(x0 + x1) / 2.0f, 0.0f, float(z0 + z1) / 2.0f);
        world_.zones.push_back(z);
    }

    // A minimap objective at a world point; its name is a text key, and
    // the mission variable of that name, once set, marks it met.
    void objective(const char* key, int32_t x, int32_t z, int32_t kind = 1) {
        MinimapObjective o;
        o.name = String(key);
        const auto [px, py] = minimapPoint(x * 4, z * 4);
        o.x = px;
        o.y = py;
        o.kind = kind;
        o.active = 1;
        // The wrist computer's sequence starts at order 1.
        o.order = int32_t(world_.objectives.size()) + 1;
        world_.objectives.push_back(o);
        if (!hasLine(key) || !hasLine(std::string("title_") + key)) fail(std::string("objective without texts: ") + key);
    }

    // A chat node of up to six keys.
    void chatNode(const char* name, std::vector<std::string> keys, std::vector<std::string> events = {}) {
        SpeechNode node;
        node.name = String(name);
        for (size_t i = 0; i < keys.size() && i < size_t(SpeechNode::lineCount); ++i) {
            node.lines[i] = String(keys[i].c_str());
            if (i < events.size()) node.events[i] = String(events[i].c_str());
        }
        world_.speechNodes.push_back(node);
    }

    template <class... P>
    Trigger& trigger(const char* name, std::unique_ptr<P>... props) {
        auto t = std::make_unique<Trigger>();
        t->setName(String(name));
        std::unique_ptr<TriggerProperty> list[] = {std::move(props)...};
        for (auto& p : list) {
            checkKeys(*p);
            t->addProperty(std::move(p));
        }
        Trigger& kept = *t;
        world_.triggers.addTrigger(std::move(t));
        return kept;
    }

    // The briefing trigger's first text and the mission's speech file.
    void finish() {
        world_.speechFile = String(def_.speechFile().c_str());
        if (!hasLine(def_.briefKey())) fail("no briefing text " + def_.briefKey());
        world_.minimap = minimapPicture();
        for (Trigger* t : world_.triggers.getTriggers()) t->computeEventMask();
    }

    bool hasLine(const std::string& key) const {
        for (const Line& l : def_.lines)
            if (l.key == key) return true;
        return false;
    }

private:
    struct Mark {
        int32_t x, z;
        std::string file;
    };
    struct Box {
        int32_t x0, z0, x1, z1;
    };

    // Every text key a property names must be a line of the mission.
    void checkKeys(TriggerProperty& p) {
        std::string key;
        if (auto* t = dynamic_cast<ActionDisplayWorldText*>(&p)) key = t->label.c_str();
        if (auto* s = dynamic_cast<ActionEntitySpeek*>(&p)) key = s->key.c_str();
        if (!key.empty() && !hasLine(key)) fail("a trigger names a text the mission lacks: " + key);
    }

    // Map units to the minimap's pixels: the map scaled to fit with a margin.
    static constexpr int32_t miniWidth = 512, miniHeight = 336;
    std::pair<int32_t, int32_t> minimapPoint(int32_t x, int32_t z) const {
        const int32_t scale = std::max((width_ * 100 + miniWidth - 33) / (miniWidth - 32),
                                       (depth_ * 100 + miniHeight - 33) / (miniHeight - 32));
        return {16 + x * 100 / std::max(scale, 1), miniHeight - 16 - z * 100 / std::max(scale, 1)};
    }

    // The layout from above: ground, buildings, walls, the spawn points.
    // The zones are the script's and stay off it: the wrist computer marks
    // the mission's objectives over it.
    RefPtr<ImageZAR> minimapPicture() {
        // A few flat colours: drawn indexed, so the record is made without
        // a colour search.
        enum : uint8_t { night, ground, paved, plate, wall, prop, spawn, colours };
        // Colour is blue, green, red, alpha.
        static const Color palette[colours] = {
            {16, 24, 16, 255},    {44, 74, 58, 255},   {112, 112, 112, 255}, {112, 100, 90, 255},
            {160, 200, 216, 255}, {64, 106, 138, 255}, {255, 160, 64, 255}};
        RefPtr<Palette> colourTable(new Palette);
        colourTable->setColors(std::vector<Color>(palette, palette + colours));
        RefPtr<Image8Pal> picture(Image8Pal::create(Size{miniWidth, miniHeight}, colourTable.get()));
        RefPtr<Image8Gray> alpha(Image8Gray::create(miniWidth, miniHeight));
        {
            PixelAccess a(picture.get()), b(alpha.get());
            for (int32_t y = 0; y < miniHeight; ++y)
                for (int32_t x = 0; x < miniWidth; ++x) {
                    picture->row(y)[x] = night;
                    alpha->at(x, y) = 255;
                }
            auto fill = [&](int32_t x0, int32_t z0, int32_t x1, int32_t z1, uint8_t colour) {
                const auto [ax, ay] = minimapPoint(x0, z0);
                const auto [bx, by] = minimapPoint(x1, z1);
                for (int32_t y = std::max(0, std::min(ay, by)); y <= std::min(miniHeight - 1, std::max(ay, by)); ++y)
                    for (int32_t x = std::max(0, std::min(ax, bx)); x <= std::min(miniWidth - 1, std::max(ax, bx)); ++x)
                        picture->row(y)[x] = colour;
            };
            fill(0, 0, width_ - 1, depth_ - 1, ground);
            for (const Mark& m : layout_) {
                uint8_t colour = night;
                if (m.file.find("floor_concrete") != std::string::npos) colour = paved;
                if (m.file.find("floor_metal") != std::string::npos) colour = plate;
                if (m.file.find("wall_") != std::string::npos) colour = wall;
                if (m.file.find("prop_") != std::string::npos) colour = prop;
                if (colour != night) fill(m.x, m.z, m.x + 7, m.z + 7, colour);
            }
            for (const auto& [x, z] : spawns_) fill(x * 4 - 4, z * 4 - 4, x * 4 + 4, z * 4 + 4, spawn);
        }
        RefPtr<ImageZAR> zar(ImageZAR::create(picture.get(), alpha.get(), false));
        if (!zar) fail("the minimap does not convert");
        return zar;
    }

    World& world_;
    const MissionDef& def_;
    int32_t width_ = 0, depth_ = 0;
    std::map<std::string, uint16_t> tiles_;
    std::set<std::pair<int32_t, int32_t>> floors_;
    // The ground that floor() laid, by cell.
    std::map<std::pair<int32_t, int32_t>, MapObjectCore*> ground_;
    std::vector<Mark> layout_, marks_;
    std::vector<Box> buildings_;
    std::vector<std::pair<int32_t, int32_t>> spawns_;
};

// ------------------------------------------------------------ the missions

const char* const raider = "entities/characters/raiders/Raider.ent";
const char* const raiderWoman = "entities/characters/raiders/RaiderWoman.ent";
const char* const skarnWarlord = "entities/characters/skarn/SkarnWarlord.ent";
const char* const raiderChief = "entities/characters/raiders/RaiderChief.ent";
const char* const raiderWounded = "entities/characters/raiders/RaiderWounded.ent";
const char* const raiderSleeper = "entities/characters/raiders/RaiderSleeper.ent";
const char* const skarnScout = "entities/characters/skarn/SkarnScout.ent";
const char* const rat = "entities/characters/critters/GiantRat.ent";

// The briefing: the first text box, told once the mission starts.
void briefing(Builder& b, const MissionDef& def) {
    const std::string key = def.briefKey();
    b.trigger("briefing", std::make_unique<ConditionAlways>(), showText(key.c_str()));
}

// A tutorial's prompts, one after another: each waits for its condition
// (what the prompt before asked the player to do) and for the prompt before
// it to be closed, so the next one comes only once the player has done it.
// Every text of a tutorial is a link of its chain, the last one ending the
// mission once it is read: a text outside the chain would come between
// two links, before the act the one shown asks for. The mission's own
// progress (fights, exit grids) goes on beside the chain.
class Prompts {
public:
    explicit Prompts(Builder& b) : b_(b) {}

    // The briefing opens the chain; the actions follow its close.
    template <class... A>
    void briefing(const MissionDef& def, std::unique_ptr<A>... after) {
        const std::string key = def.briefKey();
        b_.trigger("briefing", std::make_unique<ConditionAlways>(), showText(key.c_str()),
                   setVariable(variable, "brief"), std::move(after)...);
        last_ = "brief";
    }

    template <class... C>
    Trigger& next(const char* key, std::unique_ptr<C>... conditions) {
        Trigger& t = b_.trigger(key, variableIs(variable, last_.c_str()), std::move(conditions)..., showText(key),
                                setVariable(variable, key));
        last_ = key;
        return t;
    }
    // A prompt that asks the squad for an act the player must see done (a
    // stance): the view comes back to the squad as it shows, from wherever
    // the player looked.
    template <class... C>
    void nextOnSquad(const char* key, std::unique_ptr<C>... conditions) {
        b_.trigger(key, variableIs(variable, last_.c_str()), std::move(conditions)..., centreOn(1, squadTag),
                   showText(key), setVariable(variable, key));
        last_ = key;
    }
    // The last prompt: once it is closed the mission ends toward `to`.
    template <class... C>
    void last(const char* key, const char* to, std::unique_ptr<C>... conditions) {
        b_.trigger(key, variableIs(variable, last_.c_str()), std::move(conditions)..., showText(key), endMission(to));
        last_ = key;
    }

    // An act of one of several kinds, each the condition of a trigger of
    // its own: the first done after the last prompt showed sets `name`, on
    // which the next prompt waits. A brief act (a step) is looked for four
    // times a second.
    template <class C>
    void actOf(const char* name, std::unique_ptr<C> condition, bool brief = false) {
        const std::string label = std::string(name) + " " + std::to_string(++acts_);
        Trigger& t = b_.trigger(label.c_str(), variableIs(variable, last_.c_str()), std::move(condition),
                                setVariable(name, "done"));
        if (brief) t.setInterval(0.25f);
    }
    static std::unique_ptr<TriggerProperty> done(const char* act) { return variableIs(act, "done"); }

private:
    static constexpr const char* variable = "prompt";
    Builder& b_;
    std::string last_;
    int32_t acts_ = 0;
};

// The squad's death ends any mission on the death screen.
void deathScreen(Builder& b) {
    b.trigger("squad dead", allDead(1), endMission("Death Screen"));
}

// ---- The first tutorial: a walled yard and two huts.
void tut1(Builder& b, const MissionDef& def) {
    b.map(256, 192);
    b.exitGrid(224, 64, 248, 112);
    b.floor("tiles/floor_grass_1.til", "tiles/floor_grass_2.til", 0, 0, 256, 192);
    b.wallX("brick", 0, 0, 256);
    b.wallX("brick", 0, 191, 256);
    b.wallZ("brick", 0, 8, 176);
    b.wallZ("brick", 255, 8, 176, {80});
    // A low wall to shoot over crouched; a gap in rubble to crawl through.
    b.wallX("brick", 96, 96, 48, {}, 8);
    b.building("brick", 32, 120, 48, 48, 16);
    b.building("brick", 160, 120, 56, 48, 24);
    b.place("tiles/prop_crate.til", 120, 1, 40);
    b.place("tiles/prop_barrel.til", 136, 1, 44);
    b.sides({{3, "Critters"}});
    b.spawn(10, 10, 1, squadTag);
    b.door("entities/doors/WoodDoor.ent", 13, 30, "hutdoor");
    b.container("entities/containers/Locker.ent", 12, 36, "locker", {"entities/items/FirstAidKit.ent"}, false, "firstaid");
    b.put("entities/traps/Trigger.ent", 47, 33, "charge", 0, false);
    b.actor(rat, 48, 37, "rat", 2);
    b.actor(rat, 51, 38, "rat", 2);
    b.zone("yard", 4, 4, 30, 22);
    // Where the squad stands at the start: leaving it is the first walk.
    b.zone("start", 4, 4, 17, 17);
    b.zone("wall", 22, 20, 38, 28);
    b.zone("hut door", 8, 24, 20, 30);
    b.zone("hut", 8, 30, 20, 42);
    b.zone("rats", 40, 30, 54, 46);
    b.zone("rats yard", 36, 20, 58, 30);
    b.zone("exit", 56, 16, 62, 28);
    b.objective("obj_hut", 14, 36);
    b.objective("obj_exit", 60, 22, 2);
    Prompts p(b);
    p.briefing(def);
    p.next("tut1_select", std::make_unique<ConditionAlways>());
    p.next("tut1_move", memberOut(1, "start"));
    p.nextOnSquad("tut1_camera", memberIn(1, "wall"));
    p.nextOnSquad("tut1_stances", memberIs(1, "Crouching"));
    p.nextOnSquad("tut1_prone", memberIs(1, "Prone"));
    p.next("tut1_door", memberIn(1, "hut door"));
    p.next("tut1_locker", isOpen("hutdoor"));
    p.next("tut1_heal", holds(1, "firstaid"));
    b.trigger("hut searched", holds(1, "firstaid"), met("obj_hut"));
    // The rats come at the squad once a member walks into their hut or once
    // they see it before their doorway, whichever is first; their prompt
    // comes then too, in its turn.
    b.trigger("rats near", memberIn(1, "rats"), setVariable("rats", "near"));
    b.trigger("rats seen", memberIn(1, "rats yard"), sees(2, 1), setVariable("rats", "near"));
    b.trigger("rats", variableIs("rats", "near"), killPlayer(2, 1));
    p.next("tut1_rats", variableIs("rats", "near"));
    b.trigger("rats dead", allDead(2), exitGrids(true));
    p.next("tut1_exit", allDead(2));
    p.last("tut1_done", "Win Screen", atExitGrid(1));
    deathScreen(b);
}

// ---- The second tutorial, part a: the firing range.
void tut2a(Builder& b, const MissionDef& def) {
    b.map(256, 192);
    b.floor("tiles/floor_earth_1.til", "tiles/floor_earth_2.til", 0, 0, 256, 192);
    b.building("metal", 16, 16, 64, 48, 24);
    for (int32_t x = 120; x < 232; x += 24) b.place("tiles/prop_crate.til", x, 1, 96);
    for (int32_t x = 128; x < 232; x += 32) b.place("tiles/prop_barrel.til", x, 1, 150);
    b.sides({{4, "Raiders"}});
    b.spawn(12, 24, 1, squadTag);
    for (int32_t i = 0; i < 3; ++i) b.put("entities/objects/Crate.ent", 30 + 5 * i, 36, "target", 0, false);
    // The raiders wait beyond the range until its targets are broken.
    b.actor(raider, 56, 12, "raider", 2, 1, 0);
    b.actor(raiderWoman, 58, 16, "raider", 2, 1, 0);
    b.zone("range", 4, 18, 60, 46);
    b.zone("cover", 28, 20, 60, 30);
    b.objective("obj_targets", 35, 36);
    b.objective("obj_raiders", 57, 14, 2);
    Prompts p(b);
    p.briefing(def);
    p.next("tut2a_range", std::make_unique<ConditionAlways>());
    p.next("tut2a_modes", aliveBelow("target", 3));
    p.next("tut2a_aim", aliveBelow("target", 2));
    // The raiders come when the targets are broken, prompt or not.
    b.trigger("targets", unitDead("target"), met("obj_targets"), killPlayer(2, 1));
    p.next("tut2a_cover", unitDead("target"));
    p.next("tut2a_reload", memberIn(1, "cover"));
    // They shout once the shooting has begun, not at the sight of the
    // squad arriving.
    b.trigger("spotted", unitDead("target"), sees(2, 1), speak("raider", "tut2a_shout"));
    p.last("tut2a_done", "Win Screen", allDead(2));
    deathScreen(b);
}

// ---- Part b: inventory, grenades, mines, locks, looting and stealing.
void tut2b(Builder& b, const MissionDef& def) {
    b.map(256, 192);
    b.floor("tiles/floor_earth_1.til", "tiles/floor_earth_2.til", 0, 0, 256, 192);
    b.building("brick", 128, 96, 64, 56, 24);
    b.place("tiles/prop_table.til", 160, 1, 120);
    b.sides({{4, "Raiders"}});
    b.spawn(10, 10, 1, squadTag);
    b.item("entities/weapons/FragGrenade.ent", 14, 12, "grenade");
    b.item("entities/traps/ProximityMine.ent", 16, 12, "mine");
    b.item("entities/items/Lockpicks.ent", 18, 12, "picks");
    // The chest teaches picking, not luck: its lock eases a beginner's
    // skill (perception and agility, some 20%) to a near-sure pick.
    b.container("entities/containers/WoodenChest.ent", 24, 20, "chest", {"entities/items/Rations.ent"}, true, "", -70);
    b.door("entities/doors/WoodDoor.ent", 39, 24, "storedoor");
    // The raider sleeps until something hostile comes near or hurts him;
    // he carries a manual and a lorecube, to steal or to find on his body.
    // Bare-handed: woken beside a squad that has just learnt its gear, he
    // falls before his fists do it more than light harm.
    Actor* sleeper = b.actor(raiderSleeper, 36, 34, "sleeper", 2, 0, -1);
    Entity* mind = b.world().entityFromHandle(sleeper->attached);
    if (mind == b.world().nullEntity || mind == sleeper) fail("the sleeper has no brain");
    mind->setSleeping(true);
    b.carry(*sleeper, "entities/items/GunManual.ent", "");
    b.carry(*sleeper, "entities/items/Lorecube.ent", "stash");
    b.put("entities/objects/Crate.ent", 30, 14, "crate", 0, false);
    b.zone("yard", 4, 4, 28, 24);
    b.zone("store", 32, 24, 48, 38);
    b.objective("obj_chest", 24, 20);
    b.objective("obj_store", 40, 30, 2);
    Prompts p(b);
    p.briefing(def);
    p.next("tut2b_inventory", std::make_unique<ConditionAlways>());
    p.next("tut2b_hands", dialogOpen("Inv"));
    // A grenade in hand; or thrown already, the crate broken by it: an act
    // done ahead of its prompt never leaves the chain waiting for good.
    p.actOf("armed", equips(1, "grenade"));
    p.actOf("armed", unitDead("crate"));
    p.next("tut2b_grenade", Prompts::done("armed"));
    // The grenade's burst is seen before the next prompt's box covers the
    // crate: that prompt waits a moment of play after the crate broke.
    b.trigger("crate broken", unitDead("crate"), setVariable("crate", "broken"), setTimer("crate", 2));
    p.next("tut2b_mine", variableIs("crate", "broken"), timerDone("crate"));
    p.next("tut2b_lock", holds(1, "mine"));
    p.next("tut2b_store", isOpen("chest"));
    p.next("tut2b_steal", memberIn(1, "store"));
    // His pockets open beside the equipment screen: the theft's own window
    // (or, woken and fought already, he is down).
    p.actOf("pockets", dialogOpen("Steal", "sleeper"));
    p.actOf("pockets", unitDead("sleeper"));
    p.next("tut2b_attack", Prompts::done("pockets"));
    p.next("tut2b_loot", unitDead("sleeper"));
    b.trigger("chest open", isOpen("chest"), met("obj_chest"));
    b.trigger("store", memberIn(1, "store"), met("obj_store"));
    // The end comes once his body is looted.
    p.last("tut2b_done", "Win Screen", unitDead("sleeper"), holds(1, "stash"));
    deathScreen(b);
}

// ---- Part c: turn-based combat against a patrol.
void tut2c(Builder& b, const MissionDef& def) {
    b.map(256, 192);
    b.floor("tiles/floor_grass_1.til", "tiles/floor_earth_1.til", 0, 0, 256, 192);
    b.place("tiles/prop_rubble.til", 96, 1, 96);
    b.place("tiles/prop_crate.til", 120, 1, 80);
    b.place("tiles/prop_crate.til", 140, 1, 110);
    b.sides({{4, "Raiders"}});
    b.spawn(10, 10, 1, squadTag);
    // The patrol presses on to close range rather than holding its ground.
    for (Actor* a : {b.actor(raider, 44, 34, "patrol", 2, -1, -1), b.actor(raiderWoman, 48, 36, "patrol", 2, -1, -1)})
        if (auto* brain = dynamic_cast<BaseAI*>(b.world().entityFromHandle(a->attached))) {
            brain->tacticName = String("Advance");
            brain->tactic = 1;
        }
    b.zone("meadow", 20, 16, 60, 44);
    // The patrol's beat runs from its post round past the squad's spawn:
    // its route lies at the zone's top, so the top is the floor's height.
    b.zone("beat", 6, 6, 50, 40, floorTop);
    b.objective("obj_patrol", 46, 36, 2);
    // Fought in turns whatever the option: the turns start as soon as the
    // briefing is read, before the patrol comes. Each prompt then waits for
    // what the one before asked: a member walked (or a raider hit), a
    // member crouched or prone; the last comes with the patrol down.
    Prompts p(b);
    p.briefing(def, turns(), killPlayer(2, 1), movePriority(2, 6), beat(2, "beat"));
    p.next("tut2c_combat", std::make_unique<ConditionAlways>());
    p.next("tut2c_points", std::make_unique<ConditionAlways>());
    // A raider hurt, or the patrol down (a fight won without those acts,
    // or by its own crossfire), answers them too: the rest then follow one
    // another to the end.
    p.actOf("moved", memberIs(1, "Moving"), true);
    p.actOf("moved", below("patrol", "hitPoints", 100));
    p.next("tut2c_stances", Prompts::done("moved"));
    p.actOf("posed", memberIs(1, "Crouching"));
    p.actOf("posed", memberIs(1, "Prone"));
    p.actOf("posed", allDead(2));
    p.next("tut2c_end_turn", Prompts::done("posed"));
    b.trigger("contact", memberIn(1, "meadow"), turns(), killPlayer(2, 1));
    b.trigger("spotted", sees(2, 1), turns(), killPlayer(2, 1));
    p.last("tut2c_done", "Win Screen", allDead(2));
    deathScreen(b);
}

// ---- Mission 1: the raider outpost.
void mission1(Builder& b, const MissionDef& def) {
    b.map(mission1Size.x * 4, mission1Size.z * 4);
    b.floor("tiles/floor_earth_1.til", "tiles/floor_earth_2.til", 0, 0, 320, 256);
    b.building("brick", 160, 152, 80, 64, 32);   // the chief's hall
    b.building("metal", 48, 176, 48, 48, 16);    // the cache
    b.wallX("brick", 128, 128, 160, {64, 72});   // the outpost's fence
    b.place("tiles/prop_barrel.til", 120, 1, 100);
    b.place("tiles/prop_crate.til", 200, 1, 110);
    b.sides({{4, "Raiders"}});
    b.spawn(mission1Squad.x, mission1Squad.z, 1, squadTag);
    b.container("entities/containers/MetalChest.ent", 18, 50, "cache",
                {"entities/items/Rations.ent", "entities/items/FirstAidKit.ent"});
    // Worn down by a raid of their own (their entity files' hit points):
    // two recruits can take them.
    b.actor(raiderChief, 50, 46, "chief", 2);
    // The chief threw the gate key out of the hall's door.
    b.item("entities/keys/StoreKey.ent", 50, 33, "gate");
    b.actor(raiderWounded, 52, 36, "guard", 2);
    b.put("entities/scenery/Campfire.ent", 30, 24, "", 0, false);
    b.zone("outpost", 30, 30, 64, 60);
    b.zone("cache", 12, 44, 24, 56);
    b.objective("obj_cache", 18, 50);
    b.objective("obj_chief", 50, 46, 2);
    b.chatNode("Raider", {"m1_raider_chat"});
    briefing(b, def);
    b.trigger("chatter", std::make_unique<ConditionAlways>(), setSpeech("guard", "Raider"));
    b.trigger("alarm", memberIn(1, "outpost"), chat("guard"), killPlayer(2, 1));
    b.trigger("cache", memberIn(1, "cache"), met("obj_cache"), showText("m1_cache"),
              setVariable("supplies", "yes", true), setVariable("cache", "yes"));
    b.trigger("chief dead", unitDead("chief"), met("obj_chief"), showText("m1_chief"));
    b.trigger("won", unitDead("chief"), variableIs("cache", "yes"), holds(1, "gate"), showText("m1_done"),
              experience(squadTag, 100),
                      missionState("mission2", 1), endMission("World Map"));
    deathScreen(b);
}

// ---- Mission 2: the canyon of the Skarn scouts.
void mission2(Builder& b, const MissionDef& def) {
    b.map(384, 192);
    b.exitGrid(352, 72, 376, 120);
    b.floor("tiles/floor_earth_1.til", "tiles/floor_earth_2.til", 0, 0, 384, 192);
    // The canyon's walls.
    b.wallX("metal", 0, 24, 384, {});
    b.wallX("metal", 0, 167, 384, {});
    // Rock falls along the walls.
    b.place("tiles/prop_rubble.til", 120, 1, 32);
    b.place("tiles/prop_rubble.til", 200, 1, 152);
    b.sides({{5, "Skarn"}});
    b.spawn(8, 24, 1, squadTag);
    b.put("entities/objects/Alarm.ent", 60, 30, "alarm", 0, false);
    // A scout hurt in a rock fall, barely standing.
    b.actor(skarnScout, 58, 24, "scout", 2, -1, 0);
    b.zone("approach", 30, 8, 50, 40);
    b.zone("exit", 88, 18, 94, 30);
    b.objective("obj_alarm", 60, 30);
    b.objective("obj_exit2", 92, 24, 2);
    briefing(b, def);
    b.trigger("approach", memberIn(1, "approach"), showText("m2_approach"), setVariable("approached", "yes"),
              setTimer("alarm", 20));
    b.trigger("raised", variableIs("approached", "yes"), timerDone("alarm"), variableIs("alarm_cut", ""),
              speak("scout", "m2_alarm"), killPlayer(2, 1));
    b.trigger("spotted", sees(2, 1), killPlayer(2, 1));
    b.trigger("cut", unitDead("scout"), setVariable("alarm_cut", "yes"), met("obj_alarm"), showText("m2_cut"), exitGrids(true));
    b.trigger("crossed", atExitGrid(1), showText("m2_done"), missionState("mission3", 1), endMission("World Map"));
    deathScreen(b);
}

// ---- Mission 3: the Skarn stronghold.
void mission3(Builder& b, const MissionDef& def) {
    b.map(320, 320);
    b.floor("tiles/floor_earth_1.til", "tiles/floor_earth_2.til", 0, 0, 320, 320);
    b.building("metal", 96, 160, 128, 96, 56);  // the stronghold, its gate at the front
    b.sides({{5, "Skarn"}});
    b.spawn(10, 10, 1, squadTag);
    // The key from the outpost's chief opens it.
    b.door("entities/doors/MetalDoor.ent", 39, 40, "gate", true)->canBreak = 1;
    // The outpost's supplies were bound for the stronghold: their chest of
    // grenades stands by the gate, and gives a squad of two the reach the
    // warlord's fight asks for.
    b.container("entities/containers/MetalChest.ent", 24, 36, "grenades",
                {"entities/weapons/FragGrenade.ent", "entities/weapons/FragGrenade.ent"}, true, "frag");
    // The warlord on his throne at the back of the hall; he rises when
    // someone steps up to it, so the hall's front is the place to throw from.
    b.actor(skarnWarlord, 44, 60, "warlord", 2, 0, -1);
    b.zone("gate", 34, 34, 46, 44);
    // Right before the lock: where the walkthrough gathers the squad.
    b.zone("gate front", 37, 35, 42, 40);
    b.zone("hall", 26, 52, 54, 63);
    b.zone("chest", 20, 31, 28, 38);
    b.objective("obj_gate", 40, 40);
    b.objective("obj_warlord", 44, 60, 2);
    briefing(b, def);
    b.trigger("supplies", variableIs("supplies", "yes", true), showText("m3_supplies"), scriptState("grenades", true),
              setVariable("cache_open", "yes"));
    b.trigger("gate", memberIn(1, "gate"), showText("m3_gate"));
    b.trigger("gate open", isOpen("gate"), met("obj_gate"));
    b.trigger("hall", memberIn(1, "hall"), speak("warlord", "m3_warlord"), killPlayer(2, 1));
    b.trigger("won", unitDead("warlord"), showText("m3_done"), endMission("Win Screen"));
    deathScreen(b);
}

// ---- The skirmish: two squads of four on open ground with cover.
void skirmish(Builder& b, const MissionDef& def) {
    b.map(skirmishSize.x * 4, skirmishSize.z * 4);
    b.floor("tiles/floor_grass_1.til", "tiles/floor_grass_2.til", 0, 0, skirmishSize.x * 4, skirmishSize.z * 4);
    // The field between the rows (map units), a margin of open ground
    // behind each row.
    constexpr int32_t dz = 64;
    b.wallX("brick", 96, 120 + dz, 64, {24});
    b.place("tiles/prop_crate.til", 60, 1, 100 + dz);
    b.place("tiles/prop_crate.til", 180, 1, 150 + dz);
    b.place("tiles/prop_barrel.til", 120, 1, 60 + dz);
    b.place("tiles/prop_rubble.til", 120, 1, 190 + dz);
    b.twoSquads();
    b.spawn(skirmishSpawn[0].x, skirmishSpawn[0].z, 1, "blue");
    b.spawn(skirmishSpawn[1].x, skirmishSpawn[1].z, 2, "red");
    // Eight different people: the demo set has seven, the eighth a recruit.
    const char* blue[skirmishSquadSize] = {"characters/demo/zem_01_Stealth", "characters/demo/zem_02_Sniper",
                                           "characters/demo/zem_03_SMG", "characters/demo/zem_04_Medic"};
    const char* red[skirmishSquadSize] = {"characters/demo/zem_05_Trapper", "characters/demo/zem_06_Grenade",
                                          "characters/demo/zem_leather_rex", "start/Kell"};
    for (int32_t i = 0; i < skirmishSquadSize; ++i) {
        const int32_t dx = skirmishSquadStep * i;
        b.actor(std::string("entities/") + blue[i] + ".ent", skirmishSquad[0].x + dx, skirmishSquad[0].z, "blue", 1,
                0, 1);
        b.actor(std::string("entities/") + red[i] + ".ent", skirmishSquad[1].x + dx, skirmishSquad[1].z, "red", 2, 0,
                -1);
    }
    b.objective("obj_enemy", skirmishSpawn[1].x, skirmishSpawn[1].z, 2);
    briefing(b, def);
    // Blue's ending as blue sees it; in a game of two sides each player
    // sees its own side's (the win picture while its squad stands).
    b.trigger("blue lost", allDead(1), endMission("Death Screen"));
    b.trigger("red lost", allDead(2), endMission("Win Screen"));
}

using Layout = void (*)(Builder&, const MissionDef&);
Layout layoutOf(const std::string& name) {
    static const std::map<std::string, Layout> table = {
        {"tut1", tut1},         {"tut2a", tut2a},       {"tut2b", tut2b},       {"tut2c", tut2c},
        {"mission1", mission1}, {"mission2", mission2}, {"mission3", mission3}, {"skirmish", skirmish},
    };
    const auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

}  // namespace

std::string MissionDef::briefKey() const { return upper(speechBase) + "_BRIEF"; }

const std::vector<MissionDef>& missions() {
    static const std::vector<MissionDef> table = [] {
        std::vector<MissionDef> t;
        auto add = [&](const char* name, const char* base, const char* title, const char* description,
                       std::vector<Line> lines, bool six, bool two) {
            MissionDef d;
            d.name = name;
            d.speechBase = base;
            d.title = title;
            d.description = description;
            d.lines = std::move(lines);
            d.forSix = six;
            d.forTwo = two;
            for (Line& l : d.lines)
                if (l.key == "BRIEF") l.key = d.briefKey();
            // Every text box has a title.
            std::vector<Line> titles;
            for (const Line& l : d.lines)
                if (l.voiced && l.key.rfind("obj_", 0) != 0) titles.push_back({"title_" + l.key, title, false});
            for (Line& l : titles) d.lines.push_back(std::move(l));
            t.push_back(std::move(d));
        };
        add("tut1", "tutorial1", "Tutorial: First Steps", "Move, look, take cover and fight your first battle.",
            {{"BRIEF", "Welcome to the training yard. Follow the prompts to learn the basics of leading your squad.", true},
             {"tut1_select", "Click a squad member, or its button on the bar, to select it; drag a box over the squad to select them all. Then click the ground to walk there.", true},
             {"tut1_move", "Shift+click or double-click the ground to run. Now walk to the low wall.", true},
             {"tut1_camera", "Push the mouse against the screen's edge, or press the cursor keys, to look around. Behind the low wall, crouch: press keypad '.' or click the stance switch.", true},
             {"tut1_stances", "Crouched, you shoot over the low wall and are harder to hit. Press keypad 0 to go prone.", true},
             {"tut1_prone", "Prone, you crawl slowly but hide best. Press keypad Enter to stand, then walk to the hut's door.", true},
             {"tut1_door", "Click the hut's door to open it.", true},
             {"tut1_locker", "Click the locker inside to search it, and take the first aid kit.", true},
             {"tut1_heal", "A first aid kit heals: press Alt+5, then click a hurt member. Rats nest in the other hut: walk in through its doorway.", true},
             {"tut1_rats", "Two rats! Click them to attack, or press keypad '+' and the squad fires at them on its own.", true},
             {"tut1_exit", "The yard is clear. Walk the whole squad onto the exit grid.", true},
             {"tut1_done", "Well done. You have finished the first tutorial.", true},
             {"obj_hut", "Search the hut"},
             {"title_obj_hut", "The hut"},
             {"obj_exit", "Leave the yard"},
             {"title_obj_exit", "The exit"}},
            true, false);
        add("tut2a", "tut2a", "Tutorial: Firing Range", "Fire modes, aimed shots, cover and reloading.",
            {{"BRIEF", "This is the firing range. Break the targets, then deal with the raiders.", true},
             {"tut2a_range", "Select the gunners: press keypad 1 for Arlo, then Shift+keypad 2 and 5 to add Dace and Ilse, or Shift+click their buttons on the bar. Crouched (keypad '.'), they aim better. Hold Ctrl and right-click a target crate by the marker to shoot at it; Ctrl forces an attack on what is no enemy.", true},
             {"tut2a_modes", "Press Y to cycle the fire modes of the selected guns: Dace's machine pistol fires single shots or bursts, and its hand on the bar shows the mode. A burst hits anyone near its line: walk Dace alone (keypad 2) in front of the others, then select the three again. Break another crate.", true},
             {"tut2a_aim", "Press T to turn aimed shots on, then Ctrl+right-click the last crate and pick where to hit.", true},
             {"tut2a_cover", "Raiders are coming. Get behind the crates before they open fire.", true},
             {"tut2a_reload", "Good cover. When a magazine runs dry, press R to reload.", true},
             {"tut2a_shout", "Who is shooting out there?", true},
             {"tut2a_done", "The raiders are down. Range practice is over.", true},
             {"obj_targets", "Break the targets"},
             {"title_obj_targets", "Targets"},
             {"obj_raiders", "Defeat the raiders"},
             {"title_obj_raiders", "Raiders"}},
            true, false);
        add("tut2b", "tut2b", "Tutorial: Gear", "Inventory, grenades, mines, locks, looting and stealing.",
            {{"BRIEF", "Gear wins fights. Learn to carry, throw, lay and take.", true},
             {"tut2b_inventory", "Press I to open the equipment screen and see what the selected member carries.", true},
             {"tut2b_hands", "Click the grenade on the ground to pick it up, then drag it from the equipment screen onto a hand on the bar.", true},
             {"tut2b_grenade", "Mara Quill throws best, and carries grenades of her own: select her by her button on the bar and walk her near the crate. Then hold Ctrl over the crate, where the pointer shows her chance, and right-click to throw.", true},
             {"tut2b_mine", "Click the mine on the ground to pick it up. Laid, it waits for whoever steps near; Alt+4, the traps skill, arms or disarms one.", true},
             {"tut2b_lock", "Pick up the lockpicks, then press Alt+2 and click the locked chest to pick its lock; click it again to open it.", true},
             {"tut2b_store", "The chest is open. A raider sleeps in the store: click its door to open it, then walk in.", true},
             {"tut2b_steal", "A raider sleeps inside. Press Alt+1 to sneak, then Alt+3 and click him to pick his pockets.", true},
             {"tut2b_attack", "His pockets show beside the equipment screen: drag an item onto it to steal it. Close enough to steal, you may wake him: then click him to attack, or press keypad '+' and the squad fires at him on its own.", true},
             {"tut2b_loot", "He is down. Click the body and take what he carried.", true},
             {"tut2b_done", "You know your gear now. Well done.", true},
             {"obj_chest", "Open the chest"},
             {"title_obj_chest", "Chest"},
             {"obj_store", "Enter the store"},
             {"title_obj_store", "Store"}},
            true, false);
        add("tut2c", "tut2c", "Tutorial: Turn-Based Combat", "Action points, stances and ending turns.",
            {{"BRIEF", "A raider patrol is near. This time we fight in turns.", true},
             {"tut2c_combat", "Combat mode starts. Everyone acts in turn.", true},
             {"tut2c_points",
              "Each action costs action points; the bar shows what is left. Click a raider to attack it, or the "
              "ground to walk there.",
              true},
             {"tut2c_stances",
              "Crouched or prone, you shoot more accurately. Press keypad . to crouch, keypad 0 to lie prone and "
              "keypad Enter to stand.",
              true},
             {"tut2c_end_turn",
              "Done before your points run out? Click Turn on the End panel, or press Space, to end the turn. With "
              "the patrol down, All on the panel ends the combat.",
              true},
             {"tut2c_done", "The patrol is beaten. You have finished the tutorials.", true},
             {"obj_patrol", "Defeat the patrol"},
             {"title_obj_patrol", "Patrol"}},
            true, false);
        add("mission1", "mission1", "The Raider Outpost", "Take the raiders' supply cache and their chief.",
            {{"BRIEF", "Raiders hold an outpost on the old road. Take their supply cache and bring down the chief.", true},
             {"m1_raider_chat", "Keep your eyes on the road.", true},
             {"m1_cache", "The supply cache is ours. Its chest holds frag grenades, scrap metal, rations and a first aid kit: take them, they will help later.", true},
             {"m1_chief", "The chief is down. She threw the gate key out of the hall's door before the fight: find it and take it.", true},
             {"m1_done", "The outpost is taken. On to the canyon.", true},
             {"obj_cache", "Take the supply cache"},
             {"title_obj_cache", "Supply cache"},
             {"obj_chief", "Defeat the raider chief"},
             {"title_obj_chief", "Raider chief"}},
            true, true);
        add("mission2", "mission2", "The Canyon", "Cross the canyon before the Skarn scouts raise the alarm.",
            {{"BRIEF", "Skarn scouts watch the canyon. Stop them before they raise the alarm, then cross to the far side.", true},
             {"m2_approach", "The scouts have an alarm post. Move fast.", true},
             {"m2_alarm", "Intruders! Sound the horn!", true},
             {"m2_cut", "The scouts are silenced. The way across is open.", true},
             {"m2_done", "We crossed the canyon. The stronghold lies ahead.", true},
             {"obj_alarm", "Cut the alarm"},
             {"title_obj_alarm", "Alarm post"},
             {"obj_exit2", "Reach the far side"},
             {"title_obj_exit2", "Far side"}},
            true, true);
        add("mission3", "mission3", "The Stronghold", "Open the gate and defeat the Skarn warlord.",
            {{"BRIEF", "The Skarn stronghold. Open the metal gate with the gate key and defeat the warlord.", true},
             {"m3_supplies", "The supplies from the outpost paid off: a chest of grenades waits by the gate.", true},
             {"m3_gate", "The metal gate. Take the gate key in hand and use it on the lock.", true},
             {"m3_warlord", "You dare enter my hall? Die here!", true},
             {"m3_done", "The warlord has fallen. The wastes are safe for now.", true},
             {"obj_gate", "Open the gate"},
             {"title_obj_gate", "Metal gate"},
             {"obj_warlord", "Defeat the warlord"},
             {"title_obj_warlord", "Warlord"}},
            true, true);
        add("skirmish", "skirmish", "Skirmish", "Two squads, open ground, one winner.",
            {{"BRIEF", "Two squads meet in the open. The last one standing wins.", true},
             {"obj_enemy", "Defeat the other squad"},
             {"title_obj_enemy", "The other squad"}},
            false, false);
        t.back().multiplayer = true;
        return t;
    }();
    return table;
}

const MissionDef* findMission(const std::string& name) {
    for (const MissionDef& m : missions())
        if (m.name == name) return &m;
    return nullptr;
}

std::vector<std::string> campaignMissions() { return {"mission1", "mission2", "mission3"}; }

std::string defaultMissionBytes() {
    return "{def_mission} = {" + findMission(defaultMission)->file() + "}\n";
}

void build(const MissionDef& mission, World& world) {
    Layout layout = layoutOf(mission.name);
    if (!layout) fail("no layout for " + mission.name);
    Builder b(world, mission);
    layout(b, mission);
    b.finish();
}

std::string missionBytes(const MissionDef& mission) {
    entities::OwnWorld own;
    World& world = own.world();
    build(mission, world);
    // A mission file keeps no slot waiting for a flush: what the builder
    // deleted is freed before it is written.
    world.flushDeletes();
    String bytes;
    if (!world.buildFile(bytes, nullptr, false, nullptr)) fail("the mission does not write: " + mission.file());
    return std::string(bytes.data(), bytes.length());
}

std::string campaignBytes() {
    Campaign c;
    c.currentMission = String(findMission("mission1")->file().c_str());
    const std::vector<std::string> names = campaignMissions();
    c.rows = 6;
    c.columns = 8;
    c.rebuildTiles();
    const int32_t places[3][2] = {{90, 250}, {250, 150}, {420, 80}};
    for (size_t i = 0; i < names.size(); ++i) {
        const MissionDef* m = findMission(names[i]);
        CoreMission core;
        core.name = String(m->name.c_str());
        core.missionFile = String(m->file().c_str());
        core.x = places[i][0];
        core.y = places[i][1];
        core.state = i == 0 ? 1 : 0;
        c.coreMissions.push_back(core);
        c.uncoverTile(places[i][1] * int32_t(c.rows) / 336, places[i][0] * int32_t(c.columns) / 512);
    }
    // Day 1, eight in the morning.
    c.gameClock = uint64_t(8) * 3600000;
    RandomForce raiders;
    raiders.name = String("raiders");
    raiders.alignment = String("bad");
    raiders.minCount = 1;
    raiders.maxCount = 3;
    raiders.memberFiles = {String(raider), String(raiderWoman)};
    raiders.memberWeights = {2, 1};
    c.randomForces.push_back(raiders);
    // The region map: wastes, a river, the road joining the three places.
    RefPtr<Image32> picture(Image32::create(512, 336));
    {
        PixelAccess access(picture.get());
        for (int32_t y = 0; y < 336; ++y)
            for (int32_t x = 0; x < 512; ++x) {
                const int32_t shade = ((x * 7 + y * 13) ^ (x * y)) & 15;
                uint32_t colour = 0xFF000000u | uint32_t(150 + shade) << 16 | uint32_t(120 + shade) << 8 | uint32_t(80);
                const int32_t river = 200 + (y * 3) / 4 - x;
                if (river > -8 && river < 8) colour = 0xFF3060A0u;
                picture->setWord(x, y, colour);
            }
        for (size_t i = 0; i + 1 < 3; ++i)
            for (int32_t s = 0; s <= 100; ++s) {
                const int32_t x = places[i][0] + (places[i + 1][0] - places[i][0]) * s / 100;
                const int32_t y = places[i][1] + (places[i + 1][1] - places[i][1]) * s / 100;
                for (int32_t d = -1; d <= 1; ++d) picture->setWord(x, y + d, 0xFF605040u);
            }
    }
    c.mapPicture = picture;
    RefPtr<StringFile> file(new StringFile);
    bool ok = false;
    {
        BOStream out(file.get());
        ok = c.write(out) && !out.fail();
    }
    if (!ok) fail("the campaign does not write");
    return std::string(file->str().data(), file->str().length());
}

std::string voiceBytes(const std::string& text, uint32_t seed) {
    constexpr uint32_t rate = 22050;
    // Syllables: runs of vowels; words add a pause.
    std::vector<std::pair<int32_t, bool>> beats;  // pitch step, word end
    bool inVowel = false;
    int32_t step = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = char(text[i] | 0x20);
        const bool vowel = std::strchr("aeiouy", c) != nullptr && c != 0x20;
        if (vowel && !inVowel) beats.push_back({step = (step + int32_t(uint8_t(text[i])) + int32_t(seed)) % 7, false});
        if ((text[i] == ' ' || text[i] == ',' || text[i] == '.') && !beats.empty()) beats.back().second = true;
        inVowel = vowel;
    }
    if (beats.empty()) beats.push_back({0, true});
    const uint32_t syllable = rate / 7, pause = rate / 14;
    uint32_t frames = rate / 10;
    for (const auto& b : beats) frames += syllable + (b.second ? pause : 0);
    synth::Mix mix(frames, rate);
    const uint32_t base = 110000 + (seed % 5) * 20000;
    uint32_t at = rate / 20;
    const size_t count = beats.size();
    for (size_t i = 0; i < count; ++i) {
        // Falling toward the end of the phrase, as a statement does.
        const uint32_t pitch = base + uint32_t(beats[i].first) * 9000 + uint32_t(count - i) * 2000;
        mix.tone(at, syllable, pitch, 9000, syllable / 5, syllable / 3, 3);
        at += syllable + (beats[i].second ? pause : 0);
    }
    const std::vector<uint8_t> mp3 = sound_fixtures::mp3(mix.mono(), 1, rate, 32);
    return std::string(mp3.begin(), mp3.end());
}

}  // namespace demo_data::missions

namespace demo_data {

void voiceJobs(std::vector<Job>& jobs) {
    for (const missions::MissionDef& m : missions::missions())
        jobs.push_back({"voices/" + m.name, [&m](JobContext& c) {
                            Dictionary table;
                            for (const missions::Line& l : m.lines)
                                table.insert(String(l.key.c_str()), String(l.text.c_str()));
                            c.dictionary(m.speechFile(), table);
                            for (const missions::Line& l : m.lines) {
                                if (!l.voiced) continue;
                                const std::string file = m.voiceFile(l.key);
                                if (!FileManager::isDataName(String(file.c_str()))) c.fail("not a data name: " + file);
                                c.bytes(file, missions::voiceBytes(l.text, seedOf(l.key)));
                            }
                        }});
}

void missionJobs(std::vector<Job>& jobs) {
    for (const missions::MissionDef& m : missions::missions())
        jobs.push_back({"missions/" + m.name, [&m](JobContext& c) {
                            c.setCurrentFile(m.file());
                            c.bytes(m.file(), missions::missionBytes(m));
                        }});
    jobs.push_back({"campaign", [](JobContext& c) {
                        c.setCurrentFile(missions::campaignFile);
                        c.bytes(missions::campaignFile, missions::campaignBytes());
                    }});
    jobs.push_back({"default mission", [](JobContext& c) {
                        c.bytes(missions::defaultMissionFile, missions::defaultMissionBytes());
                    }});
}

}  // namespace demo_data
