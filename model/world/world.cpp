// The World's life cycle, its clock and tick, messages and the entity
// services it offers the rest of the game.
#include "model/world/world.h"
#include "model/world/world-file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <ctime>
#include <map>
#include <mutex>
#include <string_view>

#include "model/campaign/campaign.h"
#include "model/core/attributes.h"
#include "model/core/messages.h"
#include "model/options/options.h"
#include "model/entity/entity.h"
#include "model/entity/entity_registry.h"
#include "model/world/world-calendar.h"
#include "model/net/client.h"
#include "model/net/server.h"
#include "model/script/interface_events.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/field_checksum.h"
#include "morvane/file/file_manager.h"
#include "morvane/map/map_search.h"
#include "morvane/render/render.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/sprite/sprite_data.h"
#include "morvane/string/string.h"
#include "morvane/time/profile.h"
#include "morvane/time/time_manager.h"

World* theWorld = nullptr;

namespace {

// A float colour channel as a byte: times 255, truncated, limited to 0..255.
uint8_t colourByte(float c) {
    const float v = c * 255.0f;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return uint8_t(v);
}

bool sameBytes(const String& a, const String& b) {
    return std::string_view(a.c_str(), a.length()) == std::string_view(b.c_str(), b.length());
}

// Map units (quarter world units) of a world coordinate, truncated.
int32_t quarterUnits(float v) { return truncToInt32(double(v) * 4.0); }

}  // namespace

// ---------------------------------------------------------------------------
// Clocks

uint64_t World::systemWallClockSeconds() { return uint64_t(std::time(nullptr)); }
uint64_t World::systemRealClockMs() { return uint64_t(getTimeMs()); }
World::Clock World::wallClockSeconds = &World::systemWallClockSeconds;
World::Clock World::realClockMs = &World::systemRealClockMs;

void World::resetGlobals() {
    textQueue().clear();
    defaultTextColour = Vec3(1.0f, 1.0f, 1.0f);
    chatTextColour = 0xFFFFFFFFu;
    wallClockSeconds = &systemWallClockSeconds;
    realClockMs = &systemRealClockMs;
    chosenSpawnPoint = -1;
    observerMode = 0;
    resetWorldFileGlobals();
}

// ---------------------------------------------------------------------------
// Life cycle

namespace {
// Counted per process, never from game state: no tick reads it.
uint64_t lastWorldSerial = 0;

// The Worlds alive, by address, with their serials: a pause holder finds
// its World here without reading a World that may be gone (theWorld left
// naming a deleted one). Only looked up, never walked: no game state
// depends on it.
struct LiveWorlds {
    std::mutex lock;
    std::map<const World*, uint64_t> serials;
};
LiveWorlds& liveWorlds() {
    static LiveWorlds live;
    return live;
}
}  // namespace

World::World() : randomState(uint32_t(wallClockSeconds()) * 214013u + 2531011u), serial_(++lastWorldSerial) {
    refillRate = 1.0f / refillPeriod;
    refillShare = refillRate * float(periodicInterval) * tickLength;
    map.world = this;
    // The sound options put the listener at the map view's position.
    SoundOptions::listenerPosition = [](Vec3* at) {
        if (!theWorld) return false;
        *at = theWorld->map.getListenerPosition();
        return true;
    };
    {
        LiveWorlds& live = liveWorlds();
        const std::lock_guard<std::mutex> hold(live.lock);
        live.serials[this] = serial_;
    }
    nullEntity = new Entity();
    // Slot 0 is there from the start, so that every handle resolves even
    // before the first clear.
    clearEntities();
}

World::~World() {
    // Entities left in the table (a World deleted without its teardown) go
    // with it; those deleted and not yet freed are still in their slots.
    for (size_t i = 1; i < entityTable.size(); ++i) {
        Entity* e = entityTable[i].entity;
        if (!e || e == nullEntity) continue;
        entityTable[i].entity = nullEntity;
        map.removeEntity(e);
        delete e;
    }
    pendingDeletes.clear();
    delete nullEntity;
    nullEntity = nullptr;
    if (theWorld == this) theWorld = nullptr;
    LiveWorlds& live = liveWorlds();
    const std::lock_guard<std::mutex> hold(live.lock);
    live.serials.erase(this);
}

void World::teardown() {
    map.mapReady = 0;
    // Everything goes: the tag index is emptied at once rather than entry by
    // entry as each entity is destroyed (no destroy path looks tags up).
    tagNames.clear();
    // A trial read's World plays nothing and stops nothing of the game
    // that runs.
    if (!worldTrialRead) soundManager.stopAllSamples();
    reportLeaks();
    map.clearRegions();
}

