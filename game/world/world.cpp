// The World's life cycle, its clock and tick, messages and the entity
// services it offers the rest of the game.
#include "game/world/world.h"

#include <chrono>
#include <cstdarg>
#include <ctime>
#include <string_view>

#include "campaign/campaign.h"
#include "game/core/messages.h"
#include "game/core/options.h"
#include "game/entity/entity.h"
#include "game/net/client.h"
#include "game/net/server.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/checksum_file.h"
#include "morvane/map/map_search.h"
#include "morvane/render/render.h"
#include "morvane/sound/sound_manager.h"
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
    resetWorldFileGlobals();
}

// ---------------------------------------------------------------------------
// Life cycle

World::World() : randomState(uint32_t(wallClockSeconds()) * 214013u + 2531011u) {
    refillRate = 1.0f / refillPeriod;
    refillShare = refillRate * float(periodicInterval) * tickLength;
    map.world = this;
    // The sound options put the listener at the map view's position.
    SoundOptions::listenerPosition = [](Vec3* at) {
        if (!theWorld) return false;
        *at = theWorld->map.getListenerPosition();
        return true;
    };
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
}

void World::teardown() {
    map.mapReady = 0;
    soundManager.stopAllSamples();
    reportLeaks();
    map.clearRegions();
}

void World::clear() {
    teardown();
    // Every game reads its pronouns at the same point of play on every peer.
    CombatMessage::clearPronouns();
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
    paused = 0;
    pauseDepth = 0;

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
    vars.clear();
    campaign.vars.clear();

    speechNodes.clear();
    speechFile = ".txt";
    speechTexts.clear();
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
    circleSprite = map.getSpriteIndex(String("sprites/misc/circle.spr"));
    return true;
}

bool World::acceptAll(const PlayerInfo&) { return true; }

int32_t World::canSeeEntity(MapViewer* viewer, MapEntity& entity) {
    // Only players view the World's map.
    if (!viewer) return 1;
    return static_cast<Player*>(viewer)->canSeeEntity(handleOf(entity.tileIndex), false);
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

void World::runTick() {
    tickTurns();
    tickPeriodic();
    tickHourly();
    tickThinks();
    triggers.update();
    if (tick % purgeCycle != 0) {
        purgeSightCache(tickTime);
        driftRelations(1);
    }
}

void World::tickTurns() {
    // Turn logic runs only in turn-based combat.
    if (realTime) return;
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

void World::entityChecksums(std::vector<uint32_t>& out) {
    RefPtr<ChecksumFile> sums(new ChecksumFile);
    BOStream stream(sums.get());
    for (size_t i = 1; i < entityTable.size(); ++i) {
        Entity* e = entityTable[i].entity;
        if (e == nullEntity) continue;
        sums->setSeed(0);
        if (e->writeSyncState(stream)) out.push_back(sums->value());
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
            if (ground.merge(h, count)) return EntityHandle(&ground);
        }
        EntityHandle split = e->split(count);
        dropped = entityFromHandle(split);
        if (dropped == nullEntity) return EntityHandle();
    }
    dropped->position = point;
    dropped->updateMapBounds();
    return EntityHandle(dropped);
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

void World::addTag(const String& tag, EntityHandle h) {
    if (tag.isEmpty()) return;
    // A multimap inserts after the equal keys it holds.
    tagNames.emplace(tag, h);
}

void World::eraseName(const String& tag, EntityHandle h) {
    if (tag.isEmpty()) return;
    auto [first, last] = tagNames.equal_range(tag);
    while (first != last) {
        if (first->second == h)
            first = tagNames.erase(first);
        else
            ++first;
    }
}

void World::findByName(const String& tag, std::vector<EntityHandle>& out) const {
    out.clear();
    if (tag.isEmpty()) return;
    auto [first, last] = tagNames.equal_range(tag);
    for (; first != last; ++first) out.push_back(first->second);
}
