// Players and teams, relations and the sight cache, and the mission
// scripts' variables and timers.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/entity/entity.h"
#include "game/entity/entity_registry.h"
#include "game/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/map/tile.h"

// ---------------------------------------------------------------------------
// Players

void Player::reset() {
    startPosition = Vec3();
    spare = 0;
    mode = Disabled;
    sideName = String();
    if (theWorld && controller.index != 0) {
        // The lookup gets a copy, whose index is tested afterwards: 0 there means the handle did
        // not resolve, and nothing is destroyed.
        EntityHandle h = controller;
        Entity* c = theWorld->entityFromHandle(h);
        if (h.index != 0) c->destroy();
    }
    controller.clear();
    pendingExperience = 0.0f;
}

void Player::setControlMode(int32_t m) {
    // Returning on the current mode also keeps a repeated call in mode 1 from making a second
    // Controller.
    if (m == mode || m < 0 || m > 3) return;
    if (m == ControllerMode) {
        Entity* made = entityRegistry().create(String("Controller"), true);
        controller = EntityHandle(made);
        if (made && theWorld) {
            // The player's position in the World's list.
            for (size_t i = 0; i < theWorld->players.size(); ++i)
                if (&theWorld->players[i] == this) made->playerIndex = int32_t(i);
        }
    }
    // The mode changes even when no Controller could be made; the handle is then made from null.
    mode = m;
}

// ---------------------------------------------------------------------------
// Relations

int8_t World::teamRelation(int32_t a, int32_t b) const {
    if (a < 0 || b < 0 || size_t(a) >= players.size() || size_t(b) >= players.size()) return 0;
    const uint16_t ta = players[size_t(a)].team;
    const uint16_t tb = players[size_t(b)].team;
    // Teams come from files and peers: one outside the nine relates to none.
    if (ta >= teamCount || tb >= teamCount) return 0;
    // The row is the team of a and the column the team of b. The two directions are separate cells
    // and may differ.
    return currentRelations[ta][tb];
}

void World::setTeamRelation(int8_t value, int32_t a, int32_t b) {
    const Player* pa = player(a);
    const Player* pb = player(b);
    if (!pa || !pb || pa->team >= teamCount || pb->team >= teamCount) return;
    // One cell is written, normally [team of a][team of b]. When a is in squad mode and b in
    // controller mode the cell is mirrored: with a in team 1 and b in team 2 the value lands in
    // [2][1], where teamRelation(b, a) reads it and teamRelation(a, b) does not.
    if (pa->isSquadMode() && pb->isControllerMode())
        currentRelations[pb->team][pa->team] = value;
    else
        currentRelations[pa->team][pb->team] = value;
}

void World::resetRelations() {
    // Once current equals target in every cell, driftRelations has nothing to move until one of
    // them changes.
    for (int32_t a = 0; a < teamCount; ++a)
        for (int32_t b = 0; b < teamCount; ++b) currentRelations[a][b] = targetRelations[a][b];
}

void World::driftRelations(uint32_t step) {
    if (gameMs < nextRelationDrift) return;
    // The next drift is counted from now, not from the time that was due, so a long gap gives one
    // step and no catching up.
    nextRelationDrift = gameMs + uint64_t(int64_t(relationDriftPeriod));
    for (int32_t a = 0; a < teamCount; ++a)
        for (int32_t b = 0; b < teamCount; ++b) {
            const int32_t current = currentRelations[a][b], target = targetRelations[a][b];
            // The move is limited to the distance left, so a relation lands on its target and
            // never swings past it: from 3 towards 10 a step of 1 gives 4, a step of 20 gives 10.
            // The int32_t copies hold differences that int8_t cannot, such as 200 between -100 and
            // 100.
            const int32_t move = int32_t(std::min<uint32_t>(uint32_t(std::abs(target - current)), step));
            currentRelations[a][b] = int8_t(current < target ? current + move : current - move);
        }
}

void World::purgeSightCache(float time) {
    // Whole seconds, not wrapped at 65536: a wrapped count would stop the
    // purge after 18 hours of play and let the cache grow without bound.
    const int64_t now = int64_t(time);
    // The loop header has no increment because erase already returns the following entry. An entry
    // valid until second 12 is removed from second 112 on.
    for (auto it = sightCache.entries.begin(); it != sightCache.entries.end();) {
        if (now >= int64_t(it->second.validUntil) + 100)
            it = sightCache.entries.erase(it);
        else
            ++it;
    }
}

// ---------------------------------------------------------------------------
// Blocking search

