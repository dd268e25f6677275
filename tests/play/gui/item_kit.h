#pragma once
// The item widgets' kit over the map view's kit: a real window of play on
// the generated map, the pictures of the hand slots and the keypad dialogs,
// an item sprite whose "guibig" and "guismall" pictures are solid blocks of
// two colours, the game cursors, the text keys the widgets read, stacks,
// weapons with magazines and the two mines, and recorders for the click and
// drop events.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "front/menu_state.h"
#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/trap.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wiibase.h"
#include "map_view_kit.h"
#include "morvane/display/draw_context.h"
#include "morvane/image/image_32.h"
#include "root_kit.h"
#include "model/script/interface_events.h"
#include "support/block_sprite.h"
#include "tools/demo_map.h"

namespace item_test {

// The pictures of the hands and the keypad dialogs, once per program.
inline void writeItemArt() {
    static const bool written = [] {
        const std::string folder = gui_test::dataFolder().path();
        gui_data::writeArtworkStarting(folder, {"gui/btn/lhand_", "gui/btn/rhand_", "gui/back/multi-take", "gui/back/timer",
                                                "gui/back/frequency", "gui/btn/roundsm_", "gui/btn/roundlg_", "gui/btn/splus_",
                                                "gui/btn/sminus_"});
        return true;
    }();
    (void)written;
}

// The colours of the two inventory pictures.
inline constexpr Color bigColour = demo_map::rgb(220, 40, 40);
inline constexpr Color smallColour = demo_map::rgb(40, 40, 220);
inline constexpr int32_t bigWidth = 132, bigHeight = 64, smallWidth = 64, smallHeight = 34;

// An item sprite: "default", then "guibig" and "guismall" as solid blocks
// hanging above the origin, as the data set draws them.
inline std::string itemSpriteBytes() {
    return block_sprite::bytes("item", {{"default", 20, 10, bigColour},
                                        {"guibig", bigWidth, bigHeight, bigColour},
                                        {"guismall", smallWidth, smallHeight, smallColour}});
}

// The text keys the item widgets and dialogs read, each its own text or
// a short one.
inline void fillItemTexts() {
    language.itemText.insert(String("name_Rounds"), String("Rounds"));
    language.itemText.insert(String("name_Rifle"), String("Rifle"));
    language.weaponText.insert(String("mode_AP"), String(" AP"));
    language.weaponText.insert(String("mode_Aimed"), String("Aimed"));
    language.weaponText.insert(String("mode_Burst"), String("Burst"));
    language.statNames.insert(String("desc_noammo"), String("NO AMMO"));
    for (const char* key : {"hand_broken", "hand_cantuse", "hand_cyclem", "hand_outammo", "hand_reload",
                            "hand_swap"})
        language.helpText.insert(String(key), String(key));
    for (const char* key : {"misc_moveItems", "genericGui_done", "genericGui_cancel", "genericGui_all",
                            "calc_clear"})
        language.guiText.insert(String(key), String(key));
}

// A test owner of item widgets: keeps a copy of every click and drop.
struct Owner {
    gui_test::Recorder clicks;
    gui_test::Recorder drops;
    std::vector<const IIMouseEvent*> clickEvents() const { return clicks.of<IIMouseEvent>(); }
    std::vector<const IIDragDropEvent*> dropEvents() const { return drops.of<IIDragDropEvent>(); }
};

class ItemTest : public map_view_test::MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        root_test::writeRootArt();
        writeItemArt();
        // The root window makes its own map view.
        delete view;
        view = nullptr;
        WGameMain::resetProcessState();
        resetInterfaceEvents();
        resetMenuState();
        user = play->kit->data.folder.path() + "/user";
        std::filesystem::create_directories(user);
        setenv("ZEM_USER_DIR", user.c_str(), 1);
        gameCursors.create();
        play->kit->data.write("item.spr", itemSpriteBytes());
        fillItemTexts();
        root = new WGameMain(manager, &game->client);
    }
    void TearDown() override {
        unsetenv("ZEM_USER_DIR");
        MapViewTest::TearDown();
        WGameMain::resetProcessState();
        resetInterfaceEvents();
        resetMenuState();
    }

    // A stack of rounds named "Rounds" showing the item sprite.
    Ammo* stack(int32_t count, int32_t notLoose = 0) {
        Ammo* a = weapon_kit::rounds("9mm", count);
        a->displayName = "Rounds";
        a->setNlCount(notLoose);
        EXPECT_TRUE(a->setSprite(String("item.spr")));
        return a;
    }
    // A mine of the kind ("Timer Mine", "Trigger Mine") in the actor's
    // first hand.
    Trap* mine(Actor* holder, const char* kind) {
        Trap* t = Trap::create();
        t->itemType = kind;
        t->displayName = kind;
        if (holder) holder->equipped[Actor::Hand1] = t->selfHandle;
        return t;
    }

    // The widget drawn alone into a black image of its size.
    static RefPtr<Image32> drawn(WWindow* w) {
        RefPtr<Image32> image(Image32::create(w->width(), w->height()));
        image->rect(Rect{0, 0, w->width(), w->height()}, Color{0, 0, 0, 255}, true, nullptr);
        RectList clip;
        clip.add(Rect{0, 0, w->width(), w->height()});
        DrawContext dc(image.get(), clip, Point{0, 0});
        w->draw(dc);
        return image;
    }
    static Color at(Image* image, int32_t x, int32_t y) {
        Color c;
        image->readPixel(&c, Point{x, y});
        return c;
    }

    // Frames enough for closed windows to be deleted.
    void settle() {
        for (int i = 0; i < 3; ++i) frame();
    }

    WGameMain* root = nullptr;
    std::string user;
    Owner owner;
};

}  // namespace item_test
