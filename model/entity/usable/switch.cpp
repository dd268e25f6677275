/*
 * Passes one use on to the entities found under the switch's tag, then flips the on state and
 * plays the matching sequence. onSequenceEnd moves from the moving sequence to the resting one,
 * and postLoad selects the resting one directly.
 */
#include "model/entity/usable/switch.h"

#include <vector>

#include "model/entity/usable/scenary.h"
#include "model/world/world.h"
#include "morvane/core/log.h"

Switch::ClassTypeSwitch Switch::classType;

Entity* Switch::ClassTypeSwitch::create(bool addToWorld) {
    if (addToWorld) return Switch::create();
    return new Switch();
}

Switch::Switch() { className = "Switch"; }

Switch* Switch::create() { return createInWorld<Switch>(); }

void Switch::reset() {
    Usable::reset();
    renderFlags |= Scenary::alwaysLit;
    on = 0;
}

void Switch::stream(EntityStream& s) {
    s.beginClassGroup("Switch");
    s.beginGroup("Switch");
    flagField(s, "On", on, false, InstanceField);
    Usable::stream(s);
}

void Switch::postLoad() {
    Usable::postLoad();
    selectSequence(String(on ? opened : closed));
}

void Switch::onSequenceEnd() {
    if (sequenceName == closing)
        selectSequence(String(closed));
    else if (sequenceName == opening)
        selectSequence(String(opened));
}

ActionResult Switch::use(EntityHandle user, EntityHandle) {
    if (working_) return answer(ActionResult::doesNothing);
    Entity& actor = resolve(user);
    if (!actor.isActor()) return answer(ActionResult::invalidTarget);
    if (!actor.canReach(selfHandle)) return answer(ActionResult::badReachRange);
    // Without a tag there is nothing to look up, and the switch does not flip.
    if (tagName.isEmpty()) return answer(ActionResult::doesNothing);
    std::vector<EntityHandle> targets;
    theWorld->findByName(tagName, targets);
    if (targets.empty()) {
        Log::reportTo(warningLog, "game/entity/usable/switch", 50, "Found nothing to activate");
        return answer(ActionResult::invalidTarget);
    }
    working_ = 1;
    // The switch may be in its own list and is skipped; with no other entity there it still flips.
    // The targets' answers are not looked at.
    for (EntityHandle h : targets)
        if (h != selfHandle) resolve(h).use(user, selfHandle);
    working_ = 0;
    // Chosen from the old state, so it must come before the flip: a switch that is on plays
    // closing and ends off.
    selectSequence(String(on ? closing : opening));
    on = on ? 0 : 1;
    return answer(0);
}