void BlockSearch::visit(MapObjectCore* object) {
    if (!candidate(*object)) return;
    // An object with either flag never blocks; it is only counted below. Without them a tile
    // object blocks at once, and an entity blocks unless it is an actor or counts as an attacker.
    // The first blocker sets done as well as found, since one is enough for the answer.
    if (!(object->tileFlags & (TILE_SEARCH_KIND_B | 0x8))) {
        if (object->isTileObject()) {
            found = 1;
            done = 1;
            return;
        }
        // Every map entity of the game is an Entity.
        Entity& e = static_cast<Entity&>(static_cast<MapEntity&>(*object));
        if (!e.isActor() && !e.countsAsAttacker()) {
            found = 1;
            done = 1;
            return;
        }
    }
    ++counter;
}

// ---------------------------------------------------------------------------
// Sight cache

uint32_t SightCache::pairKey(EntityHandle a, EntityHandle b) {
    // Ordering the indices gives both directions one key: 5 and 3, or 3 and 5, make 3 * 65536 + 5
    // = 196613. The handle stamps are not part of it, so query has to compare them itself.
    const uint16_t lo = std::min(a.index, b.index), hi = std::max(a.index, b.index);
    return uint32_t(lo) << 16 | hi;
}

namespace {

// The eye: the position raised by 0.95 of the box height (map units to world).
Vec3 eyeOf(const Entity& e) {
    Vec3 eye = e.position;
    // A box 8 map units high is 2 world units, which puts the eye 1.9 above the position.
    eye.y += 0.95f * 0.25f * float(int64_t(e.bounds.y1) - e.bounds.y0);
    return eye;
}

Integer3 mapPoint(const Vec3& v) {
    // Four map units make one world unit, and the fraction is cut off: 2.6 becomes 10.4 and then
    // 10.
    return Integer3{truncToInt32(double(v.x) * 4.0), truncToInt32(double(v.y) * 4.0), truncToInt32(double(v.z) * 4.0)};
}

}  // namespace

void SightCache::compute(SightEntry& e, uint32_t t, Entity& a, Entity& b) {
    // A result computed at second 10 is reused up to second 12 and computed again from 13, because
    // query tests for t greater than validUntil.
    e.validUntil = t + 2;
    const Vec3 eyeA = eyeOf(a);
    // The range runs from the eye of a to the position of b, not to its eye. Beyond 100 world
    // units the pair counts as blocked without a map search.
    const float dx = b.position.x - eyeA.x, dy = b.position.y - eyeA.y, dz = b.position.z - eyeA.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > 100.0f) {
        e.unblocked = 0;
        return;
    }
    const Integer3 pa = mapPoint(eyeA), pb = mapPoint(eyeOf(b));
    BlockSearch search;
    const uint32_t stamp = search.begin();
    // Both ends get the stamp of this search before it runs, so that neither is taken for an
    // obstacle on the line between them.
    a.visitStamp = stamp;
    b.visitStamp = stamp;
    search.boxMode = 0;
    // The 1 is added in 64 bits and clamped back, as it would overflow at the largest int32_t.
    const int32_t bx = clampToInt32(int64_t(pb.x) + 1), by = clampToInt32(int64_t(pb.y) + 1),
                  bz = clampToInt32(int64_t(pb.z) + 1);
    search.box = MapBox{std::min(pa.x, bx), std::min(pa.y, by), std::min(pa.z, bz),
                        std::max(pa.x, bx), std::max(pa.y, by), std::max(pa.z, bz)};
    search.segment = Line{pa.x, pa.y, pa.z, pb.x, pb.y, pb.z};
    if (theWorld) theWorld->map.search(search);
    e.unblocked = search.found ? 0 : 1;
}

bool SightCache::query(float time, EntityHandle a, EntityHandle b) {
    if (!theWorld || a.index == 0 || b.index == 0) return false;
    EntityHandle ha = a, hb = b;
    Entity* ea = theWorld->entityFromHandle(ha);
    Entity* eb = theWorld->entityFromHandle(hb);
    // Handles that no longer resolve return before the cache is touched, so they leave no entry.
    if (ha.index == 0 || hb.index == 0) return false;
    // Rounded to the nearest whole second: 10.4 gives 10 and 10.5 gives 11.
    const uint32_t t = uint32_t(truncToInt32(double(time) + 0.5));
    // The stamps are put in the same order as the indices in pairKey. Otherwise asking for (b, a)
    // after (a, b) would look like changed slots and compute the entry anew.
    const uint16_t stampLow = a.index <= b.index ? a.stamp : b.stamp;
    const uint16_t stampHigh = a.index <= b.index ? b.stamp : a.stamp;
    // try_emplace leaves an existing entry as it is. Both directions share that entry, so the
    // answer computed for whichever was asked first serves the other too.
    auto [it, inserted] = entries.try_emplace(pairKey(a, b));
    SightEntry& e = it->second;
    // A pair whose slots changed hands since the entry was made is a new pair.
    if (inserted || t > e.validUntil || e.stampLow != stampLow || e.stampHigh != stampHigh) {
        e.stampLow = stampLow;
        e.stampHigh = stampHigh;
        compute(e, t, *ea, *eb);
    }
    return e.unblocked != 0;
}

