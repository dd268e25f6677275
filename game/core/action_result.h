#pragma once
// ActionResult: what every game action an entity performs for a player
// answers with: whether it was refused, why, and which entities and numbers
// the explanation names. A plain value, copied freely. Entity operations
// that do not handle an action hand back the default unchanged, so callers
// can tell "nothing happened" from a silent success (flags 0, no key).
#include <cstdint>

#include "game/world/entity_handle.h"
#include "morvane/string/string.h"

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
    String reasonKey;        // wins over the reason bits when not empty
    EntityHandle user;       // the acting entity, set when reported

    // The key of the first reason bit set, in the order above; empty when
    // none is.
    static const char* reasonBitKey(uint32_t flags);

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
void reportReason(EntityHandle user, const String& key);
// The same with flags 1: a refusal.
void reportFailure(EntityHandle user, const String& key);
