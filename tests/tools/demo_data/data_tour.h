#pragma once
// The data tour: every loader, window and message code of the program run
// once over the set, so that every name it loads is asked for. One line per
// loader or screen; each issue that adds a screen or a loader adds its line
// (art, cursors and media in data_tour_art.h).
#include <vector>

#include "model/text/language.h"
#include "model/core/action_result.h"
#include "model/core/combat.h"
#include "model/core/game_data.h"
#include "model/core/messages.h"
#include "model/options/options.h"
#include "model/core/tables.h"
#include "play/gui/wtarget.h"
#include "model/net/client.h"
#include "model/net/server.h"
#include "tests/model/world/world_test_kit.h"
#include "model/script/trigger_manager.h"
#include "editor/wtrigger_menu.h"
#include "tests/tools/demo_data/data_tour_art.h"
#include "tests/tools/demo_data/data_tour_menus.h"
#include "tests/tools/demo_data/data_tour_bodies.h"
#include "tests/tools/demo_data/data_tour_developer.h"
#include "tests/tools/demo_data/data_tour_editor.h"
#include "tests/tools/demo_data/data_tour_entities.h"
#include "tests/tools/demo_data/data_tour_map_view.h"
#include "tests/tools/demo_data/data_tour_multiplayer.h"
#include "tests/tools/demo_data/data_tour_root.h"
#include "tests/tools/demo_data/data_tour_skirmish.h"
#include "tests/tools/demo_data/data_tour_step.h"
#include "tests/tools/demo_data/data_tour_widgets.h"
#include "tests/tools/demo_data/data_tour_world.h"
#include "model/entity/ai/base_ai.h"
#include "editor/wactor_profile.h"
#include "front/wgrapher.h"

