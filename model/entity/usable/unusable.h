#pragma once
// Unusable: the short-lived sprite that shows a projectile in flight or an
// effect (an explosion, an impact, a splash) for another entity, its owner
// (the "Attached" link). The owner makes it, links it and starts it as a
// flight towards a point or as an effect played a number of times or for
// ever; the sprite reports the arrival or the end to its owner, hands its
// sequence's sound events on, and then destroys itself.
//
// A flight moves once per sequence step by the step size the sprite's
// sequence record gives for the program position, so the sprite's art sets
// the speed. Map searches always pass over it. Its transient state (mode,
// destination, repeats, collision check and the sequence position) travels
// in saved games, so a shot saved in flight lands where it would have.
#include <cstdint>

#include "model/entity/entity.h"

class Unusable : public Entity {
public:
    class ClassTypeUnusable : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Unusable"); }
        int32_t flags() const override { return 0; }
    };
    static ClassTypeUnusable classType;

    enum Mode : int32_t { Flight = 1, Counted = 2, Looped = 3 };

    int32_t mode = Counted;     // "Mode"
    Vec3 destination;           // "Destination": where a flight heads
    int32_t repeatsLeft = 0;    // "Repeats": plays after the current one
    uint8_t collisionCheck = 0; // "Collision": a flight stops at the first object it crosses
    uint8_t effectShown = 0;    // "Effect": showEffect started it (a placed one keeps looping)

    Unusable();
    // In the World and reset; null when the table is full. The caller links
    // it to its owner and starts it.
    static Unusable* create();

    void stream(EntityStream& s) override;
    void reset() override;
    // The end of a play or of a flight: replays, or reports to the owner and goes.
    void onSequenceEnd() override;
    // A counted effect ends where its sequence loops back.
    bool playsSequenceOnce() const override { return mode == Counted && effectShown; }
    void think() override;
    // Sequence sound events are the owner's to play.
    void playSoundEvent(int32_t event) override;
    bool isEffect() override { return true; }
    // One flight step.
    void updateMovement() override;
    // Starts a flight one world unit from the frame's position towards the
    // destination; the flag (the line of fire is blocked) turns the
    // collision check on.
    void startFlight(const Matrix3& frame, const String& sprite, const Vec3& destination, int32_t flag) override;
    // Plays the sequence count times (0: for ever).
    void showEffect(const Matrix3& frame, const String& sprite, const String& sequenceName, int32_t count) override;
    const ClassType& getClassType() const override { return classType; }

    // The sprite of a name from data, or none when the name is no data name.
    static void setDataSprite(Entity& e, const String& name);
    // After an entity's record is read, its sprite's default sequence has
    // replaced the stored sequence state: this selects the stored sequence
    // again and puts back its position, frame, delay and think time.
    static void restoreSequence(Entity& e, EntityStream& s);
    // Reading rebuilds an entity's facing from its shown direction; this
    // puts back the stored rotation for entities whose exact facing matters.
    static void restoreFacing(Entity& e, EntityStream& s);

private:
    // Set while a play restarts, so that a sequence showing no frame ends
    // instead of restarting itself without end.
    uint8_t replaying_ = 0;
};