void World::clear() {
    teardown();
    // Every game reads its pronouns at the same point of play on every peer.
    if (!worldTrialRead) CombatMessage::clearPronouns();
    map.reset();
    // The map stays unloaded until a mission file is read.
    map.mapReady = 0;

    lastRealMs = realClockMs();
    gameMs = 1;
    hourMark = 0;
    gameSeconds = 0.0f;
    tick = 0;
    seedBase = 0;
    frames = 0;
    tickTime = 0.0001f;
    // The generator as a new World holds it: a mission's entities draw from
    // it as they are read (a brain's first target scan), and must not draw
    // what the previous mission, or the building of a scene, left in it.
    randomState.setSeed(0);
    paused = 0;
    pauseDepth = 0;
    // Each game's script waits start as in a fresh program.
    if (!worldTrialRead) resetInterfaceEvents();

    clearEntities();

    for (int32_t t = 0; t < teamCount; ++t) {
        teams[t].reset();
        teams[t].name.format("Team %d", t);
    }
    teams[0].name = "No Team";
    teams[0].inUse = 0;

    players.resize(2);
    for (Player& p : players) p.reset();
    players[0].sideName = "Scenery";
    players[1].sideName = "Human";
    players[1].setSquadMode();

    for (int32_t a = 0; a < teamCount; ++a)
        for (int32_t b = 0; b < teamCount; ++b) targetRelations[a][b] = a == b ? 10 : 0;
    targetRelations[0][0] = 0;
    resetRelations();
    nextRelationDrift = gameMs + uint64_t(int64_t(relationDriftPeriod));

    timers.clear();
    // The campaign's variables last for the whole campaign.
    vars.clear();
    triggers.clear();

    speechNodes.clear();
    speechFile = ".txt";
    speechTexts.clear();
    speechNames.clear();
    speechLists.clear();

    // Nothing of the previous mission outlives it: a reader that stops
    // early, or a mission that lacks a section, must not find the old
    // mission's zones, objectives, minimap or combat still there.
    zones.clear();
    objectives.clear();
    minimap.reset();
    sightCache.entries.clear();
    viewSightCache.entries.clear();
    triggerMines.clear();
    lights.clear();
    combatants.clear();
    turnIndex = 0;
    realTime = 1;
    exitGrids = 0;

    // A new mission chooses its own spawn point.
    chosenSpawnPoint = -1;
    observerMode = 0;
}

void World::recreate() {
    if (!theWorld) return;
    // Hold the render across the old map's end, which releases it.
    RefPtr<Render> render;
    if (Render* r = theWorld->map.render()) {
        r->addRef();
        render = RefPtr<Render>(r);
    }
    World* old = theWorld;
    old->teardown();
    delete old;
    theWorld = new World();
    theWorld->clear();
    if (render) theWorld->map.setRender(render.get());
}

bool World::resetRandom() {
    randomState.setSeed(0);
    circleSprite = map.getSpriteIndex(String(circleSpriteName));
    return true;
}

const Sprite* World::selectionRing() const {
    const Sprite* s = map.sprite(circleSprite);
    return s && s->name() == String(circleSpriteName) ? s : nullptr;
}

bool World::acceptAll(const PlayerInfo&) { return true; }

bool World::isMultiplayer() const {
    return std::count_if(players.begin(), players.end(), [](const Player& p) { return p.human != 0; }) > 1;
}

int32_t World::canSeeEntity(MapViewer* viewer, MapEntity& entity) {
    // Only players view the World's map.
    if (!viewer) return 1;
    return static_cast<Player*>(viewer)->canSeeEntity(handleOf(entity.tileIndex), false, true);
}

// ---------------------------------------------------------------------------
// Clock and tick

void World::frame(uint64_t nowMs, Client* client, Server* server) {
    static Profile section("World::frame");
    if (paused || !map.mapReady) return;

    const uint64_t elapsed = nowMs - lastRealMs;
    float dt = float(double(elapsed) * 0.001);
    if (!(dt < maxStep)) dt = maxStep;
    lastRealMs = nowMs;

    if (server) server->tick(dt);
    // No running game, or this tick's batch has not come: the frame's time
    // is dropped, so a stalled game waits instead of racing afterwards.
    if (!client || !client->executeFrame()) return;

    const bool profiling = section.shouldRun();
    if (profiling) section.start();
    gameSeconds += client->speedUp ? 2.0f * dt : dt;
    beforeTicks();
    while ((tickTime < gameSeconds || client->singleStep) && client->executeFrame()) {
        randomState.setSeed(uint32_t(seedBase) + uint32_t(tick));
        runTick();
        resetNullEntity();
        tick += 1;
        const float old = tickTime;
        // The exact product, not its float: the step is 69 ms when the float
        // rounding of the old time leaves the difference just short of 70.
        const double exact = double(tick) * double(tickLength);
        tickTime = float(exact);
        if (realTime) gameMs += uint64_t(int64_t((exact - double(old)) * 1000.0));
        if (client->singleStep) break;
    }
    afterTicks();
    frames += 1;
    if (profiling) section.stop();
}

void World::pause(bool on) {
    if (on) {
        if (++pauseDepth == 1) paused = 1;
        return;
    }
    // An unbalanced release must not let a later pause count wrong.
    if (pauseDepth <= 0) {
        pauseDepth = 0;
        return;
    }
    if (--pauseDepth == 0) paused = 0;
}

void WorldPause::take(World& world) {
    if (held()) return;
    world.pause(true);
    serial_ = world.serial();
}

void WorldPause::release() {
    if (World* w = world()) w->pause(false);
    serial_ = 0;
}

