#pragma once
// Usable: the base of the placed map objects an actor operates (doors,
// containers, switches, alarms). It adds only a re-use flag, which is
// streamed and read by nothing.
//
// It also holds what the stateful objects share, so that doors and
// containers follow one convention and one rule each: the state names they
// keep as the name of the sequence they show, the key-in-hand test, the
// lock-pick roll, the check that a sound name from data stays inside the
// data folders, and the test that a stream pass may change the live object.
#include <cstdint>

#include "model/core/attributes.h"
#include "model/entity/entity.h"

class Usable : public Entity {
public:
    class ClassTypeUsable : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Usable"); }
        int32_t flags() const override { return 0; }
    };
    static ClassTypeUsable classType;

    // The states of doors, containers and switches: the name of the sprite
    // sequence they show (doors add "In"/"Out"; a door may also be "Death").
    static constexpr const char* opened = "Opened";
    static constexpr const char* opening = "Opening";
    static constexpr const char* closed = "Closed";
    static constexpr const char* closing = "Closing";
    // The sound event a sprite sequence's sound code sends.
    static constexpr int32_t sequenceSoundEvent = -44;

    uint8_t reusable = 1;  // "Is Reuseable"

    Usable();
    // In the World's table, reset; null when the table takes no more.
    static Usable* create();

    void stream(EntityStream& s) override;
    void reset() override;
    bool isUsableObject() override { return true; }
    const ClassType& getClassType() const override { return classType; }

    // ---- Shared by the stateful objects ----
    // The answer of a use or a skill use: the flags and the reason key (none
    // when null), with this object as its subject.
    ActionResult answer(uint32_t flags, ReasonKey key = {}) const;
    // Whether a stream pass may change the live object: only reading and
    // the editor's exchange do; writing, describing and dumping never do.
    static bool changesEntity(const EntityStream& s) {
        return s.mode == EntityStream::Read || s.mode == EntityStream::Exchange;
    }
    // A u8 flag streamed as a kind-1 bool; the member changes only in the
    // modes changesEntity allows.
    static void flagField(EntityStream& s, const char* key, uint8_t& flag, bool def, int32_t flags);
    // The entity of the handle; the World's null entity for a null or stale
    // one (its answers are all neutral).
    static Entity& resolve(EntityHandle h);
    // Whether the user holds, in hand place 0 or 1, an item that carries
    // this object's Tag Name. False for an empty tag; a backpack never holds
    // a key.
    bool keyInHand(Entity& user);
    // The lock-pick roll of a door or a container: the user's current
    // "lockpick" skill less the lock's difficulty, no critical bonus. It
    // draws twice from the World's generator, whatever follows.
    static RollResult lockpickRoll(Entity& user, int32_t difficulty);
    // Picking a lock after the object's own first test: the roll, then
    // 0x20 for a lock that is not lockable, "lockpickFail" with the rattle
    // event, or the pick event and the lock turned ("lockpickUnlocked" or
    // "lockpickLocked").
    ActionResult pickLock(Entity& user, int32_t difficulty, bool lockable, uint8_t& locked, int32_t rattleEvent,
                          int32_t pickEvent);
    // Plays "sound/" + name + ".wav" as a positioned sound at the object,
    // under the object's handle when keyed, else unkeyed. A name that does
    // not stay a data name ("../x", an absolute path) plays nothing.
    void playObjectSound(const String& name, bool keyed);
    // The sound of the sequence sound code while "Opening" or "Closing":
    // soundType + "Open" or + "Shut", keyed. False in any other state.
    bool playMotionSound(const String& soundType, const String& state);
};
