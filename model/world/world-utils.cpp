// Players and teams, relations and the sight cache, and the mission
// scripts' variables and timers.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/text/language.h"
#include "model/entity/entity.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/map/tile.h"

// ---------------------------------------------------------------------------
// Players

void Player::reset() {
    // The team and the member list are not written here; a caller that wants them emptied must do
    // so itself.
    startPosition = Vec3();
    spare = 0;
    mode = Disabled;
    sideName = String();
    if (theWorld && controller.index != 0) {
        // The lookup clears a stale handle, so it works on a copy, and the entity is destroyed
        // only if the handle still names it. This has to come before controller.clear(), which
        // loses the way to reach it.
        EntityHandle h = controller;
        Entity* c = theWorld->entityFromHandle(h);
        if (h.index != 0) c->destroy();
    }
    controller.clear();
    pendingExperience = 0.0f;
}

void Player::setControlMode(int32_t m) {
    // Repeating the current mode does nothing, so asking for ControllerMode twice in a row does
    // not create a second entity.
    if (m == mode || m < 0 || m > 3) return;
    if (m == ControllerMode) {
        Entity* made = entityRegistry().create(String("Controller"), true);
        controller = EntityHandle(made);
        // The new entity is tied to this player through its playerIndex; a negative position
        // leaves the index as create set it.
        const int32_t at = position();
        if (made && at >= 0) made->playerIndex = at;
    }
    mode = m;
}

// ---------------------------------------------------------------------------
// Relations

int8_t World::teamRelation(int32_t a, int32_t b) const {
    // A bad player index gives 0, which is neither hostile nor friendly. The table is directional:
    // the result is how a's team regards b's, and the opposite entry may differ.
    if (a < 0 || b < 0 || size_t(a) >= players.size() || size_t(b) >= players.size()) return 0;
    const uint16_t ta = players[size_t(a)].team;
    const uint16_t tb = players[size_t(b)].team;
    // Teams come from files and peers: one outside the nine relates to none.
    if (ta >= teamCount || tb >= teamCount) return 0;
    return currentRelations[ta][tb];
}

void World::setTeamRelation(int8_t value, int32_t a, int32_t b) {
    const Player* pa = player(a);
    const Player* pb = player(b);
    // The teams index the table directly, so one outside it must stop the write here.
    if (!pa || !pb || pa->team >= teamCount || pb->team >= teamCount) return;
    // When a squad player is set against a controller player, the value goes into the row of b's
    // team, the one teamRelation(b, a) reads.
    if (pa->isSquadMode() && pb->isControllerMode())
        currentRelations[pb->team][pa->team] = value;
    else
        currentRelations[pa->team][pb->team] = value;
}

void World::worsenRelation(int32_t a, int32_t b, uint8_t amount) {
    const int64_t count = int64_t(players.size());
    // The warning does not end the call: for such an index teamRelation gives 0, and
    // setTeamRelation gives up when it finds no player.
    if (a < 0 || b < 0 || a >= count || b >= count)
        Log::reportTo(warningLog, "game/world/world-utils", 0, "Illegal player index");
    // What worsens is b's regard for a, hence the swapped arguments in both the read and the
    // write.
    int32_t r = teamRelation(b, a);
    // A friendly relation first drops to half.
    if (r > 3) r /= 2;
    // A relation of 8 worsened by 3 is halved to 4 and ends at 1; one of -9 worsened by 5 stops at
    // -10. The clamp also keeps the result within int8_t.
    r = std::clamp(r - int32_t(amount), -10, 10);
    setTeamRelation(int8_t(r), b, a);
}

// Jumps at once to the state that driftRelations approaches step by step.
void World::resetRelations() {
    for (int32_t a = 0; a < teamCount; ++a)
        for (int32_t b = 0; b < teamCount; ++b) currentRelations[a][b] = targetRelations[a][b];
}

