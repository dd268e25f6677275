// The trigger list's file windows through the real window, under
// `zem --editor`: each box they show comes once, whatever enters the name
// (Return, or the Open or Save button while the name is still being typed),
// and the program's log holds each of their warnings once. Loading over an
// edit not saved asks first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/editor_road.h"

namespace editor_file_boxes {

using e2e::caption;
using e2e::corePath;
using editor_road::EditorRoad;

struct Region {
    int32_t x, y, w, h;
};

// The places on the 800 x 600 window. The trigger list lies at (50, 50)-
// (450, 550), its rows from (60, 80), 18 high, its buttons 100 wide from
// x = 340 of the window. The file dialog is centred: (200, 50)-(600, 550),
// its name box at (290, 500)-(495, 520), Open or Save at (500, 500)-(595,
// 520), Cancel 25 lower; its boxes are centred in it, 300 x 100, with their
// buttons 95 wide, 24 above their bottom.
constexpr int32_t listButtonX = 390;
constexpr int32_t copyY = 150, loadY = 220, saveY = 250;
constexpr int32_t nameX = 390, nameY = 510, enterX = 547, enterY = 510, cancelY = 535;
// Where a box of the dialog stands, and the dialog's own empty list there.
constexpr Region boxPlace{260, 262, 280, 60};
constexpr int32_t boxLeft = 250, boxButtonsY = 336;

// A button's centre among n on the engine's box.
int32_t boxButtonX(int32_t index, int32_t count) {
    const int32_t gap = (300 - 95 * count) / (count + 1);
    return boxLeft + gap + index * (gap + 95) + 95 / 2;
}

class FileBoxes {
public:
    explicit FileBoxes(e2e::Seat& seat) : seat_(seat) {}

    // A picture with the pointer away from what is looked at.
    std::string shot(const std::string& name) {
        seat_.moveTo(795, 595);
        return seat_.picture(name);
    }
    // The share of the region's pixels of a kind, in hundredths.
    int32_t share(const std::string& picture, const Region& r, bool (*kind)(const uint8_t*)) {
        const e2e::Pixels p = e2e::readPixels(seat_.work.path(), picture);
        if (p.width == 0) return -1;
        int64_t n = 0;
        for (int32_t y = r.y; y < r.y + r.h; ++y)
            for (int32_t x = r.x; x < r.x + r.w; ++x) n += kind(p.at(x, y));
        return int32_t(n * 100 / (int64_t(r.w) * r.h));
    }
    // The engine box's grey panel; the file list's near black.
    static bool grey(const uint8_t* c) {
        return c[0] > 60 && c[0] < 140 && c[1] > 60 && c[1] < 140 && c[2] > 60 && c[2] < 140;
    }
    static bool dark(const uint8_t* c) { return c[0] < 50 && c[1] < 50 && c[2] < 50; }
    // The console green of a list row's text.
    static bool green(const uint8_t* c) { return c[1] > 150 && c[0] < 140 && c[2] < 140; }

