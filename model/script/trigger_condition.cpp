/*
 * Lets mission scripts ask whether something is so: an event just recorded, a variable or timer
 * value, a quantity held in a zone, an open window, a view between players. A condition streams
 * its settings by key, describes them as text, and answers a test from the World's present state.
 * Settings name things by text, so a test first resolves tags, players, teams or zones, then
 * compares. Speech, skill use and tab clicks are read from theWorld->triggers, the open window
 * from interfaceEvents. Quantity tests share QuantityCheck for zone and comparison, and fold
 * several subjects into one number before asking it.
 */
#include "model/script/trigger_condition.h"

#include <climits>
#include <initializer_list>
#include <iterator>
#include <limits>

#include "model/campaign/campaign.h"
#include "model/entity/entity.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/map/map_object.h"
#include "morvane/map/map_search.h"
#include "model/script/interface_events.h"
#include "model/script/trigger_manager.h"

namespace {

// Choice lists are built only for the editor.
bool editing(const EntityStream& s) { return s.mode == EntityStream::Exchange || s.mode == EntityStream::Describe; }

// 18 per entry plus 5: three entries give 59, and the empty list used outside the editor gives 5.
int32_t listHeight(size_t count) { return int32_t(count) * 18 + 5; }

// The Tag Name of the entity a handle names; a stale or null handle names
// the null entity.
String tagOf(EntityHandle h) {
    if (!theWorld) return String();
    Entity* e = theWorld->entityFromHandle(h);
    return e ? e->getTagName() : String();
}

std::vector<String> texts(std::initializer_list<const char*> list) {
    std::vector<String> out;
    for (const char* t : list) out.emplace_back(t);
    return out;
}

// The output is cleared first, so without a World the caller gets an empty list, the same as for a
// tag that matches nothing, and not the handles of an earlier look-up.
void handlesOf(const String& tag, std::vector<EntityHandle>& out) {
    out.clear();
    if (theWorld) theWorld->findByName(tag, out);
}

// The World's entity of a handle; a stale one gives the null entity.
Entity* entityOf(EntityHandle h) { return theWorld ? theWorld->entityFromHandle(h) : nullptr; }

// What a sum over several players or entities means: an average, with
// signed division, for hit points alone; nothing to average gives 0.
int32_t combined(int64_t sum, size_t count, const QuantityType& type) {
    // This also guards the division below. Hit points of 30 and 45 over two subjects give 75 / 2 =
    // 37, while another quantity with the same values stays 75. The sum is held in 64 bits, so it
    // can be clamped to the int32_t range here instead of wrapping on the way.
    if (count == 0) return 0;
    if (type.quantity == String("hitPoints")) sum /= int64_t(count);
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return int32_t(sum);
}

void streamPlayers(EntityStream& s, const char* key, PlayerSet* players) {
    s.field(key, static_cast<StreamPlayer*>(players), StreamPlayer{1, 0}, KindPlayer, ClassField);
}

// The Most and The Least share their schema but for the quantity's key.
void streamExtreme(EntityStream& s, const char* quantityKey, PlayerSet* players, QuantityType* type,
                   String* location) {
    streamPlayers(s, "Player", players);
    type->field(s, quantityKey, ClassField);
    s.fieldString("at", location, String("Anywhere"), KindLocation, {}, 0, ClassField);
}

}  // namespace

void ConditionSpeechOccured::stream(EntityStream& s) {
    std::vector<String> events;
    if (editing(s) && theWorld) theWorld->collectSpeechEvents(events);
    s.fieldChoice("Speech Event was", &event, String(), events, listHeight(events.size()), ClassField);
}

String ConditionSpeechOccured::description() const {
    String text;
    text.format("Speech Event %s Occured", event.c_str());
    return text;
}

// An event left empty never holds, even while the recorded speech name is empty too. The test
// leaves the record as it is, so the condition goes on holding until speechName changes.
bool ConditionSpeechOccured::test() {
    return theWorld && !event.isEmpty() && event == theWorld->triggers.speechName;
}

