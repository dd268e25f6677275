/*
 * Builds, once and on first use, a table of scripted play-throughs, and finds one by its mission's
 * name. Small helpers turn a verb and its tags into an Order or an Until, so a row reads as
 * orders, the state that ends them and a tick limit. Steps lean on the ones before: a walk ends
 * near a thing before the next step handles it, and a lock is picked before the lid is opened. The
 * final step of each row waits for the mission's ending, and that name is repeated as the row's
 * last field.
 */
#include "tools/demo_data/walkthroughs.h"

#include "tools/demo_data/mission.h"

namespace demo_data::walkthroughs {

namespace {

using K = Order::Kind;
using U = Until::Kind;

// Target stays empty and reach keeps its default of 6, as a walk reads neither.
Order go(const char* who, int32_t x, int32_t z, bool running = false) {
    Order o;
    o.kind = running ? K::run : K::move;
    o.who = who;
    o.x = x;
    o.z = z;
    return o;
}
// The common base of the orders aimed at something. x and z stay 0, so the place comes from where
// the target stands.
Order on(K kind, const char* who, const char* target) {
    Order o;
    o.kind = kind;
    o.who = who;
    o.target = target;
    return o;
}
// An attack from farther off: thrown or fired from `reach` units.
Order throwAt(const char* who, const char* target, int32_t reach) {
    // A reach beyond 6 counts as a throw's: at 9 a member farther off first walks to 7 units, two
    // inside the reach.
    Order o = on(K::attack, who, target);
    o.reach = reach;
    return o;
}
// The posture's name travels in the target field, so "Crouch" here is no entity's tag.
Order posture(const char* who, const char* stance) {
    Order o = on(K::stance, who, stance);
    return o;
}
// The squad's tag fills `who` though the order concerns the interface; the dialog's name goes in
// target.
Order dialog(const char* gui) { return on(K::dialog, missions::squadTag, gui); }
// Value matters to variable and ended alone, and campaign to variable alone, so the other kinds
// leave both at their defaults.
Until until(U kind, const char* name, const char* value = "", bool campaign = false) {
    Until u;
    u.kind = kind;
    u.name = name;
    u.value = value;
    u.campaign = campaign;
    return u;
}
// The ending's name goes in value, and name stays empty because no entity is watched.
Until ended(const char* to) { return until(U::ended, "", to); }
// The tutorial's prompt of the key has been read.
Until read(const char* prompt) { return until(U::variable, "prompt", prompt); }

const char* const squad = missions::squadTag;

}  // namespace

// The reference stays valid to the program's end, so pointers into the table may be kept.
const std::vector<Walkthrough>& walkthroughs() {
    static const std::vector<Walkthrough> table = [] {
        std::vector<Walkthrough> t;
        // The tutorials as their prompts ask: each prompt comes once the
        // act the one before asked for is done, and the last ends it.
        t.push_back({"tut1", 1,
                     {{"to the low wall", {go(squad, 30, 21, true)}, until(U::inZone, "wall"), 600},
                      {"crouch behind it", {posture(squad, "Crouch")}, read("tut1_stances"), 600},
                      {"go prone", {posture(squad, "Prone")}, read("tut1_prone"), 600},
                      {"stand, to the hut's door", {posture(squad, "Stand"), go(squad, 13, 29)}, read("tut1_door"), 800},
                      {"open the hut's door", {on(K::use, squad, "hutdoor")}, until(U::open, "hutdoor"), 600},
                      {"into the hut", {go(squad, 14, 35)}, until(U::inZone, "hut"), 600},
                      {"to the locker", {go(squad, 12, 35)}, until(U::near, "locker"), 600},
                      {"search the locker", {on(K::takeAll, squad, "locker")}, until(U::holds, "firstaid"), 600},
                      {"to the rats' hut", {go(squad, 47, 33)}, until(U::inZone, "rats"), 800},
                      {"fight the rats", {on(K::attack, squad, "rat")}, until(U::dead, "rat"), 1500},
                      {"onto the exit grid", {go(squad, 59, 22, true)}, ended("Win Screen"), 1000}},
                     "Win Screen"});
        // The last step waits for the ending, not for dead raiders, so a mission that fails to end
        // after the fight runs into the 2500 ticks.
        t.push_back({"tut2a", 1,
                     {{"break the targets", {on(K::attack, squad, "target")}, until(U::dead, "target"), 1500},
                      {"behind the crates", {go(squad, 40, 25)}, read("tut2a_reload"), 800},
                      {"the raiders", {on(K::attack, squad, "raider")}, ended("Win Screen"), 2500}},
                     "Win Screen"});
        // The equipment screen is closed in the same step that starts the walk, and before it. The
        // tag "sleeper" serves twice: first as the enemy to kill, then as the body to loot.
        t.push_back({"tut2b", 1,
                     {{"the equipment screen", {dialog("Inv")}, read("tut2b_hands"), 300},
                      {"to the grenade", {dialog("None"), go(squad, 14, 10)}, until(U::near, "grenade"), 600},
                      {"take the grenade", {on(K::pickUp, squad, "grenade")}, until(U::holds, "grenade"), 600},
                      {"break the crate", {on(K::attack, squad, "crate")}, until(U::dead, "crate"), 1500},
                      {"to the mine", {go(squad, 16, 10)}, until(U::near, "mine"), 600},
                      {"take the mine", {on(K::pickUp, squad, "mine")}, until(U::holds, "mine"), 600},
                      {"to the chest", {go(squad, 24, 17)}, until(U::near, "chest"), 800},
                      {"pick its lock", {on(K::pickLock, squad, "chest")}, until(U::unlocked, "chest"), 600},
                      {"open the chest", {on(K::use, squad, "chest")}, until(U::open, "chest"), 800},
                      {"to the store's door", {go(squad, 39, 21)}, until(U::near, "storedoor"), 800},
                      {"open the store", {on(K::use, squad, "storedoor")}, until(U::open, "storedoor"), 800},
                      {"the sleeping raider", {on(K::attack, squad, "sleeper")}, until(U::dead, "sleeper"), 3000},
                      {"to the body", {go(squad, 36, 33)}, until(U::near, "sleeper"), 800},
                      {"loot the body", {on(K::takeAll, squad, "sleeper")}, ended("Win Screen"), 600}},
                     "Win Screen"});
        // The crouch step ends on the prompt that follows it, so it proves the mission noticed the
        // posture and not just that the order was given.
        t.push_back({"tut2c", 1,
                     {{"into the meadow", {go(squad, 30, 25)}, until(U::inZone, "meadow"), 800},
                      {"crouch", {posture(squad, "Crouch")}, read("tut2c_end_turn"), 800},
                      {"the patrol", {on(K::attack, squad, "patrol")}, ended("Win Screen"), 4000}},
                     "Win Screen"});
        // Walking to the cache is enough to set "supplies", which is looked up among the
        // campaign's variables by the trailing true. The key carries the tag of the gate it
        // belongs to, hence "gate" in both of the last steps.
        t.push_back({"mission1", 1,
                     {{"the supply cache", {go(squad, 17, 49)}, until(U::variable, "supplies", "yes", true), 1000},
                      {"the guards", {on(K::attack, squad, "guard")}, until(U::dead, "guard"), 2500},
                      {"the chief", {on(K::attack, squad, "chief")}, until(U::dead, "chief"), 2500},
                      {"to the chief's key", {go(squad, 50, 32)}, until(U::near, "gate"), 800},
                      {"take the key", {on(K::pickUp, squad, "gate")}, ended("World Map"), 800}},
                     "World Map"});
        // The fight ends on the mission's own variable "alarm_cut", not on a count of dead scouts,
        // so the run to the far side starts only once the mission has set it.
        t.push_back({"mission2", 1,
                     {{"into the canyon", {go(squad, 40, 24, true)}, until(U::inZone, "approach"), 1000},
                      {"the scouts", {on(K::attack, squad, "scout")}, until(U::variable, "alarm_cut", "yes"), 2500},
                      {"the far side", {go(squad, 91, 24, true)}, ended("World Map"), 3000}},
                     "World Map"});
        // The zone by the grenades is named "chest" while the container's tag is "grenades". In
        // the last step arming comes before the attack, since the throw needs the grenade already
        // in hand.
        t.push_back({"mission3", 1,
                     {{"to the gate", {go(squad, 39, 37)}, until(U::inZone, "gate front"), 800},
                      {"unlock the gate", {on(K::use, squad, "gate")}, until(U::open, "gate"), 600},
                      {"to the grenades", {go(squad, 24, 33)}, until(U::inZone, "chest"), 800},
                      {"take the grenades", {on(K::takeAll, squad, "grenades")}, until(U::emptied, "grenades"), 600},
                      {"the warlord", {on(K::arm, squad, "frag"), throwAt(squad, "warlord", 9)}, ended("Win Screen"),
                       3000}},
                     "Win Screen"});
        // Seen from the first seat. Both squads' walkers go around their own
        // members standing in the way, and the second seat's squad wins (an
        // order given while a member is busy waits for it, on both sides).
        t.push_back({"skirmish", 0,
                     {{"the fight", {on(K::attack, "blue", "red"), on(K::attack, "red", "blue")}, ended("Death Screen"),
                       4000}},
                     "Death Screen"});
        return t;
    }();
    return table;
}

// A plain search by exact name. The result points into the shared table, so the caller must not
// free it; an unknown mission gives null.
const Walkthrough* findWalkthrough(const std::string& mission) {
    for (const Walkthrough& w : walkthroughs())
        if (w.mission == mission) return &w;
    return nullptr;
}

}  // namespace demo_data::walkthroughs
