// The designer's road through the real window: `zem --editor` starts a
// mission with its trigger list open; the script is emptied, a trigger
// "Doom" made with clicks and keys (an "Always" condition, an "End Mission"
// action whose ending is chosen in the field tool bar), saved, deleted and
// loaded again (Load asking first over the deletion not saved); the two live views open on their keys; the list closes, the
// mission runs and the new trigger ends it on the lose picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/e2e_kit.h"
#include "model/script/trigger.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_file.h"
#include "model/script/trigger_manager.h"
#include "model/script/trigger_property.h"

namespace editor_e2e {

using e2e::caption;
using e2e::jpegFuzzPercent;
// Pictures of one window a moment apart: what equal means.
constexpr double sameFuzzPercent = 4.0;

struct Region {
    int32_t x, y, w, h;
};

std::string corePath(const std::string& name) { return e2e::dataSet() / ("core/" + name); }

// The windows' places on the 800 x 600 game window. The trigger list is a
// child of the game window at (50, 50)-(450, 550), its list box at (10, 30)
// and its buttons in a column 110 from its right edge, 30 apart from y = 30;
// the dialogs it opens lie on the root at (50, 50)-(750, 550), their
// buttons likewise; list rows are 18 pixels high.
constexpr int32_t rowHeight = 18;
struct ListPlace {
    int32_t left, top, right, bottom;
};
constexpr ListPlace triggerList{60, 80, 330, 540};
constexpr ListPlace propertyList{60, 140, 630, 540};
constexpr int32_t listButtonX = 390, dialogButtonX = 690;
int32_t buttonY(int32_t top) { return 50 + top + 10; }
constexpr int32_t listOkY = 530, dialogOkY = 530;
// The region the dialogs cover beside the trigger list.
constexpr Region besideList{450, 50, 300, 500};

// The property dialog's class list at (10, 30)-(580, 50): its drop button
// at the right end; the panel it opens holds a list box 290 pixels high
// from y = 105 on the window, scrolled 30 pixels a wheel notch.
constexpr int32_t classDropX = 619, classDropY = 90;
constexpr int32_t classListTop = 105, classListPage = 290, wheelStep = 30;
// End Mission's one field in the compact tool bar: the label "Exit to:",
// the choice's pull-down under it with its drop button at the right, and
// the menu of the four endings below it.
constexpr int32_t exitDropX = 611, exitDropY = 141, exitMenuTop = 149;

// The title's column of big buttons (main_menu.cpp): from y = 50 each
// starts below the one before by that one's height and its own gap.
int32_t titleButtonTop(int32_t index) {
    static const int32_t gaps[] = {0, 26, 6, 26, 6, 6, 26, 6};
    const int32_t h = e2e::zarSize(corePath("gui/btn/big/0.zar")).height;
    int32_t y = 50;
    for (int32_t i = 0; i <= index; ++i) y += (i ? h : 0) + gaps[i];
    return y;
}
constexpr int32_t titleExit = 5, titleColumnX = 550;

// The registry's offered actions in the editor's order, and where one of
// them is.
int32_t offeredActionIndex(const char* name) {
    TriggerPropertyRegistry registry;
    registerTriggerProperties(registry);
    const std::vector<String> offered = registry.editorNames(true);
    const auto at = std::find(offered.begin(), offered.end(), String(name));
    return at == offered.end() ? -1 : int32_t(at - offered.begin());
}

class EditorXvfb : public e2e::ProcessTest {
protected:
    // The rows of a list that hold text, counted from the top: each row's
    // band averaged to one colour, in one run of convert; a row without
    // text has the colour of the list's last row, which stays empty here.
    // -1 when the region is no such list.
    int32_t rowsShown(const std::string& picture, const ListPlace& list) {
        const int32_t rows = (list.bottom - list.top) / rowHeight;
        const std::string geometry = std::to_string(list.right - list.left - 20) + "x" +
                                     std::to_string(rows * rowHeight) + "+" + std::to_string(list.left + 2) + "+" +
                                     std::to_string(list.top);
        std::string out;
        if (xdo::capture({xvfb::findProgram("convert"), picture, "-crop", geometry, "+repage", "-scale",
                          "1x" + std::to_string(rows) + "!", "txt:-"},
                         {}, 30, &out) != 0)
            return -1;
        // "0,k: (r,g,b) ..." a line after the header.
        std::vector<std::string> colours;
        for (const std::string& line : e2e::lines(out)) {
            const size_t open = line.find('('), close = line.find(')');
            if (line.rfind("0,", 0) == 0 && open != std::string::npos && close != std::string::npos)
                colours.push_back(line.substr(open, close - open));
        }
        if (int32_t(colours.size()) != rows) return -1;
        int32_t shown = 0;
        while (shown < rows - 1 && colours[size_t(shown)] != colours.back()) ++shown;
        // Below the text the list is empty to its end; anything else (a
        // screen before the list showed) is no list.
        for (int32_t k = shown; k < rows; ++k)
            if (colours[size_t(k)] != colours.back()) return -1;
        return shown == rows - 1 ? -1 : shown;
    }
    // A picture with the pointer out of the way.
    std::string shot(const std::string& name) {
        first_->moveTo(795, 595);
        return first_->picture(name);
    }
    // Waits until the list shows `rows` rows; its picture in *last.
    std::string waitRows(e2e::Step& s, const ListPlace& list, int32_t rows, const std::string& name,
                         std::string* last = nullptr) {
        int32_t measured = -1;
        std::string picture;
        if (s.until([&] {
                picture = shot(name);
                measured = picture.empty() ? -1 : rowsShown(picture, list);
                return measured == rows;
            })) {
            if (last) *last = picture;
            return "";
        }
        return "expected " + std::to_string(rows) + " rows in the list; measured " + std::to_string(measured) + "; " +
               s.why();
    }
    // Waits until the region differs from the picture by more than
    // `pixels`; the new picture in *after.
    std::string waitChange(e2e::Step& s, const std::string& before, const Region& r, int64_t pixels,
                           const std::string& name, std::string* after = nullptr) {
        int64_t changed = -1;
        std::string picture;
        if (s.until([&] {
                picture = shot(name);
                changed = picture.empty() ? -1 : differingPixels(before, picture, r.x, r.y, r.w, r.h, sameFuzzPercent);
                return changed > pixels;
            })) {
            if (after) *after = picture;
            return "";
        }
        return "expected more than " + std::to_string(pixels) + " pixels to change in (" + std::to_string(r.x) + ", " +
               std::to_string(r.y) + ") " + std::to_string(r.w) + " x " + std::to_string(r.h) + "; measured " +
               std::to_string(changed) + "; " + s.why();
    }
    // Clicks, then waits for the region to change from the picture before.
    std::string clickUntilChange(e2e::Step& s, int32_t x, int32_t y, const Region& r, int64_t pixels,
                                 const std::string& name, std::string* after = nullptr) {
        const std::string before = shot(name + "_before");
        if (!first_->click(x, y)) return "xdotool failed";
        return waitChange(s, before, r, pixels, name, after);
    }
    // A developer key with its modifier held down apart: the key acts when
    // it is let go, and xdotool's "key" lets go of the modifier first.
    bool developerKey(const std::string& modifier) {
        return first_->window->run(xdo::Window::keyDown(modifier)) == 0 && first_->key("F12") &&
               first_->window->run(xdo::Window::keyUp(modifier)) == 0;
    }
    // The game's question box centred on the window, its buttons spread
    // evenly on its bottom: a click on one of `count`.
    bool answer(int32_t index, int32_t count) {
        const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/error.zar"));
        const e2e::PictureSize small = e2e::faceSize("small");
        const int32_t boxX = 400 - box.width / 2, boxY = 300 - box.height / 2;
        const int32_t gap = (box.width - count * 95) / (count + 1);
        return first_->click(boxX + gap + index * (gap + 95) + small.width / 2,
                             boxY + box.height - 32 + small.height / 2);
    }
    bool answerYes() { return answer(0, 2); }
    // Delete of the selected row, Yes to its question once the box is up:
    // Yes clicked before the box shows goes nowhere on a busy machine.
    std::string deleteSelected(e2e::Step& s, int32_t x, int32_t y, const std::string& name) {
        const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/error.zar"));
        const std::string asked = clickUntilChange(
            s, x, y, {400 - box.width / 2, 300 - box.height / 2, box.width, box.height}, 20000, name);
        if (!asked.empty()) return "expected Delete's question: " + asked;
        return answerYes() ? "" : "xdotool failed";
    }
    // The file dialog on the root, centred: its name box and Return.
    bool fileName(const std::string& name) {
        return first_->click(390, 510) && first_->type(name) && first_->key("Return");
    }
};

TEST_F(EditorXvfb, TheDesignerBuildsSavesLoadsAndWatchesATriggerEndTheMission) {
    e2e::Seat& seat = *first_;
    seat.writeWindowedSettings();
    const std::string mission = "campaigns/missions/demo/mission1.mis";

    std::string listShown;
    if (!step("--editor starts the mission with the trigger list open and its triggers listed", 40,
              [&](e2e::Step& s) -> std::string {
                  seat.start({"--editor", mission});
                  if (!program->started()) return "zem did not start";
                  if (!s.until([&] { return output().find("Done: new WWindowManager()") != std::string::npos; }))
                      return "expected start-up to finish; " + s.why();
                  if (!seat.attach(caption, 10)) return "expected a window captioned \"" + caption + "\"; none";
                  int32_t rows = -1;
                  if (!s.until([&] {
                          listShown = shot("list_at_start");
                          rows = listShown.empty() ? -1 : rowsShown(listShown, triggerList);
                          return rows > 0;
                      }))
                      return "expected the mission's triggers in the list; " + std::to_string(rows) + " rows; " +
                             s.why();
                  if (output().find("Loading Done...") == std::string::npos)
                      return "expected the mission loaded (\"Loading Done...\")";
                  // No intro, no title: the window of play.
                  const int64_t title = differingPixels(listShown, corePath("gui/back/title_screen.jpg"), 0, 0, 540,
                                                        560, jpegFuzzPercent);
                  if (title < 540 * 560 / 2)
                      return "expected the window of play, not the title; " + std::to_string(title) +
                             " pixels differ from the title picture";
                  return "";
              }))
        return;

    if (!step("F6 writes the quick save into the user folder while the list is open", 20,
              [&](e2e::Step& s) -> std::string {
                  const std::string save = user / "user/save/quick_save.sav";
                  // Pressed until the file appears: the game may not take keys yet.
                  if (!s.until([&] { return seat.key("F6") && std::filesystem::exists(save); }))
                      return "expected " + save + "; " + s.why();
                  // The list is still there.
                  return waitRows(s, triggerList, rowsShown(listShown, triggerList), "after_quick_save");
              }))
        return;

    if (!step("Delete without a selection does nothing; with one it removes that row, until the list is empty", 60,
              [&](e2e::Step& s) -> std::string {
                  int32_t rows = rowsShown(listShown, triggerList);
                  seat.click(listButtonX, buttonY(120));
                  // Nothing changes: the rows stay through a second of pictures.
                  for (int32_t look = 0; look < 4; ++look) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(250));
                      const std::string picture = shot("delete_without_selection");
                      if (!picture.empty() && rowsShown(picture, triggerList) != rows)
                          return "expected " + std::to_string(rows) +
                                 " rows after Delete without a selection; measured " +
                                 std::to_string(rowsShown(picture, triggerList));
                  }
                  const int32_t first = rows;
                  while (rows > 0) {
                      seat.click(triggerList.left + 40, triggerList.top + rowHeight / 2);
                      // Delete asks first: the question's box over the list.
                      const std::string deleted = deleteSelected(
                          s, listButtonX, buttonY(120),
                          rows == first ? "delete_question" : "delete_question_" + std::to_string(rows));
                      if (!deleted.empty()) return deleted;
                      const std::string waited =
                          waitRows(s, triggerList, rows - 1, "deleted_" + std::to_string(rows));
                      if (!waited.empty()) return waited;
                      --rows;
                  }
                  return "";
              }))
        return;

    if (!step("New... opens \"Edit Trigger\"; the typed name replaces \"description\"", 20,
              [&](e2e::Step& s) -> std::string {
                  const std::string opened =
                      clickUntilChange(s, listButtonX, buttonY(30), besideList, 40000, "edit_trigger");
                  if (!opened.empty()) return "expected the trigger's dialog: " + opened;
                  // The first click selects the whole name; Return commits it.
                  if (!seat.click(300, 90) || !seat.type("Doom") || !seat.key("Return")) return "xdotool failed";
                  return waitRows(s, propertyList, 0, "no_conditions");
              }))
        return;

    if (!step("under Conditions, New... and Ok add one condition (\"Always\", the first offered)", 20,
              [&](e2e::Step& s) -> std::string {
                  const std::string opened = clickUntilChange(s, dialogButtonX, buttonY(30), {60, 110, 570, 400},
                                                              20000, "edit_condition");
                  if (!opened.empty()) return "expected the condition's dialog: " + opened;
                  seat.click(dialogButtonX, dialogOkY);
                  return waitRows(s, propertyList, 1, "one_condition");
              }))
        return;

    const int32_t endMission = offeredActionIndex("End Mission");
    ASSERT_GE(endMission, 0) << "\"End Mission\" is not offered";
    if (!step("under Actions, New..., the class list set to \"End Mission\", its ending to \"Death Screen\", Ok", 40,
              [&](e2e::Step& s) -> std::string {
                  // The radio group's "Actions" box.
                  seat.click(210, 120);
                  const std::string none = waitRows(s, propertyList, 0, "no_actions");
                  if (!none.empty()) return "expected the empty list of actions: " + none;
                  std::string dialog;
                  const std::string opened = clickUntilChange(s, dialogButtonX, buttonY(30), {60, 110, 570, 400},
                                                              20000, "edit_action", &dialog);
                  if (!opened.empty()) return "expected the action's dialog: " + opened;
                  const std::string dropped =
                      clickUntilChange(s, classDropX, classDropY, {60, 100, 570, 300}, 20000, "class_list");
                  if (!dropped.empty()) return "expected the class list open: " + dropped;
                  // Scrolled until the row is inside the page.
                  const int32_t rowTop = rowHeight * endMission;
                  const int32_t below = rowTop - (classListPage - rowHeight);
                  const int32_t notches = std::max(0, (below + wheelStep - 1) / wheelStep);
                  seat.moveTo(300, 250);
                  for (int32_t i = 0; i < notches; ++i)
                      if (seat.window->run(xdo::Window::click(5)) != 0) return "xdotool failed";
                  const int32_t y = classListTop + rowTop - notches * wheelStep + rowHeight / 2;
                  // The class's fields in the tool bar, empty before.
                  if (!seat.click(150, y)) return "xdotool failed";
                  const std::string chosen = waitChange(s, dialog, {60, 110, 570, 100}, 2000, "end_mission");
                  if (!chosen.empty()) return "expected End Mission's fields: " + chosen;
                  const std::string menu =
                      clickUntilChange(s, exitDropX, exitDropY, {130, exitMenuTop, 490, 4 + 4 * rowHeight}, 500,
                                       "endings");
                  if (!menu.empty()) return "expected the menu of endings: " + menu;
                  // "Main Menu", "World Map", "Death Screen", "Win Screen".
                  const std::string picked = clickUntilChange(s, 180, exitMenuTop + 4 + 2 * rowHeight + rowHeight / 2,
                                                              {130, 133, 470, 16}, 50, "death_screen");
                  if (!picked.empty()) return "expected the field to show the new ending: " + picked;
                  seat.click(dialogButtonX, dialogOkY);
                  return waitRows(s, propertyList, 1, "one_action");
              }))
        return;

    if (!step("Ok returns to the list, which shows the trigger; a double click edits it again", 30,
              [&](e2e::Step& s) -> std::string {
                  seat.click(dialogButtonX, dialogOkY);
                  std::string list;
                  const std::string back = waitRows(s, triggerList, 1, "list_with_doom", &list);
                  if (!back.empty()) return back;
                  seat.moveTo(triggerList.left + 40, triggerList.top + rowHeight / 2);
                  if (seat.window->run(xdo::Window::doubleClick(1)) != 0) return "xdotool failed";
                  int64_t changed = -1;
                  if (!s.until([&] {
                          const std::string picture = shot("edit_again");
                          changed = picture.empty() ? -1
                                                    : differingPixels(list, picture, besideList.x, besideList.y,
                                                                      besideList.w, besideList.h, sameFuzzPercent);
                          return changed > 40000;
                      }))
                      return "expected the trigger's dialog again; " + std::to_string(changed) + " pixels changed; " +
                             s.why();
                  // "Preserve" checked and unchecked: the flag ends as it was.
                  for (int32_t i = 0; i < 2; ++i)
                      if (clickUntilChange(s, 580, 120, {530, 110, 100, 20}, 5, "preserve_" + std::to_string(i)) != "")
                          return "expected the Preserve box to change on click " + std::to_string(i + 1);
                  const std::string one = waitRows(s, propertyList, 1, "doom_conditions");
                  if (!one.empty()) return "expected its one condition: " + one;
                  seat.click(dialogButtonX, dialogOkY);
                  return waitRows(s, triggerList, 1, "list_again");
              }))
        return;

    const std::string saved = user / "editor/triggers/doom.trg";
    if (!step("Save... with the name \"doom\" writes editor/triggers/doom.trg in the user folder", 20,
              [&](e2e::Step& s) -> std::string {
                  const std::string opened = clickUntilChange(s, listButtonX, buttonY(190), {200, 50, 400, 500}, 40000,
                                                              "save_dialog");
                  if (!opened.empty()) return "expected the save dialog: " + opened;
                  if (!fileName("doom")) return "xdotool failed";
                  if (!s.until([&] { return std::filesystem::exists(saved); }))
                      return "expected " + saved + "; " + s.why();
                  return waitRows(s, triggerList, 1, "saved");
              }))
        return;

    {
        SCOPED_TRACE("the saved file: two equal lengths, and the trigger as it was built");
        std::ifstream in(saved, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 4), bytes.substr(4, 4));
        if (triggerPropertyRegistry().prototypes().empty()) registerTriggerProperties(triggerPropertyRegistry());
        TriggerManager manager;
        // Byte for byte: the block holds NULs.
        String file;
        file.resize(uint32_t(bytes.size()), 0);
        std::memcpy(file.writableData(), bytes.data(), bytes.size());
        ASSERT_TRUE(readTriggerBytes(file, manager, String("doom.trg")));
        const std::vector<Trigger*> triggers = manager.getTriggers();
        ASSERT_EQ(triggers.size(), 1u);
        EXPECT_STREQ(triggers[0]->getName().c_str(), "Doom");
        EXPECT_FALSE(triggers[0]->isRepeating());
        ASSERT_EQ(triggers[0]->getConditions().size(), 1u);
        EXPECT_STREQ(triggers[0]->getConditions()[0]->name().c_str(), "Always");
        ASSERT_EQ(triggers[0]->getActions().size(), 1u);
        // The ending chosen with one click in the field tool bar.
        const auto* end = dynamic_cast<const ActionEndMission*>(triggers[0]->getActions()[0]);
        ASSERT_NE(end, nullptr) << triggers[0]->getActions()[0]->name().c_str();
        EXPECT_STREQ(end->exitTo.c_str(), "Death Screen");
        // Nothing was written into the data.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(e2e::dataSet().path()))
            EXPECT_NE(entry.path().filename(), "doom.trg") << entry.path();
    }

    if (!step("Delete empties the list; Load... asks, and with \"doom.trg\" brings the trigger back", 20,
              [&](e2e::Step& s) -> std::string {
                  seat.click(triggerList.left + 40, triggerList.top + rowHeight / 2);
                  const std::string deleted = deleteSelected(s, listButtonX, buttonY(120), "delete_doom_question");
                  if (!deleted.empty()) return deleted;
                  const std::string empty = waitRows(s, triggerList, 0, "deleted_doom");
                  if (!empty.empty()) return empty;
                  // The deletion is not saved: Load asks first; No goes on.
                  std::string asked;
                  const std::string question = clickUntilChange(s, listButtonX, buttonY(160), {200, 215, 400, 170},
                                                                30000, "load_question", &asked);
                  if (!question.empty()) return "expected the question before loading: " + question;
                  if (!answer(1, 3)) return "xdotool failed";
                  const std::string opened = waitChange(s, asked, {210, 60, 380, 140}, 20000, "open_dialog");
                  if (!opened.empty()) return "expected the open dialog: " + opened;
                  if (!fileName("doom.trg")) return "xdotool failed";
                  return waitRows(s, triggerList, 1, "loaded", &listShown);
              }))
        return;

    if (!step("Shift+F12 opens the live trigger view, Alt+F12 the variables; their Ok closes them", 30,
              [&](e2e::Step& s) -> std::string {
                  // The trigger view at (400, 0)-(800, 550): its title bar over the
                  // game's; the variables' at (0, 50)-(400, 600): its foot over the
                  // game bar.
                  const Region liveTriggers{400, 0, 400, 60}, liveVars{0, 552, 400, 48};
                  for (const auto& view : {std::pair{"Shift_L", liveTriggers}, std::pair{"Alt_L", liveVars}}) {
                      // Named copies: a lambda may not capture a structured binding.
                      const std::string modifier = view.first;
                      const Region region = view.second;
                      const std::string before = shot("before_" + modifier);
                      if (!developerKey(modifier)) return "xdotool failed";
                      int64_t changed = -1;
                      if (!s.until([&] {
                              const std::string picture = shot("view_" + modifier);
                              changed = picture.empty() ? -1
                                                        : differingPixels(before, picture, region.x, region.y,
                                                                          region.w, region.h, sameFuzzPercent);
                              return changed > 5000;
                          }))
                          return "expected a window after " + modifier + "+F12; " +
                                 std::to_string(changed) + " pixels changed; " + s.why();
                      // The trigger view lists the one trigger ("Doom x 0") at once.
                      if (modifier == "Shift_L") {
                          const std::string rows = waitRows(s, {410, 30, 770, 510}, 1, "live_triggers");
                          if (!rows.empty()) return "expected the trigger in the live view: " + rows;
                      }
                  }
                  // Their Ok buttons: the variables' at the bottom left, the
                  // triggers' at the right.
                  seat.click(340, 580);
                  seat.click(740, 530);
                  int64_t changed = -1;
                  if (!s.until([&] {
                          const std::string picture = shot("views_closed");
                          changed = picture.empty()
                                        ? -1
                                        : differingPixels(listShown, picture, 0, 0, 450, 600, sameFuzzPercent);
                          return changed >= 0 && changed <= 200;
                      }))
                      return "expected the list as before the views; " + std::to_string(changed) +
                             " pixels differ; " + s.why();
                  return "";
              }))
        return;

    if (!step("Ok closes the list; the mission starts and the trigger ends it on the lose picture", 40,
              [&](e2e::Step& s) -> std::string {
                  const std::string closed =
                      clickUntilChange(s, listButtonX, listOkY, {50, 50, 400, 500}, 40000, "list_closed");
                  if (!closed.empty()) return "expected the list to close: " + closed;
                  // The mission's briefing pad: "Start Mission" at (450, 415)-(550, 435).
                  seat.click(500, 425);
                  int64_t differing = -1;
                  if (!s.until([&] {
                          const std::string picture = shot("lose");
                          differing = picture.empty() ? -1
                                                      : differingPixels(picture, corePath("gui/back/losescreen.jpg"), 0,
                                                                        0, 800, 600, jpegFuzzPercent);
                          return differing >= 0 && differing <= 800 * 600 / 200;
                      }))
                      return "expected the lose picture; " + std::to_string(differing) + " pixels differ; " + s.why();
                  return "";
              }))
        return;

    if (!step("a click leads to the title; Exit, the end picture and a click end the program with status 0", 30,
              [&](e2e::Step& s) -> std::string {
                  const int32_t bigWidth = e2e::zarSize(corePath("gui/btn/big/0.zar")).width;
                  const int32_t bigHeight = e2e::zarSize(corePath("gui/btn/big/0.zar")).height;
                  const std::string titlePicture = corePath("gui/back/title_screen.jpg");
                  const std::string endPicture = corePath("gui/back/exit_screen.jpg");
                  seat.click(400, 300);
                  int64_t title = -1, end = -1;
                  bool titleSeen = false;
                  int32_t polls = 0;
                  // Exit is pressed again only while the title stays a few
                  // seconds on the load clock: a second press that a busy
                  // program takes after the first would land on the end
                  // picture and end the program unseen.
                  std::unique_ptr<load_clock::Clock> exitPressed;
                  if (!s.until([&] {
                          if (!program->running()) return true;
                          const std::string picture = shot("title_or_end");
                          if (picture.empty()) return false;
                          end = differingPixels(picture, endPicture, 0, 0, 540, 300, jpegFuzzPercent);
                          if (end == 0) return true;
                          title = differingPixels(picture, titlePicture, 0, 0, 540, 560, jpegFuzzPercent);
                          if (title == 0) {
                              titleSeen = true;
                              if (!exitPressed || exitPressed->seconds() > 3) {
                                  seat.click(titleColumnX + bigWidth / 2, titleButtonTop(titleExit) + bigHeight / 2);
                                  exitPressed = std::make_unique<load_clock::Clock>();
                              }
                          } else if (!titleSeen && ++polls % 10 == 0) {
                              // Pressed again while the lose picture still shows.
                              seat.click(400, 300);
                          }
                          return false;
                      }))
                      return "expected the title, then the end picture; " + std::to_string(title) + " and " +
                             std::to_string(end) + " pixels differ; " + s.why();
                  if (end != 0)
                      return "expected the end picture; the program ended first with status " +
                             std::to_string(program->status());
                  const int status = e2e::clickEndPicture(seat);
                  return status == 0 ? "" : "expected exit status 0; measured " + std::to_string(status);
              },
              true))
        return;

    // The first edit ended the game's recording, once.
    const std::string warning = "replay recording ends: the mission was edited";
    const std::string out = output();
    const size_t first = out.find(warning);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << out;
}

