#pragma once
// The walkthroughs of the set's missions: per mission a list of steps, each
// orders for the squad members (what the command records of
// model/net/commands.h carry) and the World state that ends the step, with
// a tick limit. The data check plays them to each mission's end; attacks
// are repeated until their target is dead.
#include <cstdint>
#include <string>
#include <vector>

namespace demo_data::walkthroughs {

struct Order {
    enum Kind : uint8_t {
        move,      // every living member of `who` to the point (spread round it)
        run,       // the same, running
        attack,    // every living member of `who` at the living entity of `target` nearest the first
                   // (a member farther off than `reach` walks up to half of it first, or
                   // with a reach beyond 6, a throw's, to 2 units inside it)
        use,       // the living member of `who` nearest to it uses the entity of `target`,
                   // its key (an item of the same tag) in hand when it carries one
        takeAll,   // the nearest living member of `who` takes all from the container `target`
        pickUp,    // the nearest living member of `who` picks up the item `target`
        charge,    // the member holding the charge `target` drops it; the nearest times it (5 s)
        arm,       // every living member of `who` with no weapon of its own in hand takes one it
                   // carries into its first hand: an item tagged `target` first, else its first weapon
        pickLock,  // the living member of `who` nearest to it picks the lock of `target`
        stance,    // every living member of `who` takes the posture `target` ("Crouch", "Prone", "Stand")
        dialog,    // the interface's dialog `target` ("Inv", ...; "None" closes it), as its record sets it
    };
    Kind kind = move;
    std::string who;      // a tag of the squad's members
    int32_t x = 0, z = 0; // world units
    std::string target;   // a tag
    int32_t reach = 6;    // an attack's: how near a member goes before it strikes or throws
};

struct Until {
    enum Kind : uint8_t {
        inZone,    // a living member of `who`'s player in the zone `name`
        dead,      // nothing alive under the tag `name`
        variable,  // the variable `name` is `value` (`campaign`: a campaign variable)
        holds,     // a member of `who` holds an item tagged `name`
        open,      // the door or container tagged `name` is open (or a door broken)
        ended,     // the mission ended toward `value` ("Main Menu", "World Map", ...)
        armed,     // the trap tagged `name` is armed
        near,      // a living member within reach (2 world units) of the entity tagged `name`
        emptied,   // the container tagged `name` holds nothing
        unlocked,  // the door or container tagged `name` is not locked
    };
    Kind kind = ended;
    std::string name, value;
    bool campaign = false;
};

struct Step {
    std::string note;
    std::vector<Order> orders;
    Until until;
    int32_t tickLimit = 1000;
};

struct Walkthrough {
    std::string mission;   // the mission's name
    int32_t player = 1;    // whose members the orders move (the skirmish gives both)
    std::vector<Step> steps;
    // The ending the last step expects.
    std::string ending;
};

// Every walkthrough of the set, one per mission (the skirmish's orders
// move both players' squads).
const std::vector<Walkthrough>& walkthroughs();
const Walkthrough* findWalkthrough(const std::string& mission);

}  // namespace demo_data::walkthroughs
