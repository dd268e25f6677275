// The view reaches every fight, in the real window: scrolled by the cursor
// keys as far as it goes toward each corner of the Range and of the
// Outpost, at 800 x 600 and at 1024 x 768, it shows the map's corner where
// the view's bounds put it, and in the Range a raider standing in that
// corner whole above the game bar. The missions are the data's own with
// the raiders added and their scripts taken out (no briefing, no prompts:
// only the wrist computer opens the mission).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/combat_truth_kit.h"
#include "e2e/e2e_kit.h"
#include "e2e/mission_overlay_kit.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/file/file_manager.h"
#include "morvane/map/projection.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/mission.h"

namespace combat_truth_e2e {

namespace m = demo_data::missions;
using e2e::corePath;
using e2e::Region;


namespace {

// A corner's raider, a unit in from both edges; the key that scrolls the
// view toward that corner (up is +x +z on the ground, right +x -z).
struct Corner {
    const char* key;
    float x, z;  // where the raider stands
};

// The mission with a raider in each corner of its bounds and no triggers;
// the ".mis" bytes, empty when it did not build. The corners' raiders in
// *corners, the map's bounds in *bounds.
std::string withCornerRaiders(const std::string& name, std::vector<Corner>* corners, MapBoundsRect* bounds) {
    return e2e::editedMission(name.c_str(), [&](World& world) {
        world.triggers.clear();
        // What the squad cannot see is not drawn: in the Range the squad
        // starts by the west edge, from where the hut hides no corner. (In
        // the Outpost the hall and the fence hide some corner from
        // anywhere: there the map's own corner is the mark.)
        if (name == "tut2a")
            for (size_t i = 1; i < world.entityTable.size(); ++i) {
                EntityHandle h = world.handleOf(uint16_t(i));
                Entity* e = world.entityFromHandle(h);
                if (e == world.nullEntity || e->deleted || !e->isSpawnPoint() || e->playerIndex != 1) continue;
                e->position.x = 3.0f;
                e->position.z = 27.0f;
                e->updateMapBounds();
            }
        const MapBoundsRect& b = world.map.boundsRect;
        *bounds = b;
        const float x0 = b.x0 + 1.0f, x1 = b.x1 - 1.0f, z0 = b.z0 + 1.0f, z1 = b.z1 - 1.0f;
        *corners = {{"Up", x1, z1}, {"Right", x1, z0}, {"Down", x0, z0}, {"Left", x0, z1}};
        for (const Corner& c : *corners) {
            EntityHandle h = EntityRegistry::loadEntityFile(String("entities/characters/raiders/Raider.ent"));
            Entity* e = world.entityFromHandle(h);
            if (e == world.nullEntity) {
                ADD_FAILURE() << "the raider does not load";
                break;
            }
            Vec3 at;
            if (!world.findStandingHeight(h, Integer3{int32_t(c.x * 4), 1, int32_t(c.z * 4)}, at))
                at = Vec3(c.x, 0.25f, c.z);
            e->position = at;
            e->playerIndex = 0;  // nobody's: no fight starts
            e->updateMapBounds();
        }
    });
}

}  // namespace

TEST_F(CombatTruth, EveryCornerCanBeSeen) {
    struct Run {
        const char* mission;  // the data's name
        bool tutorial;        // started from the tutorial menu (its second entry), else the title
        bool raiders;         // the squad sees every corner's raider
        int32_t width, height;
    };
    const Run runs[] = {{"tut2a", true, true, 800, 600},
                        {"mission1", false, false, 800, 600},
                        {"tut2a", true, true, 1024, 768},
                        {"mission1", false, false, 1024, 768}};
    const int32_t barHeight = e2e::zarSize(corePath("gui/back/game_bar_long.zar")).height;
    const e2e::PictureSize pad = e2e::zarSize(corePath("gui/back/vizpad.zar"));
    const e2e::PictureSize big = e2e::faceSize("big");
    int32_t index = 0;
    for (const Run& run : runs) {
        const std::string tag = std::string(run.mission) + "_" + std::to_string(run.width);
        std::vector<Corner> corners;
        MapBoundsRect bounds{};
        const std::string mission = withCornerRaiders(run.mission, &corners, &bounds);
        ASSERT_FALSE(mission.empty()) << "the test mission did not build";
        const e2e::DataOverlay overlay({{"core/" + m::findMission(run.mission)->file(), mission}});
        // A larger screen than the window, which a screen of the window's
        // size could not show whole.
        e2e::Seat& player = index++ == 0 && run.width <= 800
                                ? *first_
                                : addSeat("player" + std::to_string(index), "1280x1024x24");
        player.rename(tag);
        player.data = overlay.path();
        player.user.write("zem.cfg", "{display.width} = {" + std::to_string(run.width) + "}\n{display.height} = {" +
                                         std::to_string(run.height) + "}\n{display.bpp} = {0}\n");
        if (!startSeat(player, {})) return;
        // The menus keep their 800 x 600 in the middle of a larger window.
        const Point menu{(run.width - 800) / 2, (run.height - 600) / 2};
        const Point rest{330, run.height - 10};
        if (!step(tag + ": Escape skips the intro, the title shows", 30, [&](e2e::Step& s) -> std::string {
                const std::string title = corePath("gui/back/title_screen.jpg");
                if (!s.until([&] {
                        player.moveTo(menu.x + 790, menu.y + 590);
                        const std::string shot = player.picture("title");
                        if (!shot.empty() &&
                            player.differing(shot, title, menu.x, menu.y, 540, 560, e2e::jpegFuzzPercent, 0, 0) == 0)
                            return true;
                        player.key("Escape");
                        return false;
                    }))
                    return "expected the title picture at (" + std::to_string(menu.x) + "," + std::to_string(menu.y) +
                           "); " + s.why();
                return "";
            }))
            return;
        // The map view above the game bar; the pointer rests on the bar.
        const int32_t viewW = run.width, viewH = run.height - barHeight;
        if (!step(tag + ": the mission loads, Start Mission on the wrist computer", 60,
                  [&](e2e::Step& s) -> std::string {
                      if (run.tutorial) {
                          player.click(menu.x + e2e::titleColumnX + big.width / 2,
                                       menu.y + e2e::titleButtonTop(0) + big.height / 2);
                          // The tutorial menu replaces the title's column.
                          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                          player.click(menu.x + e2e::titleColumnX + big.width / 2,
                                       menu.y + e2e::tutorialButtonTop(1) + big.height / 2);
                      } else {
                          player.click(menu.x + e2e::titleColumnX + big.width / 2,
                                       menu.y + e2e::titleButtonTop(1) + big.height / 2);
                      }
                      if (!s.until([&] { return player.output().find("Loading Done...") != std::string::npos; }))
                          return "expected \"Loading Done...\" in the output; " + s.why();
                      const Dialog wrist = dialog(player, "vizpad", (viewW - pad.width) / 2, (viewH - pad.height) / 2);
                      return closeDialog(player, s, wrist, wrist.x + 500, wrist.y + 425, "wrist_computer");
                  }))
            return;
        // The top corner's picture and its strip, for the other corners.
        std::string first;
        Region firstStrip{};
        for (const Corner& c : corners) {
            if (!step(tag + ": " + c.key + " held: the view stops on that corner of the map, what stands there whole above the bar",
                      40, [&](e2e::Step&) -> std::string {
                          player.moveTo(rest.x, rest.y);
                          if (player.window->run(xdo::Window::keyDown(c.key)) != 0) return "xdotool failed";
                          std::this_thread::sleep_for(std::chrono::seconds(8));
                          if (player.window->run(xdo::Window::keyUp(c.key)) != 0) return "xdotool failed";
                          std::this_thread::sleep_for(std::chrono::milliseconds(500));
                          // Where the view stopped: the camera on the map's
                          // bounds at that corner, the floor's top a quarter
                          // unit up.
                          Projection projection;
                          projection.setOrigin(Vec3(c.x > bounds.x0 + 2.0f ? bounds.x1 : bounds.x0, 0.25f,
                                                    c.z > bounds.z0 + 2.0f ? bounds.z1 : bounds.z0));
                          const Point ground = projection.worldToScreen(Vec3(c.x, 0.25f, c.z));
                          const Point at{ground.x + viewW / 2, ground.y + viewH / 2};
                          // The raider standing there, a man's height (the kit's
                          // `standing` box) above its feet.
                          const Region raider{at.x - 30, at.y - 118, 60, 134};
                          if (raider.x < 0 || raider.y < 0 || raider.x + raider.w > viewW || raider.y + raider.h > viewH)
                              return "expected the corner's raider inside the view above the bar; its place " +
                                     raider.geometry() + " is not in the " + std::to_string(viewW) + " x " +
                                     std::to_string(viewH) + " view";
                          const std::string held = player.picture(std::string("held_") + c.key);
                          if (held.empty()) return "the window could not be read";
                          // The map's corner itself, where the camera's bounds
                          // put it: by one of its edges, 3 units along from the
                          // corner (clear of the raider), floor a step inside,
                          // black a step outside.
                          const auto groundAt = [&](float dx, float dz) {
                              const Point p = projection.worldToScreen(Vec3(
                                  c.x > bounds.x0 + 2.0f ? bounds.x1 + dx : bounds.x0 - dx, 0.25f,
                                  c.z > bounds.z0 + 2.0f ? bounds.z1 + dz : bounds.z0 - dz));
                              return Region{p.x + viewW / 2 - 3, p.y + viewH / 2 - 3, 6, 6};
                          };
                          const Region inside = groundAt(-3.0f, -0.6f), outside = groundAt(-3.0f, 0.6f);
                          const int64_t edge = player.differing(held, inside, held, outside, 8.0);
                          if (edge < inside.w * inside.h * 3 / 4)
                              return "expected the map's corner between " + inside.geometry() + " (floor) and " +
                                     outside.geometry() + " (beyond the map); " + std::to_string(edge) +
                                     " pixels differ";
                          if (!run.raiders) return std::string();
                          // A narrow strip down the middle of the raider, from its
                          // chest to its knees.
                          const Region strip{at.x - 3, at.y - 90, 6, 60};
                          if (first.empty()) {
                              // The top corner: nothing of the map above its
                              // point, so the strip shows the raider on black.
                              const Region sky{strip.x, 4, strip.w, strip.h};
                              const int64_t drawn = player.differing(held, strip, held, sky, 8.0);
                              if (drawn < strip.w * strip.h / 2)
                                  return "expected the raider in " + strip.geometry() + " over the black beyond the map; " +
                                         std::to_string(drawn) + " of its pixels differ from the black";
                              first = held;
                              firstStrip = strip;
                          } else {
                              // The same raider as in the top corner.
                              const int64_t off = player.differing(held, strip, first, firstStrip, 12.0);
                              if (off < 0 || off > strip.w * strip.h / 4)
                                  return "expected the raider in " + strip.geometry() + " as in the top corner; " +
                                         std::to_string(off) + " pixels differ";
                          }
                          return std::string();
                      }))
                return;
        }
        player.program.reset();
    }
}

}  // namespace combat_truth_e2e