// ---------------------------------------------------------------------------
// Variables and timers

namespace {

const char* const source = "game/world/world-utils";

// Names compare without regard to case.
bool sameName(const String& a, const String& b) {
    // Not read again, but it must live until the comparison is done: it is what makes == ignore
    // case here.
    StringNoCase noCase;
    return a == b;
}

// A count of entries of at least `least` bytes each; false when the stream
// failed or the bytes left cannot hold that many.
bool readCount(BIStream& in, uint32_t& n, int64_t least) {
    in >> n;
    if (in.fail()) return false;
    const int64_t left = in.bytesLeft();
    // With 40 bytes left and entries of at least 4, a count up to 10 passes. A negative number of
    // bytes left sets no limit.
    return left < 0 || int64_t(n) <= left / least;
}

// A counted list: grows as entries arrive, so a false count never sizes it.
template <class T>
bool readList(BIStream& in, std::vector<T>& out, int64_t least) {
    uint32_t n = 0;
    if (!readCount(in, n, least)) return false;
    // A failure further down leaves the list partly filled, so callers read into temporaries and
    // take them over only after everything has succeeded.
    out.clear();
    for (uint32_t i = 0; i < n; ++i) {
        T v{};
        in >> v;
        if (in.fail()) return false;
        out.push_back(v);
    }
    return true;
}

template <class T>
void writeList(BOStream& out, const std::vector<T>& list) {
    // The 32-bit count followed by the entries is the layout readList expects.
    out << uint32_t(list.size());
    for (const T& v : list) out << v;
}

// Seconds of a version-1 block as milliseconds: saturated, NaN and below 0
// as 0.
uint64_t secondsToMs(float seconds) {
    const double ms = double(seconds) * 1000.0;
    // Written as a negated test because NaN fails every comparison and so ends up here too. 1.5
    // seconds passes and gives 1500.
    if (!(ms > 0.0)) return 0;
    // As a double this limit is 2 to the power of 64; converting a value that large to uint64_t
    // would be undefined.
    if (ms >= 18446744073709551615.0) return UINT64_MAX;
    return uint64_t(ms);
}

}  // namespace

void WorldVars::clear() {
    // Values and names are parallel lists matched by index, so both are emptied together.
    varValues.clear();
    varNames.clear();
}

int32_t WorldVars::indexOf(const String& name) const {
    for (size_t i = 0; i < varNames.size(); ++i)
        if (sameName(varNames[i], name)) return int32_t(i);
    return -1;
}

String WorldVars::get(const String& name) const {
    const int32_t i = indexOf(name);
    return i >= 0 && size_t(i) < varValues.size() ? varValues[size_t(i)] : String();
}

void WorldVars::set(const String& name, const String& value) {
    const int32_t i = indexOf(name);
    if (i >= 0 && size_t(i) < varValues.size()) {
        // The name keeps its first spelling: setting "Door" and then "DOOR" leaves one variable,
        // "Door", with the second value.
        varValues[size_t(i)] = value;
        return;
    }
    varNames.push_back(name);
    varValues.push_back(value);
}

bool WorldVars::read(BIStream& in) {
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != "varTableHeader") return false;
    std::vector<String> names, values;
    if (!readList(in, names, 4) || !readList(in, values, 4)) return false;
    // Names without values (or values without names) would pair wrongly.
    if (names.size() != values.size()) return false;
    varNames = std::move(names);
    varValues = std::move(values);
    return true;
}

bool WorldVars::write(BOStream& out) const {
    TagHeader(String("varTableHeader"), 1).write(out);
    writeList(out, varNames);
    writeList(out, varValues);
    return !out.fail();
}

// Game time, not real time: World::frame does not advance it while paused, so running timers hold
// still then. Without a World it is 0.
uint64_t WorldTimers::now() { return theWorld ? theWorld->gameMs : 0; }

void WorldTimers::clear() {
    // The five lists describe one timer per index and must keep the same length, so every change
    // in size touches all of them.
    timerTimes.clear();
    timerNames.clear();
    timerCountsDown.clear();
    timerStopped.clear();
    timerShown.clear();
}

int32_t WorldTimers::indexOf(const String& name) const {
    for (size_t i = 0; i < timerNames.size(); ++i)
        if (sameName(timerNames[i], name)) return int32_t(i);
    return -1;
}

