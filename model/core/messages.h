#pragma once
// The short-lived log messages of the game: built, posted once (emit runs
// at once) and destroyed. A CombatMessage narrates an attack from the
// combat table, a CombatResultMessage a refused attack and a ReasonMessage
// an ActionResult, both from the reason table. Every random text variant
// draws on the World's generator in a fixed order, and nothing drawn
// depends on local settings (the message filter applies after the lines
// are built), so every lockstep peer draws alike.
#include <cstdint>
#include <vector>

#include "model/core/combat.h"
#include "model/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/string/string.h"

class Dictionary;
class Entity;
struct ActionResult;

class Messages {
public:
    virtual ~Messages() = default;
    virtual bool isCombat() const { return false; }
    // Phrases and shows the message; lines is scratch the message may fill.
    virtual void emit(std::vector<String>& lines) = 0;
    // Emits with an empty list of lines. Nothing is queued.
    void post();

    // Opaque white, the colour of every line these messages show.
    static constexpr uint32_t white = 0xFFFFFFFFu;
    static constexpr const char* tokenError = "Error, didnt replace tokens in string.";
};

// The critical effects of an attack, set by the combat rules.
struct CriticalRecord {
    // Critical-hit effects.
    enum : uint16_t {
        bypassArmour = 0x1,
        doubleDamage = 0x2,
        knockOver = 0x4,
        noText = 0x8,
        dropWeapon = 0x10,
        dropWeaponToo = 0x20,
        knockout = 0x40,
        weaponDamage = 0x80,
        megaDamage = 0x100,
    };
    // Critical-failure effects of the attacker.
    enum : uint8_t {
        fumble = 0x1,
        loseAmmo = 0x2,
        dropAmmo = 0x4,
        loseAP = 0x8,
        fumbleDropWeapon = 0x10,
        hitSelf = 0x20,
        fumbleWeaponDamage = 0x40,
        criticalSelf = 0x80,
    };
    // Extra effects: eight effects in bits 0 to 7, a count in bits 8 to 23,
    // and the phrasing's own mark of a dead extras entity.
    static constexpr uint32_t extraCountShift = 8;
    static constexpr uint32_t extraCountMask = 0xFFFFu;
    static constexpr uint32_t extraDead = 1u << 24;

    uint16_t hitEffects = 0;
    uint8_t fumbleEffects = 0;
    uint32_t extraEffects = 0;

    friend bool operator==(const CriticalRecord&, const CriticalRecord&) = default;
};

// A struct, as the entity interface that passes it declares it.
struct CombatMessage : public Messages {
    EntityHandle attacker;
    EntityHandle target;        // null for an attack on a point
    EntityHandle weapon;
    EntityHandle secondHandle;  // carried along, not read here
    Vec3 origin;
    Vec3 aimPoint;
    int32_t amount = 0;         // damage dealt
    CriticalRecord critical;
    int32_t location = 0;       // body location; 0 or less none
    int32_t rounds = 1;         // rounds that hit; 0 a miss
    std::vector<uint32_t> hitList;

    bool isCombat() const override { return true; }
    // One outcome line, then one line per extra effect; a line still
    // holding "<" is replaced by the extras entity's error remark.
    void emit(std::vector<String>& lines) override;

    // Replaces the key by its text, choosing among key + "_1" ... by the
    // fraction (0 to 1, clamped) or, for a negative fraction, at random.
    static void lookupText(const Dictionary& table, String& key, float fraction);
    // "CombatAmount" + NoDamage / SingleDamage / MultipleDamage.
    static String amountText(int32_t amount);
    // "CombatLocation" + the entity's physical type + "0" + location; empty
    // for a location below 1. The variant is chosen as lookupText chooses it
    // by the fraction: the default draws from the World's generator, which
    // only game-state code may do; the interface passes a fraction.
    static String locationText(EntityHandle entity, int32_t location, float fraction = -1.0f);
    // Fills the "<sex1_...>" and "<sex2_...>" tokens with the pronouns of
    // the two entities' sexes.
    static void replacePronouns(EntityHandle first, EntityHandle second, String& text);
    // Drops the 18 pronoun texts; the next use reads them again. A new
    // locale and every cleared World drop them.
    static void clearPronouns();

    // The character-name lookup of the entity's display name.
    static String localName(Entity& entity);
    // The physical type of the race in its current attributes.
    static String physicalType(Entity& entity);

private:
    static String locationText(Entity& entity, const String& type, int32_t location, float fraction = -1.0f);
    String criticalPhrase();
};

class CombatResultMessage : public Messages {
public:
    CombatResultMessage(EntityHandle attacker_, const AttackCheck& check_) : attacker(attacker_), check(check_) {}

    EntityHandle attacker;
    AttackCheck check;  // its failure bits are the reason code

    void emit(std::vector<String>& lines) override;
};

class ReasonMessage : public Messages {
public:
    ReasonMessage(EntityHandle entity_, ActionResult* result_) : entity(entity_), result(result_) {}

    EntityHandle entity;
    ActionResult* result;  // not owned

    // For an entity of a squad-mode player: the "log_" text as a log line
    // and the "ent_" text as a notice, both filled.
    void emit(std::vector<String>& lines) override;
    // The text with its tokens filled; empty (and the user's error remark)
    // when a "<" and a ">" remain.
    String fillTokens(const String& text);
};
