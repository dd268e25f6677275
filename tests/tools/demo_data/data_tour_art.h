/*
 * Builds lists of named steps whose lambdas load the set's pictures, fonts, cursors, sound and
 * intro movie through the program's own managers. Nothing is loaded while a list is being built;
 * the work happens when a step is run. Most picture steps put names together with named or upDown
 * and pass them to loadPicture, which drops each picture again at once. The steps share global
 * managers, so code that swaps or fills one puts it back or empties it before it ends. Two of the
 * artwork steps also read gameData, which must be filled before they run.
 */
#pragma once
// The tour's steps over the GUI art, fonts, cursors and the title screen's
// media. Each window or loader that reads this art adds its line here. The
// names are spelled as the windows spell them, not taken from the
// generator's lists, so a picture the generator forgets is a miss.
#include <string>
#include <vector>

#include "play/widgets/wmisc_gui.h"
#include "tests/tools/demo_data/data_tour_step.h"
#include "model/core/attributes.h"
#include "model/core/game_data.h"
#include "morvane/core/log.h"
#include "morvane/display/cursor.h"
#include "morvane/file/file_manager.h"
#include "morvane/font/font_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_zar.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/string/dictionary.h"
#include "morvane/style/style_manager.h"
#include "platform/movie/movie_library.h"
#include "support/deviceless_sound.h"

