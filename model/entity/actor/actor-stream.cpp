// The actor's persistence: its keyed schema, the "<actor>" block that
// carries the path of a move in progress, and the fix-ups that rebuild
// after a load what is not stored (statistics of the race, posture, sprite,
// the corpse's flattened box and last death frame, override items, the
// level a designer set).
//
// One schema serves every mode of the stream, so it keeps the actor's
// members apart from the values it declares: computed and converted fields
// (the gender, the death type, the byte flags, the 64-bit times) are
// declared on locals and written back only when the stream reads or
// exchanges. Writing, describing or dumping an actor never changes it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "model/core/character_sprite.h"
#include "model/core/game_data.h"
#include "model/core/tables.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "model/world/world-file.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"

namespace {

constexpr int32_t shownBoth = InstanceField | ClassField;
constexpr char blockTag[] = "<actor>";
constexpr int32_t blockVersion = 1;
// The entity table's slot count: no list of links can name more entities.
constexpr int32_t maxEffects = 65536;

const char* const deathTypes[] = {"Normal", "Explode", "Cutinhalf", "Electrify", "Melt", "Fire", "Riddled", "Bighole"};
constexpr int32_t deathTypeCount = int32_t(sizeof(deathTypes) / sizeof(deathTypes[0]));
const char* const slotKeys[Actor::slotCount] = {"Hand1", "Hand2", "Armour"};
const char* const overrideFlagKeys[Actor::slotCount] = {"Hand1_override", "Hand2_override", "Armour_override"};
const char* const overrideItemKeys[Actor::slotCount] = {"Hand1_", "Hand2_", "Armour_"};

bool changes(const EntityStream& s) { return s.mode == EntityStream::Read || s.mode == EntityStream::Exchange; }
bool editorMode(const EntityStream& s) { return s.mode == EntityStream::Describe || s.mode == EntityStream::Exchange; }

// A byte flag declared as a bool.
void flagField(EntityStream& s, const char* name, uint8_t& value, int32_t flags) {
    bool on = value != 0;
    s.field(name, &on, false, KindBool, flags);
    if (changes(s)) value = on ? 1 : 0;
}

// A 64-bit value as two int keys, name + "Lo" and name + "Hi", never shown.
void wideField(EntityStream& s, const char* name, int64_t& value, int64_t def) {
    char lowKey[48], highKey[48];
    std::snprintf(lowKey, sizeof lowKey, "%sLo", name);
    std::snprintf(highKey, sizeof highKey, "%sHi", name);
    const uint64_t bits = uint64_t(value), defBits = uint64_t(def);
    int32_t low = int32_t(uint32_t(bits)), high = int32_t(uint32_t(bits >> 32));
    s.field(lowKey, &low, int32_t(uint32_t(defBits)), KindInt, 0);
    s.field(highKey, &high, int32_t(uint32_t(defBits >> 32)), KindInt, 0);
    if (changes(s)) value = int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low));
}

String sexText(int32_t sex) { return String(sex >= 0 && sex <= 2 ? Traits::sexNames[sex] : Traits::sexNames[0]); }

// The sex a gender text names, or -1 for any other text.
int32_t sexOfText(const String& text) {
    for (int32_t i = 0; i < 3; ++i)
        if (text == Traits::sexNames[i]) return i;
    return -1;
}

// "None", then the names the World's speech nodes give.
std::vector<String> nodeChoices(bool speech) {
    std::vector<String> out{String("None")};
    if (theWorld) {
        if (speech)
            theWorld->collectSpeechNames(out);
        else
            theWorld->collectChatNames(out);
    }
    return out;
}

// A live entity behind the handle, of that class when one is named.
bool holds(EntityHandle h, const char* className = nullptr) {
    Entity* e = Actor::liveHandle(h);
    return e && !e->deleted && (!className || e->getClassType().name() == className);
}

}  // namespace

