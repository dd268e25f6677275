#pragma once
// World: the one object that holds a running mission: the map, every entity
// in one table reached through stamped handles, the fixed-step clock, the
// players and their teams with the relations between them, the mission
// script, its variables and timers, speech, objectives, zones, the tag index,
// the sight cache and the notification handler that carries what happens to
// the user interface. There is one at a time, reached through theWorld;
// start-up makes the first, each mission a fresh one.
//
// The fields are public and in the order the mission file, the rules and
// the interface reach them; the operations keep them consistent. Lockstep
// peers must compute the same: every pass walks the table in slot order,
// every container that shapes the game state is ordered, and every random
// draw comes from randomState, which each tick starts from a value all
// peers agree on.
//
// Code: the table in world-entities.cpp, life cycle, clock, turn-based
// combat, mission start and messages in world.cpp, relations and the small
// registries in world-utils.cpp, the calendar and the encounter rolls in
// world-calendar.cpp.
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <vector>

#include "model/world/entity_handle.h"
#include "model/world/tag_index.h"
#include "model/world/world-entities.h"
#include "model/world/world-file.h"
#include "model/world/world_pause.h"
#include "model/world/world-players.h"
#include "model/world/world-search.h"
#include "model/world/world-utils.h"
#include "model/world/world_handler.h"
#include "morvane/core/geometry.h"
#include "morvane/core/refcount.h"
#include "morvane/image/color.h"
#include "morvane/image/image_zar.h"
#include "morvane/map/map_manager.h"
#include "morvane/map/map_renderer.h"
#include "morvane/string/dictionary.h"
#include "morvane/string/string.h"
#include "model/script/trigger_manager.h"

class Client;
class Entity;
class Server;
class Sprite;
class Status;

// It supplies the map renderer's lights (MapLightManager) and answers the
// render passes' questions (MapWorld): its map points back at it.
class World : public MapLightManager, public MapWorld {
public:
    using EntitySlot = ::EntitySlot;

    static constexpr int32_t teamCount = 9;
    // Slot indices are 16 bits.
    static constexpr size_t maxSlots = 65536;
    // Texts the queue keeps for a handler that refuses them; the oldest go first.
    static constexpr size_t maxQueuedTexts = 1000;
    // Game milliseconds between two hourly calls.
    static constexpr uint64_t hourMs = 3600000;
    // Ticks of every this many skip the sight purge and the relation drift.
    static constexpr int32_t purgeCycle = 200;

    // The map, the null entity and slot 0 for it, the settings, empty
    // registries and the generator seeded from the wall clock (the first
    // tick replaces it). Usable after clear.
    World();
    // Destroys the entities still in the table (as teardown would), then
    // the null entity.
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- Life cycle ----
    // Empties the World for a new mission: teardown, an empty map, the clock
    // and the generator at their start, one table slot, the nine teams, the
    // players "Scenery" and "Human", the relations, the mission's variables
    // and timers (the campaign's variables stay), the speech nodes. The map
    // stays unloaded until a mission file is read.
    void clear();
    // Stops the clock (the map is no longer loaded), every sound and every
    // entity, and destroys the map's regions.
    void teardown();
    // Replaces theWorld with a fresh, cleared World that keeps the old map's
    // render. Nothing without a World.
    static void recreate();
    // randomState 0, and circleSprite from "sprites/misc/circle.spr" (loaded
    // on first use). True.
    virtual bool resetRandom();
    static constexpr const char* circleSpriteName = "sprites/misc/circle.spr";
    // The selection marker's sprite, or null when circleSprite no longer
    // names it: a map made again after resetRandom hands the index to
    // another sprite (a body drawn as a white ring), and drawing loads
    // nothing.
    const Sprite* selectionRing() const;
    // Every joining player is welcome.
    virtual bool acceptAll(const PlayerInfo& player);

    // ---- Clock ----
    // One application frame at the real clock nowMs: counts the elapsed time
    // (at most maxStep; twice over while the client catches up) and runs the
    // ticks that have fallen due, each only once the client has executed its
    // batch. Advances the local server's clock first. Nothing while paused
    // or while no map is loaded.
    void frame(uint64_t nowMs, Client* client, Server* server);
    // Nests: the first pause sets paused, the matching last release clears
    // it. A release without a pause changes nothing.
    void pause(bool on);
    // A number no other World of this process has had (the first is 1).
    // A holder of a pause knows its World by it: the next World can be
    // made at the freed one's address.
    uint64_t serial() const { return serial_; }
    void setPaused() { paused = 1; }
    void clearPaused() { paused = 0; }
    // Hooks around the tick loop of a frame; nothing here.
    void beforeTicks() {}
    void afterTicks() {}

