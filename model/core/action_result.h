#pragma once
// ActionResult: what every game action an entity performs for a player
// answers with: whether it was refused, why, and which entities and numbers
// the explanation names. A plain value, copied freely. Entity operations
// that do not handle an action hand back the default unchanged, so callers
// can tell "nothing happened" from a silent success (flags 0, no key).
#include <cstdint>
#include <iosfwd>

#include "model/world/entity_handle.h"
#include "morvane/string/string.h"

// Every key of game/reason.txt the game can show ("ent_" + key over the
// actor, "log_" + key in the message log): the reason bits' keys first, then
// the keys actions name. The data check looks up each one, so a text the
// set lacks is found before a player meets a silent refusal.
inline constexpr const char* reasonKeys[] = {
    // The reason bits, in ActionResult's order.
    "badItem", "badAP", "noAmmoLeft", "cannotDoThat", "doesNothing", "invalidTarget", "badReachRange",
    // Items, containers, doors and usable things.
    "addicted", "alarmBroke", "alreadyDone", "badCount", "badLocation", "badRequirements", "brokenItem",
    "cannotRemove", "doorBlocked", "invalidSlot", "isLocked", "itemNotAllowed", "itemOff", "itemUsedUp",
    "lockpickFail", "lockpickLocked", "lockpickUnlocked", "nowUnlocked", "outOfRange", "stealCaught", "tooHeavy",
    "weaponFull", "wrongAmmo", "repair", "repairDoesntNeed", "repairFail", "AlreadyUploaded", "InfoUploaded",
    "NoInfo", "geigerClick1", "geigerClick2", "itemGiven",
    // Traps and sneaking.
    "trapCannot", "trapCannotLay", "trapCritical", "trapDisarm", "trapFailDisarm", "trapFailScience", "trapFound",
    "trapScience", "revealed", "sneakRevealed",
    // Care, health and carrying.
    "heal", "healAllCripples", "healBandaged", "healCriticalFail", "healDoesntNeed", "healFail", "healFull",
    "healLocation", "healRequiresDoctor", "healRequiresFirstAid", "tookDamage", "feelBetter1", "poison",
    "poisonDamage", "radAdded1", "radAdded2", "radDamage", "radFeelBetter", "encumbered", "encumberedNot",
    "gainExperience",
    // Movement.
    "wayBlocked",
    // Turn-based combat.
    "combatGoesOn",
    // Attacks.
    "noChance",
};

// A key of reasonKeys. Made from a literal, it is checked while compiling:
// a key missing from the list does not build. Empty by default.
class ReasonKey {
public:
    constexpr ReasonKey() = default;
    consteval ReasonKey(const char* key) : text_(listed(key)) {}
    // A key outside the list, for tests of the message code's own cases.
    static constexpr ReasonKey unlisted(const char* key) {
        ReasonKey k;
        k.text_ = key;
        return k;
    }

    const char* c_str() const { return text_ ? text_ : ""; }
    bool isEmpty() const { return !text_ || !*text_; }
    String text() const { return String(c_str()); }

    friend bool operator==(ReasonKey a, ReasonKey b);
    friend bool operator==(ReasonKey a, const char* b);
    friend bool operator==(ReasonKey a, const String& b) { return a.text() == b; }
    friend std::ostream& operator<<(std::ostream& out, ReasonKey key);

private:
    static consteval bool same(const char* a, const char* b) {
        while (*a && *a == *b) ++a, ++b;
        return *a == *b;
    }
    static consteval const char* listed(const char* key) {
        for (const char* k : reasonKeys)
            if (same(k, key)) return k;
        throw "reason key missing from reasonKeys";
    }

    const char* text_ = nullptr;
};

struct ActionResult {
    // Bits of `flags`. Bit 0 is the refusal; the reason bits pick their text
    // when no explicit key is given, the first set bit in this order winning.
    enum : uint32_t {
        refused = 0x1,
        badItem = 0x4,
        badAP = 0x8,
        noAmmoLeft = 0x10,
        cannotDoThat = 0x20,
        doesNothing = 0x40,
        invalidTarget = 0x80,
        badReachRange = 0x100,
    };

    uint32_t flags = doesNothing;
    EntityHandle thing;      // fills "<thing>"
    int32_t amount = -1;     // fills "<amount>"; -1 none
    int32_t location = -1;   // body location for "<location_string>"; 0 or less none
    ReasonKey reasonKey;     // wins over the reason bits when not empty
    EntityHandle user;       // the acting entity, set when reported

    // The key of the first reason bit set, in the order above; empty when
    // none is.
    static ReasonKey reasonBitKey(uint32_t flags);

    // Stores the user; unless flags is 0 and the key empty, explains the
    // result at once through a ReasonMessage (only a squad-mode player's
    // entities are explained).
    void report(EntityHandle actor);

    friend bool operator==(const ActionResult& a, const ActionResult& b) {
        return a.flags == b.flags && a.thing == b.thing && a.amount == b.amount && a.location == b.location &&
               a.reasonKey == b.reasonKey && a.user == b.user;
    }
};

// Reports a result of flags 0 with the key: a remark that needs no bits.
void reportReason(EntityHandle user, ReasonKey key);
// The same with the entity and the number the key's text names ("<thing>",
// "<amount>"; -1 none), so the text reads complete.
void reportReason(EntityHandle user, ReasonKey key, EntityHandle thing, int32_t amount = -1);
// The same with flags 1: a refusal.
void reportFailure(EntityHandle user, ReasonKey key);
