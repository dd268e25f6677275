// The mission script's "<TriggerManager>" block, read into a cleared
// World's manager. Whatever the bytes: no read past them, the same answer
// from two sized files (a property's "<esh>" record needs a file that can
// seek, so an unsized one may refuse what a sized one takes, never the
// reverse), a refused block leaves the manager
// empty, an accepted one writes back the same bytes, every property
// describes itself, and 40 ticks of the script and one delivery of each
// event run clean, on a World without a handler or a root window whose
// players, Controller, actors and items the unit and Controller actions
// reach.
#include <climits>

#include "front/menu_state.h"
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/record_io.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "model/script/interface_events.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"
#include "model/script/trigger_manager.h"

namespace fuzz_trigger_manager {

namespace {

using fuzz_records::written;

// Made once: a World is large.
World& scriptWorld() {
    // Built on the first call and kept for the whole process, so state carries over between inputs
    // unless run() clears it.
    static World* w = new World();
    return *w;
}

// Every registered class with its fields away from their defaults.
std::unique_ptr<Trigger> everyProperty(const char* name, bool repeat) {
    auto t = std::make_unique<Trigger>();
    t->setName(stringOf(name));
    t->setRepeating(repeat);
    // Going through the registry's prototypes puts a newly registered class into the seeds without
    // a change here; it keeps its default fields until a branch below sets them.
    for (const auto& proto : triggerPropertyRegistry().prototypes()) {
        auto p = proto->clone();
        // The tests are separate ifs, not a chain, because one object can match several: any
        // action matches this base class and may then match its own class further down.
        if (auto* a = dynamic_cast<TriggerAction*>(p.get())) a->blocking = true;
        if (auto* v = dynamic_cast<ActionSetVariable*>(p.get())) {
            // ConditionVariable below names the same variable, "stage", so one trigger both writes
            // and tests it.
            v->variable = stringOf("stage");
            v->value = stringOf("2");
        }
        if (auto* s = dynamic_cast<ActionSetTimer*>(p.get())) {
            s->modifier.low = 4;
            s->modifier.high = 9;
            s->timer = stringOf("clock");
        }
        if (auto* w = dynamic_cast<ActionWait*>(p.get())) w->duration = 1;
        if (auto* a = dynamic_cast<ActionCenterView*>(p.get())) {
            a->players.mode = 0;
            a->unit = stringOf("hero");
        }
        if (auto* a = dynamic_cast<ActionEndMission*>(p.get())) a->exitTo = stringOf("World Map");
        if (auto* a = dynamic_cast<ActionToggleExitGrids*>(p.get())) a->on = true;
        if (auto* a = dynamic_cast<ActionSetSpeech*>(p.get())) {
            // No actor in cast() carries the tag "guard"; the two guards there answer to "guards".
            // This lookup takes the path of a name without an entity, as "radio" and "box" do,
            // while "hero" and "trader" name actors.
            a->unit = stringOf("guard");
            a->speechNode = stringOf("Gate");
            a->chatNode = stringOf("Idle");
        }
        if (auto* a = dynamic_cast<ActionSetMissionState*>(p.get())) {
            a->mission = stringOf("Dam");
            a->state = 2;
        }
        if (auto* a = dynamic_cast<ActionPlayWav*>(p.get())) {
            a->fileName = stringOf("sounds/beep.wav");
            a->soundId = 7;
            a->unit = stringOf("radio");
        }
        if (auto* a = dynamic_cast<ActionDisplayWorldText*>(p.get())) a->label = stringOf("intro");
        if (auto* a = dynamic_cast<ActionEntitySpeek*>(p.get())) {
            a->unit = stringOf("hero");
            a->key = stringOf("line1");
        }
        if (auto* a = dynamic_cast<ActionEntityChat*>(p.get())) a->unit = stringOf("guard");
        if (auto* a = dynamic_cast<ActionPlayBink*>(p.get())) a->movie = stringOf("movies/end.bik");
        if (auto* a = dynamic_cast<ActionAddExperience*>(p.get())) {
            a->unit = stringOf("guards");
            a->amount = 5000;
        }
        if (auto* a = dynamic_cast<ActionKillEntity*>(p.get())) {
            a->unit = stringOf("hero");
            a->deathType = stringOf("Fire");
        }
        if (auto* a = dynamic_cast<ActionObjectScriptState*>(p.get())) a->unit = stringOf("guards");
        if (auto* a = dynamic_cast<ActionChangeTeam*>(p.get())) {
            a->players.mode = 0;
            a->team = stringOf("Team 5");
        }
        if (auto* a = dynamic_cast<ActionSetTeamAlignment*>(p.get())) {
            a->from = 2, a->toward = 1;
            a->value = -10;
        }
        if (auto* a = dynamic_cast<ActionGiveItemToNPC*>(p.get())) {
            a->unit = stringOf("trader");
            // cast() gives the key card to the hero and the pass to the trader, so these two item
            // tags name things lying in an inventory, one in another actor's and one in the
            // receiver's own.
            a->item = stringOf("keycard");
        }
        if (auto* a = dynamic_cast<ActionGiveItemToHuman*>(p.get())) {
            a->unit = stringOf("trader");
            a->item = stringOf("pass");
        }
        if (auto* a = dynamic_cast<ControllerAction*>(p.get())) a->players.mode = 0;
        // The zone name has to match the one cast() adds, or the action would find no zone.
        if (auto* a = dynamic_cast<ControllerZoneAction*>(p.get())) a->zone = stringOf("yard");
        if (auto* a = dynamic_cast<ControllerLevelAction*>(p.get())) a->level = 15;
        if (auto* a = dynamic_cast<ActionPlayerMoveStateFollow*>(p.get())) a->follow = stringOf("hero");
        if (auto* a = dynamic_cast<ActionPlayerMoveStateWayPoint*>(p.get())) a->firstPoint = stringOf("route");
        if (auto* a = dynamic_cast<ActionPlayerPriorityKillUnit*>(p.get())) a->unit = stringOf("guards");
        // run() delivers a speech event with this same text after the ticks, so the two strings
        // have to stay equal for the condition to meet its event.
        if (auto* c = dynamic_cast<ConditionSpeechOccured*>(p.get())) c->event = stringOf("hello");
        if (auto* c = dynamic_cast<ConditionVariable*>(p.get())) c->variable = stringOf("stage");
        if (auto* c = dynamic_cast<ConditionTimer*>(p.get())) c->number = QualifiedNumber{1, 2, 5};
        if (auto* c = dynamic_cast<ConditionQuantityCheckPlayer*>(p.get())) {
            c->players.mode = 0;
            c->check = QuantityCheck{QualifiedNumber{1, 0, 3}, QuantityType{stringOf("Kills"), String()},
                                     stringOf("yard"), false};
        }
        if (auto* c = dynamic_cast<ConditionGUIOpen*>(p.get())) {
            c->gui = stringOf("Loot");
            c->otherUnit = stringOf("box");
        }
        if (auto* c = dynamic_cast<ConditionCanSee*>(p.get())) c->seen.player = 1;
        // The trigger takes ownership and p is null from here on, so fields have to be set before
        // this line.
        t->addProperty(std::move(p));
    }
    return t;
}

// The conditions on quantities, states, modes, the dialog, exit grids and
// sight with the values a file may hold that no editor writes: player
// indices past the players (255 reads as -1 anywhere it is signed), huge
// and reversed bounds, empty and unknown texts.
std::unique_ptr<Trigger> oddConditions(int variant) {
    auto t = std::make_unique<Trigger>();
    t->setName(stringOf(variant ? "odd" : "empty"));
    // Variant 0 stands for empty texts, variant 1 for texts that name nothing.
    const char* text = variant ? "No Such Thing" : "";
    const QuantityType type{stringOf(variant ? "Attribute" : ""), stringOf(variant ? "hitPoints" : "")};
    // Variant 1 has 32767 ahead of -32768, so code that expects the lower bound first meets a
    // range no number fits. Variant 0 uses 7 as the first field, with both bounds zero.
    const QualifiedNumber bounds = variant ? QualifiedNumber{1, 32767, -32768} : QualifiedNumber{7, 0, 0};
    // cast() makes four players, indices 0 to 3, so 200 and 255 both lie outside the list.
    const uint8_t mode = variant ? 9 : 3, player = variant ? 255 : 200;
    auto most = std::make_unique<ConditionTheMost>();
    most->players.mode = mode, most->players.player = player;
    most->type = type;
    most->location = stringOf(text);
    t->addProperty(std::move(most));
    // Only the player and the location are set; mode and type stay at their defaults, so the bad
    // index is also tried together with an ordinary mode.
    auto least = std::make_unique<ConditionTheLeast>();
    least->players.player = player;
    least->location = stringOf(text);
    t->addProperty(std::move(least));
    auto team = std::make_unique<ConditionQuantityCheckTeam>();
    team->team = stringOf(variant ? "Team 1" : "");
    team->check = QuantityCheck{bounds, type, stringOf(text), variant != 0};
    t->addProperty(std::move(team));
    auto players = std::make_unique<ConditionQuantityCheckPlayer>();
    // The modes differ from the shared one on purpose of coverage: variant 1 pairs mode 0 with
    // player 255, variant 0 pairs mode 4 with player 200.
    players->players.mode = variant ? 0 : 4, players->players.player = player;
    players->check = QuantityCheck{bounds, type, stringOf("Anywhere"), false};
    t->addProperty(std::move(players));
    auto unit = std::make_unique<ConditionQuantityCheckUnit>();
    unit->unit = stringOf(text);
    unit->check.has = bounds;
    t->addProperty(std::move(unit));
    auto state = std::make_unique<ConditionObjectScriptState>();
    state->unit = stringOf(text);
    state->state = variant == 0;
    t->addProperty(std::move(state));
    auto weapon = std::make_unique<ConditionWeaponModeEquals>();
    weapon->weapon = stringOf(text);
    weapon->mode = stringOf(variant ? "Reload" : "");
    t->addProperty(std::move(weapon));
    auto play = std::make_unique<ConditionWorldPlayModeEquals>();
    play->mode = stringOf(text);
    t->addProperty(std::move(play));
    auto gui = std::make_unique<ConditionGUIOpen>();
    gui->gui = stringOf(variant ? "Barter" : "");
    gui->otherUnit = stringOf(text);
    t->addProperty(std::move(gui));
    auto grids = std::make_unique<ConditionAllAliveAtExitGrids>();
    grids->players.mode = mode, grids->players.player = player;
    t->addProperty(std::move(grids));
    auto see = std::make_unique<ConditionCanSee>();
    // The seeing side keeps mode 0 while the seen side gets the odd values, so the two player sets
    // are not both out of range at once.
    see->seers.mode = 0;
    see->seen.mode = mode, see->seen.player = player;
    t->addProperty(std::move(see));
    return t;
}

// The mission flow and presentation actions with values no editor writes:
// unknown exits, huge and negative sound keys, names that climb out of
// their folder, absolute names and drive names.
std::unique_ptr<Trigger> oddActions(int variant) {
    auto t = std::make_unique<Trigger>();
    t->setName(stringOf(variant ? "odd actions" : "empty actions"));
    t->setRepeating(variant != 0);
    const char* const names[] = {"../../etc/passwd", "/abs/x.wav", "c:x.bik"};
    const char* name = variant ? names[variant % 3] : "";
    auto end = std::make_unique<ActionEndMission>();
    end->exitTo = stringOf(variant ? "Nowhere" : "");
    end->blocking = true;
    t->addProperty(std::move(end));
    auto state = std::make_unique<ActionSetMissionState>();
    // The mission name gets the same path-like text as the file names below, though it is no file
    // name itself.
    state->mission = stringOf(name);
    state->state = variant ? 1 : 0;
    t->addProperty(std::move(state));
    // The cast turns 0x80000000 into the lowest int32_t, -2147483648. It also keeps the four
    // elements of one type, without which the braced list would not compile.
    for (int32_t id : {-1, 0, 2147483647, int32_t(0x80000000u)}) {
        auto wav = std::make_unique<ActionPlayWav>();
        wav->fileName = stringOf(name);
        wav->soundId = id;
        wav->unit = stringOf(variant ? "" : "nobody");
        t->addProperty(std::move(wav));
    }
    auto text = std::make_unique<ActionDisplayWorldText>();
    text->label = stringOf(name);
    t->addProperty(std::move(text));
    auto speek = std::make_unique<ActionEntitySpeek>();
    speek->key = stringOf(name);
    t->addProperty(std::move(speek));
    auto bink = std::make_unique<ActionPlayBink>();
    bink->movie = stringOf(name);
    t->addProperty(std::move(bink));
    auto speech = std::make_unique<ActionSetSpeech>();
    speech->speechNode = stringOf(name);
    t->addProperty(std::move(speech));
    auto view = std::make_unique<ActionCenterView>();
    // These two values do not depend on the variant, so the empty trigger holds an out-of-range
    // player set too.
    view->players.mode = 9, view->players.player = 255;
    t->addProperty(std::move(view));
    return t;
}

// The unit, item, team and Controller actions with values no editor
// writes: team indices and names past the nine teams, negative and huge
// amounts and levels, tags naming nothing or several entities, player sets
// past the players.
std::unique_ptr<Trigger> oddUnitActions(int variant) {
    auto t = std::make_unique<Trigger>();
    t->setName(stringOf(variant ? "odd units" : "empty units"));
    t->setRepeating(variant != 0);
    // Variant 0 looks up an empty tag, 1 a tag nobody has, and 2 the tag shared by two actors in
    // cast().
    const char* tag = variant == 0 ? "" : variant == 1 ? "nobody" : "guards";
    // Variant 1 takes the lowest int32_t, the others the highest, so sums and negations are tried
    // at both ends of the range.
    const int32_t huge = variant == 1 ? INT32_MIN : INT32_MAX;
    const uint8_t mode = variant ? 9 : 3, player = variant ? 255 : 200;
    auto xp = std::make_unique<ActionAddExperience>();
    xp->unit = stringOf(tag);
    xp->amount = huge;
    t->addProperty(std::move(xp));
    auto kill = std::make_unique<ActionKillEntity>();
    kill->unit = stringOf(tag);
    kill->deathType = stringOf(variant ? "No Such Death" : "");
    t->addProperty(std::move(kill));
    auto state = std::make_unique<ActionObjectScriptState>();
    state->unit = stringOf(tag);
    state->state = variant == 1;
    t->addProperty(std::move(state));
    auto change = std::make_unique<ActionChangeTeam>();
    change->players.mode = mode, change->players.player = player;
    change->team = stringOf(variant ? "No Team" : "");
    t->addProperty(std::move(change));
    // With nine teams the indices run from 0 to 8, so 9 is the first one past the end and -1 the
    // first one before the start.
    for (int32_t team : {-1, 9, huge}) {
        auto align = std::make_unique<ActionSetTeamAlignment>();
        align->from = team;
        align->toward = variant;
        align->value = huge;
        t->addProperty(std::move(align));
    }
    auto toNpc = std::make_unique<ActionGiveItemToNPC>();
    toNpc->unit = stringOf(tag);
    // In variant 2 the item tag names the guards, which are actors and not collectables.
    toNpc->item = stringOf(variant == 2 ? "guards" : "keycard");
    t->addProperty(std::move(toNpc));
    auto toHuman = std::make_unique<ActionGiveItemToHuman>();
    // Variant 2 hands the hero the key card already in the hero's inventory. The other variants
    // use one tag for both receiver and item.
    toHuman->unit = stringOf(variant == 2 ? "hero" : tag);
    toHuman->item = stringOf(variant == 2 ? "keycard" : tag);
    t->addProperty(std::move(toHuman));
    auto stay = std::make_unique<ActionPlayerMoveStateStationary>();
    stay->players.mode = mode, stay->players.player = player;
    stay->zone = stringOf(tag);
    t->addProperty(std::move(stay));
    auto follow = std::make_unique<ActionPlayerMoveStateFollow>();
    follow->players.mode = 0;
    follow->follow = stringOf(tag);
    t->addProperty(std::move(follow));
    auto level = std::make_unique<ActionPlayerPriorityCommunication>();
    level->players.mode = 0;
    level->level = huge;
    t->addProperty(std::move(level));
    auto hunt = std::make_unique<ActionPlayerPriorityKillUnit>();
    hunt->players.mode = mode, hunt->players.player = player;
    hunt->unit = stringOf(tag);
    hunt->urgency = huge;
    t->addProperty(std::move(hunt));
    return t;
}

// The cast the scripts act on: the human player 1 with a member holding a
// key card, a Controller-led player 2 with two guards (one tag, several
// entities), a trader of player 3 holding a pass, and the zone "yard".
void cast(World& w) {
    // Index 0 exists but gets no settings here; the cast uses players 1 to 3, and the loop below
    // gives them the team of their own index.
    w.players.resize(4);
    w.players[1].human = 1;
    w.players[1].setSquadMode();
    for (int32_t i = 1; i < 4; ++i) w.players[size_t(i)].team = uint16_t(i);
    w.players[2].setControllerMode();
    auto actor = [&](const char* tag, int32_t player, const char* item) {
        auto* a = entityRegistry().create(stringOf("Actor"), true);
        if (!a) return;
        a->tagName = stringOf(tag);
        // The tag is registered together with the entity's handle, since setting tagName alone
        // would not enter it in the World's tags. Both guards are added under one tag.
        w.addTag(a->tagName, a->selfHandle);
        a->setStatus([&] {
            // The status is copied, changed and set again as a whole, so the fields other than
            // hitPoints keep the values the actor was made with.
            ActorStatus s = a->status();
            s.hitPoints = 10;
            return s;
        }());
        // Actor and player refer to each other: the index on the actor and the handle in the
        // player's member list have to name the same pair.
        a->playerIndex = player;
        w.players[size_t(player)].addMember(a->selfHandle);
        // An actor without an item is complete at this point; the guards leave here.
        if (!item) return;
        Entity* c = entityRegistry().create(stringOf("Collectable"), true);
        if (!c) return;
        c->tagName = stringOf(item);
        w.addTag(c->tagName, c->selfHandle);
        EntityHandle stack;
        a->addToInventory(c->selfHandle, stack, 1, 0);
    };
    actor("hero", 1, "keycard");
    actor("guards", 2, nullptr);
    actor("guards", 2, nullptr);
    actor("trader", 3, "pass");
    Zone yard;
    // Only the name is set. That is enough for a lookup by name; the rest of the zone stays at its
    // defaults.
    yard.name = stringOf("yard");
    w.zones.push_back(yard);
}

std::string header(const char* tag, const char* version) {
    // The tag and the version text each end in a zero byte. Those are added as counted strings,
    // because a "\0" literal would append nothing. "<Trigger>" with "4" gives 12 bytes: 9, a zero,
    // the digit, a zero.
    return std::string(tag) + std::string(1, '\0') + version + std::string(1, '\0');
}

// Lowest byte first, whatever the machine's own order: u32(4) gives the bytes 4, 0, 0, 0.
std::string u32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

}  // namespace

void run(const uint8_t* data, size_t size) {
    // Inputs above 1048576 bytes are skipped before any global is touched, so this return has
    // nothing to restore.
    if (size > (1u << 20)) return;
    QuietWarnings quiet;
    World& w = scriptWorld();
    // theWorld is swapped for the script World and put back on the last line. A return added in
    // between would leave the global changed for whatever runs next.
    World* old = theWorld;
    theWorld = &w;
    // The World is reused, so it has to be emptied before cast(): that call appends a zone and
    // registers tags, which would otherwise pile up from input to input.
    w.clear();
    // Headless, as a replay runs: the actions meet no interface.
    w.handler = nullptr;
    // The exit grids on, so their condition walks the squads.
    w.exitGrids = 1;
    // The cast has to stand before the ticks below, as the scripts look up its tags, players and
    // zone by name.
    cast(w);
    // The same bytes go into three managers: the World's own, which later runs, and these two,
    // which only show whether other kinds of file give the same answer.
    TriggerManager other, unsized;
    auto* file = new RamFile;
    file->open(data, int32_t(size));
    BIStream in(file, Stream::Attach::adopt);
    const bool ok = w.triggers.read(in);
    // The position has to lie within the data whether or not the block was accepted.
    FUZZ_CHECK(file->tell() >= 0 && size_t(file->tell()) <= size);
    auto* copy = new StringFile;
    copy->write(data, int32_t(size));
    // Writing leaves the position behind the data, so the copy has to be rewound before it is
    // read.
    copy->seek(0);
    BIStream copyIn(copy, Stream::Attach::adopt);
    FUZZ_CHECK(other.read(copyIn) == ok);
    BIStream unsizedIn(new UnsizedFile(data, size), Stream::Attach::adopt);
    // Reads as an implication: if the unsized file is accepted, the sized one must have been too.
    // A refusal by the unsized file alone passes.
    FUZZ_CHECK(!unsized.read(unsizedIn) || ok);
    if (!ok) {
        FUZZ_CHECK(w.triggers.triggerCount() == 0 && other.triggerCount() == 0);
    } else {
        // The second write is compared with this first one and not with the input, because a block
        // of an older version need not be written back in its old form.
        const std::string back = written([&](BOStream& o) { w.triggers.write(o); });
        TriggerManager again;
        auto* backFile = new RamFile;
        backFile->open(back.data(), int32_t(back.size()));
        BIStream backIn(backFile, Stream::Attach::adopt);
        FUZZ_CHECK(again.read(backIn));
        FUZZ_CHECK(written([&](BOStream& o) { again.write(o); }) == back);
        // The texts are thrown away; building them from odd indices and unknown names is the test.
        // It happens before the ticks, on the script as it was read.
        for (Trigger* t : w.triggers.getTriggers()) {
            for (TriggerProperty* p : t->getConditions()) (void)p->description();
            for (TriggerProperty* p : t->getActions()) (void)p->description();
        }
        for (int i = 0; i < 40; ++i) {
            w.triggers.update();
            // The loop moves the World's clock itself, one tick length after each update, so that
            // actions and conditions depending on time can get further than their first step.
            w.tickTime += w.tickLength;
        }
        // The events come after the ticks, and "hello" is the text that everyProperty() listens
        // for. The null handles stand for events without an entity. One more update then lets the
        // script act on what was delivered.
        w.triggers.speechOccured(stringOf("hello"));
        w.triggers.skillUsed(EntityHandle(), EntityHandle(), stringOf("sneak"));
        w.triggers.rightClickOnTab(EntityHandle());
        w.triggers.update();
    }
    // The script is dropped while theWorld still points to the World it ran in.
    w.triggers.clear();
    // What the actions leave for the interface and the menus.
    resetInterfaceEvents();
    // These are globals outside the World, so w.clear() in the next run would not reset them and
    // one input could affect the next.
    queuedMovie = String();
    showDeathScreen = 0;
    showWinScreen = 0;
    theWorld = old;
}

// The trigger file driver wraps these same blocks into its own seeds, so a block added here
// reaches both drivers.
std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    TriggerManager m;
    // Written before any trigger is added, which gives the empty block; the same manager is then
    // filled for the next seed.
    seeds.push_back(written([&](BOStream& o) { m.write(o); }));
    m.addTrigger(everyProperty("every", true));
    m.addTrigger(everyProperty("once", false));
    seeds.push_back(written([&](BOStream& o) { m.write(o); }));
    TriggerManager odd;
    odd.addTrigger(oddConditions(0));
    odd.addTrigger(oddConditions(1));
    seeds.push_back(written([&](BOStream& o) { odd.write(o); }));
    TriggerManager actions;
    actions.addTrigger(oddActions(0));
    actions.addTrigger(oddActions(1));
    actions.addTrigger(oddActions(2));
    // Kept in a variable because a later seed is made by patching these bytes.
    std::string actionBytes = written([&](BOStream& o) { actions.write(o); });
    seeds.push_back(actionBytes);
    TriggerManager units;
    for (int variant : {0, 1, 2}) units.addTrigger(oddUnitActions(variant));
    seeds.push_back(written([&](BOStream& o) { units.write(o); }));
    // A state text that is none of the three, of the same length.
    for (size_t at = actionBytes.find("UnCovered"); at != std::string::npos; at = actionBytes.find("UnCovered", at))
        actionBytes.replace(at, 9, "Uncovered");
    // Texts are stored behind their length, so swapping 9 characters for 9 leaves the rest of the
    // block readable. The search ends because the new spelling no longer matches the old one.
    seeds.push_back(actionBytes);
    // Versions 1 and 3, an unknown key, and an action in the condition
    // section.
    ConditionAlways always;
    ActionWait wait;
    // A single property as the registry writes it, key first, to be set into the hand-made blocks
    // below.
    const std::string alwaysBytes = written([&](BOStream& o) { TriggerPropertyRegistry::write(o, always); });
    const std::string waitBytes = written([&](BOStream& o) { TriggerPropertyRegistry::write(o, wait); });
    // A text is its length followed by its characters, without a closing zero.
    const std::string name = u32(4) + "door";
    // The explicit length is needed: the first byte is zero, so without it the string would come
    // out empty.
    const std::string times = std::string("\0\0\x80\x3f\0\0\0\0", 8);
    // Three triggers in one block, of versions 1, 3 and 4. Version 1 has one byte after the times,
    // the others two, and version 3 also carries the text "old". In the last one the first 8 bytes
    // of the wait action give way to the key "Mystery", so an unknown key is followed by a real
    // body; that 8 depends on what the registry writes first for ActionWait.
    seeds.push_back(header("<TriggerManager>", "1") + u32(3) +                                    //
                    header("<Trigger>", "1") + name + times + '\0' + u32(0) + u32(1) + alwaysBytes +  //
                    header("<Trigger>", "3") + name + times + '\0' + '\1' + u32(3) + "old" + u32(0) + u32(2) +
                    alwaysBytes + waitBytes +  //
                    header("<Trigger>", "4") + name + times + '\0' + '\0' + u32(0) + u32(2) + u32(7) + "Mystery" +
                    waitBytes.substr(8) + alwaysBytes);
    // Huge counts.
    seeds.push_back(header("<TriggerManager>", "1") + u32(0xFFFFFFF0u));
    // Here the trigger count is honest and the count inside the trigger is huge. 0x7FFFFFFF stays
    // positive as a signed number, while 0xFFFFFFF0 in the seed before turns into -16, so both
    // signs are covered.
    seeds.push_back(header("<TriggerManager>", "1") + u32(1) + header("<Trigger>", "4") + name + times + '\0' +
                    '\0' + u32(0x7FFFFFFFu));
    return seeds;
}

}  // namespace fuzz_trigger_manager