World* WorldPause::world() const {
    World* const w = theWorld;
    if (serial_ == 0 || !w) return nullptr;
    // theWorld is read only once it is known to be alive and the World
    // this pause was taken on.
    LiveWorlds& live = liveWorlds();
    const std::lock_guard<std::mutex> hold(live.lock);
    const auto found = live.serials.find(w);
    return found != live.serials.end() && found->second == serial_ ? w : nullptr;
}

void World::runTick() {
    // The entity files the tick loads (a burst's impact lights) are read once.
    EntityRegistry::FileImageScope images;
    tickTurns();
    tickPeriodic();
    tickHourly();
    tickThinks();
    tickLights();
    triggers.update();
    if (tick % purgeCycle != 0) {
        purgeSightCache(tickTime);
        driftRelations(1);
    }
    if (checkHeldItems) reportUnheldItems();
}

void World::tickTurns() {
    // Turn logic runs only in turn-based combat.
    if (realTime) return;
    EntityHandle current = currentTurnEntity();
    if (!entityFromHandle(current)->isAlive()) nextTurn();
}

// ---------------------------------------------------------------------------
// Turn-based combat

namespace {

const char* const combatStartSound = "sound/combatStart.wav";
const char* const combatEndSound = "sound/combatEnd.wav";
const char* const endTurnSound = "sound/endTurn.wav";
const char* const yourTurnSound = "sound/yourTurn.wav";

}  // namespace

void World::startCombat(bool whateverTheOption) {
    if (!realTime || (!options.game.turnBased && !whateverTheOption)) return;
    combatants.clear();
    // Perception, then slot order: the same order on every peer.
    std::vector<std::pair<int32_t, EntityHandle>> taken;
    const size_t count = entityTable.size();
    for (size_t i = 0; i < count; ++i) {
        EntityHandle h = handleOf(uint16_t(i));
        Entity* e = entityFromHandle(h);
        // A deleted entity keeps its slot until the flush; it fights no more.
        if (e->deleted || !e->isActor() || !e->isAlive() || !e->isRegistered()) continue;
        e->turnFlag = 0;
        e->refillActionPoints(false);
        e->stopMoving(true);
        taken.emplace_back(0, h);
    }
    if (taken.empty()) return;
    realTime = 0;
    for (auto& [perception, h] : taken) {
        EntityHandle r = h;
        perception = entityFromHandle(r)->currentAttributes().stats[Stats::perception];
    }
    std::stable_sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : taken) combatants.push_back(entry.second);
    turnIndex = 0;
    EntityHandle first = combatants.front();
    Entity* e = entityFromHandle(first);
    e->refillActionPoints(true);
    e->turnFlag = 1;
    selectTurnMember(*e);
    soundManager.playSample(0, String(combatStartSound), false, 0);
}

bool World::fightsInTurns(EntityHandle combatant) {
    Entity* e = entityFromHandle(combatant);
    if (e->deleted || !e->isActor() || !e->isAlive() || !e->isRegistered() || e->isTurret()) return false;
    const Player* side = player(e->playerIndex);
    if (side && (side->human || side->isSquadMode())) return true;
    return e->isControlled();
}

bool World::hostilesStanding(EntityHandle& one, EntityHandle& other, EntityHandle asker) {
    // Searched in turn order: every peer names the same two.
    const auto hostile = [&](EntityHandle a, EntityHandle b) {
        return entityFromHandle(a)->isHostileTo(b) || entityFromHandle(b)->isHostileTo(a);
    };
    if (entityFromHandle(asker) != nullEntity) {
        for (EntityHandle h : combatants) {
            if (h == asker || !fightsInTurns(h) || !hostile(asker, h)) continue;
            one = asker;
            other = h;
            return true;
        }
    }
    for (size_t i = 0; i < combatants.size(); ++i) {
        if (!fightsInTurns(combatants[i])) continue;
        for (size_t j = i + 1; j < combatants.size(); ++j) {
            if (!fightsInTurns(combatants[j]) || !hostile(combatants[i], combatants[j])) continue;
            one = combatants[i];
            other = combatants[j];
            return true;
        }
    }
    return false;
}

bool World::tryEndCombat() {
    if (realTime) return true;
    for (EntityHandle h : combatants) {
        Entity* e = entityFromHandle(h);
        if (!e->isAlive() || !e->isControlled()) continue;
        EntityHandle brain = e->attached;
        if (!entityFromHandle(brain)->combatOver()) {
            e->say("Hey! I still wanna fight!");
            return false;
        }
    }
    // Whoever leads them: while two hostile sides can fight, no side gets a
    // free act in real time, and a member's turn is not cut short by a death.
    EntityHandle one, other;
    if (hostilesStanding(one, other)) return false;
    endCombat();
    return true;
}

World::OutcomeHold::OutcomeHold() : world_(theWorld) {
    if (world_) ++world_->outcomeHolds_;
}

World::OutcomeHold::~OutcomeHold() {
    if (world_ && world_ == theWorld && --world_->outcomeHolds_ == 0) world_->releaseOutcomes();
}

void World::combatMayEnd() {
    if (outcomeHolds_ > 0)
        combatEndAsked_ = true;
    else
        tryEndCombat();
}