namespace data_tour {

// An actor whose sex the tour sets; alive, so no death texts are asked for.
// Tour actors carry a name key every set's character table holds.
class TourActor : public world_test::TestActor {
public:
    bool isMale() override { return male; }
    bool male = true;
};

// The first race index of each physical type the race table gives a
// hit-location row (not the placeholder rows).
inline std::vector<std::pair<String, int32_t>> physicalTypeRaces() {
    std::vector<std::pair<String, int32_t>> out;
    for (size_t i = 0; i < gameData.physicalTypes.size(); ++i) {
        const String& type = gameData.physicalTypes[i];
        if (type == "HulloHacker") continue;
        bool seen = false;
        for (const auto& [t, race] : out) seen = seen || t == type;
        if (!seen) out.emplace_back(type, int32_t(i));
    }
    return out;
}

// The combat messages over every outcome, location, critical and fumble
// effect, extra effect and physical type, with a squad-mode player's
// recording handler.
inline void combatMessages() {
    world_test::WorldKit kit;
    World& world = *kit.world;
    world_test::RecordingHandler handler;
    world.handler = &handler;
    world.player(1)->setSquadMode();
    TourActor* hero = world_test::make<TourActor>("Nobody");
    hero->playerIndex = 1;
    auto post = [&](TourActor* attacker, Entity* target, int32_t rounds, int32_t amount, int32_t location,
                    CriticalRecord critical) {
        CombatMessage m;
        m.attacker = EntityHandle(attacker);
        m.target = target ? EntityHandle(target) : EntityHandle();
        m.rounds = rounds;
        m.amount = amount;
        m.location = location;
        m.critical = critical;
        m.post();
    };
    for (const auto& [type, race] : physicalTypeRaces()) {
        TourActor* other = world_test::make<TourActor>("Nobody");
        other->attributes.traits[Traits::race] = race;
        other->male = false;
        for (int32_t rounds : {0, 1})
            for (int32_t amount : {0, 1, 40, 80})
                for (Entity* target : {static_cast<Entity*>(nullptr), static_cast<Entity*>(hero),
                                       static_cast<Entity*>(other)})
                    for (int32_t location = 0; location < Tables::bodyLocationCount; ++location) post(hero, target, rounds, amount, location, {});
        for (uint16_t bit = 0; bit < 9; ++bit) {
            CriticalRecord c;
            c.hitEffects = uint16_t(1u << bit);
            // The mark of a critical the rules phrase no effect of.
            if (c.hitEffects == CriticalRecord::noText) continue;
            post(hero, other, 1, 10, 1, c);
        }
        for (uint8_t bit = 0; bit < 8; ++bit) {
            CriticalRecord c;
            c.fumbleEffects = uint8_t(1u << bit);
            post(other, hero, 0, 0, 0, c);
        }
        for (uint32_t bit = 0; bit < 8; ++bit)
            for (uint32_t count : {0u, 1u, 2u}) {
                CriticalRecord c;
                c.extraEffects = (1u << bit) | (count << CriticalRecord::extraCountShift);
                post(hero, other, 1, 10, 1, c);
            }
    }
    // A refused attack: each reason bit.
    for (int32_t bit = 0; bit < 10; ++bit) {
        AttackCheck check;
        check.failureBits = uint16_t(1u << bit);
        CombatResultMessage(EntityHandle(hero), check).post();
    }
    world.handler = nullptr;
}

// The reasons of every action-result bit, the texts of a thing's location.
inline void actionResults() {
    world_test::WorldKit kit;
    World& world = *kit.world;
    world_test::RecordingHandler handler;
    world.handler = &handler;
    world.player(1)->setSquadMode();
    TourActor* hero = world_test::make<TourActor>("Nobody");
    hero->playerIndex = 1;
    for (int32_t bit = 0; bit < 32; ++bit) {
        ActionResult r;
        r.flags = 1u << bit;
        r.amount = -1;
        r.location = -1;
        r.report(EntityHandle(hero));
    }
    world.handler = nullptr;
}

// Every key the game can explain an action with, both its texts.
inline void reasonKeyTexts() {
    for (const char* key : reasonKeys) {
        language.reasonText.Find(String("ent_") + key);
        language.reasonText.Find(String("log_") + key);
    }
}

// The error boxes: the mission reader's sections and the keys the
// network, mission and campaign code raise.
inline void errorTexts() {
    for (const char* section : {"Open", "Header", "Align", "Entities", "Manager", "Players", "Speech", "Teams",
                                "Timer", "Triggers", "Vars", "Zones"})
    {
        language.getErrorText(String("mission_read") + section);
        language.getErrorText(String("savegame_read") + section);
    }
    for (const char* key : {"mission_connect", "mission_players", "mission_spawn", "mission_spawnpl", "mission_start",
                            "world_spawnp_already", "campaign_failedload", "campaign_nostandard", "net_CnotConnected",
                            "net_incorrectPassword", "net_badMessage", "net_sessionLost", "net_connectFail",
                            "net_playersReady", "net_missionPath", "net_noMission"})
        language.getErrorText(String(key));
}

// The aimed-shot dialog over a target of each physical type: its
// background, the body picture of the type, the spinners, the Close button,
// the label key and the type's location phrases.
inline void aimedShotDialogs() {
    // The kit World puts a scratch folder on the search path: the set goes
    // back on it for the dialog's pictures and fonts, and stays after.
    const String mounted = fileManager.searchPath();
    struct Remount {
        String path;
        ~Remount() { fileManager.setSearchPath(path); }
    } remount{mounted};
    world_test::WorldKit kit;
    fileManager.setSearchPath(mounted);
    World& world = *kit.world;
    world.player(1)->setSquadMode();
    TourActor* hero = world_test::make<TourActor>("Nobody");
    hero->playerIndex = 1;
    TourScreen screen;
    for (const auto& [type, race] : physicalTypeRaces()) {
        TourActor* target = world_test::make<TourActor>("Nobody");
        target->attributes.traits[Traits::race] = race;
        WTarget::open(&screen, EntityHandle(hero), EntityHandle(target), nullptr);
        screen.drawOnce();
        delete WTarget::current();
    }
}

// The invisible lobby of a game started from a file, drawn once, and the box
// its refused launch shows (a human who is not ready).
inline void dummyGameSetup() {
    TourScreen screen;
    Client* client = new Client(&screen);
    Server server;
    server.missionFile = String("missions/skirmish.mis");  // refused for the player, not the mission
    PlayerInfo waiting;
    waiting.used = waiting.human = 1;
    waiting.sessionKey = 1;
    server.playerSlots.push_back(waiting);
    client->players.push_back(waiting);  // the set-up has arrived
    auto* dummy = new WDummyGameSetup(client, &server);
    // The box reports its key as a warning; only that line is not a miss.
    static Log::Output passOn = nullptr;
    passOn = warningLog.output();
    warningLog.setOutput([](const char* line) {
        return std::string_view(line).find("net_playersReady") != std::string_view::npos ? 0 : passOn(line);
    });
    dummy->onTick();
    warningLog.setOutput(passOn);
    screen.drawOnce();
}

// The actor profile over the first actor of the set whose brain weighs
// demeanours, updated and drawn once; then the plot window, drawn once.
inline void inspectionWindows() {
    SetWorld set;
    Entity* watched = nullptr;
    for (const demo_data::entities::FileRow& row : demo_data::entities::files()) {
        if (row.className != "Actor") continue;
        Entity* e = liveIn(set.world(), EntityRegistry::loadEntityFile(String(row.file.c_str())));
        if (!e) continue;
        std::vector<DemeanourLevel> levels;
        e->listDemeanours(levels);
        if (!levels.empty()) {
            watched = e;
            break;
        }
        e->destroy();
        set.world().flushDeletes();
    }
    if (!watched) tourWarning("no actor of the set has a brain that weighs demeanours");
    TourScreen screen;
    inspectedEntity() = watched ? watched->selfHandle : EntityHandle();
    auto* profile = new WActorProfile(&screen);
    profile->onTimer(nullptr);
    screen.drawOnce();
    if (watched && profile->list()->items().empty()) tourWarning("the actor profile lists no demeanours");
    delete profile;
    resetInspectedEntity();
    auto* grapher = new WGrapher(&screen, Rect{0, 0, 800, 600});
    screen.drawOnce();
    delete grapher;
}

// The trigger editor over a World holding one trigger of every property
// class: the list, an edit dialog of each kind for every class, and the two
// live views, each built and drawn once.
inline void triggerEditor() {
    World* old = theWorld;
    auto* world = new World();
    theWorld = world;
    world->clear();
    {
        TourScreen screen;
        auto t = std::make_unique<Trigger>();
        for (const auto& proto : triggerPropertyRegistry().prototypes()) t->addProperty(proto->clone());
        Trigger* shown = t.get();
        world->triggers.addTrigger(std::move(t));
        world->vars.set(String("stage"), String("1"));
        world->timers.start(String("clock"), 5, true);
        new WTriggerMenu(&screen, Rect{50, 50, 450, 550}, world->triggers);
        screen.drawOnce();
        delete screen.lastChild();
        new WEditTriggerMenu(&screen, WTriggerMenu::dialogRect, *shown);
        screen.drawOnce();
        delete screen.lastChild();
        for (const auto& proto : triggerPropertyRegistry().prototypes()) {
            new WEditTriggerPropertyMenu(&screen, WTriggerMenu::dialogRect, proto->clone(), proto->isAction() ? 1 : 0);
            screen.drawOnce();
            delete screen.lastChild();
        }
        new WLiveTriggerMenu(&screen);
        static_cast<WLiveTriggerMenu*>(screen.lastChild())->refresh();
        screen.drawOnce();
        delete screen.lastChild();
        new WLiveVarMenu(&screen);
        static_cast<WLiveVarMenu*>(screen.lastChild())->refresh();
        screen.drawOnce();
        delete screen.lastChild();
    }
    world_test::quietTeardown(*world);
    delete world;
    theWorld = old;
}

inline std::vector<Step> steps() {
    std::vector<Step> list;
    auto add = [&list](std::vector<Step> more) { list.insert(list.end(), more.begin(), more.end()); };
    // Start-up, in its order.
    list.push_back({"options and the locale's tables", [] { options.loadConfig(); }});
    add(startupArtSteps());
    list.push_back({"game data (tables/aitable.txt, tables/races.txt)", [] { gameData.load(); }});
    // Screens and windows.
    add(artSteps());
    add(mediaSteps());
    add(widgetSteps());
    add(menuSteps());
    // The multiplayer screens and the lobby.
    add(multiplayerSteps());
    // The map view over a small World (after the game data).
    add(mapViewSteps());
    // The window of play over the same small World.
    add(rootWindowSteps());
    // The developer windows of play over a World of the set's characters.
    add(developerWindowSteps());
    // The world: tiles and the actors' sounds (after the game data).
    add(worldSteps());
    // The bodies: every sequence the actor code selects.
    add(bodySteps());
    // The entity files and the sounds their code plays.
    add(entitySteps());
    // The message code over every case of its inputs.
    list.push_back({"combat messages", combatMessages});
    list.push_back({"action results", actionResults});
    list.push_back({"reason keys (game/reason.txt)", reasonKeyTexts});
    list.push_back({"error texts", errorTexts});
    list.push_back({"the dummy game set-up and its launch-error box", dummyGameSetup});
    list.push_back({"aimed-shot dialogs (gui/back/target, gui/target/<type>)", aimedShotDialogs});
    list.push_back({"developer windows: the actor profile on a brain-led actor, the plot window", inspectionWindows});
    list.push_back({"trigger editor: the list, each class's dialog, the live views", triggerEditor});
    // The editor's tool bar, pickers and browsers over the set's style.
    add(editorSteps());
    // Both sides of the set's characters fighting with every weapon, last:
    // a name it misses is one no step above asked for.
    add(skirmishSteps());
    return list;
}

}  // namespace data_tour
