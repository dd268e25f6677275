/*
 * Turns a character's body, sex and armour words into the name of one sprite file, and answers
 * from fixed word lists which items and stances a body can be shown with. The file rules are
 * tested from top to bottom and the first match returns, so armour-dressed looks come before plain
 * bodies and creatures come last. Nothing is kept between calls; the answers depend on the
 * arguments alone, except that the race statistics are fetched from gameData.
 */
#include "model/core/character_sprite.h"

#include <initializer_list>
#include <string_view>

namespace {

bool is(const String& word, const char* text) {
    return std::string_view(word.data(), word.length()) == std::string_view(text);
}

bool isOneOf(const String& word, std::initializer_list<const char*> texts) {
    for (const char* t : texts)
        if (is(word, t)) return true;
    return false;
}

const char* const characters = "sprites/characters/";
const char* const critters = "sprites/critters/";
const char* const extension = ".spr";

String characterFile(const String& name) { return String(characters) + name + extension; }

}  // namespace

String CharacterSprite::fileName(const String& sex, const String& body, const String& armour) {
    // Bodies dressed by armour and sex.
    if (isOneOf(body, {"ZEM", "Raider", "Zadide", "Tribal"})) {
        // Armour and sex join into one name: Leather with Male gives
        // sprites/characters/LeatherMale.spr for any of the four bodies.
        if (isOneOf(armour, {"Leather", "Metal", "Raider", "Zadide"})) return characterFile(armour + sex);
        // These two have one file whatever the sex. An armour in neither list falls through to the
        // plain body rules below.
        if (isOneOf(armour, {"Environmental", "Power"})) return characterFile(armour);
    }
    if (is(body, "Skarn")) {
        if (is(armour, "Skarn")) return characterFile(String("SkarnArmour"));
        if (isOneOf(armour, {"Environmental", "Power"})) return characterFile(armour);
        return characterFile(String("Skarn"));
    }
    if (is(body, "Mutant")) return characterFile(String(is(armour, "Mutant") ? "MutantArmour" : "Mutant"));
    if (is(body, "ZEM")) return characterFile(String("Tribal") + sex);
    if (isOneOf(body, {"Raider", "Zadide", "Tribal"})) return characterFile(body + sex);
    if (is(body, "TribalLarge")) return characterFile(String("TribalMaleLarge"));
    if (is(body, "RaiderLarge")) return characterFile(String("RaiderMaleLarge"));
    if (is(body, "RaiderHuge")) return characterFile(String("RaiderMaleHuge"));
    if (is(body, "ZadideHuge")) return characterFile(String("Zadide") + sex + "Normal");
    if (isOneOf(body, {"ZEMScribe", "ZEMElder", "CitizenAlpha"})) return characterFile(body);
    if (isOneOf(body, {"CitizenThin", "CitizenMedium"})) return characterFile(body + sex);
    if (is(body, "KessalZero")) return characterFile(String("Kessal") + sex);
    if (isOneOf(body, {"Hullo", "Dummy"})) return characterFile(body);

    // Creatures.
    struct Critter {
        const char* body;
        const char* sprite;
    };
    // Rat gives sprites/critters/GiantRat.spr; sex and armour play no part here.
    static constexpr Critter creatures[] = {{"BDCSmall", "SDC"}, {"BDCLarge", "BDC"},   {"Dog", "MutantDog"},
                                            {"Rat", "GiantRat"}, {"Oxlet", "TwoHeadedOxlet"}, {"Wolf", "Wolf"}};
    for (const Critter& c : creatures)
        if (is(body, c.body)) return String(critters) + c.sprite + extension;
    return String();
}

bool CharacterSprite::hasArt(const String& body, const String& item, const String& stance) {
    // Must stay ahead of the next test, which accepts Unarmed for every body and would let a prone
    // one through.
    if (isOneOf(item, {"Unarmed", "Knife", "Club", "Spear", "Minigun"}) && is(stance, "Prone")) return false;
    if (item.isEmpty() || isOneOf(item, {"None", "Unarmed"})) return true;
    // The bodies here and in the next two rules refuse what is listed and accept an unknown item
    // word; the bodies further down accept what is listed and refuse the rest.
    if (isOneOf(body, {"ZEM", "Tribal", "Raider", "Zadide"})) return !isOneOf(item, {"Skarn", "Mutant"});
    if (is(body, "Mutant"))
        return !isOneOf(item, {"Leather", "Metal", "Environmental", "Power", "Raider", "Zadide", "Skarn", "Pistol"});
    if (is(body, "Skarn")) return !isOneOf(item, {"Leather", "Metal", "Raider", "Zadide", "Mutant"});
    const bool large = isOneOf(body, {"HulloHacker", "TribalLarge", "RaiderLarge", "RaiderHuge", "ZadideHuge"});
    if (isOneOf(item, {"Knife", "Club", "Spear", "SMG", "Rifle", "Heavy", "Minigun", "Rocket"})) return large;
    if (is(item, "Pistol")) return large || is(body, "CitizenAlpha");
    return false;
}

bool CharacterSprite::hasStance(const String& body, const String& stance) {
    if (isOneOf(body, {"BDCSmall", "BDCLarge", "Dog", "Wolf", "Rat", "Oxlet"})) return false;
    if (isOneOf(body, {"ZEMScribe", "ZEMElder", "CitizenAlpha", "CitizenThin", "CitizenMedium"}) &&
        isOneOf(stance, {"Prone", "Crouch"}))
        return false;
    // A body or stance that no rule lists is allowed.
    return true;
}

const RaceBaseStats& raceBaseStats(int32_t race) { return gameData.getRaceBaseStats(race); }