void World::releaseOutcomes() {
    if (realTime)
        for (Player& p : players) p.gainExperience();
    if (combatEndAsked_) {
        combatEndAsked_ = false;
        tryEndCombat();
    }
}

void World::endCombat() {
    if (realTime) return;
    combatants.clear();
    realTime = 1;
    for (Player& p : players) p.gainExperience();
    soundManager.playSample(0, String(combatEndSound), false, 0);
}

bool World::askEndCombat(EntityHandle asker) {
    if (tryEndCombat()) return true;
    Entity* who = entityFromHandle(asker);
    if (who == nullEntity || !who->isAlive()) {
        asker = currentTurnEntity();
        who = entityFromHandle(asker);
    }
    EntityHandle one, enemy;
    if (who == nullEntity || !hostilesStanding(one, enemy, asker)) {
        // A brain with a target holds it: that combatant is the enemy named.
        for (EntityHandle h : combatants) {
            Entity* e = entityFromHandle(h);
            if (e->isAlive() && e->isControlled() && !entityFromHandle(e->attached)->combatOver()) {
                enemy = h;
                break;
            }
        }
    }
    if (who != nullEntity) reportReason(asker, "combatGoesOn", enemy);
    return false;
}

void World::nextTurn() {
    if (realTime) return;
    EntityHandle current = currentTurnEntity();
    Entity* e = entityFromHandle(current);
    if (handler) handler->playSound(player(e->playerIndex), String(endTurnSound));
    e->turnFlag = 0;
    e->refillActionPoints(false);
    e->clearOrders(false);
    e->stopMoving(true);
    if (combatants.empty()) return;

    size_t next = size_t(turnIndex) + 1;
    while (next < combatants.size()) {
        EntityHandle h = combatants[next];
        if (entityFromHandle(h)->isAlive()) break;
        ++next;
    }
    if (next >= combatants.size()) {
        // The round is over: the dead and those taken off the map leave.
        std::vector<EntityHandle> staying;
        for (EntityHandle h : combatants) {
            EntityHandle r = h;
            Entity* c = entityFromHandle(r);
            if (c->isAlive() && c->isRegistered()) staying.push_back(h);
        }
        combatants.swap(staying);
        if (combatants.empty()) return;
        next = 0;
        gameMs += uint64_t(int64_t(refillPeriod * 1000.0f));
    }
    turnIndex = uint16_t(next);
    startTurn(combatants[next]);
    // Its brain thinks in this tick's think pass.
    EntityHandle h = combatants[next];
    Entity* starting = entityFromHandle(h);
    EntityHandle linked = starting->attached;
    Entity* brain = entityFromHandle(linked);
    if (brain != nullEntity) brain->nextEngineThink = tickTime - 1.0f;
    // One left without points (knocked out, or a rule that leaves it none)
    // passes at once; a round in which nobody has any ends the passing.
    if (starting->isActor() && starting->actionPoints() < 1.0f && passing_ < combatants.size()) {
        ++passing_;
        nextTurn();
        --passing_;
    }
}

EntityHandle World::currentTurnEntity() const {
    if (realTime || turnIndex >= combatants.size()) return EntityHandle();
    return combatants[turnIndex];
}

void World::startTurn(EntityHandle combatant) {
    Entity* e = entityFromHandle(combatant);
    e->refillActionPoints(true);
    e->turnFlag = 1;
    selectTurnMember(*e);
    Player* side = player(e->playerIndex);
    if (e->mapFlags & 0x10) {
        bool follow = side && side->isSquadMode();
        if (!follow) {
            EntityHandle linked = e->attached;
            Entity* brain = entityFromHandle(linked);
            follow = brain->isAI() && brain->wantsTurn();
        }
        if (follow && handler) handler->centreViewAlways(nullptr, &e->position);
    }
    if (handler) handler->playSound(side, String(yourTurnSound));
}

void World::selectTurnMember(Entity& combatant) {
    Player* side = player(combatant.playerIndex);
    if (!side || !side->isSquadMode()) return;
    bool member = false;
    for (EntityHandle m : side->members) member = member || m == combatant.selfHandle;
    if (!member) return;
    for (EntityHandle m : side->members) {
        EntityHandle r = m;
        Entity* e = entityFromHandle(r);
        if (e != nullEntity) e->selected = e == &combatant ? 1 : 0;
    }
}

template <class Call>
void World::forEachActor(Call call) {
    const size_t count = entityTable.size();
    for (size_t i = 0; i < count; ++i) {
        EntityHandle h = handleOf(uint16_t(i));
        Entity* e = entityFromHandle(h);
        if (e->isActor()) call(*e);
    }
}

void World::tickPeriodic() {
    if (!realTime || tick % periodicInterval != 0) return;
    const float share = refillShare;
    forEachActor([share](Entity& e) { e.regainActionPoints(share); });
}

void World::tickHourly() {
    if (gameMs < hourMark + hourMs) return;
    forEachActor([](Entity& e) { e.hourly(); });
    hourMark += hourMs;
}