void World::driftRelations(uint32_t step) {
    if (gameMs < nextRelationDrift) return;
    // The next drift is counted from now, not from the moment it was due, so a late call makes one
    // step and no burst of missed ones.
    nextRelationDrift = gameMs + uint64_t(int64_t(relationDriftPeriod));
    for (int32_t a = 0; a < teamCount; ++a)
        for (int32_t b = 0; b < teamCount; ++b) {
            const int32_t current = currentRelations[a][b], target = targetRelations[a][b];
            // The move is capped by the remaining distance, so a relation cannot overshoot its
            // target: from -6 toward 2 with step 3 it goes -3, 0, 2 and then stays.
            const int32_t move = int32_t(std::min<uint32_t>(uint32_t(std::abs(target - current)), step));
            currentRelations[a][b] = int8_t(current < target ? current + move : current - move);
        }
}

void World::purgeSightCache(float time) {
    // Whole seconds, not wrapped at 65536: a wrapped count would stop the
    // purge after 18 hours of play and let the cache grow without bound.
    const int64_t now = int64_t(time);
    // Queries already ignore an entry once its time has passed; this only frees the memory. An
    // entry valid until second 50 goes when the clock reaches 150. The sum is made in 64 bits so
    // it cannot wrap.
    sightCache.entries.eraseIf([now](const SightEntry& e) { return now >= int64_t(e.validUntil) + 100; });
    viewSightCache.entries.eraseIf([now](const SightEntry& e) { return now >= int64_t(e.validUntil) + 100; });
}

// ---------------------------------------------------------------------------
// Sight table

const SightTable::Slot* SightTable::findSlot(uint32_t key) const {
    // An empty table has no slot to probe, and size() - 1 would wrap to a huge mask.
    if (slots_.empty()) return nullptr;
    // The slot count is a power of two (64, then doubled), so the mask wraps the probe: with 64
    // slots, 63 is followed by 0. The loop ends at the key or at a free slot, so the table must
    // not become full.
    const size_t mask = slots_.size() - 1;
    for (size_t i = home(key);; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (!s.used) return nullptr;
        if (s.first == key) return &s;
    }
}

std::pair<SightEntry*, bool> SightTable::tryEmplace(uint32_t key) {
    // The returned pointer leads into the slot array: a later insertion that grows the table, or
    // an erase that shifts entries, makes it unusable.
    if (const Slot* found = findSlot(key)) return {const_cast<SightEntry*>(&found->second), false};
    // At most three quarters full, so every probe meets a free slot.
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    const size_t mask = slots_.size() - 1;
    size_t i = home(key);
    while (slots_[i].used) i = (i + 1) & mask;
    slots_[i] = Slot{key, 1, SightEntry{}};
    ++size_;
    return {&slots_[i].second, true};
}

