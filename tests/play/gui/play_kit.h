#pragma once
// The play kit, shared by the tests of the in-game interface: the GUI kit
// (a memory display, the scripted application, the test clock, the
// generated GUI data with the game's art) on an 800 x 600 screen joined
// with a kit World whose game data are the rules fixtures (PlayWorld, which
// the X scenarios use alone), actors made through the registry with a
// loaded weapon, small text tables, and a single-player game: a real Client
// on the in-process network with a local server, whose received records a
// test reads back in order. One reset puts every process-wide state of the
// interface back at its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "tests/model/core/rules_test_util.h"
#include "model/entity/actor/actor.h"
#include "tests/model/entity/actor/actor_motion_kit.h"
#include "tests/model/entity/actor/weapon_kit.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/container.h"
#include "play/gui/wiibase.h"
#include "play/gui/wlog.h"
#include "play/gui/winventory.h"
#include "play/gui/wsquad_equip.h"
#include "play/gui/wtarget.h"
#include "play/gui/wvizpad.h"
#include "model/net/commands.h"
#include "tests/model/net/net_test_kit.h"
#include "tests/model/world/world_test_kit.h"
#include "tests/play/app/play_gui_kit.h"
#include "tests/play/widgets/game_widget_kit.h"
#include "morvane/file/string_file.h"
#include "morvane/format/format-jpeg.h"
#include "tools/gui_data.h"
#include "tools/path_routes.h"

namespace play_test {

// Every process-wide state of the interface at its start: the widget set's
// (spinner counter, cursors, the wait windows' completed flag), the open
// aimed-shot dialog, the log window's box, the item-drag flag, the wrist
// computer's remembered page, the equipment screen's remembered category
// and the text tables the kits fill.
inline void resetPlayState() {
    resetGameWidgetState();
    WTarget::current() = nullptr;
    WLog::currentTextBox() = nullptr;
    itemDragFlag() = 0;
    WVizpad::resetState();
    WSquadEquip::rememberedCategory() = WInventory::allCategories;
    for (Dictionary* table : {&language.guiText, &language.combatText, &language.itemText, &language.weaponText,
                              &language.helpText, &language.statNames})
        table->clear();
}

// The row of an inventory pane that shows the item of the name, or null.
inline WIIBase* rowShowing(WInvActor* pane, const char* name) {
    if (!pane || !theWorld) return nullptr;
    for (WListItem* row : pane->listBox()->items()) {
        auto* r = static_cast<WIIBase*>(row);
        EntityHandle h = r->item();
        Entity* e = theWorld->entityFromHandle(h);
        if (e != theWorld->nullEntity && std::string(e->displayName.c_str()) == name) return r;
    }
    return nullptr;
}

// A container standing on the floor at (x, z).
inline Container* containerAt(float x, float z) {
    Container* box = Container::create();
    if (box) box->position = Vec3(x, 1.0f, z);
    return box;
}

// A stack of 9 mm rounds of the count, named and typed as the name and
// drawn with the item sprite ("item.spr"), put into the container.
inline void stock(Container& box, const char* name, int32_t count) {
    Ammo* s = weapon_kit::rounds("9mm", count);
    s->displayName = s->itemType = name;
    EXPECT_TRUE(s->setSprite(String("item.spr")));
    EntityHandle held;
    EXPECT_EQ(box.add(s->selfHandle, held, count, true).flags, 0u);
}

// The location phrases of the humanoid body, as the combat table words them.
inline const char* const humanoidPhrases[9] = {"",          "the torso",    "the head",
                                               "the eyes",  "the right arm", "the left arm",
                                               "the groin", "the left leg",  "the right leg"};

// The pictures of play's windows, added to the kit's data folder with the
// game widgets' art once per program: the wait picture, the aimed-shot
// dialog's background and a body outline per physical type.
inline void writePlayArt() {
    static const bool written = [] {
        game_widget_test::writeGameArt();
        const std::string folder = gui_test::dataFolder().path();
        for (const gui_data::Artwork& a : gui_data::programArtwork()) {
            if (a.file == "gui/back/target.zar") game_widget_test::writeArtwork(folder, a);
            if (a.file != "gui/wait/wait.jpg") continue;
            // A JPEG, as the set holds it.
            RefPtr<StringFile> file(new StringFile);
            {
                BOStream out(file.get());
                EXPECT_GT(JpegFormat::write(gui_data::paint(a).get(), out, 90, nullptr), 0);
            }
            tool_files::writeFile(folder + "/" + a.file, tool_files::bytesOf(file.get()));
        }
        GameData builtIn;
        builtIn.readBuiltInRaces();
        std::vector<std::string> types;
        for (const String& t : builtIn.physicalTypes) {
            const std::string type(t.c_str(), t.length());
            if (std::find(types.begin(), types.end(), type) != types.end()) continue;
            types.push_back(type);
            game_widget_test::writeArtwork(folder, gui_data::targetArtwork(type));
        }
        return true;
    }();
    (void)written;
}

// The game side of the kit: a kit World over the rules fixtures and an
// empty map, the small text tables, and the single-player game. Made before
// the GUI kit and gone after it, so windows go while their World exists.
class PlayWorld {
public:
    // The local player's actor with a loaded pistol in hand, and an actor of
    // player 2 six units away.
    struct Duel {
        Actor* shooter = nullptr;
        Actor* target = nullptr;
        Weapon* weapon = nullptr;
    };

