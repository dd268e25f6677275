#include "model/core/messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

#include "model/text/language.h"
#include "model/core/action_result.h"
#include "model/core/attributes.h"
#include "model/core/game_data.h"
#include "model/entity/entity.h"
#include "model/script/script_window.h"
#include "model/world/world.h"
#include "morvane/file/text_stream.h"
#include "morvane/string/dictionary.h"

namespace {

String number(int32_t n) {
    String s;
    s.format("%d", n);
    return s;
}

bool contains(const String& text, const char* part) { return text.find(String(part)) >= 0; }

// A refusal's line names who was refused: the name stands as the subject,
// or leads the line ("Arlo Finch: The target is out of range."), and the
// line starts with a capital (Latin-1).
String namedLine(const String& line, const String& name) {
    String out = line;
    if (!out.isEmpty()) {
        const uint8_t c = uint8_t(out[0]);
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) out.writableData()[0] = char(c - 0x20);
    }
    if (!name.isEmpty() && out.find(name) < 0) out = name + ": " + out;
    return out;
}

// The handle's entity; a stale handle is cleared and gives the null entity.
Entity& resolve(EntityHandle& h) {
    Entity* e = h.getEntity();
    return e ? *e : *theWorld->nullEntity;
}

// A live slot: a non-zero index whose stamp matches.
bool isLive(EntityHandle h) {
    if (h.index == 0 || !theWorld) return false;
    Entity* e = h.getEntity();
    return e && h.index != 0 && e != theWorld->nullEntity;
}

// The 18 pronoun texts, male, female and thing, six each.
constexpr const char* pronounSets[3] = {"CombatSexMale", "CombatSexFemale", "CombatSexThing"};
constexpr const char* pronounForms[6] = {"He", "Him", "Himself", "His", "Other1", "Other2"};
constexpr const char* pronounTokens[6] = {"_he>", "_him>", "_himself>", "_his>", "_other1>", "_other2>"};

struct PronounCache {
    bool loaded = false;
    uint32_t generation = 0;
    String texts[18];
};
PronounCache& pronouns() {
    static PronounCache cache;
    return cache;
}

void loadPronouns() {
    PronounCache& cache = pronouns();
    if (cache.loaded && cache.generation == language.generation()) return;
    for (int32_t set = 0; set < 3; ++set) {
        for (int32_t form = 0; form < 6; ++form) {
            String key = String(pronounSets[set]) + pronounForms[form];
            CombatMessage::lookupText(language.combatText, key, -1.0f);
            cache.texts[set * 6 + form] = key;
        }
    }
    cache.loaded = true;
    cache.generation = language.generation();
}

// Replaces "<sexN_he>" ... "<sexN_his>", and the two "other" forms when a
// "<sex" is still left, with the set the sex name picks.
void replaceSet(String& text, const char* person, const String& sex) {
    const int32_t set = sex == "Male" ? 0 : sex == "Female" ? 1 : 2;
    const String head = String("<sex") + person;
    for (int32_t form = 0; form < 6; ++form) {
        if (form == 4 && !contains(text, "<sex")) break;
        text.replaceAll(head + pronounTokens[form], pronouns().texts[set * 6 + form]);
    }
}

// Critical-hit effect names in phrasing order, with the bits each stands for.
struct EffectName {
    uint16_t bits;
    const char* name;
};
constexpr EffectName criticalHitNames[] = {
    {CriticalRecord::bypassArmour, "BypassArmour"},
    {CriticalRecord::doubleDamage, "DoubleDamage"},
    {CriticalRecord::knockOver, "KnockOver"},
    {CriticalRecord::dropWeapon | CriticalRecord::dropWeaponToo, "DropWeapon"},
    {CriticalRecord::knockout, "Knockout"},
    {CriticalRecord::weaponDamage, "WeaponDamage"},
    {CriticalRecord::megaDamage, "MegaDamage"},
};
constexpr const char* fumbleNames[8] = {"Fumble",   "LoseAmmo", "DropAmmo",     "LoseAP",
                                        "DropWeapon", "HitSelf",  "WeaponDamage", "CriticalSelf"};

// Reason codes of a refused attack, first set bit wins.
constexpr const char* combatFailKeys[10] = {
    "CombatFailIsBlocked",  "CombatFailIsDead",    "CombatBadWeapon",       "CombatFailBadAmmo",
    "CombatFailBadRange",   "CombatFailBadTarget", "CombatFailBadSequence", "CombatFailBadAP",
    "CombatBadStats",       "CombatTooInjured"};