void SightTable::grow() {
    // The old slots are moved aside because every entry must be placed again: its home depends on
    // the new size. size_ stays as it is, since no entry is added or lost.
    std::vector<Slot> old = std::move(slots_);
    const size_t capacity = old.empty() ? 64 : old.size() * 2;
    slots_.assign(capacity, Slot{});
    shift_ = 32;
    // shift_ ends as 32 less the base-2 logarithm of the capacity: 64 slots take six halvings and
    // give 26.
    for (size_t c = capacity; c > 1; c >>= 1) --shift_;
    const size_t mask = capacity - 1;
    for (const Slot& s : old) {
        if (!s.used) continue;
        size_t i = home(s.first);
        while (slots_[i].used) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

void SightTable::eraseAt(size_t hole) {
    // Backward shift: each later entry of the run whose home does not lie
    // cyclically in (hole, i] moves into the hole, so no probe breaks.
    const size_t mask = slots_.size() - 1;
    // The run ends at the first free slot; entries beyond it cannot have probed past the hole.
    for (size_t i = (hole + 1) & mask; slots_[i].used; i = (i + 1) & mask) {
        const size_t h = home(slots_[i].first);
        // With the hole at 5 and i at 7, an entry with home 6 stays and one with home 5 moves
        // back. Across the end of 64 slots, with the hole at 62 and i at 1, home 63 stays and home
        // 62 moves.
        const bool stays = hole <= i ? (hole < h && h <= i) : (hole < h || h <= i);
        if (stays) continue;
        slots_[hole] = slots_[i];
        hole = i;
    }
    // The hole has travelled to the last entry moved, so that slot is the one emptied. The slot
    // first passed in may now hold another entry, and a caller walking the table must test it
    // again.
    slots_[hole] = Slot{};
    --size_;
}

// ---------------------------------------------------------------------------
// Sight cache

uint32_t SightCache::pairKey(EntityHandle a, EntityHandle b) {
    // Ordering the indexes gives both directions one entry: 3 and 7 make 3 * 65536 + 7 = 196615
    // either way. The handles' stamps are not part of the key, so the entry has to carry them.
    const uint16_t lo = std::min(a.index, b.index), hi = std::max(a.index, b.index);
    return uint32_t(lo) << 16 | hi;
}

namespace {

// The eye: the position raised by 0.95 of the box height (map units to world).
Vec3 eyeOf(const Entity& e) {
    Vec3 eye = e.position;
    // Bounds are in quarter units: a box 8 units high raises the eye by 0.95 * 0.25 * 8 = 1.9
    // world units.
    eye.y += 0.95f * 0.25f * float(int64_t(e.bounds.y1) - e.bounds.y0);
    return eye;
}

// The opposite conversion, world to map units, cut toward zero: 2.6 becomes 10.4 and then 10.
Integer3 mapPoint(const Vec3& v) {
    return Integer3{truncToInt32(double(v.x) * 4.0), truncToInt32(double(v.y) * 4.0), truncToInt32(double(v.z) * 4.0)};
}

}  // namespace

void SightCache::compute(SightEntry& e, uint32_t t, Entity& a, Entity& b) {
    // Set before the distance test, so a pair too far apart is cached as well. An answer made at
    // second 10 serves seconds 10, 11 and 12.
    e.validUntil = t + 2;
    const Vec3 eyeA = eyeOf(a);
    const float dx = b.position.x - eyeA.x, dy = b.position.y - eyeA.y, dz = b.position.z - eyeA.z;
    // Measured from a's eye to b's position, not to b's eye. Beyond 100 world units the pair
    // counts as blocked without the cost of a map search.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > 100.0f) {
        e.unblocked = 0;
        return;
    }
    const Integer3 pa = mapPoint(eyeA), pb = mapPoint(eyeOf(b));
    BlockSearch search;
    const uint32_t stamp = search.begin();
    // Both entities carry this search's stamp so that the line between them does not meet the
    // viewer or the target itself.
    a.visitStamp = stamp;
    b.visitStamp = stamp;
    // DirSearch sets 1 to test a volume; here the segment decides, and the box encloses the
    // stretch of map it crosses.
    search.boxMode = 0;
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
    // The lookup clears stale handles, so it gets copies; a and b keep the index and stamp used
    // below.
    EntityHandle ha = a, hb = b;
    Entity* ea = theWorld->entityFromHandle(ha);
    Entity* eb = theWorld->entityFromHandle(hb);
    if (ha.index == 0 || hb.index == 0) return false;
    // Rounded to the nearest whole second: 10.4 gives 10 and 10.5 gives 11.
    const uint32_t t = uint32_t(truncToInt32(double(time) + 0.5));
    // The stamps follow the same low and high order as pairKey, so asking (a, b) and (b, a)
    // compares the same values.
    const uint16_t stampLow = a.index <= b.index ? a.stamp : b.stamp;
    const uint16_t stampHigh = a.index <= b.index ? b.stamp : a.stamp;
    auto [entry, inserted] = entries.tryEmplace(pairKey(a, b));
    SightEntry& e = *entry;
    // A pair whose slots changed hands since the entry was made is a new pair.
    if (inserted || t > e.validUntil || e.stampLow != stampLow || e.stampHigh != stampHigh) {
        e.stampLow = stampLow;
        e.stampHigh = stampHigh;
        // compute fills the entry in place and inserts nothing into the table, so the reference e
        // stays good.
        compute(e, t, *ea, *eb);
    }
    return e.unblocked != 0;
}

// The read-only side of query: it neither computes nor inserts. Null means there is no valid
// answer, which differs from an entry that says the view is blocked.
const SightEntry* SightCache::current(float time, EntityHandle a, EntityHandle b) const {
    if (!theWorld || a.index == 0 || b.index == 0) return nullptr;
    EntityHandle ha = a, hb = b;
    // The results are dropped on purpose; the calls are made for their clearing of stale handles.
    theWorld->entityFromHandle(ha);
    theWorld->entityFromHandle(hb);
    if (ha.index == 0 || hb.index == 0) return nullptr;
    const uint32_t t = uint32_t(truncToInt32(double(time) + 0.5));
    const uint16_t stampLow = a.index <= b.index ? a.stamp : b.stamp;
    const uint16_t stampHigh = a.index <= b.index ? b.stamp : a.stamp;
    const SightEntry* e = entries.find(pairKey(a, b));
    if (!e || t > e->validUntil || e->stampLow != stampLow || e->stampHigh != stampHigh) return nullptr;
    return e;
}

bool World::checkSightForView(EntityHandle viewer, EntityHandle target) {
    // A valid answer of the game's own cache is reused, but a missing one is computed into
    // viewSightCache. Asking for a view therefore does not change when sightCache entries are
    // renewed.
    if (const SightEntry* e = sightCache.current(tickTime, viewer, target)) return e->unblocked != 0;
    return viewSightCache.query(tickTime, viewer, target);
}

// ---------------------------------------------------------------------------
// Variables and timers

namespace {

const char* const source = "game/world/world-utils";

// Names compare without regard to case.
bool sameName(const String& a, const String& b) {
    // The object switches comparison to ignore case while it lives, so it must be declared before
    // the == even though nothing names it.
    StringNoCase noCase;
    return a == b;
}

// A count of entries of at least `least` bytes each; false when the stream
// failed or the bytes left cannot hold that many.
bool readCount(BIStream& in, uint32_t& n, int64_t least) {
    in >> n;
    if (in.fail()) return false;
    const int64_t left = in.bytesLeft();
    // A negative bytesLeft means the length is unknown and the count is let through. With 40 bytes
    // left and entries of 4, at most 10 pass; dividing avoids an overflowing product.
    return left < 0 || int64_t(n) <= left / least;
}

// A counted list: grows as entries arrive, so a false count never sizes it.
template <class T>
bool readList(BIStream& in, std::vector<T>& out, int64_t least) {
    uint32_t n = 0;
    if (!readCount(in, n, least)) return false;
    out.clear();
    for (uint32_t i = 0; i < n; ++i) {
        T v{};
        in >> v;
        // A failure here leaves out partly filled, so callers read into temporaries and take them
        // over once everything has been read.
        if (in.fail()) return false;
        out.push_back(v);
    }
    return true;
}

template <class T>
void writeList(BOStream& out, const std::vector<T>& list) {
    out << uint32_t(list.size());
    for (const T& v : list) out << v;
}

// Seconds of a version-1 block as milliseconds: saturated, NaN and below 0
// as 0.
uint64_t secondsToMs(float seconds) {
    const double ms = double(seconds) * 1000.0;
    // Written as a negated test because NaN fails every comparison and must end up here too.
    if (!(ms > 0.0)) return 0;
    // In double this limit is 2 to the 64th; casting a value that large to uint64_t would be
    // undefined.
    if (ms >= 18446744073709551615.0) return UINT64_MAX;
    return uint64_t(ms);
}

}  // namespace

void WorldVars::clear() {
    varValues.clear();
    varNames.clear();
}

int32_t WorldVars::indexOf(const String& name) const {
    // The names and values are parallel lists paired by index, and the first match wins.
    for (size_t i = 0; i < varNames.size(); ++i)
        if (sameName(varNames[i], name)) return int32_t(i);
    return -1;
}

String WorldVars::get(const String& name) const {
    const int32_t i = indexOf(name);
    // An unknown name and a variable set to an empty string look the same to the caller.
    return i >= 0 && size_t(i) < varValues.size() ? varValues[size_t(i)] : String();
}

void WorldVars::set(const String& name, const String& value) {
    const int32_t i = indexOf(name);
    if (i >= 0 && size_t(i) < varValues.size()) {
        // Overwriting keeps the spelling under which the name was first stored.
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
    // Read into locals first, so a failed read leaves the current variables as they were.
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

// Without a World the clock stands at 0, so timers can still be started and read.
uint64_t WorldTimers::now() { return theWorld ? theWorld->gameMs : 0; }

void WorldTimers::clear() {
    // The five lists are parallel, one entry per timer in each; whatever adds or removes a timer
    // must do so in all of them.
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
    // A running timer stores a point on the game clock. At 60000 ms, 30 seconds counting down
    // stores 90000 and counting up stores 30000, which reads as 30 seconds already elapsed. If the
    // amount exceeds now, the unsigned subtraction wraps, and the subtraction in value undoes it.
    const uint64_t time = countDown ? now() + amount : now() - amount;
    const int32_t i = indexOf(name);
    if (i >= 0) {
        // Restarting keeps the shown flag; a new timer begins hidden.
        timerTimes[size_t(i)] = time;
        timerCountsDown[size_t(i)] = countDown ? 1 : 0;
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
    // A stopped timer holds the amount itself rather than a clock point, so now() must not enter
    // into it.
    if (timerStopped[size_t(i)]) return t;
    return timerCountsDown[size_t(i)] ? t - now() : now() - t;
}

void WorldTimers::stop(const String& name) {
    const int32_t i = indexOf(name);
    if (i >= 0) {
        // The value has to be taken before the stopped flag is set, since the flag changes how
        // timerTimes is read. Stopping a stopped timer leaves it unchanged.
        timerTimes[size_t(i)] = value(name);
        timerStopped[size_t(i)] = 1;
        return;
    }
    // Stopping an unknown name creates a timer that stands at 0 and counts up once resumed.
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
        // Turns the held amount back into a clock point: 12000 left on a countdown resumed at
        // 100000 becomes 112000. A running timer skips this, as its time is already a clock point.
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
    // Affects the flag alone; a hidden timer keeps counting.
    timerShown[size_t(i)] = shown ? 1 : 0;
}

bool WorldTimers::read(BIStream& in) {
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != "timerTableHeader") return false;
    // Everything is read into a separate object, so a bad block leaves the present timers
    // untouched.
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
            // Version 1 has no stopped flags, so its timers are loaded as running.
            t.timerStopped.push_back(0);
        }
    } else {
        // Any version other than 1 is read in this layout, with times as 64-bit milliseconds.
        if (!readList(in, t.timerTimes, 8) || !readList(in, t.timerNames, 4) || !readList(in, t.timerCountsDown, 4) ||
            !readList(in, t.timerStopped, 4) || !readList(in, t.timerShown, 4))
            return false;
        const size_t n = t.timerTimes.size();
        // Here the lists must match exactly; surplus entries are not dropped as they are for
        // version 1.
        if (t.timerNames.size() != n || t.timerCountsDown.size() != n || t.timerStopped.size() != n ||
            t.timerShown.size() != n)
            return false;
    }
    *this = std::move(t);
    return true;
}

bool WorldTimers::write(BOStream& out) const {
    TagHeader(String("timerTableHeader"), 2).write(out);
    // Running timers are written as clock points, so they read the same after loading only if
    // gameMs is restored with them.
    writeList(out, timerTimes);
    writeList(out, timerNames);
    writeList(out, timerCountsDown);
    writeList(out, timerStopped);
    writeList(out, timerShown);
    return !out.fail();
}

// ---------------------------------------------------------------------------
// Zones

namespace {

// Entity boxes are kept in quarter units.
constexpr float mapBoxScale = 0.25f;

void readVec3(BIStream& in, Vec3& v) { in >> v.x >> v.y >> v.z; }
void writeVec3(BOStream& out, const Vec3& v) { out << v.x << v.y << v.z; }

}  // namespace

Zone::Zone() {
    if (theWorld) {
        const MapBoundsRect& r = theWorld->map.boundsRect;
        // A new zone is a cube of one unit at the map's low corner, at height 0.
        boxMin = Vec3{r.x0, 0.0f, r.z0};
    }
    boxMax = Vec3{boxMin.x + 1.0f, boxMin.y + 1.0f, boxMin.z + 1.0f};
}

bool Zone::containsEntity(EntityHandle h) const {
    Entity* e = h.getEntity();
    // A missing entity counts as outside, which satisfies a zone with inclusive 0.
    if (!e) return inclusive == 0;
    const MapBox& b = e->bounds;
    // The comparisons are strict, so touching is not meeting: a box from x 8 to 12 covers 2 to 3
    // in world units and does not meet a zone that begins at 3.
    const bool meets = float(b.x1) * mapBoxScale > boxMin.x && float(b.x0) * mapBoxScale < boxMax.x &&
                       float(b.y1) * mapBoxScale > boxMin.y && float(b.y0) * mapBoxScale < boxMax.y &&
                       float(b.z1) * mapBoxScale > boxMin.z && float(b.z0) * mapBoxScale < boxMax.z;
    return meets == (inclusive != 0);
}

bool Zone::containsPoint(const Vec3& p) const {
    // The low faces belong to the zone and the high faces do not, so of two zones sharing the face
    // x = 3 only the upper one holds a point there.
    const bool inside = boxMin.x <= p.x && p.x < boxMax.x && boxMin.y <= p.y && p.y < boxMax.y &&
                        boxMin.z <= p.z && p.z < boxMax.z;
    return inside == (inclusive != 0);
}

bool Zone::read(BIStream& in) {
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != "<world_zone>") return false;
    // Fields are filled directly, so a failed read can leave the zone half changed. inclusive is
    // not part of the record and keeps its value.
    readVec3(in, referencePoint);
    in >> name;
    readVec3(in, boxMin);
    readVec3(in, boxMax);
    return !in.fail();
}

