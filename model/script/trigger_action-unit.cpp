// The actions on units, items and teams: experience, deaths, script
// states, team membership and alignment, and item hand-overs between a
// scripted character and the human player's squad.
#include <algorithm>

#include "model/entity/entity.h"
#include "model/world/world.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_action_support.h"

namespace {

using script_action::entitiesOf;
using script_action::unitField;
using script_action::unitMissing;

// The human player of a mission is the World's player 1.
constexpr int32_t humanPlayer = 1;

// The names of the teams in use, in team order, for the editor's lists.
std::vector<String> teamChoices(const EntityStream& s) {
    std::vector<String> names;
    if (editingStream(s) && theWorld)
        for (const Team& t : theWorld->teams)
            if (t.inUse) names.push_back(t.name);
    return names;
}

String teamName(int32_t index) {
    if (!theWorld) return String();
    return theWorld->teams[std::clamp(index, 0, World::teamCount - 1)].name;
}

// A team index streamed as its name: the last team in use of that name
// takes the index; a name no team in use has leaves it.
void teamField(EntityStream& s, const char* key, int32_t* index, int32_t listHeight) {
    String text = teamName(*index);
    std::vector<String> names = teamChoices(s);
    s.fieldChoice(key, &text, teamName(0), names, listHeight < 0 ? choiceListHeight(names.size()) : listHeight,
                  ClassField);
    if (!theWorld) return;
    for (int32_t t = 0; t < World::teamCount; ++t)
        if (theWorld->teams[t].inUse && theWorld->teams[t].name == text) *index = t;
}

// The one entity the item tag names, or null (with the warning) when it
// names none or several.
EntityHandle singleItem(const String& tag) {
    std::vector<EntityHandle> found;
    if (theWorld && !tag.isEmpty()) theWorld->findByName(tag, found);
    if (found.size() != 1) {
        ACTION_WARNING("no item selected or more than one item found");
        return EntityHandle();
    }
    return found.front();
}

// A live entity of the handle, or null; a stale handle names none.
Entity* live(EntityHandle h) {
    Entity* e = theWorld->entityFromHandle(h);
    return e == theWorld->nullEntity ? nullptr : e;
}

// Takes one of the item out of the holder: the handle of the stack that
// left, or null when none did. The item's own handle is the out handle, so
// it names what left.
EntityHandle takeOut(Entity& holder, EntityHandle item) {
    EntityHandle h = item;
    holder.releaseItem(h, h, 1);
    return live(h) ? h : EntityHandle();
}

// Puts a stack that left its holder into the receiver; when the receiver
// is missing or refuses, back into the holder, else onto the ground at the
// receiver's feet (or where the holder stood): a half-handed item is never
// lost.
void handOver(EntityHandle stack, Entity* receiver, EntityHandle holder, const Vec3& holderAt) {
    EntityHandle none;
    if (receiver && receiver->addToInventory(stack, none, 1, 1).flags == 0) return;
    if (!live(stack)) return;
    if (Entity* back = live(holder)) {
        EntityHandle kept;
        if (back->addToInventory(stack, kept, 1, 1).flags == 0) return;
    }
    theWorld->dropItem(stack, 1, receiver ? receiver->position : holderAt);
}

}  // namespace

// ---- Add Experience ----

void ActionAddExperience::stream(EntityStream& s) {
    TriggerAction::stream(s);
    unitField(s, "Set Unit", &unit);
    s.field("XP amount", &amount, 0, KindInt, ClassField);
}

String ActionAddExperience::description() const {
    String text;
    text.format("Add %d xp to %s", int(amount), unit.c_str());
    return text;
}

void ActionAddExperience::start() {
    const std::vector<Entity*> found = entitiesOf(unit);
    if (found.empty()) return unitMissing();
    for (Entity* e : found) e->gainExperience(amount);
}

// ---- Kill Entity ----

const std::vector<String>& ActionKillEntity::deathTypes() {
    static const std::vector<String> types = [] {
        std::vector<String> out;
        for (const char* t : {"Normal", "Explode", "Cutinhalf", "Electrify", "Melt", "Fire", "Riddled", "Bighole"})
            out.emplace_back(t);
        return out;
    }();
    return types;
}

void ActionKillEntity::stream(EntityStream& s) {
    TriggerAction::stream(s);
    static const std::vector<String> none;
    const std::vector<String>& types = editingStream(s) ? deathTypes() : none;
    String text = deathType.isEmpty() ? String("Normal") : deathType;
    s.fieldChoice("Death Type", &text, String(), types, choiceListHeight(types.size()), ClassField);
    deathType = text == String("Normal") ? String() : text;
    unitField(s, "Set Unit", &unit);
}

String ActionKillEntity::description() const { return formatted("Kill Entity %s", unit.c_str()); }

void ActionKillEntity::start() {
    const std::vector<Entity*> found = entitiesOf(unit);
    if (found.empty()) return unitMissing();
    // Actors already dead stay as they lie.
    for (Entity* e : found) e->kill(deathType);
}

// ---- Set object script state ----

void ActionObjectScriptState::stream(EntityStream& s) {
    TriggerAction::stream(s);
    unitField(s, "Set Unit", &unit);
    s.field("Object State", &state, true, KindBool, ClassField);
}

