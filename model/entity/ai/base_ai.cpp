/*
 * Gives an actor in the world its decisions, as a brain entity linked to it by the attached
 * handle. Binding fills a list of demeanours from the game tables, each with a level between its
 * resting base and about 1, and a ranking of pointers into that list. Events raise levels, while
 * thinking lets them sink, scans for targets, sorts the ranking and runs the demeanour on top.
 * highestDesire carries the strongest level between these steps and decides how soon the brain
 * thinks and whether it keeps its turn. After a load, postLoad must bind the demeanours before
 * restoreSavedState can put saved levels on them.
 */
#include "model/entity/ai/base_ai.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "model/core/game_data.h"
#include "model/core/tables.h"
#include "model/entity/ai/game-event.h"
#include "model/entity/estream.h"
#include "model/world/world-file.h"
#include "model/world/world.h"
#include "morvane/time/profile.h"

BaseAI::ClassTypeBaseAI BaseAI::classType;

namespace {

// The entity the handle names (the null entity when stale; the handle is
// then cleared). Never null while a World exists.
Entity* resolve(EntityHandle& h) { return theWorld->entityFromHandle(h); }
// Takes the handle by value, so a stale one is cleared only in the copy and the caller's handle
// stays as it was.
Entity* resolveCopy(EntityHandle h) { return theWorld->entityFromHandle(h); }

// Relies on resolve clearing a stale handle: what is still set afterwards names an existing
// entity. That says nothing about whether the entity is alive.
bool isLive(EntityHandle h) {
    if (!theWorld || h.isNull()) return false;
    resolve(h);
    return !h.isNull();
}

// Guards values read from a file. A NaN time would fail each comparison with the clock, and a NaN
// elapsed time would spread into the demeanour levels.
float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The two trap behaviours: the actor stands still and forgets its target;
// neither is ever entered.
float startTrapWork(BaseAI& brain, float) {
    // The 0 returned below makes runBestDemeanour drop the level to its base at once, so another
    // demeanour can come out on top at the next think.
    brain.actor()->stopMoving(true);
    brain.target.clear();
    return 0.0f;
}
float stepTrapWork(BaseAI&, float) { return 0.0f; }

}  // namespace

// Distance between the rims of two actors, taking each as a circle as wide as its box on x and z;
// height counts only in the centre distance. Two boxes of 16 by 16 sum to 64, so 4 comes off.
// Overlapping actors get 0.001, so the result is always above zero.
float edgeDistance(Entity& a, Entity& b) {
    const Vec3 d = a.position - b.position;
    const float centre = d.length();
    // Widened to 64 bits before subtracting, so extreme bounds cannot overflow the difference.
    const float sizes = float((int64_t(a.bounds.x1) - a.bounds.x0) + (int64_t(a.bounds.z1) - a.bounds.z0) +
                              (int64_t(b.bounds.x1) - b.bounds.x0) + (int64_t(b.bounds.z1) - b.bounds.z0));
    const float edge = centre - sizes * 0.0625f;
    return edge < 0.001f ? 0.001f : edge;
}

// ---------------------------------------------------------------------------
// The behaviour table

BaseAI::BehaviourTable& BaseAI::behaviourTable() {
    // Built once, on first use. The rows are filled through the argument t: calling
    // behaviourTable() from inside this initialiser would re-enter a static still being set up,
    // which C++ leaves undefined.
    static BehaviourTable table = [] {
        BehaviourTable t{{{"Attack"},
                          {"MoveFlee"},
                          {"MoveCover"},
                          {"MoveWander"},
                          {"MiscAssistHeal"},
                          {"MiscEatCorpse"},
                          {"MiscLayTrap"},
                          {"MiscDisarmTrap"},
                          {"MiscTriggerAlarm"},
                          {"MiscInvestigate"}}};
        registerBehaviours(t);
        return t;
    }();
    return table;
}

// Indices 6 and 7 are the two trap rows of the list in behaviourTable, so reordering that list
// means changing them here. A row left without a start or step makes bindNature fail when the game
// data names it.
void BaseAI::registerBehaviours(BehaviourTable& table) {
    registerDemeanourBehaviours(table);
    table[6].start = &startTrapWork;
    table[6].step = &stepTrapWork;
    table[7].start = &startTrapWork;
    table[7].step = &stepTrapWork;
}

// ---------------------------------------------------------------------------
// Demeanours

