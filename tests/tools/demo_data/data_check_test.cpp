// The data check over the build's set: every tour step runs, and nothing
// the program asks for is missing. With one name hidden the check fails
// naming exactly that name and the step that asked for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tests/tools/demo_data/data_check.h"
#include "tests/tools/demo_data/data_tour.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file.h"
#include "morvane/file/string_file.h"
#include "tools/sprite_file.h"

namespace {

using data_check::Check;
using data_check::Miss;
using demo_data_test::MountedSet;

// Fixture for running the whole tour under a Check and comparing what it collected. The tour fills
// the global language and gameData objects, so they are replaced with empty ones after each test;
// otherwise tables loaded from one test's set would still be in place for the next.
class DataCheckTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs its lookups
    // when the set is absent.
    void SetUp() override { ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet(); }
    void TearDown() override {
        language = Language();
        gameData = GameData();
    }

    // With skirmish false the last step, the fight, is left out: it only
    // asks for names no earlier step asked for, and it is the slowest.
    static std::vector<Miss> tour(const MountedSet& set, std::vector<std::string>* unasked = nullptr,
                                  bool skirmish = true) {
        // The Check is the language object's miss listener from here until it is destroyed on
        // return, so both results are taken from it while it lives, and they leave as copies.
        Check check(set);
        // The order of the steps is part of the result: a missing file or key is kept only under
        // the first step that asked for it, so moving a step can change the step name the tests
        // below expect.
        for (const data_tour::Step& step : data_tour::steps())
            if (skirmish || step.name.rfind("skirmish", 0) != 0) check.run(step.name, step.run);
        // The manifest is read from the build's own folder, whatever folders the given set mounts.
        if (unasked) *unasked = check.unasked(demo_data_test::readText(demo_data_test::setFolder() + "/manifest.txt"));
        return check.misses();
    }

    // Files and text keys only (a missing file also brings its loader's
    // warning).
    static std::vector<Miss> names(const std::vector<Miss>& all) {
        std::vector<Miss> out;
        for (const Miss& m : all)
            if (m.what != "warning") out.push_back(m);
        return out;
    }
};

// Tries each way of changing the set through the file manager, then looks at the disk itself, so a
// call that reports refusal but still leaves a trace is caught too.
TEST_F(DataCheckTest, TheSetIsMountedReadOnlyAndTheUserFolderWritable) {
    MountedSet set;
    const std::string table = demo_data_test::coreFolder() + "/tables/races.txt";
    const auto size = std::filesystem::file_size(table);
    // Reading must work first: it shows that the name resolves, so the refusals below are not just
    // the result of a wrong path.
    File* read = fileManager.open(String("tables/races.txt"), FILE_READ);
    ASSERT_NE(read, nullptr);
    read->release();
    struct Case {
        const char* what;
        bool done;
    } refused[] = {
        {"write over a file", fileManager.open(String("tables/races.txt"), FILE_WRITE) != nullptr},
        {"read and write", fileManager.open(String("tables/races.txt"), FILE_READ | FILE_WRITE) != nullptr},
        {"append", fileManager.open(String("tables/races.txt"), FILE_APPEND) != nullptr},
        {"a new file", fileManager.open(String("tables/new.txt"), FILE_WRITE) != nullptr},
        {"remove", fileManager.remove(String("tables/races.txt"))},
        {"rename", fileManager.rename(String("tables/races.txt"), String("tables/moved.txt"))},
        {"a new folder", fileManager.makeDirectory(String("scratch"))},
    };
    // All seven attempts have already run by now, in the order listed, while the array was being
    // initialised; this loop only reports them.
    for (const Case& c : refused) EXPECT_FALSE(c.done) << c.what;
    // Opening for writing can truncate a file even if nothing is written, hence the comparison
    // with the size taken before the attempts.
    EXPECT_EQ(std::filesystem::file_size(table), size);
    EXPECT_FALSE(std::filesystem::exists(demo_data_test::coreFolder() + "/tables/new.txt"));
    EXPECT_FALSE(std::filesystem::exists(demo_data_test::coreFolder() + "/scratch"));

    // A name under "/c:/" goes to the set's user folder, which is where the file is looked for on
    // disk below.
    File* note = fileManager.open(String("/c:/note.txt"), FILE_WRITE);
    ASSERT_NE(note, nullptr);
    note->release();
    EXPECT_TRUE(std::filesystem::exists(set.user.path() + "/note.txt"));
}

TEST_F(DataCheckTest, TheBuildsSetHasEveryNameTheTourAsksFor) {
    MountedSet set;
    std::vector<std::string> unasked;
    const std::vector<Miss> misses = tour(set, &unasked);
    EXPECT_TRUE(misses.empty()) << "missing from the set:\n" << data_check::describe(misses);
    // The files no step asked for: a note, so the set stays lean.
    std::string note;
    for (const std::string& name : unasked) note += name + " ";
    // Stored as a property in GoogleTest's result report as well as printed; a file nobody asked
    // for does not fail the test.
    RecordProperty("unasked_files", note);
    std::printf("files no tour step asked for (%zu): %s\n", unasked.size(), note.c_str());
    // The tour reads the rule tables, so at least those were asked for.
    EXPECT_EQ(std::count(unasked.begin(), unasked.end(), "tables/races.txt"), 0);
}