bool Zone::write(BOStream& out) const {
    TagHeader(String("<world_zone>"), 1).write(out);
    writeVec3(out, referencePoint);
    out << name;
    writeVec3(out, boxMin);
    writeVec3(out, boxMax);
    return !out.fail();
}

Zone World::findZone(const String& name) const {
    if (name != "Anywhere")
        for (const Zone& z : zones)
            if (z.name == name) return z;
    // An unknown name falls through to the whole map as well, from height 0 to 64; the result's
    // name tells the caller which case it got. A stored zone called Anywhere is not looked up.
    Zone whole;
    whole.name = String("Anywhere");
    const MapBoundsRect& r = map.boundsRect;
    whole.boxMin = Vec3{r.x0, 0.0f, r.z0};
    whole.boxMax = Vec3{r.x1, 64.0f, r.z1};
    return whole;
}

// ---------------------------------------------------------------------------
// Minimap objectives

bool MinimapObjective::read(BIStream& in) {
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != "<mnob>") {
        Log::reportTo(warningLog, source, 0, "invalid inavlid minimap objective");
        return false;
    }
    in >> x >> y >> name >> kind >> active;
    // Version 1 records have no order, and resetting it keeps an earlier value from surviving the
    // read.
    order = 0;
    if (header.version >= 2) in >> order;
    return !in.fail();
}

