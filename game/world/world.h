#pragma once
// World: the one object that holds a running mission: the map, every entity
// in one table reached through stamped handles, the clock, the players and
// their teams with the relations between them, the tag index, the sight
// cache and the notification handler that carries messages to the user
// interface. There is one at a time, reached through theWorld.
//
// This is the part of the World the entity model stands on (the entity
// table, the tag index, messages and notifications, relations, sight, the
// clock values entities read); the mission's clock, files, zones, speech and
// triggers join it with their own code.
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "game/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/image/color.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_search.h"
#include "morvane/string/string.h"

class Entity;

// The notification target of the World: the user interface implements it
// (the in-game root window), the World never owns it, and every default does
// nothing, so a World without a handler runs headless.
class Player;
class WorldHandler {
public:
    virtual ~WorldHandler() = default;
    virtual void centreView(Player*, const Vec3* /*point*/) {}
    virtual void markEntity(Player*, EntityHandle /*marked*/, EntityHandle) {}
    virtual void memberChanged(Player*, EntityHandle, EntityHandle /*member*/) {}
    virtual void centreViewAlways(Player*, const Vec3* /*point*/) {}
    virtual void openInventory(Player*) {}
    // A notice at the entity (Entity::notifyHandler).
    virtual void entityNotice(EntityHandle, const String& /*text*/, uint32_t /*colour*/) {}
    // Floats the text over the entity; false when it cannot take it now, so
    // the World keeps it for a later retry.
    virtual bool entityText(EntityHandle, const String& /*text*/, Color) { return false; }
    virtual void openLoot(EntityHandle /*actor*/, EntityHandle /*container*/) {}
    virtual void openSteal(EntityHandle /*actor*/, EntityHandle /*victim*/) {}
    virtual void openTarget(EntityHandle /*actor*/, EntityHandle /*target*/) {}
    virtual void showSpeech(EntityHandle /*talker*/, EntityHandle /*listener*/, const String&) {}
    virtual void askCount(EntityHandle /*actor*/, EntityHandle /*item*/) {}
    virtual void closeDialogs(Player*) {}
    virtual void logMessage(const String&, int32_t /*value*/, uint32_t /*colour*/) {}
    // A log line about an entity (Entity::message).
    virtual void logEntityMessage(EntityHandle, const String& /*text*/, int32_t /*value*/, uint32_t /*colour*/) {}
    virtual void messageBox(const String& /*title*/, const String& /*text*/) {}
    virtual void playSound(Player*, const String& /*sound*/) {}
};

// The lobby record of one participant: 67 packed bytes the network carries.
struct PlayerInfo {
    uint8_t used = 0;         // its squad was spawned into this slot
    uint8_t launchReady = 0;
    uint8_t startReady = 0;
    uint8_t number = 0;       // index in the World's players
    char name[32] = {};       // NUL-terminated
    uint32_t sessionKey = 0;
    uint8_t human = 0;
    uint32_t playerId = 0;    // network id of the participant
    uint32_t lobby[5] = {};   // carried unchanged
    uint16_t team = 0;        // 0 to 8
};

// One side of a game. Its control mode decides who gives the orders.
class Player : public PlayerInfo {
public:
    enum ControlMode : int32_t { Disabled = 0, ControllerMode = 1, SquadMode = 2 };

    virtual ~Player() = default;

    EntityHandle controller;  // the Controller leading the squad in mode 1
    String sideName;
    int32_t mode = Disabled;

    // 0 to 3; anything else, or the mode it has, changes nothing. Mode 1
    // makes the player's Controller (null when its class cannot be made).
    void setControlMode(int32_t m);
    void disable() { setControlMode(Disabled); }
    void setControllerMode() { setControlMode(ControllerMode); }
    void setSquadMode() { setControlMode(SquadMode); }
    int32_t controlMode() const { return mode; }
    bool isDisabled() const { return mode == Disabled; }
    bool isControllerMode() const { return mode == ControllerMode; }
    bool isSquadMode() const { return mode == SquadMode; }
};

// One of the nine teams.
struct Team {
    String name;
    uint8_t inUse = 1;
    void reset() {
        inUse = 1;
        name = String();
    }
};

// Whether anything solid lies in a box or on a segment. Actors and the
// entities that carry damage never block.
class BlockSearch : public MapSearch {
public:
    uint8_t found = 0;
    int32_t counter = 0;
    void visit(MapObjectCore* object) override;
};

// Remembers for two seconds of game time whether one entity sees another,
// so the many sight questions of a few ticks cost one box search per pair.
// The key ignores the order of the pair: the first direction asked decides
// the answer for both until the entry expires. An entry also keeps both
// handles' stamps, so a slot reused by a new entity never inherits it.
class SightCache {
public:
    struct Entry {
        uint8_t unblocked = 0;
        uint32_t validUntil = 0;  // whole seconds of game time
        uint16_t stampLow = 0;    // stamp of the lower table index
        uint16_t stampHigh = 0;   // stamp of the higher
    };

    // (smaller index << 16) | larger index; stamps are not part of it.
    static uint32_t pairKey(EntityHandle a, EntityHandle b);
    // Whether a sees b at the time (seconds); false, storing nothing, when
    // either handle is stale or index 0.
    bool query(float time, EntityHandle a, EntityHandle b);

    std::map<uint32_t, Entry> entries;

private:
    static void compute(Entry& e, uint32_t t, Entity& a, Entity& b);
};

class World : public MapLightManager {
public:
    // One slot of the entity table. A free slot points to the null entity.
    struct EntitySlot {
        Entity* entity = nullptr;
        uint16_t nextFree = 0;  // 0 ends the free list; 0 in an occupied slot
        uint16_t stamp = 0;     // bumped on deletion and again on freeing
    };

