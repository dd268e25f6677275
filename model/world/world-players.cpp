// Players: the lobby record, the squad and its order, experience, sight,
// quantities and the player and team records. (Reset and the control modes
// live with the relations in world-utils.cpp.)
#include <algorithm>
#include <cstring>
#include <functional>

#include "model/core/action_result.h"
#include "model/core/attributes.h"
#include "model/entity/entity.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "model/script/trigger_condition.h"

namespace {

// The entity a handle names; a stale handle is cleared and answers the null
// entity. Null only while no World exists.
Entity* resolve(EntityHandle& h) { return theWorld ? theWorld->entityFromHandle(h) : nullptr; }

// A valid handle to a live slot other than the null entity's.
bool isLive(EntityHandle h) {
    if (!theWorld || h.index == 0) return false;
    theWorld->entityFromHandle(h);
    return h.index != 0;
}

void readVec(BIStream& in, Vec3& v) { in >> v.x >> v.y >> v.z; }
void writeVec(BOStream& out, const Vec3& v) { out << v.x << v.y << v.z; }

bool isAnywhere(const Zone& zone) { return zone.name == "Anywhere"; }

// The kinds the members answer for themselves (summed over the squad).
bool isMemberKind(const String& kind) {
    static const char* const kinds[] = {"Attribute", "Trait",     "OptionalTrait", "Stat",     "DerivedStat", "Skill",
                                        "Perk",      "ItemsTagged", "ItemsTaggedEquipped", "Sneaking", "Standing",
                                        "Crouching", "Prone",     "Running",       "Moving",   "Unconcious"};
    for (const char* k : kinds)
        if (kind == k) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lobby record

bool PlayerInfo::readInfo(BIStream& in) {
    in >> used >> launchReady >> startReady >> number;
    in.read(name, int32_t(sizeof name));
    // Whatever a peer sent, the name ends within its 32 bytes.
    name[sizeof name - 1] = 0;
    in >> sessionKey >> human >> playerId;
    for (uint32_t& v : lobby) in >> v;
    in >> team;
    return !in.fail();
}

bool PlayerInfo::writeInfo(BOStream& out) const {
    out << used << launchReady << startReady << number;
    out.write(name, int32_t(sizeof name));
    out << sessionKey << human << playerId;
    for (uint32_t v : lobby) out << v;
    out << team;
    return !out.fail();
}

// ---------------------------------------------------------------------------
// Selection groups

bool PlayerGroup::read(BIStream& in) {
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != "<Group Header>") return false;
    uint32_t n = 0;
    in >> n;
    // One byte per bit: a count the bytes left cannot hold is damage.
    if (in.fail() || !in.mayHold(n, 1)) return false;
    std::vector<bool> bits;
    for (uint32_t i = 0; i < n && !in.fail(); ++i) {
        uint8_t b = 0;
        in >> b;
        bits.push_back(b != 0);
    }
    if (in.fail()) return false;
    memberBits = std::move(bits);
    if (header.version < 2)
        defined = 1;
    else
        in >> defined;
    return !in.fail();
}

bool PlayerGroup::write(BOStream& out) const {
    TagHeader(String("<Group Header>"), 2).write(out);
    out << uint32_t(memberBits.size());
    for (bool b : memberBits) out << uint8_t(b ? 1 : 0);
    out << defined;
    return !out.fail();
}

// ---------------------------------------------------------------------------
// Members

int32_t Player::position() const {
    if (!theWorld) return -1;
    const std::vector<Player>& all = theWorld->players;
    for (size_t i = 0; i < all.size(); ++i)
        if (&all[i] == this) return int32_t(i);
    return -1;
}

EntityHandle Player::getMember(uint32_t index) const {
    if (index >= members.size()) return EntityHandle();
    return *std::next(members.begin(), std::ptrdiff_t(index));
}

int32_t Player::indexOfMember(EntityHandle h) const {
    int32_t i = 0;
    for (const EntityHandle& m : members) {
        if (m == h) return i;
        ++i;
    }
    return i + 1;
}

void Player::deselectAll() {
    for (EntityHandle& m : members)
        if (Entity* e = resolve(m)) e->selected = 0;
}

bool Player::addMember(EntityHandle h) {
    if (mode == ControllerMode) {
        members.push_back(h);
        EntityHandle c = controller;
        if (Entity* leader = resolve(c)) leader->addMember(h);
        return false;
    }
    if (mode != SquadMode) return false;
    EntityHandle copy = h;
    Entity* e = resolve(copy);
    const int32_t order = e ? e->squadSlot() : 0;
    if (order > 0) {
        auto at = std::find_if(members.begin(), members.end(), [&](EntityHandle m) {
            Entity* other = resolve(m);
            return other && other->squadSlot() >= order;
        });
        // Behind every lower order; appended, it keeps its own.
        members.insert(at, h);
    } else {
        members.push_back(h);
        if (e) e->setSquadSlot(int32_t(members.size()) + 6);
    }
    return true;
}

void Player::removeMember(EntityHandle h) {
    if (!theWorld) return;
    for (auto it = members.begin(); it != members.end(); ++it) {
        Entity* e = resolve(*it);
        if (it->index == 0) {
            World::print("FIX ME: null member in player!!");
            continue;
        }
        if (*it != h) continue;
        e->setSquadSlot(0);
        EntityHandle c = controller;
        if (Entity* leader = resolve(c)) leader->removeMember(h);
        members.erase(it);
        return;
    }
    World::print("Member was not in this players squad");
}

void Player::reinsertMember(int32_t position) {
    EntityHandle h = getMember(uint32_t(position));
    Entity* e = resolve(h);
    if (!e || h.index == 0) return;
    // Removal clears the squad order; the member goes back under its own.
    const int32_t order = e->squadSlot();
    removeMember(h);
    e->setSquadSlot(order);
    addMember(h);
}

void Player::swapMembers(int32_t a, int32_t b) {
    EntityHandle ha = getMember(uint32_t(a)), hb = getMember(uint32_t(b));
    Entity* ea = resolve(ha);
    Entity* eb = resolve(hb);
    if (!ea || !eb) return;
    const int32_t orderA = ea->squadSlot(), orderB = eb->squadSlot();
    removeMember(ha);
    removeMember(hb);
    ea->setSquadSlot(orderB);
    eb->setSquadSlot(orderA);
    addMember(ha);
    addMember(hb);
}

// ---------------------------------------------------------------------------
// Experience

void Player::addKillExperience(EntityHandle victim) {
    if (mode != SquadMode || !isLive(victim)) return;
    const float experience = float(resolve(victim)->currentAttributes().traits[Traits::experience]);
    // Every kill is worth at least 25.
    pendingExperience += std::max(0.1f * experience, 25.0f);
    // Told after the lines of the attack that earned it.
    if (theWorld->realTime && !theWorld->outcomesHeld()) gainExperience();
}

void Player::gainExperience() {
    if (mode != SquadMode || pendingExperience == 0.0f) return;
    // Each living member gets the whole amount; it is not shared out.
    const int32_t amount = int32_t(pendingExperience);
    // The notice floats over the first living member: a dead one gains
    // nothing and must not be shown gaining.
    EntityHandle reporter;
    for (EntityHandle& m : members) {
        Entity* e = resolve(m);
        if (!e || !e->isAlive()) continue;
        e->gainExperience(amount);
        if (reporter.isNull()) reporter = m;
    }
    if (!reporter.isNull()) {
        ActionResult result;
        result.flags = 0;
        result.reasonKey = "gainExperience";
        result.amount = amount;
        result.report(reporter);
    }
    pendingExperience = 0.0f;
}

// ---------------------------------------------------------------------------
// Mission start

void Player::sortMembers() {
    spare = 0;
    // A saved game's combat goes on: what its kills earned is still owed.
    const bool saved = membersFromSave != 0;
    if (!saved) pendingExperience = 0.0f;
    if (!theWorld) return;
    membersFromSave = 0;
    EntityHandle c = controller;
    Entity* leader = resolve(c);
    if (c.index != 0 && !saved) {
        std::vector<EntityHandle> order(members.begin(), members.end());
        auto charisma = [](EntityHandle h) {
            Entity* e = resolve(h);
            return e ? e->currentAttributes().stats[Stats::charisma] : 0;
        };
        // Stable, so members of equal charisma keep their order on every peer.
        std::stable_sort(order.begin(), order.end(),
                         [&](EntityHandle a, EntityHandle b) { return charisma(a) < charisma(b); });
        members.assign(order.begin(), order.end());
    }
    if (mode == ControllerMode && !saved) leader->regroup();
    if (mode != SquadMode) return;
    for (EntityHandle& m : members) {
        Entity* member = resolve(m);
        // A node gone stale names the null entity: nobody to guard.
        if (m.index == 0) continue;
        EntityHandle link = member->attached;
        Entity* guard = resolve(link);
        if (link.index != 0 && guard->isSentry()) continue;
        if (link.index != 0) guard->destroy();
        Entity* sentry = entityRegistry().create(String("SentryAI"), true);
        if (!sentry) continue;
        member->setLinkedHandle(sentry->selfHandle);
        sentry->setLinkedHandle(m);
    }
}

// ---------------------------------------------------------------------------
// Queries

int32_t Player::canSeeEntity(EntityHandle target, bool livingOnly, bool forView) {
    if (!theWorld) return 0;
    if (livingOnly) {
        EntityHandle t = target;
        if (!resolve(t)->isAlive()) return 0;
    }
    int32_t best = 0;
    for (EntityHandle& m : members) {
        Entity* e = resolve(m);
        if (livingOnly && !e->isAlive()) continue;
        const int32_t seen = e->visibility(target, true, forView);
        if (seen == 1) return 1;
        if (seen == 2) best = 2;
    }
    return best;
}

int32_t Player::evaluateQuantity(const QuantityType& query, const Zone& zone) {
    const String& kind = query.type;
    const bool anywhere = isAnywhere(zone);
    auto countPoints = [&](const std::vector<Vec3>& points) {
        if (anywhere) return int32_t(points.size());
        return int32_t(std::count_if(points.begin(), points.end(), [&](const Vec3& p) { return zone.containsPoint(p); }));
    };
    if (kind == "Kills") return countPoints(killPositions);
    if (kind == "Deaths") return countPoints(deathPositions);
    if (kind == "Alive" || kind == "Selected") {
        const bool alive = kind == "Alive";
        // Selection is each peer's own interface state: in a game of several
        // humans it would part the peers, so it counts nothing there.
        if (!alive && theWorld && theWorld->isMultiplayer()) return 0;
        int32_t n = 0;
        for (EntityHandle& m : members) {
            Entity* e = resolve(m);
            if (!e) continue;
            if (alive)
                n += anywhere ? e->isAlive() : zone.containsEntity(m);
            else
                n += e->selected && (anywhere || zone.containsEntity(m));
        }
        return n;
    }
    if (isMemberKind(kind)) {
        if (members.empty()) return 0;
        int32_t sum = 0;
        for (EntityHandle& m : members)
            if (Entity* e = resolve(m)) sum += e->getQuantity(query, zone);
        // An average, signed: a squad below 0 stays below 0.
        if (query.quantity == "hitPoints") return sum / int32_t(members.size());
        return sum;
    }
    World::print("Unknown quantity type %s", kind.c_str());
    return 0;
}

// ---------------------------------------------------------------------------
// The player record

bool Player::read(BIStream& in) {
    reset();
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != "<Player>") return false;
    in >> sideName >> mode;
    // Modes 0 to 3 exist; any other from a file fails the record.
    if (mode < Disabled || mode > 3) {
        reset();
        return false;
    }
    readVec(in, startPosition);
    in >> spare;
    if (header.version >= 2) in >> controller.index >> controller.stamp;
    if (header.version >= 3) {
        in >> team;
        // The team indexes the relation tables: one past them is damage.
        if (team >= World::teamCount) {
            // The handle came from the file: the reset must not destroy
            // whatever entity it names.
            controller.clear();
            reset();
            return false;
        }
    }
    if (header.version >= 4)
        for (PlayerGroup& g : groups)
            if (!g.read(in)) return false;
    return !in.fail();
}

bool Player::write(BOStream& out) const {
    TagHeader(String("<Player>"), 4).write(out);
    out << sideName << mode;
    writeVec(out, startPosition);
    out << spare << controller.index << controller.stamp << team;
    for (const PlayerGroup& g : groups) g.write(out);
    return !out.fail();
}

// ---------------------------------------------------------------------------
// Teams

bool Team::read(BIStream& in) {
    reset();
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != "<Team>") return false;
    in >> name >> inUse;
    return !in.fail();
}

bool Team::write(BOStream& out) const {
    TagHeader(String("<Team>"), 1).write(out);
    out << name << inUse;
    return !out.fail();
}

int32_t Team::quantity(const QuantityType& query, const Zone& zone) const {
    const std::less<const Team*> before;
    if (!theWorld || before(this, theWorld->teams) || !before(this, theWorld->teams + World::teamCount)) return 0;
    const uint16_t index = uint16_t(this - theWorld->teams);
    int32_t sum = 0, count = 0;
    for (Player& p : theWorld->players) {
        if (p.team != index) continue;
        sum += p.evaluateQuantity(query, zone);
        ++count;
    }
    if (count == 0) return 0;
    return query.quantity == "hitPoints" ? sum / count : sum;
}