void Actor::stream(EntityStream& s) {
    const bool changing = changes(s);
    const bool editor = editorMode(s);

    s.beginClassGroup("Actor");
    s.beginGroup("Race");
    s.field("Level", &level_, 0, KindInt, shownBoth);
    String race = itemType;
    s.fieldChoice("Race Type", &race, String("ZEM"), editor ? gameData.raceNames : std::vector<String>(), 230,
                  shownBoth);
    if (changing) itemType = race;
    flagField(s, "Turret Armed", turretArmed, shownBoth);
    // The sex is compared once the whole schema has run: the base block
    // read below must not undo the field's value.
    const int32_t oldSex = attributes.base.traits[Traits::sex];
    String gender = sexText(oldSex);
    std::vector<String> genders;
    if (editor)
        for (const char* name : Traits::sexNames) genders.emplace_back(name);
    s.fieldChoice("Gender", &gender, String("male"), genders, 60, shownBoth);
    s.fieldText("Character Key", &characterKey, String(), shownBoth);
    const int32_t named = sexOfText(gender);
    const int32_t wantedSex = named >= 0 ? named : oldSex;

    s.beginGroup("NPC Speech");
    // An entity file applied over a placed actor keeps its own posture and
    // speech entries.
    if (!(s.mode == EntityStream::Read && s.skipInstance)) {
        s.fieldText("Start Posture", &startPosture, String("Stand"), ClassField);
        s.fieldText("Chat Node", &chatNodeName, String("None"), ClassField);
        s.fieldText("Speech Node", &speechNodeName, String("None"), ClassField);
    }
    if (editor) {
        const std::vector<String> postures{String("Stand"), String("Crouch"), String("Prone")};
        s.fieldChoice("Start Posture", &startPosture, String("Stand"), postures, 0, InstanceField);
        s.fieldChoice("Chat Node", &chatNodeName, String("None"), nodeChoices(false), 0, InstanceField);
        s.fieldChoice("Speech Node", &speechNodeName, String("None"), nodeChoices(true), 0, InstanceField);
    }
    flagField(s, "Enable Script Events", enableScriptEvents, shownBoth);
    flagField(s, "Can Barter", canBarter_, shownBoth);
    flagField(s, "Can Gamble", canGamble_, shownBoth);

    // An entity file's damaged companion image takes the companion with it,
    // where a file without the key leaves the actor the one it had: it gets
    // a new one, or saving it and reading that back would not give the
    // same actor.
    const bool embedding = s.mode == EntityStream::Read && s.embedOwned;
    const bool minded = embedding && holds(attached);
    Entity::stream(s);
    if (minded && !holds(attached)) {
        Entity* made = entityRegistry().create(String("BaseAI"), true);
        attached = made ? made->selfHandle : EntityHandle();
        if (Entity* mind = brain(); mind && attached.index != 0) mind->setLinkedHandle(selfHandle);
    }

    s.field("GuiSlot", &guiSlot, 0, KindInt, 0);
    flagField(s, "Selected", selected, 0);
    flagField(s, "Always Friend", alwaysFriend, InstanceField);

    s.beginGroup("Corpse");
    flagField(s, "Make Dead", makeDead, shownBoth);
    // Files hold "Normal" for the ordinary death, memory the empty text.
    String death = deathType.isEmpty() ? String("Normal") : deathType;
    std::vector<String> deaths;
    if (editor)
        for (const char* name : deathTypes) deaths.emplace_back(name);
    s.fieldChoice("Death Type", &death, String("Normal"), deaths, 18 * deathTypeCount + 5, shownBoth);
    if (changing) deathType = death == "Normal" ? String() : death;
    flagField(s, "Unconcious", unconscious, shownBoth);
    s.field("UnconciousTime", &unconsciousTime, 0.0f, KindFloat, shownBoth);
    for (int32_t i = 0; i < injuredCount; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "Injured %s", Tables::bodyLocations[i].name);
        flagField(s, name, injured[size_t(i)], i == 0 ? 0 : shownBoth);
    }
    wideField(s, "NextPoisonThink", nextPoisonThink, 0);

    s.beginGroup("Equipped");
    for (int32_t slot = 0; slot < slotCount; ++slot) s.fieldOwnedEntity(slotKeys[slot], &equipped[size_t(slot)], ClassField);
    for (int32_t slot = 0; slot < slotCount; ++slot) {
        flagField(s, overrideFlagKeys[slot], overrideFlags[size_t(slot)], InstanceField);
        s.fieldOwnedEntity(overrideItemKeys[slot], &overrideItems[size_t(slot)], InstanceField);
    }
    int32_t hand = currentHand;
    s.field("CurrentHand", &hand, 0, KindInt, 0);
    if (changing) currentHand = uint8_t(hand);
    // The same for the inventory, which an image of another class does not
    // stand in for.
    const bool carried = embedding && holds(inventory, "Inventory");
    s.fieldEntityLink("Inventory", &inventory, false);
    if (carried && !holds(inventory, "Inventory")) {
        if (Entity* other = liveHandle(inventory); other && !other->deleted) other->destroy();
        Entity* made = entityRegistry().create(String("Inventory"), true);
        inventory = made ? made->selfHandle : EntityHandle();
    }
    s.fieldEntityLink("unarmedSlot1", &unarmedSlot1, false);
    s.fieldEntityLink("unarmedSlot2", &unarmedSlot2, false);
    s.fieldText("Posture", &posture, String("Stand"), 0);
    s.fieldText("CurrentAction", &currentAction, String(), 0);
    s.fieldEntityLink("SneakLink", &sneakLink, false);
    flagField(s, "deactivated", deactivated, 0);
    s.field("selectedStance", &selectedStance_, 0, KindInt, 0);
    s.field("wantedStance", &wantedStance, 0, KindInt, 0);
    s.field("Stand Height", &standHeight, 9, KindInt, 0);
    wideField(s, "TimeSinceRun", timeSinceRun, -10);

    s.beginClassGroup("Attributes");
    s.fieldStruct("Attributes", &attributes.base, false);
    s.beginClassGroup("Modifiers");
    s.fieldStruct("Modifiers", &attributes.modifiers, false);
    s.beginClassGroup("Current Attributes");
    s.fieldStruct("Current Attributes", &status_, false);

    flagField(s, "Loner", loner, 0);
    flagField(s, "Leader", leader, 0);
    flagField(s, "Team", team, 0);
    flagField(s, "Vat Skin", vatSkin, 0);
    wideField(s, "Next Check", nextCheck, 0);
    s.field("AttackDirx", &attackDirection.x, 0.0f, KindFloat, 0);
    s.field("AttackDiry", &attackDirection.y, 0.0f, KindFloat, 0);
    s.field("AttackDirz", &attackDirection.z, 0.0f, KindFloat, 0);

    char linkKey[32];
    if (s.mode == EntityStream::Write) {
        int32_t count = int32_t(std::min<size_t>(effects.size(), size_t(maxEffects)));
        s.field("effectsSz", &count, 0, KindInt, 0);
        for (int32_t i = 0; i < count; ++i) {
            EntityHandle link = effects[size_t(i)];
            std::snprintf(linkKey, sizeof linkKey, "effectLink_%d", int(i));
            s.fieldEntityLink(linkKey, &link, false);
        }
    } else if (s.mode == EntityStream::Read) {
        int32_t count = 0;
        s.field("effectsSz", &count, 0, KindInt, 0);
        // A stored count is only as good as the keys the record holds.
        const int32_t held = int32_t(std::min<size_t>(s.keys.size(), size_t(maxEffects)));
        count = std::clamp(count, 0, held);
        for (int32_t i = 0; i < count; ++i) {
            EntityHandle link;
            std::snprintf(linkKey, sizeof linkKey, "effectLink_%d", int(i));
            s.fieldEntityLink(linkKey, &link, false);
            effects.push_back(link);
        }
    }

    if (worldSavedGame && (s.mode == EntityStream::Read || s.mode == EntityStream::Write)) streamSavedState(s);

    if (changing && wantedSex != attributes.base.traits[Traits::sex]) {
        attributes.base.traits[Traits::sex] = wantedSex;
        attributes.update();
    }
}

