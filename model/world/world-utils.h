#pragma once
// The World's smaller registries: the sight cache, zones, speech nodes,
// minimap objectives, and the mission scripts' variables and timers. Each is
// held by value in the World; the World's own life cycle constructs and
// clears them. Zones, speech and objectives get their lookups and records
// with the mission registries; variables and timers are complete here.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "model/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;
class Entity;

// One remembered sight answer.
struct SightEntry {
    uint8_t unblocked = 0;    // 1: nothing blocks the view
    uint32_t validUntil = 0;  // whole seconds of game time
    // The handles' stamps when it was made, so that a slot reused by a new
    // entity never inherits the answer.
    uint16_t stampLow = 0;    // of the lower table index
    uint16_t stampHigh = 0;   // of the higher
};

// The sight cache's entries by pair key: an open-addressed table (linear
// probing, deletion by backward shift) so that a question costs one hash and
// a short probe instead of a tree walk. Answers never depend on its order:
// the purge only drops expired entries, whatever order it meets them in.
class SightTable {
public:
    struct Slot {
        uint32_t first = 0;  // the pair key
        uint8_t used = 0;
        SightEntry second;
    };
    // Walks the used slots in table order.
    class iterator {
    public:
        iterator(Slot* at, Slot* end) : at_(at), end_(end) { skip(); }
        Slot& operator*() const { return *at_; }
        Slot* operator->() const { return at_; }
        iterator& operator++() {
            ++at_;
            skip();
            return *this;
        }
        bool operator==(const iterator& o) const { return at_ == o.at_; }

    private:
        void skip() {
            while (at_ != end_ && !at_->used) ++at_;
        }
        Slot* at_;
        Slot* end_;
    };

    iterator begin() { return iterator(slots_.data(), slots_.data() + slots_.size()); }
    iterator end() { return iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size()); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t count(uint32_t key) const { return findSlot(key) ? 1 : 0; }
    // The entry of the key, or null; makes none.
    const SightEntry* find(uint32_t key) const {
        const Slot* s = findSlot(key);
        return s ? &s->second : nullptr;
    }
    void clear() {
        slots_.clear();
        size_ = 0;
    }
    // The entry of the key, made with default values when missing; true when made.
    std::pair<SightEntry*, bool> tryEmplace(uint32_t key);
    SightEntry& operator[](uint32_t key) { return *tryEmplace(key).first; }
    // Drops every entry the predicate holds for.
    template <class Pred>
    void eraseIf(Pred drop) {
        for (size_t i = 0; i < slots_.size();) {
            if (slots_[i].used && drop(slots_[i].second))
                eraseAt(i);  // a later entry may have moved into i: look again
            else
                ++i;
        }
    }

private:
    const Slot* findSlot(uint32_t key) const;
    size_t home(uint32_t key) const { return size_t((key * 0x9E3779B1u) >> shift_); }
    void grow();
    void eraseAt(size_t i);

    std::vector<Slot> slots_;  // a power of two long, or empty
    size_t size_ = 0;
    uint32_t shift_ = 32;
};

// Remembers for two seconds of game time whether one entity sees another,
// so the many sight questions of a few ticks cost one box search per pair.
// The key ignores the order of the pair: the first direction asked decides
// the answer for both until the entry expires.
class SightCache {
public:
    // (smaller index << 16) | larger index; stamps are not part of it.
    static uint32_t pairKey(EntityHandle a, EntityHandle b);
    // Whether a sees b at the time (seconds); false, storing nothing, when
    // either handle is stale or index 0.
    bool query(float time, EntityHandle a, EntityHandle b);
    // The entry query would answer from at the time without making or
    // remaking it; null when it would compute one. Changes nothing.
    const SightEntry* current(float time, EntityHandle a, EntityHandle b) const;

    SightTable entries;

private:
    static void compute(SightEntry& e, uint32_t t, Entity& a, Entity& b);
};

// A named box of the map (world units, y up) that scripts and quantity
// conditions name; "Anywhere" stands for the whole map. Entities meet it by
// their box (strict overlap: touching faces do not meet), points by a
// half-open test; a non-inclusive zone is exactly the complement of its box.
struct Zone {
    // "New Zone", a unit box at the map's origin corner (the low corner of
    // the playable rectangle at height 0; the origin without a World).
    Zone();