bool MinimapObjective::write(BOStream& out) const {
    TagHeader(String("<mnob>"), 2).write(out);
    out << x << y << name << kind << active << order;
    return !out.fail();
}

// ---------------------------------------------------------------------------
// Trigger mines

void World::addTriggerMine(EntityHandle h) {
    // Removing first keeps one entry per handle, so removeTriggerMine can stop at the first match;
    // adding again moves the mine to the end.
    removeTriggerMine(h);
    triggerMines.push_back(h);
}

void World::removeTriggerMine(EntityHandle h) {
    auto it = std::find(triggerMines.begin(), triggerMines.end(), h);
    if (it != triggerMines.end()) triggerMines.erase(it);
}

bool World::fireTriggerMines(int32_t frequency) {
    if (frequency == 0 || triggerMines.empty()) return false;
    bool fired = false;
    std::vector<EntityHandle> done;  // fired this call
    size_t i = 0;
    while (i < triggerMines.size()) {
        // Copied out because explode may change the list and move or drop the element.
        const EntityHandle entry = triggerMines[i];
        if (std::find(done.begin(), done.end(), entry) != done.end()) {
            // A mine that has fired may still be listed; done keeps the restarted walk from
            // setting it off again.
            ++i;
            continue;
        }
        EntityHandle h = entry;
        Entity* e = entityFromHandle(h);  // clears a stale handle
        // The index is tested before e is used. Stale and disarmed mines are removed from the list
        // even when their frequency is not the one called.
        if (h.index == 0 || !e->isArmed()) {
            triggerMines.erase(triggerMines.begin() + std::ptrdiff_t(i));
            i = 0;
        } else if (e->frequency() == frequency) {
            done.push_back(entry);
            e->explode();
            fired = true;
            // An explosion can alter the list, so the walk begins again at the front rather than
            // trusting the old index.
            i = 0;
        } else {
            ++i;
        }
    }
    return fired;
}