namespace {

// A handle kept exactly as it is (index and stamp): orders name entities
// that may be gone by the time they run, and the record travels unchanged.
void handleField(EntityStream& s, const char* name, EntityHandle& h) {
    // The handle's value: index high, stamp low.
    int32_t packed = int32_t(h.value());
    s.field(name, &packed, 0, KindInt, 0);
    if (changes(s)) h = EntityHandle(uint16_t(packed), uint16_t(uint32_t(packed) >> 16));
}

float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

// A running route search as a nested record: its whole state in the
// record's private bytes.
struct SearchRecord : EntityStreamStruct {
    PathPlanner* planner = nullptr;
    bool read = false;
    void writeBlob(BOStream& out) override { planner->writeSearch(out); }
    void readBlob(BIStream& in) override { read = planner->readSearch(in); }
};

// A combat message as keys under a prefix: an attack between its start and
// the frame that releases it, and the hit that later blood and fumbles
// read, both outlive the tick. Reading replaces the message whole.
void combatMessageFields(EntityStream& s, const char* prefix, CombatMessage& m) {
    const bool reading = s.mode == EntityStream::Read;
    char key[48];
    const auto named = [&key, prefix](const char* part) {
        std::snprintf(key, sizeof key, "%s %s", prefix, part);
        return key;
    };
    CombatMessage v = reading ? CombatMessage() : m;
    handleField(s, named("Attacker"), v.attacker);
    handleField(s, named("Target"), v.target);
    handleField(s, named("Weapon"), v.weapon);
    handleField(s, named("Second"), v.secondHandle);
    s.field(named("Origin"), &v.origin, Vec3(), KindColour, 0);
    s.field(named("Aim"), &v.aimPoint, Vec3(), KindColour, 0);
    s.field(named("Amount"), &v.amount, 0, KindInt, 0);
    int32_t hit = v.critical.hitEffects, fumble = v.critical.fumbleEffects,
            extra = int32_t(v.critical.extraEffects);
    s.field(named("Hit Effects"), &hit, 0, KindInt, 0);
    s.field(named("Fumble Effects"), &fumble, 0, KindInt, 0);
    s.field(named("Extra Effects"), &extra, 0, KindInt, 0);
    s.field(named("Location"), &v.location, 0, KindInt, 0);
    s.field(named("Rounds"), &v.rounds, 1, KindInt, 0);
    int32_t count = int32_t(std::min<size_t>(v.hitList.size(), size_t(maxEffects)));
    s.field(named("Hits"), &count, 0, KindInt, 0);
    if (reading) count = std::clamp(count, 0, int32_t(std::min<size_t>(s.keys.size(), size_t(maxEffects))));
    for (int32_t i = 0; i < count; ++i) {
        char hitKey[48];
        std::snprintf(hitKey, sizeof hitKey, "%s Hit_%d", prefix, int(i));
        if (reading && !s.keys.find(hitKey)) break;
        int32_t entry = reading ? 0 : int32_t(v.hitList[size_t(i)]);
        // No default an entry can take: the key is always written.
        s.field(hitKey, &entry, INT32_MIN, KindInt, 0);
        if (reading) v.hitList.push_back(uint32_t(entry));
    }
    if (!reading) return;
    const auto finite = [](const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
    if (!finite(v.origin)) v.origin = Vec3();
    if (!finite(v.aimPoint)) v.aimPoint = Vec3();
    v.critical.hitEffects = uint16_t(hit);
    v.critical.fumbleEffects = uint8_t(fumble);
    v.critical.extraEffects = uint32_t(extra);
    m = std::move(v);
}

}  // namespace

void Actor::streamSavedState(EntityStream& s) {
    const bool reading = s.mode == EntityStream::Read;
    flagField(s, "Sequence Ended", sequenceEnded, 0);
    flagField(s, "Running", running, 0);
    handleField(s, "Use Target", useTarget);
    handleField(s, "Use Item", useItem);
    handleField(s, "Skill Target", skillTarget);
    handleField(s, "Pending Item", pendingItem);
    handleField(s, "Found Trap Item", foundTrapItem);
    s.field("Pending Count", &pendingCount, 0, KindInt, 0);
    float debt = timeDebt, start = orderStartTime, hold = sequenceHoldTime;
    s.field("Time Debt", &debt, 0.0f, KindFloat, 0);
    s.field("Order Start Time", &start, 0.0f, KindFloat, 0);
    s.field("Sequence Hold Time", &hold, 0.0f, KindFloat, 0);
    s.field("Blocked Count", &blockedCount, 0, KindInt, 0);
    s.field("Blocked Waits", &blockedWaits, 0, KindInt, 0);
    if (reading) blockedWaits = std::clamp(blockedWaits, 0, maxBlockedWaits);
    s.field("Waypoint Index", &waypointIndex_, -1, KindInt, 0);
    Vec3 home = controllerPoint;
    s.field("Home Spot", &home, Vec3(), KindColour, 0);
    if (reading) {
        timeDebt = finiteOrZero(debt);
        orderStartTime = finiteOrZero(start);
        sequenceHoldTime = finiteOrZero(hold);
        controllerPoint = std::isfinite(home.x) && std::isfinite(home.y) && std::isfinite(home.z) ? home : Vec3();
    }

    // The waiting orders, each record field by field with its stop distance.
    char key[40];
    const auto orderKey = [&key](int32_t i, const char* part) {
        std::snprintf(key, sizeof key, "Order_%d %s", int(i), part);
        return key;
    };
    int32_t count = int32_t(std::min<size_t>(orders.size(), size_t(maxEffects)));
    s.field("Order Count", &count, 0, KindInt, 0);
    if (reading) {
        orders.clear();
        // Bounded by the keys the record holds, never by the count alone.
        count = std::clamp(count, 0, int32_t(std::min<size_t>(s.keys.size(), size_t(maxEffects))));
    }
    for (int32_t i = 0; i < count; ++i) {
        if (reading && !s.keys.find(orderKey(i, "Type"))) break;
        Order o = reading ? Order() : orders[size_t(i)];
        int32_t type = o.record.type, flags = int32_t(o.record.flags);
        // No default a type can take: the key is always written.
        s.field(orderKey(i, "Type"), &type, -1, KindInt, 0);
        handleField(s, orderKey(i, "Actor"), o.record.actor);
        handleField(s, orderKey(i, "Second"), o.record.second);
        handleField(s, orderKey(i, "Target"), o.record.target);
        s.field(orderKey(i, "Point"), &o.record.point, Vec3(), KindColour, 0);
        s.field(orderKey(i, "Flags"), &flags, 0, KindInt, 0);
        s.field(orderKey(i, "Stop"), &o.stopDistance, 0.0f, KindFloat, 0);
        if (!reading) continue;
        o.record.type = uint16_t(type);
        o.record.flags = uint32_t(flags);
        orders.push_back(o);
    }
    combatMessageFields(s, "Attack", outgoingMessage);
    combatMessageFields(s, "Hit", receivedMessage);

    // The finished route's request (the block holds only its corners).
    SavedRoute route;
    const bool routed = path && path->isDone();
    if (!reading && routed) route = SavedRoute{path->goal, path->getCost(), path->probeFlagB, 1};
    if (reading || routed) {
        int32_t flags = route.turnBased ? 2 : 1;
        // No default a route can take: the keys are always written.
        s.field("Route Flags", &flags, 0, KindInt, 0);
        s.field("Route Goal X", &route.goal.x, INT32_MIN, KindInt, 0);
        s.field("Route Goal Y", &route.goal.y, INT32_MIN, KindInt, 0);
        s.field("Route Goal Z", &route.goal.z, INT32_MIN, KindInt, 0);
        s.field("Route Cost", &route.cost, -1.0f, KindFloat, 0);
        if (reading) {
            route.turnBased = flags == 2 ? 1 : 0;
            route.pending = flags != 0 && std::isfinite(route.cost) ? 1 : 0;
            savedRoute_ = route;
        }
    }
    // The move's arrival radius, finished route or search. Saves from
    // before it was kept read 0: arrived within 1.5 as ever.
    if (reading || path) {
        float radius = routeRadius;
        s.field("Route Radius", &radius, 0.0f, KindFloat, 0);
        if (reading) routeRadius = std::isfinite(radius) && radius > 0.0f ? radius : 0.0f;
    }
    // A route search still running goes on from where it stood: started
    // again it would probe a map that has moved on meanwhile.
    constexpr const char* searchKey = "Route Search";
    if (!reading && path && !path->isDone()) {
        SearchRecord record;
        record.planner = path.get();
        s.fieldStruct(searchKey, &record, true);
    } else if (reading) {
        savedSearch_.reset();
        if (s.keys.find(searchKey)) {
            const Integer3 size{bounds.x1 - bounds.x0, bounds.y1 - bounds.y0, bounds.z1 - bounds.z0};
            auto planner =
                std::make_unique<PathPlanner>(size, this, CharacterSprite::hasStance(itemType, String("Climb")));
            SearchRecord record;
            record.planner = planner.get();
            s.fieldStruct(searchKey, &record, true);
            if (record.read) savedSearch_ = std::move(planner);
        }
    }
    if (reading)
        savedMoment_ = SavedMoment{sequenceEnded, running,       orderStartTime,    sequenceHoldTime,
                                   orders,        posture,       currentAction,     wantedStance,
                                   selectedStance_, status_.hitPoints, makeDead, 1};
}

void Actor::restoreSavedState() {
    Entity::restoreSavedState();
    if (!savedMoment_.pending) return;
    SavedMoment saved = std::move(savedMoment_);
    savedMoment_ = SavedMoment();
    sequenceEnded = saved.sequenceEnded;
    running = saved.running;
    orderStartTime = saved.orderStartTime;
    sequenceHoldTime = saved.sequenceHoldTime;
    orders = std::move(saved.orders);
    posture = saved.posture;
    currentAction = saved.currentAction;
    wantedStance = saved.wantedStance;
    selectedStance_ = saved.selectedStance;
    status_.hitPoints = saved.hitPoints;
    makeDead = saved.makeDead;
}

// ---------------------------------------------------------------------------
// The "<actor>" block

void Actor::writeBlock(BOStream& out) {
    TagHeader(String(blockTag), blockVersion).write(out);
    if (path && path->isDone()) {
        out << uint8_t(1);
        path->write(out);
    } else {
        out << uint8_t(0);
    }
}

void Actor::readBlock(BIStream& in) {
    const SavedRoute route = savedRoute_;
    savedRoute_ = SavedRoute();
    std::unique_ptr<PathPlanner> search = std::move(savedSearch_);
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != blockTag) {
        path.reset();
        return;
    }
    uint8_t hasRoute = 0;
    in >> hasRoute;
    if (in.fail()) return;
    if (hasRoute == 0) {
        if (search) path = std::move(search);
        return;
    }
    // The planner's destructor frees the node sets of a running search.
    path.reset();
    const Integer3 size{bounds.x1 - bounds.x0, bounds.y1 - bounds.y0, bounds.z1 - bounds.z0};
    auto planner = std::make_unique<PathPlanner>(size, this, CharacterSprite::hasStance(itemType, String("Climb")));
    if (!planner->read(in)) return;
    if (route.pending) {
        planner->goal = route.goal;
        planner->cost = route.cost;
        planner->probeFlagB = route.turnBased;
    }
    path = std::move(planner);
}