namespace data_tour {

// One picture through the picture cache, as a window loads it.
inline void loadPicture(const std::string& name) {
    // Creating the manager on first use lets the steps run in any order, or alone; the test keeps
    // a second call from creating it again.
    if (!imageFormatManager.isCreated()) createManager(imageFormatManager);
    // getImage hands over a reference, which is given back at once because only the loading
    // matters here. A null result is passed over, so the remaining names are still tried.
    if (ImageZAR* image = imageFormatManager.getImage(String(name.c_str()))) image->release();
}
inline void loadPictures(const std::vector<std::string>& names) {
    for (const std::string& n : names) loadPicture(n);
}
// "prefix" + each of the parts.
inline std::vector<std::string> named(const std::string& prefix, const std::vector<std::string>& parts) {
    // The prefix is joined as it stands, with no separator added: "gui/btn/radio" and "1" give
    // "gui/btn/radio1", so a folder prefix must end in a slash.
    std::vector<std::string> out;
    for (const std::string& p : parts) out.push_back(prefix + p);
    return out;
}
// name + "up" and name + "dn" for each.
inline std::vector<std::string> upDown(const std::string& prefix, const std::vector<std::string>& names) {
    // Gives two entries for each name, "up" before "dn": "gui/btn/" with "cage_" gives
    // "gui/btn/cage_up" and "gui/btn/cage_dn". The underscore belongs to the name passed in.
    std::vector<std::string> out;
    for (const std::string& n : names) {
        out.push_back(prefix + n + "up");
        out.push_back(prefix + n + "dn");
    }
    return out;
}

// Start-up's loaders between the options and the game data, in start-up
// order: the style with its eight fonts, the image format manager, the
// cursors ("gui/cursors.cfg" entry by entry, each picture loaded).
inline std::vector<Step> startupArtSteps() {
    return {
        {"style (gui/def_style.cfg) with its fonts",
         [] {
             if (!imageFormatManager.isCreated()) createManager(imageFormatManager);
             // The style is made against a font manager of this step's own, so its fonts do not
             // enter the program's. The global pointer must be put back before this local goes out
             // of scope, or it would be left dangling.
             FontManager fonts;
             FontManager* saved = fontManager;
             fontManager = &fonts;
             // A font that cannot be made ends the program; here it is
             // heard as a warning, so the check names it and goes on.
             const Log::Output fatal = fatalLog.output();
             // The warning log's output is looked up for each line, not once here, so whatever
             // output is installed at that moment receives it.
             fatalLog.setOutput([](const char* line) { return warningLog.output()(line); });
             // The style is released while the local font manager is still the global one and
             // fatal lines are still turned into warnings; both are restored only afterwards.
             if (DefaultStyle* style = DefaultStyle::create(String("gui/def_style.cfg"))) style->release();
             fatalLog.setOutput(fatal);
             fontManager = saved;
         }},
        {"game cursors (gui/cursors.cfg)",
         [] {
             if (!imageFormatManager.isCreated()) createManager(imageFormatManager);
             Dictionary table;
             table.Load(String("gui/cursors.cfg"));
             std::vector<std::string> keys = {"cursor_hand",   "cursor_skill",     "cursor_use",
                                              "cursor_attack", "cursor_attackFriendly", "cursor_move",
                                              "cursor_run",    "cursor_moveBad",   "cursor_cancelUse",
                                              "cursor_select", "cursor_speech",    "cursor_drag"};
             // Adds cursor_scroll0 to cursor_scroll7, which makes twenty keys with the twelve
             // above.
             for (int32_t i = 0; i < 8; ++i) keys.push_back("cursor_scroll" + std::to_string(i));
             for (const std::string& key : keys) {
                 // Find is asked only for a key the table contains. A missing key becomes an empty
                 // string, so it gives the same warning as an entry that is present but empty.
                 const String value = table.contains(String(key.c_str())) ? table.Find(String(key.c_str())) : String();
                 // A missing entry fails the check as a warning; readCursor
                 // loads the picture of a present one.
                 if (value.length() == 0) MV_WARNING("gui/cursors.cfg has no %s", key.c_str());
                 if (Cursor* cursor = readCursor(value)) cursor->release();
             }
             // The set as start-up reads it, shown once by a window.
             gameCursors.create();
             // The window lives until the lambda ends, which is after the cursor set is destroyed.
             // Setting its cursor to null first keeps it from holding a cursor of the destroyed
             // set.
             WWindow window(nullptr, Rect{0, 0, 10, 10});
             for (Cursor* c : gameCursors.all()) window.setCursor(c);
             window.setCursor(nullptr);
             gameCursors.destroy();
         }},
    };
}

// Every program artwork through the picture cache by the name its window
// uses, screen by screen.
inline std::vector<Step> artSteps() {
    std::vector<Step> steps;
    steps.push_back({"artwork: game widgets, message boxes, spinners", [] {
                         for (const char* kind : {"big", "med", "small"}) {
                             // Eleven numbered pictures, 0 to 10, for each size, such as
                             // "gui/btn/med/10"; with "up" and "dn" that makes 13 a size and 39 in
                             // all.
                             for (int32_t i = 0; i < 11; ++i)
                                 loadPicture(std::string("gui/btn/") + kind + "/" + std::to_string(i));
                             loadPictures(named(std::string("gui/btn/") + kind + "/", {"up", "dn"}));
                         }
                         loadPictures({"gui/btn/check_up", "gui/btn/check_dn", "gui/font/spin_large",
                                       "gui/font/spin_small", "gui/back/error", "gui/back/warningbox",
                                       "gui/back/pause", "gui/btn/scrollu_up", "gui/btn/scrollu_dn",
                                       "gui/btn/scrolld_up", "gui/btn/scrolld_dn", "gui/misc/file",
                                       "gui/misc/folder", "gui/misc/device", "picker.zar", "notch.zar"});
                     }});
    steps.push_back({"artwork: title, end screens and menus", [] {
                         loadPictures({"gui/back/title_screen.jpg", "gui/misc/title_screen.jpg",
                                       "gui/back/losescreen.jpg", "gui/back/winscreen.jpg",
                                       "gui/back/exit_screen.jpg", "gui/wait/wait.jpg", "gui/back/sel_char",
                                       "gui/back/game_bar_fill.png", "gui/back/multi", "gui/back/createServer",
                                       "gui/back/game_setup"});
                     }});
    steps.push_back({"artwork: option pages", [] {
                         loadPictures(named("gui/back/options_", {"top", "bot", "game", "display", "sound"}));
                         loadPictures(named("gui/btn/optionstab", {"1", "2", "3"}));
                         loadPictures(named("gui/btn/radio", {"1", "2", "3", "4"}));
                         loadPictures(named("gui/misc/", {"volume_needle", "volume_drag_needle", "volume_bright_back"}));
                     }});
    steps.push_back({"artwork: character screen and pick lists", [] {
                         loadPictures({"gui/back/CharCreate", "gui/back/CharReview", "gui/back/Perks",
                                       "gui/btn/sk_slider"});
                         loadPictures(upDown("gui/btn/", {"cname_", "cage_", "csex_", "crace_", "splus_", "sminus_",
                                                          "tag_"}));
                         loadPictures(named("gui/btn/statustab", {"1", "2", "3"}));
                     }});
    steps.push_back({"artwork: description pane pictures (gui/viz/)", [] {
                         // Generic, so that it takes name tables of different types, as long as an
                         // entry converts to std::string. An entry spelled exactly "Hullo" is
                         // skipped and no picture is asked for.
                         auto all = [](const auto& names) {
                             for (const auto& n : names) {
                                 const std::string id(n);
                                 if (id != "Hullo") loadPicture("gui/viz/" + id);
                             }
                         };
                         all(Stats::names);
                         all(Derived::names);
                         all(Skills::names);
                         all(OTraits::names);
                         all(Perks::names);
                         // Race names come from the loaded game data, not from a fixed table. With
                         // no races loaded the loop does nothing and gives no warning.
                         for (const String& race : gameData.raceNames)
                             if (race != "HulloHacker") loadPicture("gui/viz/" + std::string(race.c_str()));
                     }});
    steps.push_back({"artwork: play", [] {
                         loadPictures({"gui/back/game_bar_long", "gui/misc/ap_dot_front", "gui/misc/ap_dot_back",
                                       "gui/misc/mmap/circle1", "gui/misc/mmap/circle2", "gui/misc/mmap/circle5"});
                         loadPictures(upDown("gui/btn/", {"gbar_std_", "stand_", "crouch_", "prone_", "sentry1_",
                                                          "sentry2_", "sentry3_", "map_", "text_", "squad_",
                                                          "skill_", "endtrn_", "endcbt_", "roundlg_", "roundsm_"}));
                         // The hand buttons have eight endings each, from "dn" to "upt1", so they
                         // go through named and not upDown: "gui/btn/lhand_dnt0" is one of the
                         // sixteen.
                         for (const char* hand : {"lhand_", "rhand_"})
                             loadPictures(named(std::string("gui/btn/") + hand,
                                                {"dn", "up", "dna", "upa", "dnt0", "upt0", "dnt1", "upt1"}));
                         loadPictures(named("gui/back/", {"end_combat", "speech", "tutor", "menu", "target",
                                                          "accuracy", "abiliton", "multi-take", "timer",
                                                          "frequency"}));
                     }});
    steps.push_back({"artwork: aimed-shot bodies (gui/target/)", [] {
                         // Goes by index because getPhysicalType takes one. The entry is tested in
                         // physicalTypes and the picture's name comes from getPhysicalType, so
                         // both must use the same i.
                         for (size_t i = 0; i < gameData.physicalTypes.size(); ++i)
                             if (gameData.physicalTypes[i] != "HulloHacker")
                                 loadPicture("gui/target/" + std::string(gameData.getPhysicalType(int32_t(i)).c_str()));
                     }});
    steps.push_back({"artwork: inventory, wrist computer and roster", [] {
                         loadPictures({"gui/back/lequip", "gui/back/rloot", "gui/back/vizpad", "gui/squad.png",
                                       "gui/squad_selection.png"});
                         loadPictures(named("gui/btn/invtab", {"1", "2", "3", "4"}));
                         loadPictures(named("gui/misc/pmap/",
                                            {"small", "smalls", "medium", "mediums", "large", "larges", "north"}));
                     }});
    return steps;
}

// The music folder through the device-less sound manager; the intro
// through the movie library to its last frame; the interface click.
inline std::vector<Step> mediaSteps() {
    return {
        {"music folder (music/) and the menu click (sound/menu.wav)",
         [] {
             // Declared first so that it is alive during each sound manager call below.
             DevicelessSound sound;
             soundManager.setMusicFolder(String("music"));
             soundManager.playRandomMusic();
             uint32_t size = 0;
             // The loaded sound data belongs to the caller and goes back through the sound
             // library's own free function, not delete. Only a non-null block is freed.
             if (void* click = soundManager.loadSoundData(String("sound/menu.wav"), &size))
                 platform::AIL_mem_free_lock(click);
         }},
        {"intro movie (movie/intro.bik) to its last frame",
         [] {
             File* file = fileManager.open(String("movie/intro.bik"), FILE_READ);
             if (!file) return;
             // The whole movie is read into memory, so the file can be released before the movie
             // opens. The buffer must outlive the movie, and it does: it goes out of scope only
             // after BinkClose.
             std::string bytes(size_t(file->size()), '\0');
             file->read(bytes.data(), file->size());
             file->release();
             platform::HBINK movie = platform::BinkOpen(bytes.data(), bytes.size(), platform::BINKFROMMEMORY);
             if (!movie) {
                 MV_WARNING("movie/intro.bik does not open: %s", platform::BinkGetError());
                 return;
             }
             // Bink counts frames from 1. The loop decodes the current frame and then moves on,
             // stopping when the last one is current but not yet decoded; the call after the loop
             // decodes it. With three frames, 1 and 2 are decoded inside and 3 after. Without
             // BinkNextFrame the count would not advance and the loop would not end. There is no
             // waiting between frames, so the movie runs through as fast as it decodes.
             while (movie->frameNum < movie->frames) {
                 platform::BinkDoFrame(movie);
                 platform::BinkNextFrame(movie);
             }
             platform::BinkDoFrame(movie);
             platform::BinkClose(movie);
         }},
    };
}

}  // namespace data_tour
