#pragma once
// A scene of play in the program's window on a virtual X server: the art
// written, the play's World mounted over the map view kit's floor, the
// stage over the program's display and xdotool's driver, and the steps
// the scenarios share. Its members are built in the order the scenarios
// need them; the window of play and then the render go when the scene
// ends, however the scenario returns.
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "equip_kit.h"
#include "model/net/commands.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "root_kit.h"
#include "support/memory_display.h"

namespace root_test {

// The art a scene of play writes beside the play's own.
enum PlayArt : unsigned {
    itemArt = 1,       // item art, texts, cursors and "item.spr"
    inventoryArt = 2,  // the equipment screen's art
    barArt = 4,        // the game bar's switches and squad buttons
};

class XvfbPlayScene {
public:
    // `artwork`: further art by file name start; `texts`: the scene's texts,
    // set once the play's data is mounted.
    XvfbPlayScene(GuiXvfbClient& test, Display* display, unsigned art = 0,
                  std::initializer_list<const char*> artwork = {}, const std::function<void()>& texts = {})
        : prepared_(prepare(art, artwork)),
          user(mount(play, art, texts)),
          stage(test, display),
          xdo(stage.app),
          render(buildMap(play, display, device)),
          world(*play.world) {}
    // The window of play goes first: it looks at the World.
    ~XvfbPlayScene() {
        delete root;
        world.map.setRender(nullptr);
        render->release();
        unsetenv("ZEM_USER_DIR");
        WGameMain::resetProcessState();
        resetInterfaceEvents();
        play_test::resetPlayState();
    }
    XvfbPlayScene(const XvfbPlayScene&) = delete;
    XvfbPlayScene& operator=(const XvfbPlayScene&) = delete;

    // The window of play over the stage, once the scenario's actors are
    // made; the scene deletes it.
    WGameMain* openRoot() {
        root = new WGameMain(stage.manager, &play.game->client);
        return root;
    }
    // Game frames with one of the windows' between each, until done (30 at
    // most); whether it is.
    bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 30 && !done(); ++i) {
            play.game->frame();
            stage.frames(1);
            stage.run();
        }
        return done();
    }
    // The records of the type the game received since the last look.
    std::vector<CommandRecord> sent(uint16_t type) {
        std::vector<CommandRecord> out;
        for (const CommandRecord& r : play.receivedRecords())
            if (r.type == type) out.push_back(r);
        return out;
    }
    // X's dump equals the back buffer, and inside `area` (the whole screen
    // without it) the window of play drawn whole on a memory display.
    void shownAsDrawn(const std::string& step, const Rect& area) {
        RefPtr<MemoryDisplay> headless = drawnWhole(root, screen);
        stage.check(step, headless->screenImage(), area);
    }
    void shownAsDrawn(const std::string& step) { shownAsDrawn(step, screen); }

private:
    static bool prepare(unsigned art, std::initializer_list<const char*> artwork) {
        resetPlayScene();
        if (art & barArt) writeBarArt();
        if (art & itemArt) item_test::writeItemArt();
        if (art & inventoryArt) equip_test::writeInventoryArt();
        if (artwork.size()) gui_data::writeArtworkStarting(gui_test::dataFolder().path(), artwork);
        return true;
    }
    static std::string mount(play_test::PlayWorld& play, unsigned art, const std::function<void()>& texts) {
        std::string folder = mountPlayScene(play);
        if (art & itemArt) {
            item_test::fillItemTexts();
            gameCursors.create();
            play.kit->data.write("item.spr", item_test::itemSpriteBytes());
        }
        if (texts) texts();
        return folder;
    }

    bool prepared_;

public:
    gui_xvfb::Timers timers;
    play_test::PlayWorld play;
    const std::string user;  // the program's user folder
    gui_xvfb::StageOf<gui_test::PlayTestApplication> stage;
    gui_xvfb::XdoDriver xdo;
    SoftwareRenderDevice device;
    Render* render;
    World& world;
    WGameMain* root = nullptr;
    const Rect screen{0, 0, gui_xvfb::width, gui_xvfb::height};
};

}  // namespace root_test