    // Where the clock reads time; tests replace them. The wall clock in
    // seconds seeds a new World's generator; the real clock in milliseconds
    // starts a cleared World's frame timing.
    using Clock = uint64_t (*)();
    static Clock wallClockSeconds;
    static Clock realClockMs;
    static uint64_t systemWallClockSeconds();
    static uint64_t systemRealClockMs();

    // ---- Turn-based combat ----
    // With the turn-based option on and the World in real time: every
    // living actor placed on the map becomes a combatant, ordered by
    // perception (lowest first, ties in slot order), and the first gets its
    // turn. Stays in real time when there is none. A mission's script may
    // start it whatever the option.
    void startCombat(bool whateverTheOption = false);
    // Back to real time unless the fight goes on: a living, Controller-led
    // combatant's brain still has a living target or sees an enemy (that
    // combatant protests; false), or two hostile sides each still have a
    // combatant that can fight (a human side counts like a computer one).
    // Ending hands out every player's pending experience. True in real time.
    bool tryEndCombat();
    // Back to real time whoever can still fight (a scripted end); the
    // pending experience is handed out as tryEndCombat's end does.
    void endCombat();
    // Whether the combatant can still fight in turns: alive, placed, no
    // turret, and led by a human player or by a brain with a Controller.
    bool fightsInTurns(EntityHandle combatant);
    // The first combatant, in turn order, that can fight a hostile one, and
    // that hostile (the first that the asker's side, when given, faces);
    // false when no two hostile sides can fight on.
    bool hostilesStanding(EntityHandle& one, EntityHandle& other, EntityHandle asker = EntityHandle());
    // "All" asked by a player: ends combat, or says over the asker why not.
    bool askEndCombat(EntityHandle asker);
    // Ends the current combatant's turn and gives the next living one its
    // turn; after the last, drops the dead and unplaced, adds a round of
    // game time and starts over. Nothing in real time.
    void nextTurn();
    // The combatant whose turn it is; null in real time or between rounds.
    EntityHandle currentTurnEntity() const;
    // Fills the combatant's action points, marks its turn, lets the view
    // follow it when its side asks for that, and tells its player.
    void startTurn(EntityHandle combatant);

    // While an attack's outcome is being told (its hit, miss and death
    // lines), what follows from it waits: the experience a kill earns and
    // the end of combat a death may bring come after those lines, when the
    // outermost hold ends. Holds nest; nothing of them is saved, since one
    // never outlives the call that takes it.
    class OutcomeHold {
    public:
        OutcomeHold();
        ~OutcomeHold();
        OutcomeHold(const OutcomeHold&) = delete;
        OutcomeHold& operator=(const OutcomeHold&) = delete;

    private:
        World* world_;
    };
    bool outcomesHeld() const { return outcomeHolds_ > 0; }
    // A death's question whether combat is over: asked now, or when the
    // outcome held is told.
    void combatMayEnd();

