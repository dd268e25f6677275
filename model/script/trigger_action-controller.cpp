// The Controller commands: move types, zones, priorities and a unit to
// hunt for the computer-led sides. Each member calls its operation on the
// Controller of every selected player; any other entity, the null entity
// included, ignores these operations.
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "model/world/world-utils.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_action_support.h"

using script_action::unitField;

// ---- The family ----

void ControllerAction::stream(EntityStream& s) {
    TriggerAction::stream(s);
    s.field("Player", static_cast<StreamPlayer*>(&players), StreamPlayer{1, 0}, KindPlayer, ClassField);
    // Subclasses supply only their own fields through streamOwn, so the base fields and the player
    // selection are streamed the same way for the whole family.
    streamOwn(s);
}

// Gives one entry for each selected player and filters nothing. A handle that resolves to no
// entity yields the null entity, which ignores the commands, so callers use the pointers
// unchecked. Without a world the list is empty and their loops do nothing.
std::vector<Entity*> ControllerAction::controllers() const {
    std::vector<Entity*> out;
    if (!theWorld) return out;
    std::vector<Player*> selected;
    players.matchingPlayers(selected);
    for (Player* p : selected) out.push_back(theWorld->entityFromHandle(p->controller));
    return out;
}

// The format must hold two %s, the players first and then the subject.
String ControllerAction::describeWith(const char* fmt, const char* what) const {
    String text;
    text.format(fmt, players.describe().c_str(), what);
    return text;
}

void ControllerZoneAction::streamOwn(EntityStream& s) {
    // Only the zone's name is stored; namedZone looks it up when the action starts, so the name is
    // resolved against the world of that moment.
    s.fieldString(zoneKey(), &zone, String("Anywhere"), KindLocation, {}, 0, ClassField);
}

Zone ControllerZoneAction::namedZone() const { return theWorld ? theWorld->findZone(zone) : Zone(); }

// The subclass's format must take a %s and then a %d, in that order; the cast makes the level
// match the %d.
String ControllerLevelAction::description() const {
    String text;
    text.format(descriptionFormat(), players.describe().c_str(), int(level));
    return text;
}

void ControllerLevelAction::streamOwn(EntityStream& s) { s.field(levelKey(), &level, 5, KindInt, ClassField); }

// ---- Zones and move types ----

void ActionPlayerRetreatZone::start() {
    const Zone z = namedZone();
    for (Entity* c : controllers()) c->setRetreatZone(z);
}

void ActionPlayerMoveStateDeactivate::start() {
    for (Entity* c : controllers()) c->moveDeactivate();
}

void ActionPlayerMoveStateStationary::start() {
    const Zone z = namedZone();
    for (Entity* c : controllers()) {
        // moveStationary takes no zone, so the zone is handed over first.
        c->setWorkingZone(z);
        c->moveStationary();
    }
}

void ActionPlayerMoveStatePerimeter::start() {
    const Zone z = namedZone();
    for (Entity* c : controllers()) {
        c->setWorkingZone(z);
        c->movePerimeterZone();
    }
}

// Only logs: no Controller is touched, so each keeps the move type it had.
void ActionPlayerMoveStateWander::start() { ACTION_WARNING("Wander Zone disabled"); }

void ActionPlayerMoveStateFollow::streamOwn(EntityStream& s) { unitField(s, "Follow", &follow); }

// The tag is resolved once, before the loop, so all selected Controllers follow the same entity.
// When several share the tag, the first found is taken; an empty or unmatched tag reports the
// missing unit and leaves every Controller as it was.
void ActionPlayerMoveStateFollow::start() {
    std::vector<EntityHandle> found;
    if (theWorld && !follow.isEmpty()) theWorld->findByName(follow, found);
    if (found.empty()) return script_action::unitMissing();
    for (Entity* c : controllers()) c->moveFollow(found.front());
}

void ActionPlayerMoveStateWayPoint::streamOwn(EntityStream& s) { unitField(s, "First Point", &firstPoint); }

void ActionPlayerMoveStateWayPoint::start() {
    // Unlike the follow action, this passes the name itself and not a handle.
    for (Entity* c : controllers()) c->moveWaypoints(firstPoint);
}

void ActionPlayerMoveStateFlee::start() {
    const Zone z = namedZone();
    for (Entity* c : controllers()) {
        c->setWorkingZone(z);
        c->moveFlee();
    }
}

// ---- Priorities ----

void ActionPlayerPriorityMoveState::start() {
    for (Entity* c : controllers()) c->setMoveTypePriority(level);
}

void ActionPlayerPriorityAggression::start() {
    for (Entity* c : controllers()) c->setAggression(level);
}

void ActionPlayerPriorityCommunication::start() {
    for (Entity* c : controllers()) c->setCommunicate(level);
}

void ActionPlayerPriorityMobility::start() {
    for (Entity* c : controllers()) c->setMobility(level);
}

void ActionPlayerPriorityKillPlayer::streamOwn(EntityStream& s) {
    s.field("Kill Player", static_cast<StreamPlayer*>(&targets), StreamPlayer{1, 0}, KindPlayer, ClassField);
    s.field("With Urgency (0-10)", &urgency, 5, KindInt, ClassField);
}

String ActionPlayerPriorityKillPlayer::description() const {
    String text;
    text.format("Set %s to Kill %s with Urgency %d", players.describe().c_str(), targets.describe().c_str(),
                int(urgency));
    return text;
}

void ActionPlayerPriorityKillPlayer::start() {
    for (Entity* c : controllers()) c->setAggression(urgency);
}

void ActionPlayerPriorityKillUnit::streamOwn(EntityStream& s) {
    unitField(s, "Kill Unit", &unit);
    s.field("With Urgency (0-10)", &urgency, 5, KindInt, ClassField);
}

String ActionPlayerPriorityKillUnit::description() const {
    String text;
    text.format("Set %s to Kill %s with Urgency %d", players.describe().c_str(), unit.c_str(), int(urgency));
    return text;
}

void ActionPlayerPriorityKillUnit::start() {
    // The target goes over by name, and isDone looks up that same name to decide when the wait
    // ends.
    for (Entity* c : controllers()) c->setKillTarget(unit, urgency);
}

// Holds the action until the lookup finds nothing under the name. With three units sharing the
// tag, it waits until none of the three is found any more. An empty name or a missing world leaves
// the list empty, so the action is done at the first check.
bool ActionPlayerPriorityKillUnit::isDone() {
    std::vector<EntityHandle> found;
    if (theWorld && !unit.isEmpty()) theWorld->findByName(unit, found);
    return found.empty();
}