float BaseAI::Demeanour::raise(float a) {
    // Closes a share of the gap to 1, so repeated raises have less and less effect. With level
    // 0.5, gain 0.6 and a 0.5 the result is 0.5 + 0.3 * 0.5 = 0.65. The level cannot pass 1 while
    // a * gain stays within 0 and 1.
    level = level + a * gain * (1.0f - level);
    return level;
}

// Sinks the level by v, scaled by the controller's priority, but not below baseLevel; blend is the
// part of the remaining height above base that is kept. From 0.8 with base 0.3, v 0.1 and priority
// 5, blend 1 gives 0.7 and blend 0 gives 0.3.
void BaseAI::Demeanour::lower(float v, EntityHandle controller, float blend) {
    if (level == baseLevel) return;
    Entity* leader = resolve(controller);
    // In floats: a priority from a file must not overflow the expression.
    float f = (float(leader->moveTypePriority()) - 5.0f) * 0.2f + 1.0f;
    // Priority 1 gives 0.2, 5 gives 1.0 and 7 gives 1.4; values outside that span act like its
    // nearest end.
    f = std::clamp(f, 0.2f, 1.4f);
    float t = std::min(level - f * v, 1.0f);
    t = std::max(t, baseLevel);
    level = baseLevel + (t - baseLevel) * blend;
    // Holds an aggressive brain at 0.65 or more while its controller is starting combat. That is
    // above the 0.5 at which think keeps the turn and the 0.6 at which scanTargets ignores
    // corpses.
    if (name == "Attack" && level > 0.5f && leader->isCombatStarting()) level = std::max(level, 0.65f);
}

// ---------------------------------------------------------------------------
// Life cycle

Entity* BaseAI::ClassTypeBaseAI::create(bool addToWorld) {
    // Without addToWorld the object comes from a plain new and is not put in the world here, so
    // the caller holds the only pointer to it.
    if (addToWorld) return BaseAI::create();
    return new BaseAI();
}

BaseAI::BaseAI() {
    className = "BaseAI";
    name = "BaseAI";
}

BaseAI* BaseAI::create() { return createInWorld<BaseAI>(); }

float BaseAI::now() const { return theWorld ? theWorld->tickTime : 0.0f; }

// With a world the result is never null: a stale link gives the null entity, which is why callers
// chain calls on it unchecked. Without a world it is null, so callers test theWorld first.
Entity* BaseAI::actor() { return theWorld ? resolve(attached) : nullptr; }
Entity* BaseAI::controllerEntity() { return theWorld ? resolve(controllerHandle) : nullptr; }

void BaseAI::reset() {
    Entity::reset();
    name = "BaseAI";
    currentDemeanour = String();
    nature = "Default";
    tactic = 0;
    tacticName = "Hold";
    natureIndex = -1;
    useCover = 1;
    useSneak = 0;
    sleeping = 0;
    itemTag = String();
    target.clear();
    secondaryTarget.clear();
    controllerHandle.clear();
    retargetTime = 2.0f;
    thinkRate = 1.5f;
    waitUntil = -1.0f;
    pathAttempts = 0;
    highestDesire = 0.5f;
    targetRating = 0.0f;
    lastActionPoints = 0.0f;
    // Starting busy means a first think that finds its action points unchanged counts as an idle
    // think instead of passing the turn straight away.
    busy = 1;
    goalPosition = Vec3();
    firstStrike = 1;
    engaged = 0;
    workStarted = 0;
    fleeStarted = 0;
    idleThinks = 0;
    visibleEntities.clear();
    lastThink = now();
    nextEngineThink = now() + 1.5f;
}

void BaseAI::destroy() {
    if (deleted) return;
    // The ranking holds raw pointers to objects the demeanours list owns, so it is emptied first.
    // The deleted test above makes a second call harmless.
    ranking.clear();
    demeanours.clear();
    Entity::destroy();
}

void BaseAI::postLoad() {
    Entity::postLoad();
    // Needs the nature already read, and resets each level to its base; saved levels therefore
    // have to be applied later.
    bindNature();
    // The position in this list is the number stored in tactic, and its order differs from the
    // choice list in stream. A name not found here leaves tactic unchanged.
    static const char* const tactics[4] = {"Hold", "Advance", "Retreat", "Flank"};
    for (int32_t i = 0; i < 4; ++i)
        if (tacticName == tactics[i]) tactic = i;
}