    // ---- Mission start ----
    // After a mission file is read, in this order: the encounter, each
    // joining player, then startMission. A false answer fails the start.
    // (Virtual: the game start's tests refuse each step.)
    //
    // Set for a multiplayer game: the campaign is each machine's own, so
    // nothing of it reaches this World: no random encounter and no carried
    // squad (each player's squad is the mission's own characters).
    uint8_t withoutCampaign = 0;
    //
    // Places the campaign's waiting random forces around the map's spawn
    // points: one spawn point is chosen at random (and remembered for the
    // players' squad), each force goes to the next nearest one, and every
    // team turns hostile to every other. The generator is reseeded from the
    // seconds given (a wall-clock reading): only single-player games load a
    // campaign. Too few spawn
    // points warn and stop placing, leaving the relations and the waiting
    // list alone; a map without spawn points places nothing. True. A new
    // game passes the wall clock's seconds; a replay, the recorded ones.
    virtual bool spawnRandomEncounter(uint32_t seconds);
    // Takes the lobby record into its player and places the campaign's
    // carried squad at the player's spawn point; without one the player
    // watches as an observer. Number 0 (the scenery) does nothing. False
    // for a number that names no player. Throws XRuntime
    // "world_spawnp_already" for a player already placed.
    virtual bool spawnPlayers(const PlayerInfo& info);
    // Makes each carried entity image an actor of the player around the
    // spawn point, in a hexagon of radius 1.5 (the seventh and later share
    // the sixth place), facing away from it. A computer player's members get
    // a new brain. Nothing for a player index that names no player.
    void spawnSquad(EntityHandle spawnPoint, int32_t playerIndex, const std::vector<RefPtr<File>>& carried,
                    const String& tagName);
    // A computer player's own squad (the mission's characters of the
    // player, when nothing was carried): each member gets a new
    // brain, as a carried one does, and the side is led as the mission's
    // other computer sides are, so that squad sorting keeps those brains.
    // Every peer runs it alike at the start: the squad's orders come from
    // the brains' thinking, never from a peer.
    void leadByBrains(int32_t playerIndex);
    // A squad's places around its spawn point (x, z), radius 1.5, by slot.
    static constexpr float squadRing = 1.5f;
    static constexpr float squadOffsets[6][2] = {{1.5f, 0.0f},    {0.75f, -1.299f}, {-0.75f, -1.299f},
                                                 {-1.5f, 0.0f},   {-0.75f, 1.299f}, {0.75f, 1.299f}};
    // Moves the entity to the first place near the point, in eight rings
    // of growing size, where it stands free on ground. False when none.
    bool findFreePosition(EntityHandle entity, const Vec3& point);
    // The first of six heights around the candidate (map units) at which
    // the entity's box touches nothing and stands on something; its world
    // position in out. False when none fits.
    bool findStandingHeight(EntityHandle entity, const Integer3& candidate, Vec3& out);
    // Registers actors with their players and Controllers as their players'
    // leaders, announces equipment and plays the briefing (neither for a
    // saved game), prepares the squads and decides whether failed rolls may
    // be critical. True.
    virtual bool startMission();

    // The spawn point (its position among all spawn points in slot order)
    // the random encounter chose for the players' squad; -1 none. Cleared
    // by clear, so a later mission never reuses it.
    static inline int32_t chosenSpawnPoint = -1;
    // Set when a player could not be placed; the client then reports the
    // mission as entered in observer mode.
    static inline uint8_t observerMode = 0;

    // ---- What the render passes ask ----
    // The frame count: entities changed in this frame are redrawn.
    int32_t frameCount() const override { return frames; }
    // How the viewer (always a Player) sees the entity: the player's sight
    // of the entity's current handle, dead members looking too.
    int32_t canSeeEntity(MapViewer* viewer, MapEntity& entity) override;

    // ---- Messages ----
    // Logs the text through the handler when its level is within the
    // message filter option and a World with a handler exists.
    static void message(const String& text, int32_t level, int32_t value, uint32_t colour);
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
    // The colour of chat lines floating over entities; white until the
    // in-game interface sets it.
    static inline uint32_t chatTextColour = 0xFFFFFFFFu;
    // Caller key of the voiced speech line: a new line cuts the previous.
    static constexpr int32_t speechSoundKey = 77777;
    // Back to the start-up state: no queued texts, white text, the system
    // clocks, the file module's globals.
    static void resetGlobals();