// ---------------------------------------------------------------------------
// Speech records and log

bool SpeechNode::read(BIStream& in) {
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != "<speech_node>") {
        Log::reportTo(warningLog, source, 0, "invalid speech node");
        return false;
    }
    in >> nodeKind >> name;
    for (int32_t i = 0; i < lineCount; ++i) {
        in >> lines[i] >> events[i];
        // Version 2 repeats the default event after each line, so the last one read stays. From
        // version 3 it stands once after the lines, and version 1 has none.
        if (header.version == 2) in >> defaultEvent;
    }
    if (header.version >= 3) in >> defaultEvent;
    return !in.fail();
}

bool SpeechNode::write(BOStream& out) const {
    TagHeader(String("<speech_node>"), 3).write(out);
    out << nodeKind << name;
    for (int32_t i = 0; i < lineCount; ++i) out << lines[i] << events[i];
    out << defaultEvent;
    return !out.fail();
}

void World::addSpeechList(const String& speaker, const String& line) {
    for (size_t i = 0; i < speechNames.size() && i < speechLists.size(); ++i) {
        if (speechNames[i] != speaker) continue;
        std::vector<String>& list = speechLists[i];
        // A line already logged for this speaker is not added twice; lists keep the order in which
        // lines were first said.
        if (std::find(list.begin(), list.end(), line) == list.end()) list.push_back(line);
        return;
    }
    speechNames.push_back(speaker);
    speechLists.push_back(std::vector<String>{line});
}