void ConditionSkillUseOccured::stream(EntityStream& s) {
    std::vector<String> skills;
    if (editing(s))
        for (const char* n : {"sneak", "lockpick", "steal", "traps", "firstAid", "doctor", "science", "repair"})
            skills.emplace_back(n);
    s.fieldString("Entity", &entity, String(), KindUnit, {}, 0, ClassField);
    // The skill has to be streamed before the branch below: on reading, its fresh value decides
    // whether a target field follows. With entity "Guard" and skill "sneak" the target becomes
    // "Guard" without a field of its own.
    s.fieldChoice("used Skill", &skill, String(), skills, listHeight(skills.size()), ClassField);
    // Sneaking is used on oneself: no target is stored.
    if (skill != String("sneak"))
        s.fieldString("on Entity", &target, String(), KindUnit, {}, 0, ClassField);
    else
        target = entity;
}

String ConditionSkillUseOccured::description() const {
    String text;
    text.format("'%s' used skill '%s' on '%s'", entity.c_str(), skill.c_str(), target.c_str());
    return text;
}

bool ConditionSkillUseOccured::test() {
    if (!theWorld) return false;
    const TriggerManager& m = theWorld->triggers;
    // User and target are compared by tag, not by handle, so another entity sharing the tag
    // satisfies the condition as well. For sneaking, the recorded target must therefore carry the
    // user's own tag.
    return skill == m.skillName && tagOf(m.skillUser) == entity && tagOf(m.skillTarget) == target;
}

void ConditionVariable::stream(EntityStream& s) {
    s.field("Campaign", &campaign, false, KindBool, ClassField);
    s.fieldText("Variable", &variable, String(), ClassField);
    s.fieldText("is Value", &value, String(), ClassField);
}

String ConditionVariable::description() const {
    return formatted(campaign ? "If campaign variable '%s' is '%s'" : "If mission variable '%s' is '%s'",
                     variable.c_str(), value.c_str());
}

bool ConditionVariable::test() {
    // A campaign variable needs a World here too, although its table is not the World's.
    if (variable.isEmpty() || !theWorld) return false;
    // The member campaign hides the global of the same name; the leading :: reaches the global
    // one.
    const WorldVars& table = campaign ? ::campaign.vars : theWorld->vars;
    const String stored = table.get(variable);
    StringNoCase noCase;
    return stored == value;
}

void ConditionTimer::stream(EntityStream& s) {
    s.fieldText("Timer", &timer, String(), ClassField);
    s.field("is", &number, QualifiedNumber{0, 1, 1}, KindQualifiedNumber, ClassField);
}

String ConditionTimer::description() const {
    return formatted("If Timer '%s' is %s", timer.c_str(), number.describe().c_str());
}