    // ---- Mission and saved-game file (world-file.cpp) ----
    // A "<world>" file: the tagged header, the u32 length of the body and
    // the body deflated. Version 52 is written; 1 to 52 are read, 1 to 49
    // by the legacy reader. Progress goes to the status as values out of
    // 1000. Every failed read throws XMissionRead with the section's text;
    // what was read so far stays in the World for its teardown.
    static constexpr int32_t fileVersion = 52;
    // The stated body length is never trusted beyond this.
    static constexpr uint32_t maxBodyLength = 256u << 20;
    // Sets the file name and saved-game flag, clears mapReady, reads the
    // file through the file manager and sets mapReady once it is read. An
    // unopenable file throws for "Open". False: the save state failed.
    bool loadFile(const String& name, bool readAll, Status* progress, bool savedGame, Client* client);
    // Reads a whole file from the stream (after World::clear). With readAll
    // false it stops after the map (a saved game loads its mission so).
    bool load(BIStream& in, bool readAll, Status* progress, bool savedGame, Client* client);
    // Builds the whole file in memory, writes it to a temporary file beside
    // the target and renames it over the target only when every byte, the
    // flush and the close went through: a failed save leaves the previous
    // file as it was. Saved games need the client's local server and go
    // only into the user folder ("/c:/..."). False on any failure.
    bool save(const String& name, Status* progress, bool savedGame, Client* client);
    // The bytes save writes, built in memory; false when a section fails.
    bool buildFile(String& bytes, Status* progress, bool savedGame, Client* client);
    // The "<entity_file>" section. Reading checks the slot count and the
    // free list before it accepts them; applyOverrides (missions) runs the
    // override pass.
    bool readEntities(BIStream& in, bool applyOverrides, Status* progress);
    bool writeEntities(BOStream& out, Status* progress);
    // The "<sgd>" block and, after it, the local server's "<SSG>" clock.
    // Both fail (false) without a client with a local server. Writing
    // first receives what the local networks carry, so it is all saved.
    bool readSaveState(BIStream& in, Client* client);
    bool writeSaveState(BOStream& out, Client* client);
    // The sight cache in the "<sgd>" block: the count, then each entry
    // (key, answer, expiry, both stamps) in key order. Reading checks the
    // count against the bytes left and replaces the cache.
    void writeSightCache(BOStream& out);
    bool readSightCache(BIStream& in);
    // The zone count and records.
    void writeZones(BOStream& out);
    // Entity::postLoad of what the handle names; nothing for the null entity.
    void postLoadEntity(EntityHandle h);
    // The localised "mission_read" (a saved game: "savegame_read") text of
    // the section, "<file>" replaced by the mission's title (dropped where it
    // has none); also reported as a warning with the file and the index.
    static String missionReadError(const String& section, const String& file, int32_t index,
                                   bool savedGame = false);
    // The title the player knows a mission file by ("mission_<base name>"
    // of the interface texts); empty when it has none.
    static String missionTitle(const String& file);
    // Reads the saved game's header and body and checks the mission it
    // names, touching no game state: empty when the load may start, else
    // the message for the player (a missing file has a text of its own).
    // A load that would fail here must not close the game that runs.
    static String savedGameProblem(const String& name);
    // Reads the whole saved game into a World of its own, standing in for
    // theWorld while it reads, and drops it: empty when every section and
    // every object read, else the message for the player. The running World
    // and the state the process shares are as they were.
    static String trialRead(const String& name);

    // ---- Entity services ----
    // One checksum per occupied slot, in slot order (entities deleted this
    // tick included): the entity's sync state summed from fresh sums.
    void entityChecksums(std::vector<uint32_t>& out);
    // Puts count of the item on the ground at the point: into the stacks
    // there that take them, else split off (a carried item; the whole stack
    // itself when the table has no slot for a copy) or whole (any other
    // entity). The handle of what lies there now; null when it went.
    EntityHandle dropItem(EntityHandle item, int32_t count, const Vec3& point);
    // Puts a stack nobody holds back with the holder, whole: into its
    // inventory, else at its feet as dropItem lays it. Destroyed only when
    // neither takes it (no World place for it at all); false then.
    bool keepItem(EntityHandle item, EntityHandle holder);
    // Takes count of the item (split off a carried item) off the map; its
    // handle.
    EntityHandle unlinkFromMap(EntityHandle item, int32_t count);
    // Appends, in slot order, the live collectables nobody holds: not on
    // the map and not among what any live entity carries (an inventory, a
    // hand, the armour place, a container, a magazine, a throw in flight).
    // Such an item is lost to play while it stays in the table.
    void collectUnheldItems(std::vector<EntityHandle>& out);
    // After every tick in debug builds and the item tests: a warning for
    // each unheld item, counted in unheldItemReports.
#ifdef NDEBUG
    bool checkHeldItems = false;
#else
    bool checkHeldItems = true;
#endif
    int32_t unheldItemReports = 0;
    // The check itself: collects the unheld items and reports each.
    void reportUnheldItems();
    // Appends, in slot order, each tag name the list lacks (exact match).
    void collectTagNames(std::vector<String>& out) const;
    void addEntityName(const String& tag, EntityHandle h) { addTag(tag, h); }

    // ---- Tag index ----
    // Enters (tag, handle) after the entries of an equal tag; empty tags are ignored.
    void addTag(const String& tag, EntityHandle h);
    // Removes every entry of the tag with exactly that handle.
    void eraseName(const String& tag, EntityHandle h);
    // The handles of the tag in insertion order (empty for an empty tag).
    void findByName(const String& tag, std::vector<EntityHandle>& out) const;