    PlayWorld() {
        kit = std::make_unique<world_test::WorldKit>();
        world = kit->world;
        EXPECT_TRUE(rules_test::loadGameData());
        EXPECT_TRUE(world->map.create(MapBox{-512, 0, -512, 512, 256, 512}));
        fillTexts();
        game = std::make_unique<net_test::LocalGame>(*world);
        game->server().acceptedTap = &accepted_;
    }
    ~PlayWorld() { end(); }
    PlayWorld(const PlayWorld&) = delete;
    PlayWorld& operator=(const PlayWorld&) = delete;

    // The game and the World gone (a test may end them before its windows).
    void end() {
        game.reset();
        kit.reset();
        world = nullptr;
    }
    // The generated GUI data and the World's scratch folder on the search
    // path, both (the GUI kit puts its own folder alone there).
    void mount(const std::string& guiFolder) const {
        fileManager.setSearchPath(String((guiFolder + ";" + kit->data.folder.path()).c_str()));
    }

    // The GUI keys the windows ask for, the humanoid location phrases and
    // the pronouns the phrases may name.
    static void fillTexts() {
        language.guiText.insert(String("misc_tthe"), String("Aim at "));
        language.guiText.insert(String("target_title"), String("Aiming at %s"));
        language.guiText.insert(String("genericGui_close"), String("Close"));
        for (int32_t i = 1; i < 9; ++i)
            language.combatText.insert(String("CombatLocationHumanoid0") + std::to_string(i).c_str(),
                                       String(humanoidPhrases[i]));
        for (const char* sex : {"Male", "Female", "Thing"})
            for (const char* word : {"He", "Him", "Himself", "His", "Other1", "Other2"})
                language.combatText.insert(String("CombatSex") + sex + word, String(word));
    }

    // A living actor of the player made through the registry, standing on
    // the floor at (x, z) with full action points.
    Actor* actor(int32_t player, float x, float z) {
        if (!floorPlaced_) {
            kit->data.write("actor.spr", actor_motion::actorSpriteBytes(actor_motion::actorSequences(), 2, 9, 2));
            route_table::placeBlock(world->map, route_table::floorBlock());
            floorPlaced_ = true;
        }
        auto* a = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
        if (!a) return nullptr;
        setDerived(*a, Derived::maxActionPoints, 10);
        setDerived(*a, Derived::maxHitPoints, 40);
        setDerived(*a, Derived::maxCarryWeight, 100);
        a->status_.hitPoints = 40;
        a->status_.actionPoints = 10.0f;
        a->playerIndex = player;
        a->position = Vec3(x, 1.0f, z);
        a->setSprite(String("actor.spr"));
        a->updateMapBounds();
        if (size_t(player) < world->players.size()) world->players[size_t(player)].members.push_back(a->selfHandle);
        return a;
    }