// With several players an action's result (a refusal, an explanation) is
// its own player's: another program shows nothing of it. What a window
// shows is its own; the game state is everyone's.
bool resultShownHere(const Entity& e) {
    if (!ScriptWindow::current || !theWorld) return true;
    const uint32_t local = ScriptWindow::current->localPlayerId();
    const Player* owner = theWorld->player(e.playerIndex);
    return local == 0 || !owner || owner->playerId == 0 || owner->playerId == local;
}

}  // namespace

void Messages::post() {
    std::vector<String> lines;
    emit(lines);
}

// ---- CombatMessage ----

void CombatMessage::clearPronouns() { pronouns().loaded = false; }

void CombatMessage::lookupText(const Dictionary& table, String& key, float fraction) {
    fraction = std::min(fraction, 1.0f);
    int64_t count = -1;
    // The size key is optional: probed first, so a miss listener hears only
    // texts that are really missing.
    if (const String sizeKey = key + "_Size"; table.contains(sizeKey)) {
        TIStringStream in(table.Find(sizeKey));
        uint32_t n = 0;
        in >> n;
        if (!in.fail()) count = n;
    }
    String suffix;
    if (count > 0) {
        int32_t n = 1;
        if (fraction >= 0.0f) {
            n = int32_t(std::trunc(float(count - 1) * fraction + 0.5f)) + 1;
        } else if (theWorld) {
            // The end variants are half as likely as the others.
            const float u = theWorld->randomState.uniform(1.0f, float(count));
            n = int32_t(std::trunc(u + 0.5f));
        }
        suffix = String("_") + number(n);
    }
    // A missing variant falls back to the plain key.
    String text = suffix.isEmpty() || table.contains(key + suffix) ? table.Find(key + suffix) : String();
    if (text.isEmpty() && !suffix.isEmpty()) text = table.Find(key);
    // Without texts at all (a headless replay check, which shows no message)
    // there is nothing missing to report.
    if (text.isEmpty() && table.size() > 0) World::print("Could not find combat string: %s", (key + suffix).c_str());
    key = text;
}

String CombatMessage::amountText(int32_t amount) {
    String text = String("CombatAmount") + (amount == 0 ? "NoDamage" : amount == 1 ? "SingleDamage" : "MultipleDamage");
    lookupText(language.combatText, text, -1.0f);
    if (amount > 1) text.replaceAll(String("<amount>"), number(amount));
    return text;
}

String CombatMessage::localName(Entity& entity) { return language.getName(entity.displayName); }

String CombatMessage::physicalType(Entity& entity) {
    return gameData.getPhysicalType(entity.currentAttributes().traits[Traits::race]);
}

String CombatMessage::locationText(Entity& entity, const String& type, int32_t location, float fraction) {
    if (location < 1) return String();
    String text = String("CombatLocation") + type + "0" + number(location);
    lookupText(language.combatText, text, fraction);
    replacePronouns(EntityHandle(&entity), EntityHandle(), text);
    return text;
}

String CombatMessage::locationText(EntityHandle entity, int32_t location, float fraction) {
    if (location < 1 || !theWorld) return String();
    Entity& e = resolve(entity);
    return locationText(e, physicalType(e), location, fraction);
}

void CombatMessage::replacePronouns(EntityHandle first, EntityHandle second, String& text) {
    if (!theWorld) return;
    loadPronouns();
    if (!contains(text, "<sex")) return;
    replaceSet(text, "1", resolve(first).genderName());
    if (contains(text, "<sex")) {
        if (!isLive(second)) World::print("Remaining sex strings and no second person in: %s", text.c_str());
        replaceSet(text, "2", resolve(second).genderName());
    }
    if (contains(text, "<sex")) World::print("Remaining sex strings in: %s", text.c_str());
}

String CombatMessage::criticalPhrase() {
    const Dictionary& table = language.combatText;
    if (critical.fumbleEffects != 0) {
        int32_t bit = 0;
        while (!(critical.fumbleEffects & (1u << bit))) ++bit;
        String text = String("CriticalMiss") + fumbleNames[bit];
        lookupText(table, text, -1.0f);
        replacePronouns(attacker, EntityHandle(), text);
        return text;
    }
    if (critical.hitEffects == 0) return String();
    String joiner("CriticalHitMultiple");
    lookupText(table, joiner, -1.0f);
    String phrase;
    bool any = false;
    for (const EffectName& effect : criticalHitNames) {
        if (!(critical.hitEffects & effect.bits)) continue;
        if (any) phrase += joiner;
        String text = String("CriticalHit") + effect.name;
        lookupText(table, text, -1.0f);
        phrase += text;
        any = true;
    }
    replacePronouns(target, EntityHandle(), phrase);
    return phrase;
}