    // ---- Speech ----
    // The talker talks to the listener, a living actor, which turns to face
    // it and answers from its speech node, or else says its chat line.
    // False (nothing changes) for any other listener.
    bool talkTo(EntityHandle talker, EntityHandle listener);
    // The entity says a line of its chat node; false without a usable one.
    bool speechFor(EntityHandle entity);
    // One line of the node: chat lines float over the entity, speech lines
    // go to the speech window voiced from the speech file's folder. Each is
    // logged and raises its speech event. False when no line is usable.
    bool sayChatNode(const SpeechNode& node, EntityHandle entity);
    bool saySpeechNode(const SpeechNode& node, EntityHandle talker, EntityHandle listener);
    // Replaces speechTexts with the dictionary file (the name, when not
    // empty, becomes speechFile); a file that does not load is printed and
    // leaves the table empty. A speech file without a base name (".txt",
    // what a cleared World holds) means none: nothing is loaded or printed.
    void loadSpeechFile(const String& name);
    // Logs a line under the speaker (exact names): a new speaker gets a new
    // list, a line the speaker's list already holds is not added again.
    void addSpeechList(const String& speaker, const String& line);
    // Append the names of chat (kind 0) or speech (kind 1) nodes, or the
    // non-empty events of every node, that the vector lacks (names compared
    // without regard to case).
    void collectChatNames(std::vector<String>& out) const;
    void collectSpeechNames(std::vector<String>& out) const;
    void collectSpeechEvents(std::vector<String>& out) const;
    // The speech node block ("<speechList>", also read as "<speachList>").
    // Reading replaces the nodes only when the whole block reads.
    bool readSpeech(BIStream& in);
    bool writeSpeech(BOStream& out) const;

    // ---- Zones ----
    // A copy of the frontmost zone of exactly that name; "Anywhere" (or a
    // name no zone has) gives the whole map from height 0 to 64.
    Zone findZone(const String& name) const;

    // ---- Lights ----
    // Lights register once, when they are made; removeLight drops the entry
    // equal to the handle (index and stamp).
    void addLight(EntityHandle h);
    void removeLight(EntityHandle h);
    // The map renderer's question: the output becomes the lights whose
    // reach, projected and shifted by the render's view offset, overlaps its
    // view rectangle (touching edges do not count); it changes nothing.
    // Night-only lights shine while lightLevel is below 0.8, the others
    // while switched on.
    void collectLights(Render* render, std::vector<MapEntity*>& lights, uint32_t frameCount) override;
    void lightsAt(Render* render, std::vector<MapEntity*>& out);
    // The tick's pass over the list: drops stale entries, moves riding
    // lights with their carriers and destroys finished lights.
    void tickLights();

    // ---- Trigger mines ----
    // Appends the mine, first dropping an equal entry: at most once each.
    void addTriggerMine(EntityHandle h);
    // Drops the first equal entry (index and stamp); nothing when absent.
    void removeTriggerMine(EntityHandle h);
    // Explodes every armed mine of the frequency, dropping entries that are
    // stale or no longer armed; true when one fired. Frequency 0 fires
    // nothing. Each mine fires at most once per call, so a mine that stays
    // listed after exploding cannot keep the walk going.
    bool fireTriggerMines(int32_t frequency);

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
    // doubling it up to 65536, when none is free) and stores the slot in its
    // tileIndex. The entity is not reset. When no slot can be had (a full
    // table, a free head a file set wrong) the fatal "Invalid entity
    // allocation index" is reported and, should the process go on, nothing
    // is added (false). A null entity is ignored.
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
    // Destroys every entity: those in use first, then the rest, each
    // reported as "Leak: ..."; the table is left with slot 0 only.
    void reportLeaks();
    // Appends the handle of every occupied slot, in slot order (entities
    // deleted this tick included).
    void collectLiveEntities(std::vector<EntityHandle>& out) const;
    // The override pass of a mission read: every live entity re-applies its
    // entity file (Entity::loadOverride) with EntityStream::worldLoading
    // set, so the current files take precedence over the mission's copies
    // while instance fields keep the mission's values. Entities the pass
    // itself makes are not passed over. eachDone, when given, is called
    // after each entity (the file reader's progress).
    void applyEntityOverrides(const std::function<void()>& eachDone = nullptr);