int32_t ConditionTimer::seconds(const String& timer) {
    if (!theWorld) return 0;
    // A countdown past its end wraps below 0 in the unsigned count.
    const int64_t ms = int64_t(theWorld->timers.value(timer));
    // Whole seconds, with the remainder dropped: 2999 ms reads as 2. The limits are checked before
    // the cast, so a count too large for int32_t stays at the limit.
    const int64_t secs = ms / 1000;
    if (secs > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (secs < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(secs);
}

// Without a World seconds gives 0 and the comparison still runs, so a number that accepts 0 holds.
bool ConditionTimer::test() { return number.test(seconds(timer), scriptRandom()); }

void ConditionRightClickOnTab::stream(EntityStream& s) {
    s.fieldString("Entity", &entity, String(), KindUnit, {}, 0, ClassField);
}

String ConditionRightClickOnTab::description() const {
    return formatted("user right clicked on %s tab", entity.c_str());
}

// A click on a tab belongs to one player's interface, so in multiplayer the answer is false, as in
// ConditionGUIOpen::test. The recorded entity is matched by tag and stays recorded after the test.
bool ConditionRightClickOnTab::test() {
    if (!theWorld || theWorld->isMultiplayer()) return false;
    return tagOf(theWorld->triggers.tabEntity) == entity;
}

void ConditionTheMost::stream(EntityStream& s) { streamExtreme(s, "has the Most", &players, &type, &location); }

String ConditionTheMost::description() const {
    return formatted("%s has the Most %s at %s", players.describe().c_str(), type.describe().c_str(),
                     location.c_str());
}

void ConditionTheLeast::stream(EntityStream& s) { streamExtreme(s, "has the Least", &players, &type, &location); }

String ConditionTheLeast::description() const {
    return formatted("%s has the Least %s at %s", players.describe().c_str(), type.describe().c_str(),
                     location.c_str());
}

// The team, player and unit conditions stream their own subject first and then call this, so these
// four fields follow the subject in all three.
void QuantityCheck::stream(EntityStream& s) {
    s.field("has", &has, QualifiedNumber{0, 1, 1}, KindQualifiedNumber, ClassField);
    type.field(s, "type", ClassField);
    s.fieldString("at", &location, String("Anywhere"), KindLocation, {}, 0, ClassField);
    s.field("inLocation", &inLocation, true, KindBool, ClassField);
}

String QuantityCheck::describe(const char* subject) const {
    return formatted(inLocation ? "%s has %s %s at %s" : "%s has %s %s not at %s", subject, has.describe().c_str(),
                     type.describe().c_str(), location.c_str());
}

// Works on a local copy: inclusive follows this check's inLocation, and the World's own zone keeps
// its setting. Without a World the result is a default Zone with only inclusive set.
Zone QuantityCheck::zone() const {
    Zone z;
    if (theWorld) z = theWorld->findZone(location);
    z.inclusive = inLocation ? 1 : 0;
    return z;
}

bool QuantityCheck::holds(int32_t value) const { return has.test(value, scriptRandom()); }

void ConditionQuantityCheckTeam::stream(EntityStream& s) {
    std::vector<String> names;
    if (editing(s) && theWorld)
        for (const Team& t : theWorld->teams)
            if (t.inUse) names.push_back(t.name);
    s.fieldChoice("Team", &team, String(), names, listHeight(names.size()), ClassField);
    check.stream(s);
}

bool ConditionQuantityCheckTeam::test() {
    if (!theWorld) return false;
    const Zone zone = check.zone();
    // The first team of that name gives the answer and later ones are not asked; a name that no
    // team has makes the condition false.
    for (const Team& t : theWorld->teams)
        if (t.name == team) return check.holds(t.quantity(check.type, zone));
    return false;
}

void ConditionQuantityCheckPlayer::stream(EntityStream& s) {
    streamPlayers(s, "Player", &players);
    check.stream(s);
}

// The selected players count as one subject: their values are added, or averaged for hit points,
// and compared once. If no player matches, the check is made against 0 and may still hold.
bool ConditionQuantityCheckPlayer::test() {
    const Zone zone = check.zone();
    std::vector<Player*> selected;
    players.matchingPlayers(selected);
    int64_t sum = 0;
    for (Player* p : selected) sum += p->evaluateQuantity(check.type, zone);
    return check.holds(combined(sum, selected.size(), check.type));
}

void ConditionQuantityCheckUnit::stream(EntityStream& s) {
    s.fieldString("Unit", &unit, String(), KindUnit, {}, 0, ClassField);
    check.stream(s);
}

bool ConditionQuantityCheckUnit::test() {
    const Zone zone = check.zone();
    std::vector<EntityHandle> handles;
    handlesOf(unit, handles);
    // An unmatched tag, or no World, fails the condition here, whereas the script state and weapon
    // mode tests answer true in that case.
    if (handles.empty()) {
        MV_WARNING("script did not specify a unit - aborting");
        return false;
    }
    int64_t sum = 0;
    for (EntityHandle h : handles)
        if (Entity* e = entityOf(h)) sum += e->getQuantity(check.type, zone);
    // The average for hit points is taken over the number of handles stored under the tag.
    return check.holds(combined(sum, handles.size(), check.type));
}

void ConditionObjectScriptState::stream(EntityStream& s) {
    s.fieldString("Unit", &unit, String(), KindUnit, {}, 0, ClassField);
    s.field("ScriptState", &state, true, KindBool, ClassField);
}

String ConditionObjectScriptState::description() const { return formatted("Object Script State of %s", unit.c_str()); }

// One entity of the tag in the wanted state is enough; the others may differ.
bool ConditionObjectScriptState::test() {
    std::vector<EntityHandle> handles;
    handlesOf(unit, handles);
    // Missions rely on an unmatched tag letting the trigger go on.
    if (handles.empty()) {
        MV_WARNING("script did not specify a unit - aborting");
        return true;
    }
    // scriptState is compared as a number, so an entity whose state is neither 0 nor 1 matches
    // neither setting.
    const uint8_t wanted = state ? 1 : 0;
    for (EntityHandle h : handles)
        if (Entity* e = entityOf(h); e && e->scriptState() == wanted) return true;
    return false;
}

void ConditionWeaponModeEquals::stream(EntityStream& s) {
    std::vector<String> modes;
    if (editing(s))
        modes = texts({"Single", "Burst", "Throw", "Swing", "Slash", "Thrust", "One", "Two", "Three", "Four", "Reload"});
    s.fieldString("Weapon", &weapon, String(), KindUnit, {}, 0, ClassField);
    s.fieldChoice("WeaponMode", &mode, String("Single"), modes, listHeight(modes.size()), ClassField);
}

String ConditionWeaponModeEquals::description() const {
    return formatted("Weapon %s mode is %s", weapon.c_str(), mode.c_str());
}

bool ConditionWeaponModeEquals::test() {
    std::vector<EntityHandle> handles;
    handlesOf(weapon, handles);
    // As with the script state, a tag that matches nothing answers true and lets the trigger go
    // on.
    if (handles.empty()) {
        MV_WARNING("script did not specify a weapon - aborting");
        return true;
    }
    const bool reload = mode == String("Reload");
    for (EntityHandle h : handles) {
        Entity* e = entityOf(h);
        if (!e) continue;
        // A copy: the mode is the weapon's answer at this moment.
        const WeaponMode m = e->currentMode();
        // The name matches whether or not the mode is enabled. "Reload" also matches a disabled
        // mode of another name: a disabled "Burst" satisfies both "Burst" and "Reload". One
        // matching weapon of the tag suffices.
        if (m.animationName == mode || (!m.enable && reload)) return true;
    }
    return false;
}

void ConditionWorldPlayModeEquals::stream(EntityStream& s) {
    std::vector<String> modes;
    if (editing(s)) modes = texts({"TB", "CTB"});
    s.fieldChoice("WorldMode", &mode, String("TB"), modes, listHeight(modes.size()), ClassField);
}

String ConditionWorldPlayModeEquals::description() const { return formatted("World mode is %s", mode.c_str()); }

// Any mode text other than the two offered makes the condition false, as does a realTime other
// than 0 or 1.
bool ConditionWorldPlayModeEquals::test() {
    if (!theWorld) return false;
    if (mode == String("CTB")) return theWorld->realTime == 1;
    if (mode == String("TB")) return theWorld->realTime == 0;
    return false;
}

namespace {
// The position of a name is the number compared with interfaceEvents.dialogMode, so the order must
// stay as it is. The texts are also what the Gui field holds: respell one here and a condition
// stored with the old spelling gets -1 from modeOf and stops matching.
const char* const guiModes[] = {"None",   "Inv",     "Main",     "Char",   "Loot",  "Steal",
                                "Barter", "Options", "Abiliton", "Vizpad", "Speech"};
// These must equal the positions of "Loot", "Steal" and "Barter" in guiModes.
constexpr int32_t lootMode = 4, stealMode = 5, barterMode = 6;
}  // namespace

int32_t ConditionGUIOpen::modeOf(const String& gui) {
    for (int32_t i = 0; i < int32_t(std::size(guiModes)); ++i)
        if (gui == String(guiModes[i])) return i;
    return -1;
}

void ConditionGUIOpen::stream(EntityStream& s) {
    std::vector<String> modes;
    if (editing(s))
        for (const char* m : guiModes) modes.emplace_back(m);
    // Streamed before Other Unit, since the value read here decides whether that field exists:
    // only looting, stealing and barter have another party.
    s.fieldChoice("Gui", &gui, String("None"), modes, listHeight(modes.size()), ClassField);
    const int32_t m = modeOf(gui);
    if (m == lootMode || m == stealMode || m == barterMode)
        s.fieldString("Other Unit", &otherUnit, String(), KindUnit, {}, 0, ClassField);
}

String ConditionGUIOpen::description() const { return formatted("Gui '%s' is open", gui.c_str()); }

bool ConditionGUIOpen::test() {
    // Each human peer has its own interface: no answer is the same on all.
    if (!theWorld || theWorld->isMultiplayer()) return false;
    const int32_t m = modeOf(gui);
    // The sign is checked before the cast, which would turn the -1 of an unknown name into
    // 4294967295. "None" is mode 0 and holds while dialogMode is 0.
    if (m < 0 || uint32_t(m) != interfaceEvents.dialogMode) return false;
    // Mode 6 opens no barter window, so there is no party to compare.
    if (m == barterMode) return false;
    if (m != lootMode && m != stealMode) return true;
    // For looting and stealing the right window is not enough: the other party must be an entity
    // stored under the tag. A tag that matches nothing gives false.
    std::vector<EntityHandle> handles;
    handlesOf(otherUnit, handles);
    for (EntityHandle h : handles)
        if (h == interfaceEvents.dialogParty) return true;
    return false;
}

void ConditionAllAliveAtExitGrids::stream(EntityStream& s) { streamPlayers(s, "Players at Exit Grid", &players); }

String ConditionAllAliveAtExitGrids::description() const {
    return formatted("%s has all alive at exid grids", players.describe().c_str());
}

// Searches the map around the entity's bounds and looks for a marked tile among the hits.
bool ConditionAllAliveAtExitGrids::standsOnExitGrid(Entity& e) {
    if (!theWorld) return false;
    ListCollision search;
    // No tile is left out for its other flags: the grid mark decides.
    search.includeKindA = 1;
    search.includeKindB = 1;
    search.boxMode = 1;
    search.box = e.bounds;
    // Reaches one unit past the low y side, so a tile just outside the bounds is found: bounds
    // from y 10 search from 9. The box is a copy, and the entity's bounds stay unchanged.
    search.box.y0 -= 1;
    search.begin();
    theWorld->map.search(search);
    // The tile flags count only for hits that are tile objects; bit 0x100 is the grid mark.
    for (const MapObjectCore* o : search.hits)
        if ((o->flags & MapObjectCore::FLAG_TILE_OBJECT) && (o->tileFlags & 0x100)) return true;
    return false;
}

// False while the World's exit grids are off. Dead members are passed over, so a squad of three
// with one dead passes when the other two stand on a grid, and the first living member off the
// grid ends the test. With no living member to check, the answer is true.
bool ConditionAllAliveAtExitGrids::test() {
    if (!theWorld || !theWorld->exitGrids) return false;
    std::vector<Player*> selected;
    players.matchingPlayers(selected);
    for (Player* p : selected)
        for (EntityHandle h : p->members) {
            Entity* e = entityOf(h);
            if (!e || !e->isAlive()) continue;
            if (!standsOnExitGrid(*e)) return false;
        }
    return true;
}

void ConditionCanSee::stream(EntityStream& s) {
    streamPlayers(s, "Player1", &seers);
    streamPlayers(s, "Player2", &seen);
}

String ConditionCanSee::description() const {
    return formatted("Player %s can see player %s", seers.describe().c_str(), seen.describe().c_str());
}

// One seer who sees one member of one target player is enough; if either selection is empty the
// answer is false. Nothing keeps the two sets apart, so a player in both is also tested against
// their own squad.
bool ConditionCanSee::test() {
    std::vector<Player*> seerList, seenList;
    seers.matchingPlayers(seerList);
    seen.matchingPlayers(seenList);
    for (Player* seer : seerList)
        for (Player* target : seenList)
            // The count is asked afresh: a member may leave the squad meanwhile.
            for (int32_t k = 0; k < target->memberCount(); ++k)
                if (seer->canSeeEntity(target->getMember(uint32_t(k)), true) == 1) return true;
    return false;
}
