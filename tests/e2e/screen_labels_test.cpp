// The labels of the options window's three pages and of the character
// screen, seen in the real window: each text's pixels lie inside the box
// its screen gives it, whole (the text's width and the capitals' height of
// its font) and clear of the value beside it. The screens are reached by
// clicks, as a player reaches them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/e2e_kit.h"
#include "model/core/attributes.h"
#include "morvane/string/dictionary.h"

namespace {

using e2e::corePath;
using e2e::Label;
using e2e::Region;

// Named for the virtual X server: the sanitizer suite leaves these scenes
// to the normal one (scripts/test).
class LabelsXvfb : public e2e::PlayersTest {
protected:
    // A text table of the data set by its file under core/locale/.
    static Dictionary table(const std::string& file) {
        std::ifstream in(e2e::dataSet() / ("core/locale/" + file), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        Dictionary d;
        d.parse(text.c_str(), uint32_t(text.size()), file.c_str());
        return d;
    }
    static std::string text(const Dictionary& d, const std::string& key) {
        const String s = d.Find(String(key.c_str()));
        return std::string(s.c_str(), s.length());
    }
    // A picture of the data set's, read as pixels.
    e2e::Pixels dataPixels(const std::string& name) {
        std::string file = name;
        std::replace(file.begin(), file.end(), '/', '_');
        const std::string png = work / (file + ".png");
        e2e::zarToPng(corePath(name + ".zar"), png);
        return e2e::readPixels(work.path(), png);
    }
    // Every label's failure, one a line.
    std::string checkAll(const std::string& shot, const std::vector<Label>& labels) {
        const e2e::Pixels pixels = e2e::readPixels(work.path(), shot);
        if (pixels.width == 0) return "the picture does not read";
        std::string failures;
        for (const Label& l : labels)
            if (std::string why = e2e::checkLabel(pixels, l); !why.empty()) failures += why + "\n";
        return failures;
    }
    // A picture of the window with the pointer at rest, taken once the
    // region has stopped changing.
    std::string settled(e2e::Seat& seat, e2e::Step& s, const Region& r, const std::string& name) {
        std::string last, shot;
        s.until([&] {
            seat.moveTo(790, 590);
            shot = seat.picture(name);
            const bool same = !last.empty() && !shot.empty() &&
                              seat.differing(last, shot, r.x, r.y, r.w, r.h, e2e::sameFuzzPercent) == 0;
            last = shot;
            return same;
        });
        return shot;
    }
};

TEST_F(LabelsXvfb, TheOptionsPagesAndTheCharacterScreenShowEveryLabelWholeInItsBox) {
    e2e::Seat& player = *first_;
    writeSettings(player, e2e::freeLoopbackPort());
    if (!startSeat(player, {}) || !skipIntro(player)) return;
    const Dictionary gui = table("gui/gui_text.txt"), stats = table("game/stat.txt"), misc = table("game/misc.txt"),
                     traits = table("game/trait.txt");

    // The options window (its layout: woptions_menu.cpp and the pages'):
    // the top picture over (0, 0)-(800, 57), the page's at (0, 57), the
    // selected tab's picture at the tab group's (26, 5).
    const e2e::Pixels top = dataPixels("gui/back/options_top");
    const e2e::Pixels pages[3] = {dataPixels("gui/back/options_game"), dataPixels("gui/back/options_display"),
                                  dataPixels("gui/back/options_sound")};
    const e2e::Pixels tabs[3] = {dataPixels("gui/btn/optionstab1"), dataPixels("gui/btn/optionstab2"),
                                 dataPixels("gui/btn/optionstab3")};
    const Point page{0, 57}, tabGroup{26, 5};
    const char* pageTitles[3] = {"optionsGame_title", "optionsDisplay_title", "optionsSound_title"};
    // Each tab's label over its own tab: the labels' boxes, (26, 5)-(146,
    // 58), (136, 5)-(256, 58) and (228, 5)-(348, 58), each cut to its tab.
    const Region tabLabels[3] = {{26, 5, 115, 53}, {141, 5, 100, 53}, {241, 5, 105, 53}};
    const char* tabTexts[3] = {"Game", "Display", "Sound"};
    const auto pageLabels = [&](int32_t p) {
        std::vector<Label> labels = {{"page title", {400, 0, 400, 57}, text(gui, pageTitles[p]), "font_large", &top}};
        for (int32_t t = 0; t < 3; ++t)
            labels.push_back({std::string("tab ") + tabTexts[t], tabLabels[t], tabTexts[t], "font_tallThin", &tabs[p],
                              tabGroup});
        // A selector's title is centred in its top 345 by 28.
        const auto selector = [&](Point at, const char* key) {
            labels.push_back({key, {page.x + at.x, page.y + at.y, 345, 28}, text(gui, key), "font_large", &pages[p],
                              page});
        };
        const auto heading = [&](Region r, const char* key) {
            labels.push_back({key, {page.x + r.x, page.y + r.y, r.w, r.h}, text(gui, key), "font_large", &pages[p],
                              page});
        };
        if (p == 0) {
            selector({35, 20}, "optionsGame_runMode");
            selector({35, 120}, "optionsGame_gameDifficulty");
            selector({35, 220}, "optionsGame_messageFilter");
        } else if (p == 1) {
            heading({60, 10, 385, 20}, "optionsDisplay_mode");
            selector({210, 270}, "optionsDisplay_cursorMode");
        } else {
            heading({60, 10, 385, 20}, "optionsSound_provider");
            heading({40, 204, 405, 20}, "optionsSound_master");
            heading({40, 261, 405, 20}, "optionsSound_sfx");
            heading({40, 318, 405, 20}, "optionsSound_music");
            heading({40, 375, 405, 20}, "optionsSound_speech");
        }
        return labels;
    };

    const Region pageArea{0, 57, 800, 483};
    if (!step("the title's Options opens the options window", 20, [&](e2e::Step& s) -> std::string {
            const std::string before = player.picture("title_before_options");
            pressTitleButton(player, 4);
            int64_t changed = -1;
            if (!waitChange(player, s, before, pageArea, pageArea.w * pageArea.h / 3, "options", &changed))
                return "expected the options window; " + std::to_string(changed) + " pixels changed; " + s.why();
            return "";
        }))
        return;
    for (int32_t p = 0; p < 3; ++p) {
        if (!step(std::string("the ") + tabTexts[p] + " page: every label whole in its box", 30,
                  [&](e2e::Step& s) -> std::string {
                      if (p > 0) {
                          // The tab's middle, in the group at (26, 5).
                          const Region tab = tabLabels[p];
                          player.click(tab.x + tab.w / 2, tab.y + tab.h / 2);
                          std::this_thread::sleep_for(std::chrono::milliseconds(300));
                      }
                      const std::string shot = settled(player, s, pageArea, std::string("options_") + tabTexts[p]);
                      if (shot.empty()) return "no picture; " + s.why();
                      const std::string failures = checkAll(shot, pageLabels(p));
                      return failures.empty() ? "" : "expected every label whole in its box:\n" + failures;
                  }))
            return;
    }

    // Cancel (big, at (540, 545)), then One Player, New Campaign, Create New.
    const e2e::PictureSize big = e2e::faceSize("big");
    if (!step("Cancel, One Player, New Campaign, Create New: the character screen", 40, [&](e2e::Step& s) -> std::string {
            player.click(540 + big.width / 2, 545 + big.height / 2);
            if (!s.until([&] { return showsTitle(player, "title_again"); })) return "expected the title; " + s.why();
            std::string before = player.picture("title_before_single");
            pressTitleButton(player, e2e::titleSinglePlayer);
            const Region newCampaign{e2e::titleColumnX, 200, big.width, big.height};
            int64_t changed = -1;
            if (!waitChange(player, s, before, newCampaign, newCampaign.w * newCampaign.h / 4, "single_menu", &changed))
                return "expected the single-player menu; " + s.why();
            before = player.picture("single_menu");
            player.click(newCampaign.x + newCampaign.w / 2, newCampaign.y + newCampaign.h / 2);
            if (!waitChange(player, s, before, {0, 0, 800, 600}, 800 * 600 / 3, "selection", &changed))
                return "expected the character selection; " + s.why();
            before = player.picture("selection");
            const Point create = e2e::selection::centre(e2e::selection::create);
            player.click(create.x, create.y);
            const Region header{0, 0, 396, 30};
            if (!waitChange(player, s, before, header, header.w * header.h / 3, "character_screen", &changed))
                return "expected the character screen; " + s.why();
            return "";
        }))
        return;

    // The character screen's labels (wcharacter.cpp's layout) over its
    // picture, the header's captions over their buttons' pictures.
    const e2e::Pixels screen = dataPixels("gui/back/CharCreate");
    const e2e::Pixels nameFace = dataPixels("gui/btn/cname_up"), ageFace = dataPixels("gui/btn/cage_up"),
                      sexFace = dataPixels("gui/btn/csex_up"), raceFace = dataPixels("gui/btn/crace_up");
    std::vector<Label> labels;
    for (int32_t i = 0; i < Stats::count; ++i) {
        const int32_t y = 59 + 32 * i;
        const std::string key = Stats::names[i];
        labels.push_back({"statistic " + key, {7, y - 18, 29, 22}, text(stats, "short_" + key), "font_large", &screen});
    }
    labels.push_back({"points", {5, 276, 102, 25}, text(misc, "name_charPoints"), "font_large", &screen});
    labels.push_back({"skills", {325, 36, 128, 27}, text(misc, "name_skills"), "font_large", &screen});
    labels.push_back({"tags", {530, 36, 51, 27}, text(misc, "short_tagSkills"), "font_large", &screen});
    labels.push_back({"optional traits", {45, 317, 180, 27}, text(misc, "name_otraits"), "font_large", &screen});
    // The hit points' line, its value at 73, and the derived lines, theirs
    // at 87.
    Label hitPoints{"hit points", {170, 47, 118, 11}, text(misc, "name_maxHitPoints"), "font_console", &screen};
    hitPoints.valueColumn = 73;
    labels.push_back(hitPoints);
    const char* derived[12] = {"armorClass",      "meleeDamage",    "bonusDamage", "normalResist",
                               "poisonResist",    "radiationResist", "maxActionPoints", "maxCarryWeight",
                               "healRate",        "criticalChance", "skillPerLevel", "levelsPerPerk"};
    for (int32_t k = 0; k < 12; ++k) {
        Label line{std::string("derived ") + derived[k], {170, 174 + 11 * k, 118, 11},
                   text(misc, std::string("short_") + derived[k]), "font_console", &screen};
        line.valueColumn = 87;
        labels.push_back(line);
    }
    // The header's captions, centred on their buttons.
    labels.push_back({"name", {0, 0, 135, 30}, text(table("game/characters.txt"), "name_startNew"), "font_normal",
                      &nameFace, {0, 0}});
    labels.push_back({"age", {135, 0, 80, 30}, text(misc, "name_age") + " 19", "font_normal", &ageFace, {135, 0}});
    labels.push_back({"sex", {215, 0, 81, 30}, text(misc, "trait_male"), "font_normal", &sexFace, {215, 0}});
    labels.push_back({"race", {296, 0, 100, 30}, text(table("game/race.txt"), "name_ZEM"), "font_normal", &raceFace,
                      {296, 0}});
    // The large labels stand clear of their neighbours: a text their boxes
    // do not hold would show around them.
    for (Label& l : labels)
        if (l.font == "font_large") l.marginX = l.marginY = 2;
    // The first trait of each column.
    labels.push_back({"first trait", {35, 345, 110, 13}, text(traits, "short_fastMetabolism"), "font_console", &screen});
    if (!step("the character screen: every label whole in its box", 30, [&](e2e::Step& s) -> std::string {
            const std::string shot = settled(player, s, {0, 0, 800, 472}, "character_labels");
            if (shot.empty()) return "no picture; " + s.why();
            const std::string failures = checkAll(shot, labels);
            return failures.empty() ? "" : "expected every label whole in its box:\n" + failures;
        }))
        return;

    // The description pane (wviz_desc.cpp: 288 by 180 at (305, 261), its
    // text from (10, 47), the picture from x 146): a trait's name shows the
    // trait's description. Only the text's columns left of the picture.
    const Region description{305 + 10, 261 + 47, 130, 125};
    // Ink of the pane's text: the rows of its box with dark text on them.
    const auto textRows = [&](const std::string& shot) {
        const e2e::Pixels p = e2e::readPixels(work.path(), shot);
        int32_t rows = 0;
        for (int32_t y = description.y; y < description.y + description.h && p.width > 0; ++y) {
            int32_t dark = 0;
            for (int32_t x = description.x; x < description.x + description.w; ++x) {
                const auto c = p.at(x, y);
                dark += c[0] < 60 && c[1] < 60 && c[2] < 60;
            }
            rows += dark >= 3;
        }
        return rows;
    };
    if (!step("the character screen: a trait's name shows its description", 30, [&](e2e::Step& s) -> std::string {
            const std::string before = player.picture("before_trait");
            player.click(35 + 40, 345 + 6);
            int64_t changed = -1;
            if (!waitChange(player, s, before, description, 300, "trait_description", &changed))
                return "expected the trait's description in the pane; " + std::to_string(changed) + " changed; " +
                       s.why();
            const std::string shot = settled(player, s, {305, 261, 288, 180}, "character_trait_description");
            // Four lines of text at least: a description, not a name.
            if (textRows(shot) < 4 * 6) return "expected lines of description; " + std::to_string(textRows(shot));
            return "";
        }))
        return;

    // Cancel, then Select the start character shown first (Kell, who has a
    // perk); in the mission, C opens the character screen on its Perks tab,
    // whose perk row shows the perk's description.
    const e2e::PictureSize small = e2e::faceSize("small");
    if (!step("Cancel, Select: the campaign's first mission", 60, [&](e2e::Step& s) -> std::string {
            const std::string before = player.picture("before_cancel");
            player.click(450 + small.width / 2, 440 + small.height / 2);
            int64_t changed = -1;
            if (!waitChange(player, s, before, {0, 0, 800, 472}, 800 * 472 / 4, "selection_again", &changed))
                return "expected the character selection; " + s.why();
            std::string failed = selectCharacter(player, s);
            if (failed.empty()) failed = closeBriefing(player, s);
            return failed;
        }))
        return;
    step("C opens the character screen, the perk row shows the perk's description", 40,
         [&](e2e::Step& s) -> std::string {
             const std::string map = player.picture("map_before_character");
             player.key("KP_1");
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             player.key("c");
             int64_t changed = -1;
             if (!waitChange(player, s, map, {0, 0, 800, 472}, 800 * 472 / 3, "review", &changed))
                 return "expected the character screen; " + s.why();
             const std::string before = settled(player, s, {0, 0, 800, 472}, "review_settled");
             // The Perks tab's rows: its heading, then the perk.
             player.click(80, 360 + 12 + 6);
             if (!waitChange(player, s, before, description, 300, "perk_description", &changed))
                 return "expected the perk's description in the pane; " + s.why();
             const std::string shot = settled(player, s, {305, 261, 288, 180}, "character_perk_description");
             if (textRows(shot) < 3 * 6) return "expected lines of description; " + std::to_string(textRows(shot));
             return "";
         });
}

}  // namespace