void BaseAI::restoreSavedState() {
    Entity::restoreSavedState();
    // A saved game's levels and ranking go onto the demeanours postLoad bound.
    for (size_t i = 0; i < savedLevels_.size() && i < demeanours.size(); ++i) demeanours[i]->level = savedLevels_[i];
    // The saved order is taken only when it is a full permutation. A bad index or a repeat, such
    // as 3, 3, stops the loop with order too short, and the ranking keeps the table order from
    // bindNature.
    if (savedRanking_.size() == ranking.size()) {
        std::vector<Demeanour*> order;
        for (int32_t k : savedRanking_) {
            Demeanour* d = k >= 0 && size_t(k) < demeanours.size() ? demeanours[size_t(k)].get() : nullptr;
            if (!d || std::find(order.begin(), order.end(), d) != order.end()) break;
            order.push_back(d);
        }
        if (order.size() == ranking.size()) ranking = std::move(order);
    }
    savedLevels_.clear();
    savedRanking_.clear();
}

void BaseAI::stream(EntityStream& s) {
    // Only these two modes reach the assignments further down; the others leave after the fields
    // have been visited.
    const bool changes = s.mode == EntityStream::Read || s.mode == EntityStream::Exchange;
    static const std::vector<String> tactics{String("Advance"), String("Hold"), String("Retreat"), String("Flank")};
    constexpr int32_t designer = InstanceField | ClassField;
    // Declared on copies: saving and describing never change the brain.
    String type = itemType, natureValue = nature, tacticValue = tacticName, tag = itemTag;
    int32_t player = playerIndex, attempts = pathAttempts;
    float next = nextEngineThink, rating = targetRating, rate = thinkRate, desire = highestDesire, last = lastThink;
    bool cover = useCover != 0, sneak = useSneak != 0, asleep = sleeping != 0;
    EntityHandle link = attached, current = target, leader = controllerHandle;

    s.fieldChoice("Item Type", &type, String("None"), {}, 0, 0);
    s.field("Player Index", &player, 0, KindInt, designer);
    s.field("nextEngineThink", &next, 1.0f, KindFloat, 0);
    s.fieldEntityLink("Attached", &link, false);
    s.fieldChoice("Nature", &natureValue, String("Default"), gameData.natures, 0, designer);
    s.fieldChoice("Tactic", &tacticValue, String("Hold"), tactics, 0, designer);
    s.field("Use Cover", &cover, true, KindBool, designer);
    s.field("Use Sneak", &sneak, false, KindBool, designer);
    s.field("Sleeping", &asleep, false, KindBool, designer);
    s.fieldText("Item Tag", &tag, String(), designer);
    s.fieldEntityLink("Current Target", &current, false);
    s.field("Target Rating", &rating, 0.0f, KindFloat, 0);
    s.fieldEntityLink("Controller", &leader, false);
    s.field("Think Rate", &rate, 1.5f, KindFloat, 0);
    s.field("Highest Desire", &desire, 0.5f, KindFloat, 0);
    s.field("Path Attempts", &attempts, 0, KindInt, 0);
    s.field("Last Think", &last, 0.0f, KindFloat, 0);

    // Room for the longest key: "Link_" with the longest int32_t and the ending zero takes 17
    // characters.
    char key[24];
    if (s.mode == EntityStream::Write || s.mode == EntityStream::WriteState) {
        int32_t n = int32_t(visibleEntities.size());
        s.field("VisListSz", &n, 0, KindInt, 0);
        for (int32_t i = 0; i < n; ++i) {
            EntityHandle h = visibleEntities[size_t(i)];
            std::snprintf(key, sizeof key, "Link_%d", i);
            s.fieldEntityLink(key, &h, false);
        }
    }
    // Decisions travel only with a saved game, so a world read any other way starts its brains
    // with the values reset gave them.
    const bool saved = worldSavedGame && (s.mode == EntityStream::Read || s.mode == EntityStream::Write);
    if (saved) streamDecisions(s);
    if (!changes) return;

    itemType = type;
    playerIndex = player;
    nextEngineThink = finiteOr(next, 1.0f);
    attached = link;
    nature = natureValue;
    tacticName = tacticValue;
    useCover = cover ? 1 : 0;
    useSneak = sneak ? 1 : 0;
    sleeping = asleep ? 1 : 0;
    itemTag = tag;
    target = current;
    targetRating = finiteOr(rating, 0.0f);
    controllerHandle = leader;
    thinkRate = finiteOr(rate, 1.5f);
    highestDesire = finiteOr(desire, 0.5f);
    pathAttempts = attempts;
    lastThink = finiteOr(last, 0.0f);

    if (s.mode == EntityStream::Read) {
        int32_t n = 0;
        s.field("VisListSz", &n, 0, KindInt, 0);
        // Bounded by the links present, never by the count alone.
        for (int32_t i = 0; i < n; ++i) {
            std::snprintf(key, sizeof key, "Link_%d", i);
            if (!s.keys.find(key)) break;
            EntityHandle h;
            s.fieldEntityLink(key, &h, false);
            visibleEntities.push_back(h);
        }
    }
    // A saved game read its next scan with the decisions.
    if (theWorld && !saved) retargetTime = float(theWorld->randomState.draw()) * 0.000061036f;
}