// ---------------------------------------------------------------------------
// Fix-ups after loading

void Actor::postLoad() {
    Entity::postLoad();
    // Links read with the record name entities of the same file: one that
    // does not resolve now never will.
    std::erase_if(effects, [](EntityHandle h) { return liveHandle(h) == nullptr; });
    healthThresholds = 0;
    attributes.setRace(itemType, false);
    // A saved game holds the punch and kick the actor fought with, in their
    // slots: loading new ones would move them to other slots and shift the
    // slots of every entity made after. Only a missing one is made anew.
    if (!worldStartingSavedGame || !liveHandle(unarmedSlot1) || !liveHandle(unarmedSlot2)) loadUnarmedWeapons();

    if (!worldStartingSavedGame) posture = startPosture;
    if (posture == "Stand" || posture == "Crouch" || posture == "Prone") wantedStance = selectedStance_ = stanceCode(posture);
    setSprite(String());

    const bool dead = !isAlive();
    if (dead) {
        posture = "Stand";
        playAnimation(String("Death"), deathType);
        // A corpse lies flat: no height, the box centred on the position.
        const int32_t width = bounds.x1 - bounds.x0;
        const int32_t depth = bounds.z1 - bounds.z0;
        bounds.y1 = bounds.y0;
        centreOffset = Vec3(-float(width) / 8.0f, 0.0f, -float(depth) / 8.0f);
        if (isRegistered()) updateMapBounds();
        tileFlags |= 1;
        if (mapFlags & 0x18)
            mapFlags |= 0x08;
        else
            mapFlags &= uint8_t(~0x08);
        if (mapFlags & 0x08)
            mapFlags &= uint8_t(~0x04);
        else
            mapFlags |= 0x04;
    } else if (isAsleepOrUnconscious()) {
        playAnimation(String("Fallenforward"), String());
    } else {
        playAnimation(currentAction, String());
    }

    if (dead) {
        status_.hitPoints = 0;
        sequenceEnded = 0;
        // The corpse shows the last frame of its death at once. A sequence
        // that never ends (a looping fallback) stays where the steps leave it.
        const size_t codes = sequence.steps.size();
        for (size_t i = 0; i < codes && sequenceEnded == 0; ++i) {
            stepSequence();
            if (Entity* shown = liveHandle(overlay)) shown->stepSequence();
        }
        if (sequenceEnded == 0) {
            Log::reportTo(warningLog, "game/entity/actor", 0, "%s: death sequence %s does not end",
                          displayName.c_str(), sequenceName.c_str());
        }
    }

    for (int32_t slot = 0; slot < slotCount; ++slot) {
        EntityHandle& item = equipped[size_t(slot)];
        if (overrideFlags[size_t(slot)]) {
            // Once in the slot the override is the actor's item like any
            // other: a later load must not replace what the player put there.
            if (Entity* old = liveHandle(item)) old->destroy();
            item = overrideItems[size_t(slot)];
            overrideFlags[size_t(slot)] = 0;
            overrideItems[size_t(slot)].clear();
        }
        Entity* held = liveHandle(item);
        if (held && !held->isCollectable()) {
            say("invalid slot item");
            held->destroy();
            item.clear();
        }
    }

    canClimb = CharacterSprite::hasStance(itemType, String("Climb")) ? 1 : 0;
    canCrouch = CharacterSprite::hasStance(itemType, String("Crouch")) ? 1 : 0;
    // A saved game holds the raised character already: raising it again
    // would heal it and spend the points its player kept.
    if (level_ > 0 && !worldStartingSavedGame) raiseToSetLevel();
    // A saved game keeps the points its actor had, mid-round or not.
    if (!worldStartingSavedGame) status_.actionPoints = maxActionPoints();
}