TEST_F(DataCheckTest, AHiddenNameFailsTheCheckNamingItAndItsStep) {
    // Must match the tour's step name character for character, because Miss compares step, kind
    // and name as whole strings.
    const std::string rootWindowStep =
        "root window (status icons, pause picture, end-turn panel, game bar and accuracy popup, equipment screen "
        "with loot and steal windows, skill-use screen, description pane, character screen in review and creation, "
        "race and perk pick lists, speech and tutorial boxes, in-game menu, file window, item widgets, keypad "
        "dialogs, every weapon, throwable, kit and chem in both hands)";
    // One name to hide: either files has entries, or table and key are filled in. The loop looks
    // at files first and uses table and key only when it is empty.
    struct Case {
        const char* name;
        std::vector<std::string> files;  // removed from a copy of the set
        std::string table, key;          // or: a table written again without the key
        // Compared as an ordered list, so a case with two misses lists them in the order the tour
        // meets them. It needs at least one entry, since the loop reads the first one's step.
        std::vector<Miss> expected;
    } cases[] = {
        {"rule table", {"tables/races.txt"}, "", "", {{"game data (tables/aitable.txt, tables/races.txt)", "file", "tables/races.txt"}}},
        {"font sheet", {"gui/fonts/lite.tga"}, "", "",
         {{"style (gui/def_style.cfg) with its fonts", "file", "gui/fonts/lite.tga"}}},
        {"game bar", {"gui/back/game_bar_long.zar"}, "", "", {{"artwork: play", "file", "gui/back/game_bar_long.zar"}}},
        {"move cursor", {"gui/cursors/game/move.zar"}, "", "",
         {{"game cursors (gui/cursors.cfg)", "file", "gui/cursors/game/move.zar"}}},
        {"combat key", {}, "locale/game/combat.txt", "CombatMissTarget",
         {{"combat messages", "text key (game/combat.txt)", "CombatMissTarget"}}},
        {"reason key", {}, "locale/game/reason.txt", "log_badAP",
         {{"action results", "text key (game/reason.txt)", "log_badAP"}}},
        // The root window's step holds every weapon in a hand, whose help
        // names it, before the entities' step.
        {"item name", {}, "locale/game/items.txt", "name_pistol9mm",
         {{rootWindowStep, "text key (game/items.txt)", "name_pistol9mm"}}},
        // The character screen of the root window's step shows the story first.
        {"character story", {}, "locale/game/characters.txt", "desc_zemMedic",
         {{rootWindowStep, "text key (game/characters.txt)", "desc_zemMedic"}}},
        {"step sound and a muzzle light",
         {"sound/FootLeft.wav", "entities/lights/weapons/SingleMuzzleSmall.ent"},
         "",
         "",
         {{"actor sounds (bodies, deaths, steps)", "file", "sound/FootLeft.wav"},
          {"entities (every file loaded and written again)", "file", "entities/lights/weapons/SingleMuzzleSmall.ent"}}},
        {"door sound", {"sound/metalDoorOpen.wav"}, "", "",
         {{"entity sounds (weapons, impacts, doors, containers)", "file", "sound/metalDoorOpen.wav"}}},
        {"blood pool", {"sprites/impactfx/Blood Pool.spr"}, "", "",
         {{"marks (selection ring, light marker, blood)", "file", "sprites/impactfx/Blood Pool.spr"}}},
        {"tile", {"tiles/wall_metal_z.til"}, "", "", {{"tiles (the map's tile table)", "file", "tiles/wall_metal_z.til"}}},
        {"reason of an action", {}, "locale/game/reason.txt", "log_alarmBroke",
         {{"reason keys (game/reason.txt)", "text key (game/reason.txt)", "log_alarmBroke"}}},
        {"tutorial button", {}, "locale/gui/gui_text.txt", "demoMenu_tut2b",
         {{"tutorial menu", "text key (gui/gui_text.txt)", "demoMenu_tut2b"}}},
        {"line of a death in the skirmish", {}, "locale/game/combat.txt", "ExtraHumanoidDeathBighole",
         {{"skirmish (two sides, every weapon, both clocks)", "text key (game/combat.txt)",
           "ExtraHumanoidDeathBighole"}}},
        {"health status", {}, "locale/gui/gui_text.txt", "healthStatus2",
         {{"map view (name and chance lines over a character)", "text key (gui/gui_text.txt)", "healthStatus2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the MountedSet so that it is destroyed after it: the folder stays on
        // disk for as long as the set mounts it.
        TempFolder copy;
        std::vector<std::string> before;
        std::string core = demo_data_test::coreFolder();
        if (!c.files.empty()) {
            // Files are removed from a full copy because the build's set is shared with the other
            // tests. Putting a folder in front could only replace a file, not hide it.
            std::filesystem::copy(core, copy / "core", std::filesystem::copy_options::recursive);
            for (const std::string& f : c.files) std::filesystem::remove(copy / ("core/" + f));
            core = copy / "core";
        } else {
            const std::string text = demo_data_test::readText(core + "/" + c.table);
            // The closing brace and the opening one after it make the match exact: a longer key
            // that merely starts with this one is not found.
            const std::string line = "{" + c.key + "} = {";
            const size_t at = text.find(line);
            // Stops the test when the table has no such key; erasing at npos would throw.
            ASSERT_NE(at, std::string::npos);
            std::string cut = text;
            // Cuts from the key up to and including its newline: with the key at 100 and the
            // newline at 139, the count is 139 + 1 - 100 = 40.
            cut.erase(at, text.find('\n', at) + 1 - at);
            copy.write(c.table, cut);
            // The shortened table keeps its relative path, and its folder is asked before the core
            // folder, so it stands in for the set's own table while every other file still comes
            // from the core.
            before.push_back(copy.path());
        }
        MountedSet set(before, core);
        // The slow fight runs only for a case whose expected step name starts with "skirmish"; for
        // the others, a miss in the fight would go unnoticed here.
        const bool skirmish = c.expected.front().step.rfind("skirmish", 0) == 0;
        const std::vector<Miss> misses = tour(set, nullptr, skirmish);
        EXPECT_EQ(names(misses), c.expected) << data_check::describe(misses);
        // TearDown runs once after all the cases, so the tables are emptied here as well, to keep
        // one case's texts and rules out of the next.
        language = Language();
        gameData = GameData();
    }
}

// A body mounted before the set without one attack's sequence: the
// sequence step says so (the actor's own warning and the tour's), and no
// other step misses anything.
TEST_F(DataCheckTest, ABodyWithoutAnAttackSequenceFailsTheSequenceStep) {
    const char* const file = "sprites/characters/MetalMale.spr";
    const std::string bytes = demo_data_test::readText(demo_data_test::coreFolder() + "/" + file);
    ASSERT_FALSE(bytes.empty());
    RefPtr<StringFile> data(new StringFile);
    data->write(bytes.data(), int32_t(bytes.size()));
    // Writing leaves the position at the end of the data; the stream has to start reading at the
    // first byte.
    data->seek(0);
    RefPtr<Sprite> sprite(new Sprite(String(file)));
    {
        BIStream in(data.get());
        sprite->readWithImages(in);
        ASSERT_FALSE(in.fail());
    }
    const int32_t burst = sprite->findAnimation(String("StandAttackRifleBurst"));
    // A negative index means the body has no such sequence, and then there would be nothing to
    // remove.
    ASSERT_GE(burst, 0);
    sprite->removeSequence(burst);
    TempFolder before;
    // Written under the same relative path as the original, so the changed body is served in place
    // of the set's.
    before.write(file, sprite_file::bytes(*sprite));
    MountedSet set({before.path()});
    const std::vector<Miss> misses = tour(set);
    const std::string step = "sequences (every body, posture, action, item type and mode)";
    bool actorSaid = false, tourSaid = false;
    // Every miss must be a warning of this one step, so a missing file or key anywhere fails the
    // test. The warnings are the result here, which is why names() is not used.
    for (const Miss& m : misses) {
        EXPECT_EQ(m.step, step) << m;
        EXPECT_EQ(m.what, "warning") << m;
        // Searched for as a part of the line, so other text around the message does not matter.
        actorSaid = actorSaid || m.name.find("Sequence:StandAttackRifleBurst could not be set") != std::string::npos;
        tourSaid = tourSaid || m.name.find("MetalMale.spr: Stand Attack plays StandRifle, not StandAttackRifleBurst") !=
                                   std::string::npos;
    }
    EXPECT_TRUE(actorSaid) << data_check::describe(misses);
    EXPECT_TRUE(tourSaid) << data_check::describe(misses);
}

TEST_F(DataCheckTest, PicturesFoundByTheImageRuleAndTheUserFolderAreNotReported) {
    TempFolder extra;
    // The lookups only open the file and release it, so it need not hold a real picture.
    extra.write("gui/back/only_png.png", "not read");
    MountedSet set({extra.path()});
    Check check(set);
    auto open = [](const char* name) {
        if (File* f = fileManager.open(String(name), FILE_READ)) f->release();
    };
    check.run("lookups", [&] {
        // No folder serves the bare name, so the recorder notes it; misses() then drops it because
        // the same name with ".png" exists.
        open("gui/back/only_png");
        // Served by the extra folder, so it does not get as far as the recorder.
        open("gui/back/only_png.png");
        // Recorded but excused by its "/c:/" prefix; the next name is excused by the list of
        // optional files.
        open("/c:/nothing_here.txt");
        open("zem.cfg");
        // Neither ".zar" nor ".png" exists for this name, so it is the one that must remain.
        open("gui/back/really_missing");
    });
    EXPECT_EQ(check.misses(), (std::vector<Miss>{{"lookups", "file", "gui/back/really_missing"}}))
        << data_check::describe(check.misses());
}

}  // namespace