// One list of fields serves both directions: writing leaves halfway, reading goes on to assign.
// Levels and ranks are only parked in savedLevels_ and savedRanking_, because restoreSavedState
// applies them once the demeanours are bound.
void BaseAI::streamDecisions(EntityStream& s) {
    const bool reading = s.mode == EntityStream::Read;
    String current = currentDemeanour;
    EntityHandle second = secondaryTarget;
    float retarget = retargetTime, wait = waitUntil, points = lastActionPoints;
    Vec3 goal = goalPosition;
    bool busyFlag = busy != 0, strike = firstStrike != 0, fighting = engaged != 0, working = workStarted != 0,
         fleeing = fleeStarted != 0;
    int32_t idle = idleThinks;
    s.fieldText("Current Demeanour", &current, String(), 0);
    s.fieldEntityLink("Secondary Target", &second, false);
    s.field("Retarget Time", &retarget, 2.0f, KindFloat, 0);
    s.field("Wait Until", &wait, -1.0f, KindFloat, 0);
    s.field("Last Action Points", &points, 0.0f, KindFloat, 0);
    s.field("Goal Position", &goal, Vec3(), KindColour, 0);
    s.field("Busy", &busyFlag, true, KindBool, 0);
    s.field("First Strike", &strike, true, KindBool, 0);
    s.field("Engaged", &fighting, false, KindBool, 0);
    s.field("Work Started", &working, false, KindBool, 0);
    s.field("Flee Started", &fleeing, false, KindBool, 0);
    s.field("Idle Thinks", &idle, 0, KindInt, 0);

    // Each demeanour's level in table order, then the ranking as table
    // indices: equal levels keep the order the ranking last left them in.
    char key[24];
    if (!reading) {
        int32_t n = int32_t(demeanours.size());
        s.field("Demeanour Count", &n, 0, KindInt, 0);
        for (int32_t i = 0; i < n; ++i) {
            float level = demeanours[size_t(i)]->level;
            std::snprintf(key, sizeof key, "Level_%d", i);
            s.field(key, &level, 0.0f, KindFloat, 0);
            // Rank_i holds the table index of the demeanour in place i of the ranking: if the
            // third demeanour leads, Rank_0 is 2. With no ranking entry for i, the value stays i.
            int32_t rank = i;
            for (size_t k = 0; k < demeanours.size() && size_t(i) < ranking.size(); ++k)
                if (demeanours[k].get() == ranking[size_t(i)]) rank = int32_t(k);
            // No default a rank can take: the key is always written.
            std::snprintf(key, sizeof key, "Rank_%d", i);
            s.field(key, &rank, -1, KindInt, 0);
        }
        return;
    }
    currentDemeanour = current;
    secondaryTarget = second;
    // A NaN here would make the test against the clock in think fail for good, and in real time
    // the brain would never scan again.
    retargetTime = finiteOr(retarget, 2.0f);
    waitUntil = finiteOr(wait, -1.0f);
    lastActionPoints = finiteOr(points, 0.0f);
    goalPosition = std::isfinite(goal.x) && std::isfinite(goal.y) && std::isfinite(goal.z) ? goal : Vec3();
    busy = busyFlag ? 1 : 0;
    firstStrike = strike ? 1 : 0;
    engaged = fighting ? 1 : 0;
    workStarted = working ? 1 : 0;
    fleeStarted = fleeing ? 1 : 0;
    idleThinks = idle;
    int32_t n = 0;
    s.field("Demeanour Count", &n, 0, KindInt, 0);
    savedLevels_.clear();
    savedRanking_.clear();
    // Bounded by the demeanours a brain has and the keys present, never by
    // the count alone.
    for (int32_t i = 0; i < n && i < behaviourCount; ++i) {
        std::snprintf(key, sizeof key, "Level_%d", i);
        char rankKey[24];
        std::snprintf(rankKey, sizeof rankKey, "Rank_%d", i);
        // The rank key decides whether an entry exists, since it is always written. A missing
        // level key simply reads as 0.
        if (!s.keys.find(rankKey)) break;
        float level = 0.0f;
        int32_t rank = -1;
        s.field(key, &level, 0.0f, KindFloat, 0);
        s.field(rankKey, &rank, -1, KindInt, 0);
        savedLevels_.push_back(std::isfinite(level) ? level : 0.0f);
        savedRanking_.push_back(rank);
    }
}