    // Diagnostics; nothing in the game calls them.
    // The first undeleted entity with the serial number, or null.
    EntityHandle findBySerial(int32_t serial) const;
    int32_t liveEntityCount() const;
    // Marks what the entities in use reach and counts the occupied slots
    // left unmarked.
    int32_t unreachableCount();
    // Lists every occupied slot on the warning channel.
    void printEntities();
    // Lists the unreachable entities; the second also destroys them.
    void printLeakedEntities();
    void deleteLeakedEntities();
    // reportLeaks, clearEntities, then every Controller-led player's
    // Controller made anew.
    void resetEntities();

    // ---- Teams and relations ----
    // currentRelations[team of a][team of b]; 0 unless both players exist.
    int8_t teamRelation(int32_t a, int32_t b) const;
    // Writes one cell: [team of b][team of a] when a leads a squad and b is
    // Controller-led, else [team of a][team of b]; never the mirror.
    void setTeamRelation(int8_t value, int32_t a, int32_t b);
    // currentRelations := targetRelations.
    void resetRelations();
    // Once per relationDriftPeriod of game time: each current relation moves
    // by up to step toward its target.
    void driftRelations(uint32_t step);
    // An attack by a's side on b's: b's team's relation toward a's team
    // halves when above 3, drops by the amount and stays within -10..10.
    // An index naming no player is reported and relates as 0.
    void worsenRelation(int32_t a, int32_t b, uint8_t amount);
    // Drops the sight answers 100 seconds past their validity.
    void purgeSightCache(float time);
    // Whether the viewer sees the target, asked of the sight cache at the
    // time of the tick about to run.
    bool checkSight(EntityHandle viewer, EntityHandle target) { return sightCache.query(tickTime, viewer, target); }
    // The same question asked for what the screen shows: a current answer
    // of the game's cache, else one of the view's own cache. Drawing happens
    // on one peer only and at its own pace, so it never makes or remakes an
    // entry the game's questions would then answer from.
    bool checkSightForView(EntityHandle viewer, EntityHandle target);
    // Whether a stands strictly nearer to the point than b: the order of
    // distance-sorted handle lists (stable sorts keep ties in place). A
    // stale handle counts as the null entity.
    bool nearerOf(const Vec3& point, EntityHandle a, EntityHandle b);
    // More than one of the players is a human: a lockstep game, where
    // interface state (which members are selected) differs between peers
    // and game rules must not read it.
    bool isMultiplayer() const;
    // The player at the index, or null.
    Player* player(int32_t index) {
        return index >= 0 && size_t(index) < players.size() ? &players[size_t(index)] : nullptr;
    }

    // ---- Fields, in the order of the World's record ----
    // The map; it holds the render, the sprites entities show, and its
    // loaded flag (mapReady), without which frame does nothing.
    MapManager map;
    // Not owned; null until the in-game interface sets it.
    WorldHandler* handler = nullptr;

    float maxStep = 0.1f;       // the most real time one frame counts
    float tickLength = 0.07f;   // seconds of game time per tick
    float refillPeriod = 7.0f;  // game seconds of a full action-point refill; one combat round
    int32_t batchInterval = 2;  // ticks between command batches
    int32_t relationDriftPeriod = 30000;  // game milliseconds between drift steps

    // The clock. A fresh World holds the values a cleared one starts with.
    uint8_t paused = 0;
    int32_t pauseDepth = 0;
    uint64_t lastRealMs = 0;    // the real clock at the previous frame
    float gameSeconds = 0.0f;   // game time counted from real time
    int32_t tick = 0;           // the next tick to run
    int32_t frames = 0;         // frames that reached the tick loop
    int32_t seedBase = 0;       // from the client's batches
    // The generator of every draw of the World, the rules and the actors
    // (state x 214013 + 2531011, bits 16 to 30 drawn). Each tick starts it
    // at seedBase + tick.
    Random randomState;
    float tickTime = 0.0001f;   // seconds of the tick about to run
    uint64_t gameMs = 1;        // game clock, milliseconds; real time only

    TriggerManager triggers;
    WorldTimers timers;
    WorldVars vars;

    // Speech.
    std::list<SpeechNode> speechNodes;
    String speechFile;          // the mission's speech text file
    Dictionary speechTexts;     // key -> line
    std::vector<String> speechNames;               // speakers of the speech log
    std::vector<std::vector<String>> speechLists;  // their distinct lines