    // The duel with the pistol's accuracy set for the hit chance.
    Duel duel(int32_t chance) {
        if (world->players.size() < 3) world->players.resize(3);
        world->players[2].mode = Player::ControllerMode;
        Duel d;
        d.shooter = actor(1, 0.0f, 0.0f);
        d.target = actor(2, 0.0f, 6.0f);
        d.weapon = weapon_kit::weapon(weapon_kit::Mode{}, "9mm", 6);
        if (!d.shooter || !d.target || !d.weapon) return d;
        d.shooter->equipped[Actor::Hand1] = d.weapon->selfHandle;
        setChance(d, chance);
        return d;
    }
    // Moves the weapon's accuracy so that the hit chance is the given one.
    static void setChance(Duel& d, int32_t chance) {
        WeaponMode& mode = d.weapon->modes[0];
        const AttackCheck base = Combat::hitChance(*d.shooter, *d.target);
        EXPECT_EQ(base.failureBits, 0);
        mode.accuracyBonus += chance - base.rawChance;
        EXPECT_EQ(Combat::hitChance(*d.shooter, *d.target).chance, chance);
    }

    // The records the local server received from the client since the
    // last call, in order (the server takes in what the network holds;
    // what it refuses, with a warning, is not among them).
    std::vector<CommandRecord> receivedRecords() {
        game->server().pump();
        std::vector<CommandRecord> out;
        out.swap(accepted_);
        return out;
    }

    // A second human player, which makes the game a multiplayer one.
    void addSecondHuman() {
        if (world->players.size() < 3) world->players.resize(3);
        world->players[1].human = 1;
        world->players[2].human = 1;
    }

    static void setDerived(Actor& a, int32_t index, int32_t value) {
        a.attributes.recombine();
        a.attributes.derivedBase.derived[index] += value - a.attributes.current.derived[index];
        a.attributes.recombine();
    }

    std::unique_ptr<world_test::WorldKit> kit;
    World* world = nullptr;
    std::unique_ptr<net_test::LocalGame> game;

private:
    bool floorPlaced_ = false;
    // What the server accepted since the last read.
    std::vector<CommandRecord> accepted_;
};

// The window tests of play: the GUI widget kit on an 800 x 600 screen over
// the play World.
class PlayTest : public gui_test::PlayWidgetTest {
protected:
    using Duel = PlayWorld::Duel;

    PlayTest() { displaySize = Size{800, 600}; }

    void SetUp() override {
        writePlayArt();
        resetPlayState();
        play = std::make_unique<PlayWorld>();
        world = play->world;
        game = play->game.get();
        gui_test::PlayWidgetTest::SetUp();
        play->mount(gui_test::dataFolder().path());
    }
    void TearDown() override {
        gui_test::PlayWidgetTest::TearDown();
        play.reset();
        world = nullptr;
        game = nullptr;
        resetPlayState();
    }

    Duel duel(int32_t chance) { return play->duel(chance); }
    static void setChance(Duel& d, int32_t chance) { PlayWorld::setChance(d, chance); }
    std::vector<CommandRecord> receivedRecords() { return play->receivedRecords(); }
    void addSecondHuman() { play->addSecondHuman(); }
    // The World and the game gone while the windows stay.
    void endWorld() {
        play->end();
        world = nullptr;
        game = nullptr;
    }

    std::unique_ptr<PlayWorld> play;
    World* world = nullptr;
    net_test::LocalGame* game = nullptr;
};

}  // namespace play_test