// ---------------------------------------------------------------------------
// Binding

bool BaseAI::bindNature() {
    ranking.clear();
    demeanours.clear();
    natureIndex = gameData.getNatureIndex(nature);
    if (natureIndex < 0) {
        say("Failed to find nature: %s, in AI Table", nature.c_str());
        return false;
    }
    if (gameData.demeanours.size() != size_t(behaviourCount)) {
        say("Only %d of %d listed in AI Table", int32_t(gameData.demeanours.size()), behaviourCount);
        return false;
    }
    const BehaviourTable& table = behaviourTable();
    for (int32_t i = 0; i < behaviourCount; ++i) {
        const String& demeanourName = gameData.demeanours[size_t(i)];
        const Behaviour* row = nullptr;
        for (const Behaviour& b : table)
            if (demeanourName == b.name) row = &b;
        if (!row || !row->start || !row->step) {
            say("Could not find demeanour function to handle: %s", demeanourName.c_str());
            return false;
        }
        auto d = std::make_unique<Demeanour>();
        d->name = demeanourName;
        // A short list gives the missing demeanours base 0.
        const std::vector<int32_t>& starting = gameData.startingDemeanours;
        // Table values are tenths: a starting value of 3 becomes base 0.3, and a weight of 6
        // becomes gain 0.6.
        d->baseLevel = size_t(i) < starting.size() ? float(starting[size_t(i)]) * 0.1f : 0.0f;
        d->gain = float(gameData.getDemeanourNatureWeight(i, natureIndex)) * 0.1f;
        // With base 1 the level can neither sink nor be raised further, so this demeanour stays at
        // the full level for a RepairBot.
        if (demeanourName == "MiscAssistHeal" && nature == "RepairBot") d->baseLevel = 1.0f;
        d->level = d->baseLevel;
        d->start = row->start;
        d->run = row->step;
        // Taken before the move below. The pointer stays good because moving a unique_ptr, or
        // growing the vector of them, does not move the object itself.
        ranking.push_back(d.get());
        demeanours.push_back(std::move(d));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Queries

bool BaseAI::checkAttachedAlive() {
    if (actor() && actor()->isAlive()) return true;
    destroy();
    return false;
}

// True only when the turn was really passed on. In real time, or outside the actor's turn, it
// changes nothing and returns false, and several callers then carry on thinking. Setting busy and
// clearing idleThinks gives the next turn a fresh count.
bool BaseAI::endTurn() {
    if (!theWorld || theWorld->realTime || !actor()->mayActNow()) return false;
    busy = 1;
    theWorld->nextTurn();
    idleThinks = 0;
    return true;
}

bool BaseAI::combatOver() {
    if (!theWorld) return true;
    Entity* body = actor();
    if (!body->isAlive()) return true;
    if (resolve(target)->isAlive()) return false;
    // An enemy in sight that no scan has made the target yet still counts.
    for (EntityHandle e : visibleEntities)
        if (resolveCopy(e)->isAlive() && body->isHostileTo(e)) return false;
    return true;
}

bool BaseAI::wantsTurn() {
    if (!theWorld || !checkAttachedAlive() || debugDisabled) return false;
    if (!isLive(controllerHandle) || !isLive(target)) return false;
    if (!actor()->isRegistered()) return false;
    // The same limits, reversed, make think give up its turn. Change both together, or a brain
    // could ask for turns it passes at once.
    return highestDesire > 0.5f || controllerEntity()->moveTypePriority() >= 6;
}

void BaseAI::listDemeanours(std::vector<DemeanourLevel>& out) {
    for (const auto& d : demeanours) out.push_back(DemeanourLevel{d->name, d->level});
}

void BaseAI::countPathAttempt() {
    // Stops at the largest value, as signed overflow is undefined.
    if (pathAttempts < std::numeric_limits<int32_t>::max()) ++pathAttempts;
}

// ---------------------------------------------------------------------------
// Thinking

void BaseAI::relaxDemeanours(float elapsed) {
    const float r = theWorld ? theWorld->refillPeriod : 0.0f;
    // Written as a negation so that NaN is turned away as well as zero and negative periods; the
    // division below needs a positive one.
    if (!(r > 0.0f) || !std::isfinite(r)) return;
    // With a period of 2, one second takes 0.02 off each level, before the controller's priority
    // scales it.
    for (const auto& d : demeanours) d->lower(elapsed * 0.04f / r, controllerHandle, 1.0f);
}

// Ranks the demeanours, enters the top one if it was not the last to run, then runs one step of
// it. A result of 0 from start or step drops it to its base, which lets the runner-up lead at the
// next think. currentDemeanour keeps the name even then, so a demeanour is entered again only
// after a different one has run.
void BaseAI::runBestDemeanour() {
    if (ranking.empty()) return;
    // Insertion sort: a record moves ahead only past strictly lower levels,
    // so equal levels keep their order.
    for (size_t i = 1; i < ranking.size(); ++i)
        for (size_t j = i; j > 0 && ranking[j - 1]->level < ranking[j]->level; --j) std::swap(ranking[j - 1], ranking[j]);
    Demeanour* best = ranking.front();
    // The level as sorted: the raise and the drops below do not touch it.
    highestDesire = best->level;
    const auto dropToBase = [&] {
        const float second = ranking.size() > 1 ? ranking[1]->level : 0.0f;
        best->lower(std::max(highestDesire - second * 0.9090909f, 0.1f), controllerHandle, 0.0f);
    };
    if (best->name != currentDemeanour) {
        currentDemeanour = best->name;
        if (best->start(*this, 1.0f) > 0.0f) {
            // The extra lift on entry helps the new demeanour stay on top at the next think
            // instead of trading places with a close rival.
            best->raise(0.3f);
            goalPosition = Vec3();
            pathAttempts = 0;
        } else {
            dropToBase();
        }
    }
    if (best->run(*this, 1.0f) == 0.0f) dropToBase();
}

void BaseAI::think() {
    static Profile section("AI");
    const bool timed = section.shouldRun();
    if (timed) section.start();
    // The body is a lambda so that each early return still reaches section.stop() below.
    [&] {
        if (!theWorld) return;
        if (!checkAttachedAlive()) {
            endTurn();
            return;
        }
        if (debugDisabled) {
            endTurn();
            return;
        }
        const float t = now();
        // An eager brain thinks every 0.5 seconds, a calm one every 1.5 to 2.5.
        thinkRate = highestDesire > 0.5f ? 0.5f : 1.5f + theWorld->randomState.uniform(0.0f, 1.0f);
        // Set before the exits that follow, so that leaving early still leaves a next think
        // planned.
        nextEngineThink = t + thinkRate;
        if (!isLive(controllerHandle)) {
            endTurn();
            return;
        }
        Entity* body = actor();
        if (!body->mayActNow()) return;
        if (body->isTurret()) {
            endTurn();
            return;
        }
        const float ap = body->actionPoints();
        if (ap < 1.0f && endTurn()) return;
        // Equal points mean nothing was spent since the last think. If nothing is under way the
        // turn passes at once; if busy, it passes at the eleventh such think in a row, so a stuck
        // action cannot hold up the others.
        if (ap == lastActionPoints) {
            if (!busy) {
                if (endTurn()) return;
            } else if (++idleThinks > 10 && endTurn()) {
                return;
            }
        } else {
            idleThinks = 0;
        }
        if (!body->isRegistered()) {
            endTurn();
            return;
        }
        busy = 0;
        lastActionPoints = ap;
        // In turns the brain thinks only on its own turn, a few ticks long:
        // without a living target it looks round at every think, or the
        // periodic scan would seldom fall in its turn and it would never
        // fight.
        if (retargetTime < t || (!theWorld->realTime && !resolveCopy(target)->isAlive())) {
            // Set before the scan, because scanTargets replaces this 2 to 4 second delay with a
            // longer one when enemies are far away or absent.
            retargetTime = t + 2.0f + theWorld->randomState.uniform(0.0f, 2.0f);
            scanTargets();
        }
        if (highestDesire <= 0.5f && controllerEntity()->moveTypePriority() < 6 && endTurn()) return;
        // A sleeper whose desire has passed 0.5 only wakes in this think and gives up its turn; it
        // acts from a later one.
        if (sleeping) {
            if (highestDesire > 0.5f) {
                sleeping = 0;
                endTurn();
            }
            return;
        }
        // Resolved again after the scan, and once more after the demeanour has run, so an actor
        // removed meanwhile gives the null entity, not an old pointer.
        body = actor();
        if (!body->canAct()) {
            busy = 1;
            return;
        }
        // lastThink moves only here, so time from thinks that left early is still counted in the
        // next relaxation.
        relaxDemeanours(t - lastThink);
        lastThink = t;
        runBestDemeanour();
        body = actor();
        if (body->hasPath() || !body->isIdleAnimation()) {
            if (body->isMovingAnimation() && body->hasPath()) body->onSequenceEnd();
            busy = 1;
            engaged = 1;
        }
        // In turns an idle brain is due again immediately, and if it has spent no points that next
        // think ends the turn. A busy one waits 0.33 for its movement or animation.
        if (theWorld->realTime)
            nextEngineThink = t + thinkRate;
        else
            nextEngineThink = busy ? t + 0.33f : t;
    }();
    if (timed) section.stop();
}

// Raises each demeanour with a positive weight for this event, notes the other entity as visible
// if it is a target in sight, and brings the next think forward according to the highest level
// reached.
void BaseAI::onAIEvent(const GameEvent& e) {
    if (!theWorld) return;
    float peak = 0.0f;
    // Whether the other entity is a target in sight does not change while
    // the levels rise: asked once, on the first reacting demeanour.
    int32_t noticeable = -1;
    // The event's row of weights, looked up once: an event outside the
    // table, or a demeanour beyond its row, weighs -1 as the accessor says.
    const auto& weights = gameData.demeanoursVersusEvents;
    const std::vector<int32_t>* row =
        e.index >= 0 && size_t(e.index) < weights.size() ? &weights[size_t(e.index)] : nullptr;
    const bool hitMe = e.subject == attached && !attached.isNull() && e.name == "tookDamage";
    for (size_t i = 0; row && i < demeanours.size(); ++i) {
        const int32_t w = i < row->size() ? (*row)[i] : -1;
        if (w <= 0) continue;
        peak = std::max(peak, demeanours[i]->raise(float(w) * e.value * 0.1f));
        if (noticeable < 0) noticeable = rateTarget(e.other) != 0.0f && actor()->canSee(e.other);
        // The draw only when both tests pass.
        if (noticeable && theWorld->randomState.uniform(0.0f, 1.0f) < 0.8f) visibleEntities.push_back(e.other);
        // A hit from more than 8 away clears engaged, and selectTarget then always weighs the
        // current target and the controller's suggestion.
        if (hitMe && edgeDistance(*resolveCopy(e.other), *actor()) > 8.0f) engaged = 0;
    }
    highestDesire = peak;
    const float t = now();
    // Shortens the wait by the peak: with 2 seconds left and a peak of 0.75 the brain thinks in
    // 0.5. A peak of 0 changes nothing.
    nextEngineThink = t + (nextEngineThink - t) * (1.0f - peak);
}

// ---------------------------------------------------------------------------
// Target choice

float BaseAI::proximity(EntityHandle e) {
    const Vec3 d = actor()->position - resolve(e)->position;
    // Falls from 1 at the same spot to 0.5 at 15 and 0 at 30, then goes negative.
    return 1.0f - d.length() * 0.033333335f;
}

// Zero stands for "not a target": not hostile, or concealed. For relation -4 at distance 15 with a
// member rating of 0.3 the sum is 0.7 + 0.25 + 0.1 = 1.05. A distant enemy can come out negative,
// which still counts as noticeable to callers testing for zero, but considerTarget will not choose
// it.
float BaseAI::rateTarget(EntityHandle e) {
    if (!theWorld) return 0.0f;
    const int32_t relation = actor()->relationTo(e);
    if (relation >= 0) return 0.0f;
    if (resolveCopy(e)->isConcealed()) return 0.0f;
    const float p = controllerEntity()->memberRating(e);
    float r = 0.5f - float(relation) * 0.05f;
    r = r + proximity(e) * 0.5f;
    return r + p * 0.33333334f;
}

void BaseAI::considerTarget(EntityHandle e) {
    if (!resolveCopy(e)->isAlive()) return;
    float r = rateTarget(e);
    // An enemy out of sight can still be chosen, at a quarter of its rating.
    if (!actor()->canSee(e)) r = r * 0.25f;
    if (r > 0.0f && r > targetRating) {
        target = e;
        targetRating = r;
    }
}

bool BaseAI::selectTarget() {
    if (!theWorld) return false;
    targetRating = 0.0f;
    bool considered = true;
    // While engaged, about half the calls give up the target whatever is in sight, unless the
    // controller is starting combat. The draw happens only when engaged, so the order of these
    // tests affects the random sequence.
    if (engaged && theWorld->randomState.uniform(0.0f, 1.0f) >= 0.5f && !controllerEntity()->isCombatStarting())
        considered = false;
    // A candidate considered once cannot win again (its rating is the same
    // and ties keep the earlier one), and events fill the visible list with
    // repeats: each handle is weighed once.
    std::vector<EntityHandle>& seen = weighed_;
    seen.clear();
    const auto once = [&](EntityHandle e) {
        if (std::find(seen.begin(), seen.end(), e) != seen.end()) return;
        seen.push_back(e);
        considerTarget(e);
    };
    if (considered) {
        // The current target goes first, so a newcomer has to rate strictly higher to replace it.
        once(target);
        once(controllerEntity()->memberTarget(attached, true));
    }
    for (size_t i = 0; i < visibleEntities.size(); ++i) once(visibleEntities[i]);
    if (considered && targetRating != 0.0f) return true;
    target.clear();
    return false;
}

// Rebuilds the visible list from the hostile actors in range, sends an event for new sightings,
// picks a target, and then reports corpses if the brain is calm enough.
void BaseAI::scanTargets() {
    if (!theWorld) return;
    // The last scan's list moves aside; both keep their storage.
    std::vector<EntityHandle>& previous = previousVisible_;
    previous.swap(visibleEntities);
    visibleEntities.clear();
    Entity* body = actor();
    Tables::SightSphere sphere;
    if (sleeping) {
        sphere.centre = body->position;
        sphere.radius = 3.0f;
    } else {
        sphere = Tables::perceptionSphere(*body);
    }
    const NearestActorSearch hostile(attached, sphere.centre, sphere.radius, true, NearestActorSearch::Hostile);
    const float t = now();
    if (hostile.nearest.isNull()) {
        retargetTime = t + 10.0f;
    } else {
        const float d = edgeDistance(*actor(), *resolveCopy(hostile.nearest));
        // Compares squares: beyond 100 the next scan waits 10 seconds, beyond about 70.7 it waits
        // 3, and nearer enemies keep the delay already set.
        if (d * d > 10000.0f)
            retargetTime = t + 10.0f;
        else if (d * d > 5000.0f)
            retargetTime = t + 3.0f;
    }
    // Walks the search's own list, since onAIEvent can add to visibleEntities while events are
    // handled.
    for (EntityHandle e : hostile.found) {
        if (rateTarget(e) == 0.0f || !actor()->canSee(e)) continue;
        visibleEntities.push_back(e);
        // A calm brain is told about an enemy only when it was not in the last list; above 0.6 it
        // is told at every scan, which keeps its levels up.
        if (highestDesire > 0.6f || std::find(previous.begin(), previous.end(), e) == previous.end()) {
            static const String seeTarget("seeTarget");
            const GameEvent seen(seeTarget, attached, e, resolveCopy(e)->position, 1.0f);
            deliverGameEvent(attached, seen);
        }
    }
    selectTarget();
    // Tested after the events above, so a brain stirred by what it has just seen skips the
    // corpses.
    if (highestDesire > 0.6f) return;
    const bool looter = nature == "Looter";
    const NearestActorSearch bodies(attached, sphere.centre, sphere.radius, false,
                                    looter ? NearestActorSearch::Everyone : NearestActorSearch::SameTeam);
    for (EntityHandle e : bodies.found) {
        Entity* corpse = resolveCopy(e);
        if (corpse->isAlive()) continue;
        // A looter cares about any team's dead, but only those carrying the item named by itemTag;
        // other natures react to their own team's.
        if (looter && !corpse->hasItemNamed(itemTag)) continue;
        static const String seeCorpse("seeCorpse");
        const GameEvent seen(seeCorpse, attached, e, corpse->position, 1.0f);
        deliverGameEvent(attached, seen);
    }
}