    std::vector<MinimapObjective> objectives;
    RefPtr<ImageZAR> minimap;   // may be null
    int32_t realTime = 1;       // 0 during turn-based combat
    // 1 while the map's exit grids let the squad leave (the script's
    // "Toggle Exit Grids"); saved with the game state.
    uint8_t exitGrids = 0;
    std::vector<EntityHandle> combatants;  // turn order
    // 1 while failed percentile rolls can be critical failures; set at
    // mission start.
    uint8_t criticalFailures = 0;
    uint16_t turnIndex = 0;     // the current combatant
    float lightLevel = 1.0f;    // ambient light
    float refillRate = 1.0f / 7.0f;  // 1 / refillPeriod
    float refillShare = 0.03f;  // refillRate x periodicInterval x tickLength
    int32_t periodicInterval = 3;  // ticks between periodic calls
    uint64_t hourMark = 0;      // game milliseconds of the last hourly call

    Team teams[teamCount];
    std::vector<Player> players;
    uint64_t nextRelationDrift = 0;  // game milliseconds of the next drift step
    int8_t targetRelations[teamCount][teamCount] = {};
    int8_t currentRelations[teamCount][teamCount] = {};
    SightCache sightCache;
    // The view's answers (never saved, never read by the game).
    SightCache viewSightCache;
    std::deque<Zone> zones;
    // Tag name to handles, in tag order; equal tags keep insertion order.
    TagIndex tagNames;
    std::vector<EntityHandle> triggerMines;  // armed trigger mines
    // A saved game's member lists and pending experience, read with "<sgd>"
    // and given to the players once their block is read.
    std::vector<std::vector<EntityHandle>> loadedMembers;
    std::vector<float> loadedPending;
    // The campaign a saved game was played in, as its "<campaign>" image
    // (read after the orders in flight); empty for a game outside one and
    // for saves written before games carried it. The start puts it back.
    String savedCampaign;
    std::list<EntityHandle> lights;          // light entities, in registration order
    // The selection marker sprite in the map's list; 0 none.
    uint16_t circleSprite = 0;

    std::vector<EntitySlot> entityTable;
    uint16_t freeHead = 0;
    Entity* nullEntity = nullptr;
    std::deque<Entity*> pendingDeletes;
    // Slots a saved game left empty whose entities were deleted and not yet
    // freed when it was written: they join the free list at the next flush,
    // ahead of pendingDeletes, as the freeing of those entities would have.
    std::deque<uint16_t> pendingFreeSlots;

private:
    uint64_t serial_;
    // Turns passed in a row by combatants without points (nextTurn's guard).
    size_t passing_ = 0;
    int32_t outcomeHolds_ = 0;
    bool combatEndAsked_ = false;
    // The held outcome told: the experience earned in real time, then the
    // end of combat if a death asked for it.
    void releaseOutcomes();

    // One tick, in this order: turns, periodic calls, hourly calls, thinks
    // and alarms with the flush, the trigger manager, then (199 ticks of 200)
    // the sight purge and the relation drift.
    void runTick();
    // Turn-based combat's turn logic; nothing in real time.
    void tickTurns();
    // A squad member whose turn starts becomes its player's only selected
    // member: in turns the interface selects nobody, and the bar, the
    // orders and End Turn all act on the selection.
    void selectTurnMember(Entity& combatant);
    // Every third tick in real time: each actor's share of action points.
    void tickPeriodic();
    // Once an hour of game time has passed: each actor's hourly call.
    void tickHourly();
    // Every entity whose think or alarm has fallen due; then the flush.
    void tickThinks();
    // The walk of the periodic and hourly calls: every slot up to the count
    // when it starts, through a handle; each actor gets the call.
    template <class Call>
    void forEachActor(Call call);
    // The leak passes' listing of the unmarked entities, destroying them too.
    void listLeaked(const char* heading, bool destroy);
};

// The one World; null before start-up creates it.
extern World* theWorld;


// A new entity of class T in the World, reset and set up; null (and nothing
// left behind) without a World or a free slot.
template <class T>
T* createInWorld() {
    auto* entity = new T();
    if (!theWorld || !theWorld->addEntity(entity)) {
        delete entity;
        return nullptr;
    }
    entity->reset();
    entity->createParts();
    return entity;
}