    // Waits until more than `percent` of the boxes' place is of the kind.
    std::string waitPlace(e2e::Step& s, const std::string& name, bool (*kind)(const uint8_t*), int32_t percent,
                          const std::string& expected) {
        int32_t measured = -1;
        if (s.until([&] {
                const std::string picture = shot(name);
                measured = picture.empty() ? -1 : share(picture, boxPlace, kind);
                return measured > percent;
            }))
            return "";
        return "expected " + expected + "; " + std::to_string(measured) + "% of the place; " + s.why();
    }
    // Waits for a box of the dialog over its list.
    std::string waitBox(e2e::Step& s, const std::string& name) {
        return waitPlace(s, name, &FileBoxes::grey, 60, "a box over the file list (grey)");
    }
    // Answers the box with its button, then waits for the file list in its
    // place and sees it stay there for three pictures: a second box would
    // come at once.
    std::string answerOnce(e2e::Step& s, int32_t button, int32_t buttons, const std::string& name) {
        if (!seat_.click(boxButtonX(button, buttons), boxButtonsY)) return "xdotool failed";
        const std::string gone =
            waitPlace(s, name + "_gone", &FileBoxes::dark, 95, "the box gone and the file list in its place (dark)");
        if (!gone.empty()) return gone;
        for (int32_t look = 0; look < 3; ++look) {
            const std::string picture = shot(name + "_still_gone_" + std::to_string(look));
            const int32_t dark = picture.empty() ? -1 : share(picture, boxPlace, &FileBoxes::dark);
            if (dark <= 95) return "a second box came; " + std::to_string(dark) + "% of the list's place dark";
        }
        return "";
    }
    // Clicks and waits for the file dialog, its list empty where the boxes
    // come.
    std::string openDialog(e2e::Step& s, int32_t x, int32_t y, const std::string& name) {
        if (!seat_.click(x, y)) return "xdotool failed";
        return waitPlace(s, name, &FileBoxes::dark, 95, "the file dialog's empty list (dark)");
    }
    // The typed name, then a click on Open or Save while it is being typed.
    bool typeAndPress(const std::string& typed) {
        return seat_.click(nameX, nameY) && seat_.type(typed) && seat_.click(enterX, enterY);
    }
    // Rows of the trigger list showing text.
    int32_t rows(const std::string& picture) {
        int32_t n = 0;
        while (n < 20 && share(picture, {62, 80 + n * 18 + 4, 120, 10}, &FileBoxes::green) > 3) ++n;
        return n;
    }

private:
    e2e::Seat& seat_;
};

TEST_F(EditorRoad, EveryFileBoxComesOnce) {
    e2e::Seat& seat = *first_;
    seat.writeWindowedSettings();
    FileBoxes boxes(seat);
    int32_t listed = 0;
    if (!step("--editor starts the mission with its triggers listed", 40, [&](e2e::Step& s) -> std::string {
            seat.start({"--editor", "campaigns/missions/demo/mission1.mis"});
            if (!program->started()) return "zem did not start";
            if (!s.until([&] { return output().find("Loading Done...") != std::string::npos; }))
                return "expected the mission loaded; " + s.why();
            if (!seat.attach(caption, 10)) return "expected a window captioned \"" + caption + "\"; none";
            // Drawn whole: the same rows on two pictures running.
            int32_t last = -1;
            if (!s.until([&] {
                    const std::string picture = boxes.shot("list");
                    const int32_t now = picture.empty() ? 0 : boxes.rows(picture);
                    const bool same = now > 1 && now == last;
                    last = now;
                    listed = now;
                    return same;
                }))
                return "expected the mission's triggers listed; " + std::to_string(listed) + " rows; " + s.why();
            return "";
        }))
        return;

    std::string beforeLoad;
    if (!step("a copy (an edit not saved); Load... asks first, and No opens the file dialog", 20,
              [&](e2e::Step& s) -> std::string {
                  if (!seat.click(100, 89) || !seat.click(listButtonX, copyY)) return "xdotool failed";
                  int32_t shown = -1;
                  if (!s.until([&] {
                          const std::string picture = boxes.shot("copied");
                          shown = picture.empty() ? -1 : boxes.rows(picture);
                          return shown == listed + 1;
                      }))
                      return "expected the copy listed; " + std::to_string(shown) + " rows; " + s.why();
                  const std::string before = beforeLoad = boxes.shot("before_load");
                  if (!seat.click(listButtonX, loadY)) return "xdotool failed";
                  // The game's question, centred, its three buttons on its foot.
                  const e2e::PictureSize box = e2e::zarSize(corePath("gui/back/error.zar"));
                  const e2e::PictureSize face = e2e::faceSize("small");
                  const int32_t boxX = 400 - box.width / 2, boxY = 300 - box.height / 2;
                  int64_t changed = -1;
                  if (!s.until([&] {
                          const std::string picture = boxes.shot("asked");
                          changed = picture.empty() ? -1
                                                    : seat.differing(before, picture, boxX, boxY, box.width, box.height,
                                                                     e2e::sameFuzzPercent);
                          return changed > int64_t(box.width) * box.height / 2;
                      }))
                      return "expected the question before loading; " + std::to_string(changed) +
                             " pixels changed; " + s.why();
                  const int32_t gap = (box.width - 3 * 95) / 4;
                  return boxes.openDialog(s, boxX + gap + (gap + 95) + face.width / 2,
                                          boxY + box.height - 32 + face.height / 2, "open_dialog");
              }))
        return;

    if (!step("Open with no name: one box says so", 20, [&](e2e::Step& s) -> std::string {
            if (!seat.click(enterX, enterY)) return "xdotool failed";
            const std::string shown = boxes.waitBox(s, "no_name");
            return shown.empty() ? boxes.answerOnce(s, 0, 1, "no_name") : shown;
        }))
        return;

    if (!step("a missing file's name typed, then Open: one box; Cancel", 20, [&](e2e::Step& s) -> std::string {
            if (!boxes.typeAndPress("nothere")) return "xdotool failed";
            std::string failed = boxes.waitBox(s, "not_found");
            if (failed.empty()) failed = boxes.answerOnce(s, 0, 1, "not_found");
            if (!failed.empty()) return failed;
            if (!seat.click(enterX, cancelY)) return "xdotool failed";
            // The window as before Load..., the copy still listed.
            int64_t changed = -1;
            if (!s.until([&] {
                    const std::string picture = boxes.shot("cancelled");
                    changed = picture.empty() ? -1
                                              : seat.differing(beforeLoad, picture, 50, 50, 550, 500,
                                                               e2e::sameFuzzPercent);
                    return changed == 0;
                }))
                return "expected the window as before Load...; " + std::to_string(changed) + " pixels differ; " +
                       s.why();
            return "";
        }))
        return;

    const std::string saved = user / "editor/triggers/doom.trg";
    if (!step("Save... into a folder that is not there: one box; a name and Return save it", 20,
              [&](e2e::Step& s) -> std::string {
                  std::string failed = boxes.openDialog(s, listButtonX, saveY, "save_dialog");
                  if (!failed.empty()) return failed;
                  if (!boxes.typeAndPress("nowhere/x")) return "xdotool failed";
                  failed = boxes.waitBox(s, "invalid");
                  if (failed.empty()) failed = boxes.answerOnce(s, 0, 1, "invalid");
                  if (!failed.empty()) return failed;
                  if (!seat.click(nameX, nameY) || !seat.type("doom") || !seat.key("Return")) return "xdotool failed";
                  if (!s.until([&] { return std::filesystem::exists(saved); }))
                      return "expected " + saved + "; " + s.why();
                  return "";
              }))
        return;

    if (!step("Save... over it, the name typed, Save: the question once; No keeps the dialog", 20,
              [&](e2e::Step& s) -> std::string {
                  std::string failed = boxes.openDialog(s, listButtonX, saveY, "save_again");
                  if (!failed.empty()) return failed;
                  if (!boxes.typeAndPress("doom")) return "xdotool failed";
                  failed = boxes.waitBox(s, "overwrite");
                  // Yes and No: No.
                  if (failed.empty()) failed = boxes.answerOnce(s, 1, 2, "overwrite");
                  if (!failed.empty()) return failed;
                  return seat.click(enterX, cancelY) ? "" : "xdotool failed";
              }))
        return;

    // Each box left its one warning in the log.
    const std::string out = output();
    for (const char* warning : {"warning: Type or choose a file name first.", "warning: Could not locate file!",
                                "warning: invalid filname"}) {
        const size_t first = out.find(warning);
        EXPECT_NE(first, std::string::npos) << warning << "\n" << out;
        if (first != std::string::npos) {
            EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << warning;
        }
    }
}

}  // namespace editor_file_boxes