TEST_F(EditorXvfb, AMissionNameOutsideTheDataIsRefusedBeforeAWindowOpens) {
    start({"--editor", "../x.mis"});
    ASSERT_TRUE(program->started());
    EXPECT_EQ(program->waitForEnd(10), 2);
    EXPECT_NE(output().find("zem: --editor needs a mission file of the data"), std::string::npos) << output();
    EXPECT_EQ(output().find("Done: "), std::string::npos) << output();
    EXPECT_FALSE(findWindow(caption, 0)->available());
}

// A script naming a mission the data lacks gets its answer, not a window.
TEST_F(EditorXvfb, AMissionTheDataLacksIsRefusedBeforeAWindowOpens) {
    start({"--editor", "campaigns/missions/demo/nope.mis"});
    ASSERT_TRUE(program->started());
    EXPECT_EQ(program->waitForEnd(10), 2);
    EXPECT_NE(output().find("zem: --editor: the data holds no mission campaigns/missions/demo/nope.mis"),
              std::string::npos)
        << output();
    EXPECT_EQ(output().find("Done: "), std::string::npos) << output();
    EXPECT_FALSE(findWindow(caption, 0)->available());
}

// Escape over the game goes to the developer windows first: with
// "--editor" the trigger list closes, then the entity list F12 opened, and
// the in-game menu stays shut until no such window is left.
class DeveloperWindowsRoad : public e2e::PlayersTest {
protected:
    // Whether the in-game menu shows now.
    bool menuShows(e2e::Seat& seat, const std::string& name) {
        const MenuPlace m = menuPlace();
        const std::string shot = seat.picture(name);
        return !shot.empty() && shows(seat, shot, dialog(seat, "menu", m.x, m.y));
    }
    // Escape, then waits until the window differs from `before` by more
    // than `pixels`, the menu not showing on any picture on the way.
    std::string escapeCloses(e2e::Seat& seat, e2e::Step& s, const std::string& before, int64_t pixels,
                             const std::string& name, std::string* after) {
        if (!seat.key("Escape")) return "xdotool failed";
        int64_t changed = -1;
        bool menu = false;
        if (!s.until([&] {
                seat.moveTo(795, 595);
                *after = seat.picture(name);
                if (after->empty()) return false;
                menu = menu || shows(seat, *after, dialog(seat, "menu", menuPlace().x, menuPlace().y));
                changed = seat.differing(before, *after, 0, 0, 800, 540, sameFuzzPercent);
                return menu || changed > pixels;
            }))
            return "expected the window to close; " + std::to_string(changed) + " pixels changed; " + s.why();
        if (menu) return "expected no in-game menu; it opened";
        // A moment later the menu is still shut.
        for (int i = 0; i < 3; ++i)
            if (menuShows(seat, name + "_later")) return "expected no in-game menu; it opened late";
        return "";
    }
};