void World::tickThinks() {
    // The count is read again at every step: entities added during the pass
    // at a higher index think in it. No slot reference is held across a
    // call, since an add may move the table.
    for (size_t i = 1; i < entityTable.size(); ++i) {
        Entity* e = entityTable[i].entity;
        if (e == nullEntity) continue;
        if (e->nextEngineThink != 0.0f && e->nextEngineThink <= tickTime) {
            e->nextEngineThink = 0.0f;
            e->think();
        }
        if (e->nextGameThink != 0 && e->nextGameThink <= gameMs) {
            e->nextGameThink = 0;
            e->onAlarm();
        }
    }
    flushDeletes();
}

// ---------------------------------------------------------------------------
// Mission start

namespace {

// The team of a force's alignment.
uint16_t alignmentTeam(const String& alignment) {
    const std::string_view a(alignment.c_str(), alignment.length());
    if (a == "good") return 1;
    if (a == "bad") return 2;
    if (a == "critter") return 3;
    return 0;
}


int32_t quarterRounded(float v) { return truncToInt32(std::round(double(v * 4.0f))); }

}  // namespace

bool World::spawnRandomEncounter(uint32_t seconds) {
    if (withoutCampaign || !campaign.hasEncounters()) return true;
    randomState.setSeed(seconds * 214013u + 2531011u);

    std::vector<EntityHandle> spawns;
    for (size_t i = 0; i < entityTable.size(); ++i) {
        EntityHandle h = handleOf(uint16_t(i));
        Entity* e = entityFromHandle(h);
        if (!e->deleted && e->isSpawnPoint()) spawns.push_back(h);
    }
    // Nowhere to choose from: as when spawn points run out.
    if (spawns.empty()) return true;
    const size_t chosen = randomState.draw() % spawns.size();
    chosenSpawnPoint = int32_t(chosen);
    EntityHandle chosenHandle = spawns[chosen];
    const Vec3 origin = entityFromHandle(chosenHandle)->position;
    spawns.erase(spawns.begin() + std::ptrdiff_t(chosen));
    // Nearest first; equal distances keep slot order.
    std::stable_sort(spawns.begin(), spawns.end(),
                     [&](EntityHandle a, EntityHandle b) { return nearerOf(origin, a, b); });

    for (size_t i = 0; i < campaign.encounters.size(); ++i) {
        if (i >= spawns.size()) {
            Log::reportTo(warningLog, "game/world/world", 0, "not enough spawn points for full random encounter");
            return true;
        }
        const int32_t table = campaign.findRandomTable(campaign.encounters[i]);
        if (table < 0) continue;
        const int32_t side = int32_t(i) + 2;
        Player* p = player(side);
        // A force without a player of its own is left out.
        if (!p) continue;
        const RandomForce& force = campaign.randomForces[size_t(table)];
        p->team = alignmentTeam(force.alignment);
        p->setControllerMode();
        EntityHandle leader = p->controller;
        entityFromHandle(leader)->moveStationary();

        std::vector<String> files;
        pickEncounterNames(force.name, files);
        EntityHandle spawnHandle = spawns[i];
        const Vec3 at = entityFromHandle(spawnHandle)->position;
        for (const String& file : files) {
            EntityHandle h = EntityRegistry::loadEntityFile(file);
            Entity* e = entityFromHandle(h);
            if (e == nullEntity) continue;
            Vec3 target = at;
            target.z += float(int32_t(randomState.draw() % 10) - 5);
            target.x += float(int32_t(randomState.draw() % 10) - 5);
            if (!findFreePosition(h, target)) {
                e->destroy();
                continue;
            }
            e->updateMapBounds();
            e->orientation.lookAt(e->position - at);
            e->updateRotation();
            thinOutItems(h);
            e->playerIndex = side;
            e->nextEngineThink = tickTime + float(randomState.draw()) / 32768.0f;
        }
    }

    for (int32_t a = 0; a < teamCount; ++a)
        for (int32_t b = 0; b < teamCount; ++b) targetRelations[a][b] = a == b ? 10 : -10;
    targetRelations[0][0] = 0;
    resetRelations();
    campaign.encounters.clear();
    return true;
}