    static constexpr int32_t teamCount = 9;
    // Slot indices are 16 bits.
    static constexpr size_t maxSlots = 65536;
    // Texts the queue keeps for a handler that refuses them; the oldest go first.
    static constexpr size_t maxQueuedTexts = 1000;

    // The map, the null entity and slot 0 for it; the generator seeded from
    // the wall clock (the first tick replaces it).
    World();
    // Frees the entities still in the table, then the null entity.
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- Messages ----
    // Formats a printf-style message, reports it as a warning from the
    // World and floats it as a World text (null speaker) in the default text
    // colour.
    static void print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    // Offers the queued texts, then this one, to the handler; what it
    // refuses (or every text, while no World or handler exists) is queued.
    static void postEntityText(EntityHandle speaker, const String& text, Color colour);
    struct QueuedText {
        EntityHandle speaker;
        String text;
        Color colour;
    };
    // The waiting texts, oldest first; it lives for the whole program.
    static std::deque<QueuedText>& textQueue();
    // The default text colour (red, green, blue in 0..1) the style sets.
    static inline Vec3 defaultTextColour{1.0f, 1.0f, 1.0f};

    // ---- Entity table ----
    // The entity the handle names: the slot's entity when the handle is
    // valid (index 0 with stamp 0 names the null entity), otherwise the null
    // entity, and the handle is cleared to (0, 0). Never null.
    Entity* entityFromHandle(EntityHandle& h) {
        if (h.index < entityTable.size() && entityTable[h.index].stamp == h.stamp) return entityTable[h.index].entity;
        h.clear();
        return nullEntity;
    }
    // {stamp of the slot, index} when the index is in the table, else (0, 0).
    EntityHandle handleOf(uint16_t index) const {
        return index < entityTable.size() ? EntityHandle(entityTable[index].stamp, index) : EntityHandle();
    }
    // Puts the entity in a free slot (growing the table to 1000 slots, or
    // doubling it, when none is free) and stores the slot in its tileIndex.
    // The entity is not reset. False, with "Invalid entity allocation index",
    // when no slot can be had; a null entity is ignored.
    bool addEntity(Entity* entity);
    // Marks a live entity deleted and queues it; every handle to it goes
    // stale at once. Stale handles and deleted entities are ignored.
    void deleteEntity(EntityHandle& h);
    // Frees every queued entity, those deleted while it runs included.
    void flushDeletes();
    // Deletes one entity and returns its slot to the free list (the null
    // entity, index 0 and entities the table does not hold are ignored).
    void freeEntity(Entity* entity);
    // Undoes whatever was written into the null entity.
    void resetNullEntity();
    // Cuts the table back to slot 0. Destroys nothing.
    void clearEntities();
    // The override pass of a mission read: every live entity re-applies its
    // entity file (Entity::loadOverride) with EntityStream::worldLoading
    // set, so the current files take precedence over the mission's copies
    // while instance fields keep the mission's values. Entities the pass
    // itself makes are not passed over.
    void applyEntityOverrides();

    // ---- Tag index ----
    // Enters (tag, handle) after the entries of an equal tag; empty tags are ignored.
    void addTag(const String& tag, EntityHandle h);
    void addEntityName(const String& tag, EntityHandle h) { addTag(tag, h); }
    // Removes every entry of the tag with exactly that handle.
    void eraseName(const String& tag, EntityHandle h);
    // The handles of the tag in insertion order (empty for an empty tag).
    void findByName(const String& tag, std::vector<EntityHandle>& out) const;

    // ---- Teams and relations ----
    // currentRelations[team of a][team of b]; 0 unless both players exist.
    int8_t teamRelation(int32_t a, int32_t b) const;
    // The player at the index, or null.
    Player* player(int32_t index) {
        return index >= 0 && size_t(index) < players.size() ? &players[size_t(index)] : nullptr;
    }

    // The map; it holds the sprites entities show.
    MapManager map;
    // Not owned; null until the in-game interface sets it.
    WorldHandler* handler = nullptr;

    // Clock values entities read. A fresh World holds the values a cleared
    // one starts with.
    float tickTime = 0.0001f;  // seconds of the tick about to run
    uint64_t gameMs = 1;       // game clock, milliseconds
    int32_t frames = 0;        // World frames run so far

    // The generator of every draw of the World, the rules and the actors
    // (state x 214013 + 2531011, bits 16 to 30 drawn). Every lockstep peer
    // sets the same state before each tick, so every peer draws alike.
    Random randomState;
    // 1 while failed percentile rolls can be critical failures; set at
    // mission start.
    uint8_t criticalFailures = 0;

    Team teams[teamCount];
    std::vector<Player> players;
    int8_t targetRelations[teamCount][teamCount] = {};
    int8_t currentRelations[teamCount][teamCount] = {};
    SightCache sightCache;
    // Tag name to handles, in tag order; equal tags keep insertion order.
    std::multimap<String, EntityHandle, ExactNameLess> tagNames;
    // The selection marker sprite in the map's list; 0 none.
    uint16_t circleSprite = 0;

    std::vector<EntitySlot> entityTable;
    uint16_t freeHead = 0;
    Entity* nullEntity = nullptr;
    std::deque<Entity*> pendingDeletes;

    // The saved-game flag of the world file module: true while a saved game
    // is read or written and after one was read, false while a mission is
    // read. Records that store more in saved games than in missions test it.
    static inline bool savedGame = false;
};

// The one World; null before start-up creates it.
extern World* theWorld;