namespace {

// Appends the name unless the list holds it in any letter case.
void appendNew(std::vector<String>& out, const String& name) {
    // Must outlive the std::find call, whose == it changes. The first spelling met is the one
    // kept.
    StringNoCase noCase;
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
}

void collectNodeNames(const std::list<SpeechNode>& nodes, uint8_t kind, std::vector<String>& out) {
    for (const SpeechNode& n : nodes)
        if (n.nodeKind == kind) appendNew(out, n.name);
}

}  // namespace

// Kind 0 nodes are the ones speechFor searches; kind 1, below, is what talkTo searches.
void World::collectChatNames(std::vector<String>& out) const { collectNodeNames(speechNodes, 0, out); }

void World::collectSpeechNames(std::vector<String>& out) const { collectNodeNames(speechNodes, 1, out); }

void World::collectSpeechEvents(std::vector<String>& out) const {
    for (const SpeechNode& n : speechNodes) {
        if (!n.defaultEvent.isEmpty()) appendNew(out, n.defaultEvent);
        for (const String& e : n.events)
            if (!e.isEmpty()) appendNew(out, e);
    }
}

bool World::readSpeech(BIStream& in) {
    TagHeader header;
    header.read(in);
    // Both spellings of the tag are accepted on reading; writeSpeech uses the first.
    if (in.fail() || (header.tag != "<speechList>" && header.tag != "<speachList>")) return false;
    // A node record holds at least its header, its kind and thirteen empty
    // Strings; the count is bounded by that before anything grows.
    uint32_t n = 0;
    // That is 69 bytes a node, so with 690 bytes left a count above 10 is refused.
    if (!readCount(in, n, 16 + 1 + 13 * 4)) return false;
    std::list<SpeechNode> nodes;
    for (uint32_t i = 0; i < n; ++i) {
        SpeechNode node;
        if (!node.read(in)) return false;
        nodes.push_back(std::move(node));
    }
    // Replaced only after the last node was read, so a failure midway keeps the old nodes.
    speechNodes = std::move(nodes);
    return true;
}

bool World::writeSpeech(BOStream& out) const {
    TagHeader(String("<speechList>"), 1).write(out);
    out << uint32_t(speechNodes.size());
    for (const SpeechNode& n : speechNodes) n.write(out);
    return !out.fail();
}

// ---------------------------------------------------------------------------
// Saying lines