bool World::spawnPlayers(const PlayerInfo& info) {
    const int32_t n = info.number;
    if (n == 0) return true;
    Player* p = player(n);
    if (!p) return false;
    if (p->used) throw XRuntime(String("world_spawnp_already"));
    const uint16_t missionTeam = p->team;
    static_cast<PlayerInfo&>(*p) = info;
    // Team 0 is the scenery's: a record that deals no side (a replay of an
    // older lobby) keeps the one the mission gave this player.
    if (p->team == 0) p->team = missionTeam;
    // The record came from the network.
    p->name[sizeof p->name - 1] = '\0';
    p->used = 1;
    players[1].team = 1;

    std::vector<EntityHandle> spawns;
    for (size_t i = 0; i < entityTable.size(); ++i) {
        EntityHandle h = handleOf(uint16_t(i));
        Entity* e = entityFromHandle(h);
        if (!e->deleted && e->isSpawnPoint()) spawns.push_back(h);
    }
    Entity* spawn = nullptr;
    if (chosenSpawnPoint >= 0) {
        if (size_t(chosenSpawnPoint) < spawns.size()) spawn = entityFromHandle(spawns[size_t(chosenSpawnPoint)]);
    } else {
        for (EntityHandle& h : spawns)
            if (Entity* e = entityFromHandle(h); e->playerIndex == n) {
                spawn = e;
                break;
            }
    }
    if (!spawn) {
        for (EntityHandle& h : spawns)
            if (Entity* e = entityFromHandle(h); e->playerIndex == 0) {
                spawn = e;
                spawn->playerIndex = n;
                break;
            }
    }
    if (spawn) {
        // A game without the campaign brings no characters (each side's
        // squad is the mission's), yet its player starts at the spawn point.
        static const std::vector<RefPtr<File>> none;
        const std::vector<RefPtr<File>>& carried = withoutCampaign ? none : campaign.carriedEntities;
        spawnSquad(spawn->selfHandle, n, carried, spawn->tagName);
        // Read from what was carried, not from the flag: a replay's World
        // places the same squads without it.
        if (!p->human && carried.empty()) leadByBrains(n);
        return true;
    }

    // No spawn point: the view goes to the first entity of player 1.
    for (size_t i = 0; i < entityTable.size(); ++i) {
        EntityHandle h = handleOf(uint16_t(i));
        Entity* e = entityFromHandle(h);
        if (e == nullEntity || e->deleted || e->playerIndex != 1) continue;
        players[1].startPosition = e->position;
        if (players[1].human && handler) handler->centreView(&players[1], &players[1].startPosition);
        return true;
    }
    Log::reportTo(warningLog, "game/world/world", 0, "could not spawn player - entering mission in observer mode");
    observerMode = 1;
    return true;
}

namespace {

// Destroys the actor's brain and links a new BaseAI to it.
void giveNewBrain(World& world, Entity* actor) {
    EntityHandle old = actor->attached;
    if (Entity* brain = world.entityFromHandle(old); brain != world.nullEntity) brain->destroy();
    if (Entity* brain = entityRegistry().create(String("BaseAI"), true)) {
        brain->setLinkedHandle(actor->selfHandle);
        actor->setLinkedHandle(brain->selfHandle);
        // Bound to its nature as a loaded brain is: unbound, it never acts.
        brain->postLoad();
    }
    actor->setInternalName(String("Sentry Bot"));
}

}  // namespace

void World::leadByBrains(int32_t playerIndex) {
    Player* p = player(playerIndex);
    if (!p || playerIndex == 0) return;
    // Slot order: the same brains in the same slots on every peer.
    const size_t count = entityTable.size();
    for (size_t i = 0; i < count; ++i) {
        EntityHandle h = handleOf(uint16_t(i));
        Entity* e = entityFromHandle(h);
        if (e == nullEntity || e->deleted || !e->isActor() || e->playerIndex != playerIndex) continue;
        giveNewBrain(*this, e);
    }
    p->setControllerMode();
    // The squad goes after the first member, in slot order, of a side
    // hostile to it: its brains take up the fight once they see one.
    for (size_t i = 0; i < count; ++i) {
        EntityHandle h = handleOf(uint16_t(i));
        Entity* e = entityFromHandle(h);
        if (e == nullEntity || e->deleted || !e->isActor() || !e->isAlive() || e->playerIndex == playerIndex) continue;
        if (teamRelation(playerIndex, e->playerIndex) >= 0) continue;
        if (Entity* leader = entityFromHandle(p->controller); leader != nullEntity) leader->moveFollow(h);
        break;
    }
}

void World::spawnSquad(EntityHandle spawnPoint, int32_t playerIndex, const std::vector<RefPtr<File>>& carried,
                       const String& tagName) {
    Player* p = player(playerIndex);
    if (!p) return;
    const Vec3 at = entityFromHandle(spawnPoint)->position;
    p->startPosition = at;
    if (p->human && handler) handler->centreView(p, &p->startPosition);

    for (size_t k = 0; k < carried.size(); ++k) {
        File* file = carried[k].get();
        if (!file) continue;
        // The same images may serve more than one read.
        file->seek(0);
        BIStream in(file, Stream::Attach::share);
        EntityHandle h = EntityRegistry::createFromStream(in);
        Entity* e = entityFromHandle(h);
        if (e == nullEntity) continue;
        if (!e->isActor()) {
            e->destroy();
            continue;
        }
        e->setSquadSlot(int32_t(k) + 1);
        if (!p->human) giveNewBrain(*this, e);
        e->playerIndex = playerIndex;
        // The tag it carried from the last mission no longer names it.
        if (!e->tagName.isEmpty() && !(e->tagName == tagName)) eraseName(e->tagName, h);
        e->tagName = tagName;
        if (!tagName.isEmpty()) addEntityName(tagName, h);
        e->getUp();
        e->nextEngineThink = tickTime + float(randomState.draw()) / 32768.0f;
        const float* offset = squadOffsets[std::min<size_t>(k, 5)];
        e->position = Vec3(at.x + offset[0], at.y, at.z + offset[1]);
        e->updateMapBounds();
        e->orientation.lookAt(e->position - at);
        e->updateRotation();
    }
}

