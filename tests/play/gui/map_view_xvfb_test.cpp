// The map view as a person sees it: a WGameWorld filling the program's
// window on a virtual X server, over a World on the generated map with
// members of two players, driven by real X input through xdotool. X's dump
// equals the back buffer and the map drawn afresh in memory at each step:
// at the start, after camera steps that moved the pixels, while a drag
// draws the band, after the release selects, and with the pointer resting
// on an actor; a click on the floor sends the members' move orders.
#include <gtest/gtest.h>

#include <memory>

#include "play/gui/wgame_world.h"
#include "play/gui/wpopup_line.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "map_view_kit.h"
#include "morvane/gui/text_format.h"
#include "morvane/style/style_manager.h"
#include "play_kit.h"
#include "popup_drawing.h"
#include "tools/entity_scene.h"

namespace {

using gui_xvfb::Picture;
using Stage = gui_xvfb::StageOf<gui_test::PlayTestApplication>;
using gui_xvfb::Timers;
using gui_xvfb::XdoDriver;

const Rect screen{0, 0, gui_xvfb::width, gui_xvfb::height};

// The map drawn afresh into a picture: the view's black ground, then the
// map's render pass over the whole window.
std::unique_ptr<Picture> mapPicture(MapManager& map, Render* render) {
    auto want = std::make_unique<Picture>();
    want->dc.rect(screen, Color{0, 0, 0, 255}, true, nullptr);
    render->setDrawContext(&want->dc);
    render->beginMapFrame();
    map.render(render, nullptr);
    render->endMapFrame();
    render->setDrawContext(nullptr);
    return want;
}

TEST_F(GuiXvfbClient, MapViewScrollsSelectsAndNames) {
    play_test::writePlayArt();
    play_test::resetPlayState();
    Timers timers;
    play_test::PlayWorld play;
    play.mount(gui_test::dataFolder().path());
    World& world = *play.world;
    MapManager& map = world.map;
    const std::string folder = play.kit->data.folder.path();
    std::array<uint32_t, 4> tiles{};
    map_view_test::buildMap(map, folder, tiles);
    demo_map::writeFile(folder + "/" + entity_scene::circleName(), entity_scene::circleBytes());
    demo_map::writeFile(folder + "/" + entity_scene::walkerName(), entity_scene::walkerBytes());
    world.circleSprite = map.getSpriteIndex(String(entity_scene::circleName()));
    SoftwareRenderDevice device;
    Render* render = device.createRender(display);
    ASSERT_NE(render, nullptr);
    map.setRender(render);
    // The render leaves the map before the World goes, whichever way the
    // scenario ends.
    struct RenderOff {
        ~RenderOff() {
            map.setRender(nullptr);
            render->release();
        }
        MapManager& map;
        Render* render;
    } renderOff{map, render};
    map_view_test::placeFloor(map, tiles);
    map_view_test::placeTile(map, tiles, map_view::wallXTile, -40, 1, 24);

    world.players.resize(3);
    Actor* a = play.actor(1, 0.0f, 0.0f);
    Actor* b = play.actor(1, 0.5f, 0.5f);
    Actor* stranger = play.actor(2, -4.0f, 4.0f);
    ASSERT_TRUE(a && b && stranger);
    // Drawn as the walker, whose frames are opaque enough to be pointed at.
    for (Actor* m : {a, b, stranger}) {
        ASSERT_TRUE(m->setSprite(String(entity_scene::walkerName())));
        m->updateMapBounds();
    }
    stranger->displayName = String("Raider");
    language.characterText.insert(String("name_Raider"), String("The Raider"));
    language.guiText.insert(String("healthStatus0"), String("Unhurt"));

    {
        Stage stage(*this, display);
        XdoDriver xdo(stage.app);
        ASSERT_TRUE(xdo.available()) << xdo.whyUnavailable();
        auto* view = new WGameWorld(stage.manager, &play.game->client, screen);
        view->setCamera(Vec3{0.0f, 0.0f, 0.0f});
        const Point floor = view->worldToScreen(Vec3{6.0f, 0.25f, -6.0f});

        // (1) The start.
        xdo.mouseMove(floor.x, floor.y);
        stage.frames(6);
        stage.run();
        stage.check("start", mapPicture(map, render)->image.get(), screen);

        // (2) Three camera steps, each moving the pixels and redrawing only
        // the strips that came into view.
        for (int32_t i = 0; i < 3; ++i) {
            stage.app.then([&] {
                stage.manager->dirtyList().clear();
                view->setEdgeScroll(WMapWindow::Left, true);
                view->scrollTick(nullptr);
                view->setEdgeScroll(WMapWindow::Left, false);
                int64_t dirty = 0;
                for (const Rect& r : stage.manager->dirtyList()) dirty += int64_t(r.width()) * r.height();
                EXPECT_GT(dirty, 0);
                EXPECT_LT(dirty, int64_t(screen.width()) * screen.height() / 2) << "strips, not the window";
            });
            stage.frames(2);
        }
        stage.run();
        const Vec3 left = view->direction(WMapWindow::Left) * (3.0f * WMapWindow::scrollStep);
        EXPECT_NEAR(map.projection.origin.x, left.x, 1e-4f);
        EXPECT_NEAR(map.projection.origin.z, left.z, 1e-4f);
        stage.check("three steps", mapPicture(map, render)->image.get(), screen);

        // (3) A drag of 40 x 30 pixels over both members draws the band.
        const Point pa = map_view_test::opaquePoint(a, render), pb = map_view_test::opaquePoint(b, render);
        const Point ps = map_view_test::opaquePoint(stranger, render);
        const Rect band{std::min(pa.x, pb.x) - 8, std::min(pa.y, pb.y) - 8, std::min(pa.x, pb.x) + 32,
                        std::min(pa.y, pb.y) + 22};
        ASSERT_TRUE(band.contains(pa) && band.contains(pb)) << "both members fit the band";
        ASSERT_FALSE(band.contains(ps));
        xdo.mouseMove(band.left, band.top);
        xdo.mouseDown();
        xdo.mouseMove(band.left + 20, band.top + 15);
        xdo.mouseMove(band.right, band.bottom);
        stage.frames(4);
        stage.run();
        EXPECT_EQ(view->band(), band);
        {
            std::unique_ptr<Picture> want = mapPicture(map, render);
            want->dc.rect(band, WMapWindow::bandColour, false, nullptr);
            stage.check("the band", want->image.get(), screen);
            Image* back = display->screenImage();
            for (int32_t y = band.top; y < band.bottom; ++y)
                for (int32_t x = band.left; x < band.right; ++x) {
                    const bool edge = x == band.left || x == band.right - 1 || y == band.top || y == band.bottom - 1;
                    if (edge) {
                        EXPECT_EQ(back->pixelAt(Point{x, y}), WMapWindow::bandColour) << x << "," << y;
                    }
                }
        }

        // (4) The release selects the members inside; their markers show.
        xdo.mouseUp();
        xdo.mouseMove(floor.x, floor.y);
        stage.frames(6);
        stage.run();
        EXPECT_EQ(a->selected, 1);
        EXPECT_EQ(b->selected, 1);
        EXPECT_EQ(stranger->selected, 0);
        {
            std::unique_ptr<Picture> want = mapPicture(map, render);
            stage.check("selected", want->image.get(), screen);
            // The markers are what the selection changed in the picture.
            a->selected = b->selected = 0;
            std::unique_ptr<Picture> unselected = mapPicture(map, render);
            a->selected = b->selected = 1;
            int32_t marked = 0;
            for (int32_t y = band.top - 20; y < band.bottom + 20; ++y)
                for (int32_t x = band.left - 20; x < band.right + 20; ++x)
                    marked += want->image->pixelAt(Point{x, y}) != unselected->image->pixelAt(Point{x, y});
            EXPECT_GT(marked, 20);
        }

        // (5) The pointer resting on the stranger names it at its anchor.
        xdo.mouseMove(ps.x, ps.y);
        stage.frames(6);
        stage.run();
        EXPECT_EQ(view->hoveredEntity(), stranger->selfHandle);
        ASSERT_TRUE(view->nameLine()->isVisible());
        EXPECT_FALSE(view->chanceLine()->isVisible()) << "not hostile";
        EXPECT_EQ(std::string(view->nameLine()->text().c_str()), "The Raider\nUnhurt");
        {
            WPopupLine* line = view->nameLine();
            const Point anchor = view->worldToScreen(stranger->position + stranger->centreOffset);
            EXPECT_TRUE(line->rect().contains(Point{anchor.x, line->rect().top}));
            std::unique_ptr<Picture> want = mapPicture(map, render);
            play_test::drawPopup(*want, stage.style, line, WGameWorld::nameColour, false);
            stage.check("named", want->image.get(), screen);
        }

        // A click on the floor: the local server receives the members' moves.
        play.receivedRecords();
        xdo.mouseMove(floor.x, floor.y);
        xdo.click();
        stage.frames(4);
        stage.run();
        const std::vector<CommandRecord> sent = play.receivedRecords();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].type, 0);
        EXPECT_EQ(sent[0].actor, a->selfHandle);
        EXPECT_EQ(sent[1].type, 0);
        EXPECT_EQ(sent[1].actor, b->selfHandle);
        for (int status : xdo.statuses) EXPECT_EQ(status, 0);
    }
    play_test::resetPlayState();
}

}  // namespace