void CombatMessage::emit(std::vector<String>& lines) {
    if (!theWorld) return;
    Entity& att = resolve(attacker);
    Entity& tgt = resolve(target);
    const bool self = !target.isNull() && target == attacker;
    const String attackerType = physicalType(att);
    const String targetType = self ? attackerType : physicalType(tgt);

    // The outcome line.
    String line("Combat");
    float fraction = -1.0f;
    if (rounds > 0) {
        line += critical.hitEffects != 0 ? "CriticalHit" : "Hit";
        fraction = float(amount) * 0.0125f;
    } else {
        line += critical.fumbleEffects != 0 ? "CriticalMiss" : "Miss";
    }
    if (isLive(target)) line += self ? "Self" : "Target";
    if (location > 0 && rounds > 0) line += "Location";
    lookupText(language.combatText, line, fraction);
    replacePronouns(attacker, target, line);

    const String attackerName = localName(att);
    // An attack on a point has no target to name.
    const String targetName = isLive(target) ? localName(tgt) : String();
    const String amountPhrase = amountText(amount);
    const String locationPhrase = location > 0 ? locationText(tgt, targetType, location) : String();
    const String critPhrase = criticalPhrase();
    const std::pair<const char*, const String*> fills[] = {{"<attacker>", &attackerName},
                                                            {"<target>", &targetName},
                                                            {"<amount_string>", &amountPhrase},
                                                            {"<location_string>", &locationPhrase},
                                                            {"<critical_string>", &critPhrase}};
    for (const auto& [token, value] : fills) {
        if (!value->isEmpty()) line.replaceAll(String(token), *value);
    }
    lines.push_back(line);

    // The extras speak of the attacker after a fumble, else of the target.
    const bool fumbled = critical.fumbleEffects != 0;
    EntityHandle extrasHandle = fumbled ? attacker : target;
    Entity& extras = fumbled ? att : tgt;
    const String& extrasType = fumbled ? attackerType : targetType;
    // Only a blow that landed (or a fumble's harm to its maker) can have
    // killed: a miss at a body that fell earlier tells no death again.
    const bool couldKill = fumbled || rounds > 0;
    if (isLive(extrasHandle)) {
        if (extras.isAlive() || !couldKill)
            critical.extraEffects &= ~CriticalRecord::extraDead;
        else
            critical.extraEffects |= CriticalRecord::extraDead;
    }
    if (critical.extraEffects != 0) {
        const String personName = localName(extras);
        const uint32_t count = (critical.extraEffects >> CriticalRecord::extraCountShift) & CriticalRecord::extraCountMask;
        String countPhrase;
        if (count != 0) {
            countPhrase = amountText(int32_t(count));
            replacePronouns(extrasHandle, EntityHandle(), countPhrase);
        }
        std::vector<String> keys;
        const String head = String("Extra") + extrasType;
        for (int32_t bit = 0; bit < 8; ++bit) {
            if (critical.extraEffects & (1u << bit)) keys.push_back(head + "0" + number(bit + 1));
        }
        if (count == 1) keys.push_back(head + "09");
        if (count >= 2) keys.push_back(head + "10");
        if (critical.extraEffects & CriticalRecord::extraDead) keys.push_back(head + "Death" + extras.currentAnimation());
        for (String& text : keys) {
            lookupText(language.combatText, text, -1.0f);
            text.replaceAll(String("<person>"), personName);
            if (!countPhrase.isEmpty()) text.replaceAll(String("<amount_string>"), countPhrase);
            replacePronouns(extrasHandle, EntityHandle(), text);
            lines.push_back(text);
        }
    }

    // A miss is the shot's outcome, aimed or not: the player reads it at
    // the plain filter as a hit.
    const bool weighty = critical.extraEffects != 0 || critical.fumbleEffects != 0 || critical.hitEffects != 0 ||
                         amount > 0 || rounds <= 0;
    const int32_t level = weighty ? 1 : 3;
    for (const String& text : lines) {
        if (contains(text, "<"))
            extras.say("%s", tokenError);
        else
            World::message(text, level, 0, white);
    }
}

// ---- CombatResultMessage ----

void CombatResultMessage::emit(std::vector<String>& lines) {
    if (!theWorld) return;
    const uint16_t code = check.failureBits;
    if (code == 0) return;
    String key;
    for (int32_t bit = 0; bit < 10; ++bit) {
        if (code & (1u << bit)) {
            key = combatFailKeys[bit];
            break;
        }
    }
    if (key.isEmpty()) World::print("Error missing message for CombatResultMessage");
    Entity& att = resolve(attacker);
    if (!resultShownHere(att)) return;
    CombatMessage::lookupText(language.reasonText, key, -1.0f);
    // The attacker's pronoun as the line's subject is its name: each member
    // of a squad refused at once is told apart.
    const String name = att.isActor() ? language.getName(att.displayName) : String();
    const String subject("<sex1_he>");
    if (!name.isEmpty() && key.find(subject) == 0) key = name + String(key.c_str() + subject.length());
    CombatMessage::replacePronouns(attacker, EntityHandle(), key);
    if (!key.isEmpty() && !contains(key, "<")) key = namedLine(key, name);
    lines.push_back(key);
    for (const String& text : lines) {
        if (contains(text, "<")) {
            att.say("%s", tokenError);
        } else {
            att.message(text, 1, 0, white);
            // Shown where the player looks: over the refused member.
            if (!text.isEmpty()) att.notifyHandler(text, white);
        }
    }
}