String ActionObjectScriptState::description() const { return formatted("Set %s script state", unit.c_str()); }

void ActionObjectScriptState::start() {
    const std::vector<Entity*> found = entitiesOf(unit);
    if (found.empty()) return unitMissing();
    for (Entity* e : found) e->setScriptState(state ? 1 : 0);
}

// ---- Change Team ----

void ActionChangeTeam::stream(EntityStream& s) {
    TriggerAction::stream(s);
    s.field("Player", static_cast<StreamPlayer*>(&players), StreamPlayer{1, 0}, KindPlayer, ClassField);
    std::vector<String> names = teamChoices(s);
    s.fieldChoice("Team", &team, String(), names, choiceListHeight(names.size()), ClassField);
}

String ActionChangeTeam::description() const {
    return formatted("Change player %s's team to %s", players.describe().c_str(), team.c_str());
}

void ActionChangeTeam::start() {
    if (!theWorld) return;
    // The first team of the name, in use or not.
    int32_t index = -1;
    for (int32_t t = 0; t < World::teamCount && index < 0; ++t)
        if (theWorld->teams[t].name == team) index = t;
    if (index < 0) return;
    std::vector<Player*> selected;
    players.matchingPlayers(selected);
    for (Player* p : selected) p->team = uint16_t(index);
}

// ---- Set Team Alignment Matrix ----

void ActionSetTeamAlignment::stream(EntityStream& s) {
    TriggerAction::stream(s);
    teamField(s, "Change", &from, 0);
    teamField(s, "Alignment towards", &toward, -1);
    s.field("to (-10enemy..0neutral..10friend)", &value, 0, KindInt, ClassField);
}

String ActionSetTeamAlignment::description() const {
    String text;
    text.format("Change %s's Alignment towards %s to %d", teamName(from).c_str(), teamName(toward).c_str(),
                int(value));
    return text;
}

void ActionSetTeamAlignment::start() {
    // Indices come from files: only the nine teams have cells.
    if (!theWorld || from == toward || from < 0 || toward < 0 || from >= World::teamCount ||
        toward >= World::teamCount)
        return;
    // A value past the scale would wrap to the other side of it.
    const int8_t relation = int8_t(std::clamp(value, -10, 10));
    theWorld->currentRelations[from][toward] = relation;
    theWorld->targetRelations[from][toward] = relation;
}

// ---- Give Item to NPC ----

void ActionGiveItemToNPC::stream(EntityStream& s) {
    TriggerAction::stream(s);
    unitField(s, "Unit", &unit);
    unitField(s, "Item", &item);
}

String ActionGiveItemToNPC::description() const {
    return formatted("Give item tagged %s to %s", item.c_str(), unit.c_str());
}

void ActionGiveItemToNPC::start() {
    const EntityHandle wanted = singleItem(item);
    if (wanted.isNull() || theWorld->players.size() < 2) return;
    Entity* holder = nullptr;
    for (EntityHandle m : theWorld->players[humanPlayer].members) {
        Entity* e = live(m);
        if (e && e->hasInInventory(wanted)) {
            holder = e;
            break;
        }
    }
    if (!holder) {
        ACTION_WARNING("no human actor has item");
        return;
    }
    const EntityHandle holderHandle = holder->selfHandle;
    const Vec3 holderAt = holder->position;
    const EntityHandle stack = takeOut(*holder, wanted);
    if (stack.isNull()) return;
    const std::vector<Entity*> receivers = entitiesOf(unit);
    if (receivers.empty()) unitMissing();
    Entity* receiver = receivers.empty() || receivers.front() == theWorld->nullEntity ? nullptr : receivers.front();
    handOver(stack, receiver, holderHandle, holderAt);
}

// ---- Give Item from NPC to Human ----

void ActionGiveItemToHuman::stream(EntityStream& s) {
    TriggerAction::stream(s);
    unitField(s, "Unit", &unit);
    unitField(s, "Item", &item);
}

String ActionGiveItemToHuman::description() const {
    return formatted("Give item tagged %s from %s to human", item.c_str(), unit.c_str());
}

void ActionGiveItemToHuman::start() {
    const EntityHandle wanted = singleItem(item);
    if (wanted.isNull()) return;
    const std::vector<Entity*> units = entitiesOf(unit);
    if (units.empty()) return unitMissing();
    Entity* holder = nullptr;
    for (Entity* e : units)
        if (e != theWorld->nullEntity && e->hasInInventory(wanted)) {
            holder = e;
            break;
        }
    if (!holder) {
        ACTION_WARNING("no actor has item");
        return;
    }
    const EntityHandle holderHandle = holder->selfHandle;
    const Vec3 holderAt = holder->position;
    const EntityHandle stack = takeOut(*holder, wanted);
    if (stack.isNull()) {
        ACTION_WARNING("no actor has item");
        return;
    }
    Entity* receiver = nullptr;
    if (theWorld->players.size() >= 2) {
        for (EntityHandle m : theWorld->players[humanPlayer].members) {
            Entity* e = live(m);
            if (e && e->isAlive()) {
                receiver = e;
                break;
            }
        }
        if (!receiver) ACTION_WARNING("no human actor is Alive");
    }
    handOver(stack, receiver, holderHandle, holderAt);
}