TEST_F(DeveloperWindowsRoad, EscapeClosesTheTopmostDeveloperWindowAndNotTheGame) {
    e2e::Seat& player = *first_;
    player.rename("player");
    writeSettings(player, e2e::freeLoopbackPort());
    if (!startSeat(player, {"--editor", "campaigns/missions/demo/mission1.mis"})) return;
    std::string withList, shown, withEntities;
    if (!step("player: --editor shows the mission with the trigger list", 40, [&](e2e::Step& s) -> std::string {
            if (!s.until([&] { return player.output().find("Loading Done...") != std::string::npos; }))
                return "expected the mission loaded; " + s.why();
            // The list's title bar and rows drawn: the picture stands.
            std::string last;
            if (!s.until([&] {
                    player.moveTo(795, 595);
                    withList = player.picture("with_list");
                    const bool same = !withList.empty() && !last.empty() &&
                                      player.differing(last, withList, 50, 50, 400, 500, sameFuzzPercent) == 0;
                    last = withList;
                    return same;
                }))
                return "expected the trigger list to stand still; " + s.why();
            return "";
        }))
        return;
    // A damaged trigger file is refused in the game's box, which names it by
    // its real place; Return closes the box over the list as it was.
    if (!step("player: Load... of a damaged file says so in a box", 20, [&](e2e::Step& s) -> std::string {
            std::filesystem::create_directories(player.user / "editor/triggers");
            std::ofstream(player.user / "editor/triggers/garbage.trg", std::ios::binary) << "random bytes, no script";
            // Load... in the list's button column; the open dialog's name box.
            if (!player.click(390, 220)) return "xdotool failed";
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (!player.click(390, 510) || !player.type("garbage.trg") || !player.key("Return")) return "xdotool failed";
            const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/error.zar"));
            const int32_t x = 400 - box.width / 2, y = 300 - box.height / 2;
            int64_t changed = -1;
            std::string said;
            if (!s.until([&] {
                    player.moveTo(795, 595);
                    said = player.picture("damaged_file");
                    changed = said.empty() ? -1 : player.differing(withList, said, x, y, box.width, box.height, sameFuzzPercent);
                    return changed > box.width * box.height / 2;
                }))
                return "expected the box over the list; " + std::to_string(changed) + " pixels changed; " + s.why();
            if (player.output().find("Damaged trigger file") == std::string::npos)
                return "expected the warning \"Damaged trigger file\" too";
            if (!player.key("Return")) return "xdotool failed";
            if (!s.until([&] {
                    player.moveTo(795, 595);
                    const std::string back = player.picture("list_again");
                    return !back.empty() && player.differing(withList, back, 50, 50, 400, 500, sameFuzzPercent) == 0;
                }))
                return "expected the list as it was; " + s.why();
            return "";
        }))
        return;
    if (!step("player: Escape closes the trigger list, not the game", 20, [&](e2e::Step& s) -> std::string {
            return escapeCloses(player, s, withList, 20000, "list_closed", &shown);
        }))
        return;
    if (!step("player: F12 opens the entity list", 20, [&](e2e::Step& s) -> std::string {
            if (!player.key("F12")) return "xdotool failed";
            int64_t changed = -1;
            if (!s.until([&] {
                    player.moveTo(795, 595);
                    withEntities = player.picture("entity_list");
                    changed = withEntities.empty() ? -1
                                                   : player.differing(shown, withEntities, 0, 0, 400, 300, sameFuzzPercent);
                    return changed > 20000;
                }))
                return "expected the entity list at the top left; " + std::to_string(changed) + " pixels changed; " +
                       s.why();
            return "";
        }))
        return;
    if (!step("player: Escape closes the entity list; the in-game menu does not open", 20,
              [&](e2e::Step& s) -> std::string {
                  return escapeCloses(player, s, withEntities, 20000, "entities_closed", &shown);
              }))
        return;
    std::string withRoster;
    if (!step("player: Ctrl+Shift+Alt+F12 opens the roster, which names the members", 20,
              [&](e2e::Step& s) -> std::string {
                  // The modifiers held down apart: the key acts on its release.
                  for (const char* m : {"Control_L", "Shift_L", "Alt_L"})
                      if (player.window->run(xdo::Window::keyDown(m)) != 0) return "xdotool failed";
                  const bool sent = player.key("F12");
                  for (const char* m : {"Alt_L", "Shift_L", "Control_L"}) player.window->run(xdo::Window::keyUp(m));
                  if (!sent) return "xdotool failed";
                  int64_t changed = -1;
                  if (!s.until([&] {
                          player.moveTo(795, 595);
                          withRoster = player.picture("roster");
                          changed = withRoster.empty() ? -1
                                                       : player.differing(shown, withRoster, 0, 0, 800, 540, sameFuzzPercent);
                          return changed > 20000;
                      }))
                      return "expected the roster; " + std::to_string(changed) + " pixels changed; " + s.why();
                  return "";
              }))
        return;
    if (!step("player: Escape closes the roster; the in-game menu does not open", 20, [&](e2e::Step& s) -> std::string {
            return escapeCloses(player, s, withRoster, 10000, "roster_closed", &shown);
        }))
        return;
    step("player: with no developer window left, Escape opens the in-game menu", 20, [&](e2e::Step& s) -> std::string {
        std::string menu;
        return openGameMenu(player, s, &menu);
    }, true);
}

}  // namespace editor_e2e