bool World::findFreePosition(EntityHandle entity, const Vec3& point) {
    Entity* e = entityFromHandle(entity);
    if (e == nullEntity) return false;
    const int64_t x = quarterRounded(point.x), y = quarterRounded(point.y), z = quarterRounded(point.z);
    Vec3 out;
    const auto fits = [&](int64_t cx, int64_t cz) {
        return findStandingHeight(entity, Integer3{clampToInt32(cx), int32_t(y), clampToInt32(cz)}, out);
    };
    for (int64_t r = 1; r <= 8; ++r) {
        bool found = false;
        for (int64_t c = x - r; !found && c <= x + r; c += 2) found = fits(c, z - r);
        for (int64_t c = z - r; !found && c <= z + r; c += 2) found = fits(x - r, c);
        for (int64_t c = x - r; !found && c <= x + r; c += 2) found = fits(c, z + r);
        for (int64_t c = z - r; !found && c <= z + r; c += 2) found = fits(x + r, c);
        if (found) {
            e->position = out;
            if (e->isRegistered()) e->updateMapBounds();
            return true;
        }
    }
    return false;
}

bool World::findStandingHeight(EntityHandle entity, const Integer3& candidate, Vec3& out) {
    Entity* e = entityFromHandle(entity);
    if (e == nullEntity) return false;
    const int64_t sx = int64_t(e->bounds.x1) - e->bounds.x0;
    const int64_t sy = int64_t(e->bounds.y1) - e->bounds.y0;
    const int64_t sz = int64_t(e->bounds.z1) - e->bounds.z0;
    const int64_t x0 = candidate.x - sx / 2, z0 = candidate.z - sz / 2;
    // Whether anything but the entity touches its box standing at h.
    const auto touches = [&](int64_t h) {
        TouchSearch search;
        search.includeEntities = 1;
        search.box = MapBox{clampToInt32(x0),      clampToInt32(h),      clampToInt32(z0),
                            clampToInt32(x0 + sx), clampToInt32(h + sy), clampToInt32(z0 + sz)};
        e->visitStamp = search.begin();
        map.search(search);
        return search.found != nullptr;
    };
    // The candidate's height, 0.25 and 0.5 below, then 0.25 to 0.75 above.
    for (int64_t d : {0, -1, -2, 1, 2, 3}) {
        const int64_t h = int64_t(candidate.y) + d;
        if (touches(h) || !touches(h - 1)) continue;
        out = Vec3(float(candidate.x) * 0.25f, float(h) * 0.25f, float(candidate.z) * 0.25f);
        return true;
    }
    return false;
}

bool World::startMission() {
    const size_t count = entityTable.size();
    for (size_t i = 0; i < count; ++i) {
        EntityHandle h = handleOf(uint16_t(i));
        Entity* e = entityFromHandle(h);
        if (e->deleted) continue;
        Player* side = player(e->playerIndex);
        if (e->isActor()) {
            // A saved game's lists hold their members already.
            if (side && !side->membersFromSave) side->addMember(h);
            if (worldSavedGame) continue;
            for (int32_t slot = 0; slot < 3; ++slot) {
                EntityHandle item = e->itemInSlot(slot);
                entityFromHandle(item)->onEquip(h, slot);
            }
        } else if (e->isController() && side) {
            side->controller = h;
        }
    }

    if (!worldSavedGame && !speechFile.isEmpty()) {
        String folder, base;
        FileManager::splitPath(speechFile, &folder, &base, nullptr);
        const String key = base.toUpper() + "_BRIEF";
        const String brief = speechTexts.Find(key);
        if (!brief.isEmpty()) {
            // Listed under the briefing's own title, the one its text box
            // shows (so the box adds to this entry rather than a second
            // one); "Brief" only where the mission's texts give none.
            String title = speechTexts.Find(String("title_") + key);
            if (title.isEmpty()) title = String("Brief");
            addSpeechList(title, brief);
            soundManager.playSample(speechSoundKey, FileManager::joinPath(folder, key, String("mp3")), false, 1);
        }
    }

    for (Player& p : players) p.sortMembers();
    // The clock may start hours into the campaign: those hours passed before
    // this mission and must not be replayed as hourly calls (one a tick).
    // A saved game keeps the mark it was saved with.
    if (!worldSavedGame) hourMark = gameMs - gameMs % hourMs;
    criticalFailures = campaign.hasNoCoreMissions() && GameTime(gameMs, true).day < 20 ? 1 : 0;
    // A start from a saved game ends here: what is read from now on (an
    // entity file a spawn opens) reads as in the game it was saved from.
    worldSavedGame = false;
    return true;
}

// ---------------------------------------------------------------------------
// Messages

std::deque<World::QueuedText>& World::textQueue() {
    static std::deque<QueuedText> queue;
    return queue;
}

void World::message(const String& text, int32_t level, int32_t value, uint32_t colour) {
    if (level > options.game.messageFilter || !theWorld || !theWorld->handler) return;
    theWorld->handler->logMessage(text, value, colour);
}

void World::print(const char* fmt, ...) {
    String text;
    va_list args;
    va_start(args, fmt);
    text.vformat(fmt, args);
    va_end(args);
    Log::reportTo(warningLog, "game/world/world", 0, "%s", text.c_str());
    const Color colour{colourByte(defaultTextColour.z), colourByte(defaultTextColour.y),
                       colourByte(defaultTextColour.x), 255};
    postEntityText(EntityHandle(), text, colour);
}