    // Whether the entity's box meets the zone; a stale handle tests the
    // null entity.
    bool containsEntity(EntityHandle h) const;
    // Lower faces in, upper faces out.
    bool containsPoint(const Vec3& p) const;
    // What a quantity condition means by "in the zone": the zone is
    // "Anywhere" or it contains the entity.
    bool admits(EntityHandle h) const { return name == "Anywhere" || containsEntity(h); }
    // The "<world_zone>" record (version 1 written, any version read). A
    // wrong tag reads nothing more and answers false; `inclusive` is not
    // stored and keeps its value.
    bool read(BIStream& in);
    bool write(BOStream& out) const;

    Vec3 boxMin;
    Vec3 boxMax{1.0f, 1.0f, 1.0f};
    Vec3 referencePoint;  // stored with the zone, unused by the World
    String name{"New Zone"};
    uint8_t inclusive = 1;  // 0: the zone is everything outside the box
};

// A chat node (kind 0: remarks over an entity) or a speech node (kind 1:
// answers in the speech window): up to six line keys into the mission's
// speech texts, each with the speech event its saying raises.
struct SpeechNode {
    static constexpr int32_t lineCount = 6;

    // The "<speech_node>" record: version 3 written; 1 (no default event)
    // and 2 (a default event after every entry, the last one kept) read
    // too. A wrong tag warns "invalid speech node" and answers false.
    bool read(BIStream& in);
    bool write(BOStream& out) const;

    uint8_t nodeKind = 0;
    String name;
    String lines[lineCount];   // keys; empty: unused
    String events[lineCount];  // empty: none
    String defaultEvent;       // raised when the chosen line has none
};

// A marker the wrist computer's map shows and steps through.
struct MinimapObjective {
    // The "<mnob>" record (version 2 written; version 1 has no `order` and
    // leaves it 0). A wrong tag warns and answers false.
    bool read(BIStream& in);
    bool write(BOStream& out) const;

    int32_t x = 0;
    int32_t y = 0;
    String name;
    int32_t kind = 0;    // 0 small, 2 large, other medium
    int32_t active = 0;  // 1: listed
    int32_t order = 0;   // the next one has order + 1
};

// The mission's named text variables. Names compare without regard to case;
// the first match wins.
class WorldVars {
public:
    void clear();
    // The value of the first matching name; "" when none matches.
    String get(const String& name) const;
    // Replaces the first matching entry's value, or appends the pair.
    void set(const String& name, const String& value);
    // The "varTableHeader" block. Reading replaces both lists; a wrong tag,
    // counts that differ or more entries than the bytes left can hold are
    // refused (false) and change nothing.
    bool read(BIStream& in);
    bool write(BOStream& out) const;
    // The position of the first matching name, or -1.
    int32_t indexOf(const String& name) const;

    std::vector<String> varValues;
    std::vector<String> varNames;
};

// The mission's named timers, counting game-clock milliseconds up or down;
// they can be frozen, resumed and shown. Names compare without regard to
// case; the first match wins. A timer is never removed on its own.
class WorldTimers {
public:
    void clear();
    // The position of the first matching name, or -1.
    int32_t indexOf(const String& name) const;
    // Starts (or restarts, keeping whether it is shown) a timer at the given
    // seconds, counting down to 0 or up from there.
    void start(const String& name, uint64_t seconds, bool countDown);
    // Freezes the timer at its value; an unknown name makes a stopped timer
    // at 0, counting up.
    void stop(const String& name);
    // Lets a stopped timer go on from its frozen value; the position, or -1
    // for an unknown name.
    int32_t resume(const String& name);
    // Whether the interface shows it; an unknown name is reported.
    void show(const String& name, bool shown);
    // Milliseconds: frozen value, time left (wrapping below 0 when past the
    // end) or time since the start; 0 for an unknown name.
    uint64_t value(const String& name) const;
    // The "timerTableHeader" block (version 2 written; 1 read too). Reading
    // replaces the table; a wrong tag, counts that differ (or, in version 1,
    // fewer times than names) or more entries than the bytes left can hold
    // are refused (false) and change nothing.
    bool read(BIStream& in);
    bool write(BOStream& out) const;

    std::vector<uint64_t> timerTimes;  // start, end or frozen value
    std::vector<String> timerNames;
    std::vector<int32_t> timerCountsDown;
    std::vector<int32_t> timerStopped;
    std::vector<int32_t> timerShown;

    // The game clock the timers count (the World's gameMs); 0 without a World.
    static uint64_t now();
};