void WorldTimers::start(const String& name, uint64_t seconds, bool countDown) {
    const uint64_t amount = seconds * 1000;
    // A running timer stores a moment, not an amount: counting down, its end; counting up, its
    // start. At game time 5000 with 3 seconds these are 8000 and 2000. If counting up goes below 0
    // the unsigned value wraps, and the subtraction in value() wraps it back to the right amount.
    const uint64_t time = countDown ? now() + amount : now() - amount;
    const int32_t i = indexOf(name);
    if (i >= 0) {
        timerTimes[size_t(i)] = time;
        timerCountsDown[size_t(i)] = countDown ? 1 : 0;
        // Starting an existing timer also sets a stopped one running, but leaves its shown flag as
        // it was.
        timerStopped[size_t(i)] = 0;
        return;
    }
    timerTimes.push_back(time);
    timerNames.push_back(name);
    timerCountsDown.push_back(countDown ? 1 : 0);
    timerStopped.push_back(0);
    timerShown.push_back(0);
}

uint64_t WorldTimers::value(const String& name) const {
    const int32_t i = indexOf(name);
    if (i < 0) return 0;
    const uint64_t t = timerTimes[size_t(i)];
    // A stopped timer holds its amount in milliseconds directly, so there is nothing to subtract.
    if (timerStopped[size_t(i)]) return t;
    return timerCountsDown[size_t(i)] ? t - now() : now() - t;
}

void WorldTimers::stop(const String& name) {
    const int32_t i = indexOf(name);
    if (i >= 0) {
        // The amount has to be taken before the stopped flag is set; afterwards value() would
        // return the stored moment instead. Stopping a stopped timer changes nothing.
        timerTimes[size_t(i)] = value(name);
        timerStopped[size_t(i)] = 1;
        return;
    }
    // Stopping an unknown name creates it: stopped at 0, counting up and hidden.
    timerTimes.push_back(0);
    timerNames.push_back(name);
    timerCountsDown.push_back(0);
    timerStopped.push_back(1);
    timerShown.push_back(0);
}

int32_t WorldTimers::resume(const String& name) {
    const int32_t i = indexOf(name);
    if (i < 0) return -1;
    const size_t k = size_t(i);
    if (timerStopped[k]) {
        const uint64_t v = timerTimes[k];
        // Turns the amount back into a moment, the reverse of stop(): 3000 left at game time 10000
        // gives an end of 13000. A timer already running is skipped, since its entry is a moment
        // already.
        timerTimes[k] = timerCountsDown[k] ? now() + v : now() - v;
        timerStopped[k] = 0;
    }
    return i;
}

void WorldTimers::show(const String& name, bool shown) {
    const int32_t i = indexOf(name);
    if (i < 0) {
        Log::reportTo(warningLog, source, 0, "showTimer(): timer does not exist");
        return;
    }
    timerShown[size_t(i)] = shown ? 1 : 0;
}

bool WorldTimers::read(BIStream& in) {
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != "timerTableHeader") return false;
    // Filled apart from the live timers, which stay unchanged on every failing return.
    WorldTimers t;
    if (header.version == 1) {
        std::vector<float> seconds;
        if (!readList(in, t.timerNames, 4) || !readList(in, seconds, 4) || !readList(in, t.timerCountsDown, 4) ||
            !readList(in, t.timerShown, 4))
            return false;
        const size_t n = t.timerNames.size();
        // Every name needs its time, direction and shown flag.
        if (seconds.size() < n || t.timerCountsDown.size() < n || t.timerShown.size() < n) return false;
        // Only drops the surplus entries: every list already holds n.
        t.timerCountsDown.resize(n);
        t.timerShown.resize(n);
        for (size_t i = 0; i < n; ++i) {
            t.timerTimes.push_back(secondsToMs(seconds[i]));
            // Version 1 holds no stopped flags, so all its timers come in running.
            t.timerStopped.push_back(0);
        }
    } else {
        // Any version other than 1 is read in the order write() uses, with 8-byte millisecond
        // times.
        if (!readList(in, t.timerTimes, 8) || !readList(in, t.timerNames, 4) || !readList(in, t.timerCountsDown, 4) ||
            !readList(in, t.timerStopped, 4) || !readList(in, t.timerShown, 4))
            return false;
        const size_t n = t.timerTimes.size();
        // Here the lengths must match exactly, since the methods use an index found in the names
        // on the other lists unchecked.
        if (t.timerNames.size() != n || t.timerCountsDown.size() != n || t.timerStopped.size() != n ||
            t.timerShown.size() != n)
            return false;
    }
    *this = std::move(t);
    return true;
}

bool WorldTimers::write(BOStream& out) const {
    // Version 2 makes read() expect millisecond times and the stopped list.
    TagHeader(String("timerTableHeader"), 2).write(out);
    writeList(out, timerTimes);
    writeList(out, timerNames);
    writeList(out, timerCountsDown);
    writeList(out, timerStopped);
    writeList(out, timerShown);
    return !out.fail();
}
