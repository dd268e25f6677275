#pragma once
// SentryAI: the brain a squad member keeps while its player leads it by
// hand. It lets the member shoot on its own in real-time play: off (mode 0),
// defensive (mode 1: it fires only at those that hurt it and reports other
// enemies it sees) or aggressive (mode 2: it fires at the nearest enemy in
// sight when the hit chance reaches its accuracy). A target the player
// ordered is fired at whatever the chance, and walked towards with a short
// weapon.
//
// It is an ordinary World entity, never placed on the map: "Attached" names
// its member and the member's own link names it back. The player's squad
// sorting makes one per member; the member's commands set its mode and
// accuracy, the member's attack order gives it the user target, and every
// hit the member takes lists the attacker. It only ever asks its member to
// attack, turn, reload, swap hands or walk, so every lockstep peer sees the
// same decisions at the same tick.
#include <cstdint>
#include <vector>

#include "model/entity/entity.h"

class SentryAI : public Entity {
public:
    class ClassTypeSentryAI : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("SentryAI"); }
        int32_t flags() const override { return 6; }
    };
    static ClassTypeSentryAI classType;

    enum Mode : int32_t { Off = 0, Defensive = 1, Aggressive = 2 };

    static constexpr float thinkDelay = 0.15f;   // game seconds between thinks
    static constexpr float aimDelay = 0.075f;    // after a think that got as far as aiming
    static constexpr float scanDelay = 0.5f;     // between target scans
    static constexpr float repathDelay = 3.0f;   // between walks towards a user target
    static constexpr float scanRadius = 100.0f;  // of the nearest-enemy search
    static constexpr float blastMargin = 1.5f;   // beyond a blast, for a mate who moves
    static constexpr int32_t defaultAccuracy = 33;

    // ---- Fields, in order ----
    float repathTime = 0.0f;      // earliest time of the next walk towards the user target
    float scanTime = 0.0f;        // earliest time of the next scan
    int32_t mode = Off;
    int32_t accuracy = defaultAccuracy;  // least chance (percent) for a target the player did not order
    String location{"None"};      // body location aimed at; empty: none
    EntityHandle target;          // chosen by the last scan ("currentTarget")
    EntityHandle userTarget;      // ordered by the player
    std::vector<EntityHandle> attackers;  // who hurt the member; not saved

    SentryAI();
    // A SentryAI made in the World's table, reset; null when the table
    // takes no more.
    static SentryAI* create();

    // ---- Entity operations ----
    // Mode Off, accuracy 33, no order, the first think within a second
    // (one draw of the World's generator when there is a World).
    void reset() override;
    void stream(EntityStream& s) override;
    void think() override;
    bool isSentry() override { return true; }
    // Modes outside 0 to 2 come only from a damaged or hostile peer: they
    // leave the mode as it is.
    void setSentryMode(int32_t value) override;
    int32_t sentryMode() override { return mode; }
    // Kept as given: every comparison with it is defined.
    void setSentryAccuracy(int32_t value) override { accuracy = value; }
    int32_t sentryAccuracy() override { return accuracy; }
    void clearSentryTarget() override;
    // The player's order: fire at the target, aiming at the location (a
    // body-location name), from the next think on.
    void setSentryTarget(EntityHandle target, const String& location) override;
    // The member was hit: any order ends, the next think comes at once, and
    // a living attacker joins the list, which loses the dead and those
    // beyond reach on the way.
    void onSentryDamage(EntityHandle attacker) override;
    const ClassType& getClassType() const override { return classType; }

    // Its own answer after the Entity table: true. Nothing asks it yet.
    virtual bool guardsMember() { return true; }

    // ---- Sentry operations ----
    // Chooses target; false when there is nothing to fire at. In mode 1 an
    // enemy that has not attacked is reported to the World's handler
    // instead (and the answer is true with no target).
    bool scan();
    // Readies the active weapon for the target, swapping hands once when
    // it cannot be readied (which ends the player's order), and picks the
    // aimed location.
    bool prepareWeapon();
    // Whether the active weapon can fire at the target now; a weapon short
    // of ammunition is reloaded on the way.
    bool weaponReady();
    // Whether firing the active weapon's mode at the entity could strike a
    // friend of the member (the member too): the blast round it, or the
    // line a burst, spray or cone sweeps. A target the member chose itself
    // is never fired at so (a burst goes to single shots, a blast waits);
    // the player's own order may take the risk.
    bool endangersFriends(EntityHandle victim);
    // Whether the scan passes the entity over: the active weapon's blast
    // round it would take in a friend.
    bool sparedForFriends(EntityHandle victim);

    // The member (the null entity when none).
    Entity* member();
};