void World::postEntityText(EntityHandle speaker, const String& text, Color colour) {
    std::deque<QueuedText>& queue = textQueue();
    WorldHandler* handler = theWorld ? theWorld->handler : nullptr;
    if (handler) {
        while (!queue.empty() && handler->entityText(queue.front().speaker, queue.front().text, queue.front().colour))
            queue.pop_front();
        if (handler->entityText(speaker, text, colour)) return;
    }
    if (queue.size() >= maxQueuedTexts) queue.pop_front();
    queue.push_back(QueuedText{speaker, text, colour});
}

// ---------------------------------------------------------------------------
// Entity services

// Each entity's sums start from 0: the value a ChecksumFile seeded with 0
// gives for the bytes of its writeSyncState, summed from the fields.
void World::entityChecksums(std::vector<uint32_t>& out) {
    FieldChecksum sums;
    for (size_t i = 1; i < entityTable.size(); ++i) {
        Entity* e = entityTable[i].entity;
        if (e == nullEntity) continue;
        sums.reset();
        if (e->sumSyncState(sums)) out.push_back(sums.value());
    }
}

EntityHandle World::dropItem(EntityHandle item, int32_t count, const Vec3& point) {
    EntityHandle h = item;
    Entity* e = entityFromHandle(h);
    if (e == nullEntity) return EntityHandle();
    Entity* dropped = e;
    if (e->isCollectable()) {
        SphereSearch search;
        search.centre = point;
        search.radius = 1.0f;
        search.box = MapBox{quarterUnits(point.x - 1.0f),     quarterUnits(point.y - 1.0f),
                            quarterUnits(point.z - 1.0f),     quarterUnits(point.x + 1.0f) + 1,
                            quarterUnits(point.y + 1.0f) + 1, quarterUnits(point.z + 1.0f) + 1};
        search.begin();
        map.search(search);
        for (MapObjectCore* hit : search.hits) {
            // Every map entity of the game is an Entity.
            Entity& ground = static_cast<Entity&>(static_cast<MapEntity&>(*hit));
            // A stack lying there itself is no other stack to merge into.
            if (&ground == e) continue;
            const int32_t before = e->quantity();
            if (!ground.merge(h, count)) continue;
            // A stack full to the limit takes only part: the rest is
            // dropped on.
            if (entityFromHandle(h) == nullEntity) return EntityHandle(&ground);
            count -= before - e->quantity();
            if (count < 1) return EntityHandle(&ground);
        }
        EntityHandle split = e->split(count);
        dropped = entityFromHandle(split);
        if (dropped == nullEntity) {
            // No slot for a new stack (a full table): a whole stack is
            // dropped as it is rather than left to nobody.
            if (entityFromHandle(h) == nullEntity || count < e->quantity()) return EntityHandle();
            dropped = e;
        }
    }
    dropped->position = point;
    dropped->updateMapBounds();
    return EntityHandle(dropped);
}

bool World::keepItem(EntityHandle item, EntityHandle holder) {
    Entity* e = entityFromHandle(item);
    if (e == nullEntity) return true;
    Entity* owner = entityFromHandle(holder);
    if (owner != nullEntity) {
        EntityHandle stack;
        owner->addToInventory(item, stack, std::max(e->quantity(), 1), 1);
        if (entityFromHandle(item) == nullEntity) return true;
        // Only items lie on the ground; anything else the pack refused goes.
        if (e->isCollectable()) {
            dropItem(item, std::max(e->quantity(), 1), owner->position);
            if (entityFromHandle(item) == nullEntity || e->isRegistered()) return true;
        }
    }
    e->destroy();
    return false;
}

EntityHandle World::unlinkFromMap(EntityHandle item, int32_t count) {
    EntityHandle h = item;
    Entity* taken = entityFromHandle(h);
    if (taken == nullEntity) return EntityHandle();
    if (taken->isCollectable()) {
        EntityHandle split = taken->split(count);
        taken = entityFromHandle(split);
        if (taken == nullEntity) return EntityHandle();
    }
    if (taken->isRegistered()) {
        map.removeEntity(taken);
        // Where it was drawn is drawn again without it.
        map.invalidateEntity(taken);
    }
    return EntityHandle(taken);
}

void World::collectTagNames(std::vector<String>& out) const {
    for (size_t i = 1; i < entityTable.size(); ++i) {
        const Entity* e = entityTable[i].entity;
        if (e == nullEntity || e->tagName.isEmpty()) continue;
        bool known = false;
        for (const String& s : out)
            if (sameBytes(s, e->tagName)) {
                known = true;
                break;
            }
        if (!known) out.push_back(e->tagName);
    }
}

// ---------------------------------------------------------------------------
// Tag index

void World::addTag(const String& tag, EntityHandle h) { tagNames.add(tag, h); }

void World::eraseName(const String& tag, EntityHandle h) { tagNames.erase(tag, h); }

void World::findByName(const String& tag, std::vector<EntityHandle>& out) const { tagNames.find(tag, out); }
