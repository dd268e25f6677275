// The minimap as a person sees it: in a host window below the map view in
// the program's window on a virtual X server, over a World on the generated
// map with floors of three kinds and actors of three players, driven by
// real X input through xdotool. X's dump equals the back buffer and, inside
// the minimap, the picture drawn in memory from the rules; a click moves the
// map view's camera to the point under it, and "+" and "-" zoom the picture
// as the rules at the new scale draw it.
#include <gtest/gtest.h>

#include <memory>

#include "model/core/attributes.h"
#include "play/gui/wgame_world.h"
#include "play/gui/wminimap.h"
#include "tests/morvane/gui/gui_xvfb_stage.h"
#include "tests/morvane/gui/gui_xvfb_util.h"
#include "map_view_kit.h"
#include "minimap_kit.h"
#include "morvane/gui/wbutton.h"
#include "play_kit.h"

namespace {

using gui_xvfb::Picture;
using Stage = gui_xvfb::StageOf<gui_test::PlayTestApplication>;
using gui_xvfb::Timers;
using gui_xvfb::XdoDriver;

TEST_F(GuiXvfbClient, MinimapShowsTheFloorMovesTheViewAndZooms) {
    play_test::writePlayArt();
    minimap_test::writeMarkerArt();
    play_test::resetPlayState();
    Timers timers;
    play_test::PlayWorld play;
    play.mount(gui_test::dataFolder().path());
    World& world = *play.world;
    MapManager& map = world.map;
    const std::string folder = play.kit->data.folder.path();
    std::array<uint32_t, 4> tiles{};
    map_view_test::buildMap(map, folder, tiles);
    const uint32_t kind0 = minimap_test::addFlatKind(map, folder, 0);
    const uint32_t kind2 = minimap_test::addFlatKind(map, folder, 2);
    SoftwareRenderDevice device;
    Render* render = device.createRender(display);
    ASSERT_NE(render, nullptr);
    map.setRender(render);
    struct RenderOff {
        ~RenderOff() {
            map.setRender(nullptr);
            render->release();
        }
        MapManager& map;
        Render* render;
    } renderOff{map, render};
    // Floors of three kinds and a second level above them, east of the
    // actors' own floor block.
    for (int32_t x = 40; x < 240; x += 8)
        for (int32_t z = -64; z < 64; z += 8) {
            const uint32_t kind = z < -16 ? kind0 : z < 16 ? tiles[map_view::floorTile - 1] : kind2;
            ASSERT_TRUE(minimap_test::placeAt(map, kind, x, 0, z));
            if (x >= 160 && z >= 0) {
                ASSERT_TRUE(minimap_test::placeAt(map, kind0, x, 40, z));
            }
        }

    world.players.resize(4);
    for (int32_t i = 0; i < 4; ++i) {
        world.players[size_t(i)].team = uint16_t(i);
        if (i != 1) world.players[size_t(i)].playerId = uint32_t(100 + i);
    }
    world.currentRelations[1][1] = 10;
    world.currentRelations[1][2] = world.currentRelations[2][1] = -10;
    Actor* self = play.actor(1, 20.0f, -6.0f);
    Actor* mate = play.actor(1, 24.0f, 6.0f);
    Actor* hostile = play.actor(2, 36.0f, -10.0f);
    Actor* neutral = play.actor(3, 44.0f, 10.0f);
    Actor* hidden = play.actor(2, 52.0f, 0.0f);
    ASSERT_TRUE(self && mate && hostile && neutral && hidden);
    self->selected = 1;
    auto sight = [&](Actor* viewer, Actor* target, bool clear) {
        SightEntry& e =
            *world.sightCache.entries.tryEmplace(SightCache::pairKey(viewer->selfHandle, target->selfHandle)).first;
        const bool low = viewer->selfHandle.index <= target->selfHandle.index;
        e.stampLow = low ? viewer->selfHandle.stamp : target->selfHandle.stamp;
        e.stampHigh = low ? target->selfHandle.stamp : viewer->selfHandle.stamp;
        e.validUntil = 0xFFFFFFFFu;
        e.unblocked = clear ? 1 : 0;
    };
    for (Actor* viewer : {self, mate}) {
        viewer->attributes.current.stats[Stats::perception] = 1;
        sight(viewer, hostile, true);
        sight(viewer, neutral, true);
        sight(viewer, hidden, false);
    }

    const Rect hostRect{0, 472, 800, 600};
    const Rect minimapRect{10, 15, 224, 115};
    const Point at{hostRect.left + minimapRect.left, hostRect.top + minimapRect.top};
    // The picture without the zoom buttons' column.
    const Rect compared{at.x, at.y, at.x + minimapRect.width() - 10, at.y + minimapRect.height()};
    {
        Stage stage(*this, display);
        XdoDriver xdo(stage.app);
        ASSERT_TRUE(xdo.available()) << xdo.whyUnavailable();
        auto* view = new WGameWorld(stage.manager, &play.game->client, Rect{0, 0, 800, 472});
        view->setCamera(Vec3{30.0f, 0.0f, 0.0f});
        auto* host = new gui_xvfb::GroundPanel(stage.manager, hostRect);
        auto* minimap = new WMinimap(host, minimapRect, view);

        auto want = [&] {
            minimap_test::Rules r;
            r.scale = minimap->model().scale;
            r.centre = minimap->model().centre;
            r.reference = self->selfHandle;
            RefPtr<Image32> mini = r.picture(world, *view);
            auto p = std::make_unique<Picture>();
            p->dc.copyFrom(mini.get(), at, nullptr, nullptr);
            return p;
        };

        // (1) The start: the floors, the squad, the hostile in red, the
        // neutral in white, the outline of the view.
        xdo.mouseMove(400, 200);
        stage.frames(4);
        stage.run();
        {
            std::unique_ptr<Picture> start = want();
            stage.check("start", start->image.get(), compared);
            int32_t red = 0, yellow = 0;
            for (int32_t y = compared.top; y < compared.bottom; ++y)
                for (int32_t x = compared.left; x < compared.right; ++x) {
                    const Color p = start->image->pixelAt(Point{x, y});
                    red += p.r > 200 && p.g == 0 && p.b == 0;
                    yellow += p == Color::yellow;
                }
            EXPECT_GT(red, 4) << "the hostile's marker";
            EXPECT_GT(yellow, 100) << "the kind 3 floor";
        }

        // (2) A click on the minimap: the camera moves to the point under it.
        const Point pixel{40, 30};
        const Integer3 c = minimap->model().centre;
        const Integer3 point{int32_t(float(pixel.x - 107) / 0.5f) + c.x, c.y, int32_t(float(50 - pixel.y) / 0.5f) + c.z};
        xdo.mouseMove(at.x + pixel.x, at.y + pixel.y);
        xdo.click();
        stage.frames(4);
        stage.run();
        EXPECT_EQ(map.projection.origin.x, float(point.x) * 0.25f);
        EXPECT_EQ(map.projection.origin.z, float(point.z) * 0.25f);
        EXPECT_EQ(minimap->model().centre, point);
        stage.check("moved", want()->image.get(), compared);
        EXPECT_TRUE(play.receivedRecords().empty()) << "no order";

        // (3) "+" twice, then "-" once.
        auto press = [&](WButton* b, float scale, const char* step) {
            RefPtr<Image32> before(static_cast<Image32*>(minimap->model().picture->duplicate()));
            const Point p = b->getScreenPosition();
            xdo.mouseMove(p.x + 5, p.y + 5);
            xdo.click();
            stage.frames(4);
            stage.run();
            EXPECT_EQ(minimap->model().scale, scale);
            EXPECT_EQ(minimap->model().centre, point);
            stage.check(step, want()->image.get(), compared);
            EXPECT_GT(minimap_test::differences(minimap->model().picture.get(), before.get()), 1000);
        };
        press(minimap->zoomInButton(), 1.0f, "zoomed in");
        press(minimap->zoomInButton(), 1.5f, "zoomed in again");
        press(minimap->zoomOutButton(), 1.0f, "zoomed out");
        for (int status : xdo.statuses) EXPECT_EQ(status, 0);
    }
    play_test::resetPlayState();
}

}  // namespace