namespace {

// A line the node can say: its text, slot and key.
struct UsableLine {
    String text;
    int32_t slot = 0;
    String key;
};

// The usable line the World's generator picks; false (no draw) when none
// is usable.
bool chooseLine(World& world, const SpeechNode& node, UsableLine& chosen) {
    std::vector<UsableLine> usable;
    for (int32_t i = 0; i < SpeechNode::lineCount; ++i) {
        if (node.lines[i].isEmpty()) continue;
        String text = world.speechTexts.Find(node.lines[i]);
        // The slot is kept with the text because events belong to the node's slots, not to places
        // in this shorter list.
        if (!text.isEmpty()) usable.push_back(UsableLine{text, i, node.lines[i]});
    }
    if (usable.empty()) return false;
    // With slots 0 and 3 usable, a draw of 7 gives 7 % 2 = 1 and so slot 3. The draw advances
    // randomState and thereby affects later draws from it.
    chosen = usable[world.randomState.draw() % usable.size()];
    return true;
}

void raiseEvent(World& world, const SpeechNode& node, int32_t slot) {
    // The line's own event replaces the default; when both are empty nothing is raised.
    const String& event = node.events[slot].isEmpty() ? node.defaultEvent : node.events[slot];
    if (!event.isEmpty()) world.triggers.speechOccured(event);
}

String speakerName(Entity& e) { return language.getName(e.getDisplayName()); }

}  // namespace

bool World::sayChatNode(const SpeechNode& node, EntityHandle entity) {
    UsableLine line;
    // Returns before anything is shown, logged or raised, so a caller may try something else after
    // false.
    if (!chooseLine(*this, node, line)) return false;
    Entity* e = entityFromHandle(entity);
    e->notifyHandler(line.text, chatTextColour);
    addSpeechList(speakerName(*e), line.text);
    raiseEvent(*this, node, line.slot);
    return true;
}

bool World::saySpeechNode(const SpeechNode& node, EntityHandle talker, EntityHandle listener) {
    UsableLine line;
    if (!chooseLine(*this, node, line)) return false;
    if (handler) handler->showSpeech(talker, listener, line.text);
    if (!speechFile.isEmpty()) {
        String folder;
        // The sample lies beside the speech file and is named after the line's key: for key
        // greet1, it is greet1.mp3 in that folder.
        FileManager::splitPath(speechFile, &folder, nullptr, nullptr);
        soundManager.playSample(speechSoundKey, FileManager::joinPath(folder, line.key, String("mp3")), false, 1);
    }
    // Logged under the listener's name: the one addressed is the one whose line is said.
    addSpeechList(speakerName(*entityFromHandle(listener)), line.text);
    raiseEvent(*this, node, line.slot);
    return true;
}

bool World::speechFor(EntityHandle entity) {
    const String chat = entityFromHandle(entity)->chatNode();
    for (const SpeechNode& node : speechNodes)
        if (node.nodeKind == 0 && node.name == chat) return sayChatNode(node, entity);
    return false;
}

bool World::talkTo(EntityHandle talker, EntityHandle listener) {
    Entity* l = entityFromHandle(listener);
    if (!l->isActor() || !l->isAlive()) return false;
    Entity* t = entityFromHandle(talker);
    // At equal positions there is no direction to look in, so the turn is left out.
    if (!(t->position == l->position)) {
        l->orientation.lookAt(t->position - l->position);
        l->updateRotation();
    }
    const String wanted = l->speechNode();
    // Unlike speechFor, this goes on to the next node of the same name when one has no usable
    // line, and falls back to the listener's chat in the end.
    for (const SpeechNode& node : speechNodes)
        if (node.nodeKind == 1 && node.name == wanted && saySpeechNode(node, talker, listener)) return true;
    return speechFor(listener);
}

void World::loadSpeechFile(const String& name) {
    // An empty name keeps the current file, which reloads its texts.
    if (!name.isEmpty()) speechFile = name;
    // Cleared before the early return, so the previous texts do not remain when there is no file.
    speechTexts.clear();
    // ".txt", what a cleared World names and saves, is no file: a mission
    // without speech loads nothing and warns nothing.
    String base;
    FileManager::splitPath(speechFile, nullptr, &base, nullptr);
    if (base.isEmpty()) return;
    if (!speechTexts.Load(speechFile)) {
        // Drops whatever a failed load may have left; chooseLine then finds no text and nothing is
        // said.
        speechTexts.clear();
        print("error loading speech file %s", speechFile.c_str());
    }
}