// ---- ReasonMessage ----

String ReasonMessage::fillTokens(const String& source) {
    String text = source;
    EntityHandle thing = result->thing;
    if (isLive(thing)) {
        Entity& e = resolve(thing);
        String name = e.isActor() ? language.getName(e.displayName)
                                  : language.itemText.Find(String("name_") + e.displayName);
        if (name.isEmpty()) {
            e.say("No localised name found.");
            name = String("[") + e.displayName + "]";
        }
        text.replaceAll(String("<thing>"), name);
    }
    EntityHandle user = result->user;
    if (isLive(user)) {
        Entity& e = resolve(user);
        String name = language.getName(e.displayName);
        if (name.isEmpty()) {
            e.say("No localised name set.");
            name = String("[") + e.displayName + "]";
        }
        text.replaceAll(String("<user>"), name);
    }
    if (result->amount >= 0) text.replaceAll(String("<amount>"), number(result->amount));
    if (result->location > 0) text.replaceAll(String("<location_string>"), CombatMessage::locationText(thing, result->location));
    CombatMessage::replacePronouns(thing, EntityHandle(), text);
    if (contains(text, "<") && contains(text, ">")) {
        resolve(user).say("%s", tokenError);
        return String();
    }
    return text;
}

void ReasonMessage::emit(std::vector<String>&) {
    if (!theWorld || !result) return;
    Entity& e = resolve(entity);
    Player* player = theWorld->player(e.playerIndex);
    if (!player || !player->isSquadMode()) return;
    if (result->flags == 0 && result->reasonKey.isEmpty()) return;
    if (!resultShownHere(e)) return;
    ReasonKey key = result->reasonKey;
    if (key.isEmpty() && result->flags != 0) key = ActionResult::reasonBitKey(result->flags);
    if (key.isEmpty()) return;
    const String entText = language.reasonText.Find(String("ent_") + key.c_str());
    const String logText = language.reasonText.Find(String("log_") + key.c_str());
    // A text the token check emptied is not shown.
    if (!logText.isEmpty()) {
        String line = fillTokens(logText);
        // A refusal names who was refused; a remark (flags 0) reads as it is.
        if (!line.isEmpty() && result->flags != 0)
            line = namedLine(line, e.isActor() ? language.getName(e.displayName) : String());
        if (!line.isEmpty()) e.message(line, 1, 0, white);
    }
    if (!entText.isEmpty()) {
        const String notice = fillTokens(entText);
        if (!notice.isEmpty()) e.notifyHandler(notice, white);
    }
}

// ---- ActionResult ----

ReasonKey ActionResult::reasonBitKey(uint32_t flags) {
    // The bits in the order the first seven keys of reasonKeys name them.
    static constexpr uint32_t bits[] = {badItem, badAP, noAmmoLeft, cannotDoThat, doesNothing, invalidTarget,
                                        badReachRange};
    for (size_t i = 0; i < std::size(bits); ++i) {
        if (flags & bits[i]) return ReasonKey::unlisted(reasonKeys[i]);
    }
    return ReasonKey();
}

bool operator==(ReasonKey a, ReasonKey b) { return std::strcmp(a.c_str(), b.c_str()) == 0; }
bool operator==(ReasonKey a, const char* b) { return std::strcmp(a.c_str(), b ? b : "") == 0; }
std::ostream& operator<<(std::ostream& out, ReasonKey key) { return out << key.c_str(); }

void ActionResult::report(EntityHandle actor) {
    user = actor;
    if (flags == 0 && reasonKey.isEmpty()) return;
    ReasonMessage(actor, this).post();
}

namespace {
void reportWith(EntityHandle user, ReasonKey key, uint32_t flags, EntityHandle thing = EntityHandle(),
                int32_t amount = -1) {
    ActionResult result;
    result.flags = flags;
    result.thing = thing;
    result.amount = amount;
    result.location = -1;
    result.reasonKey = key;
    result.report(user);
}
}  // namespace

void reportReason(EntityHandle user, ReasonKey key) { reportWith(user, key, 0); }
void reportReason(EntityHandle user, ReasonKey key, EntityHandle thing, int32_t amount) {
    reportWith(user, key, 0, thing, amount);
}
void reportFailure(EntityHandle user, ReasonKey key) { reportWith(user, key, ActionResult::refused); }
