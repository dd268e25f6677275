// A user folder the program cannot write to: said once on standard error
// and once over the first title, in a box the player closes; the game then
// runs and ends as usual. Pipes in the places of its files, and a limit on
// the size of what it writes, hang and end nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "e2e/e2e_kit.h"

namespace user_folder_e2e {

class UserFolderEndToEnd : public e2e::PlayersTest {
protected:
    // Locks the seat's user folder against new files: its mode for an
    // ordinary user, the immutable flag for root (whom modes do not stop).
    // False where neither holds on this machine.
    bool lock(e2e::Seat& seat) {
        folder_ = seat.user.path();
        ::chmod(folder_.c_str(), 0555);
        if (!writable()) return true;
        const std::string command = "chattr +i '" + folder_ + "' 2>/dev/null";
        immutable_ = std::system(command.c_str()) == 0;
        return !writable();
    }
    void TearDown() override {
        // Unlocked before the kit removes the folder.
        if (immutable_) std::system(("chattr -i '" + folder_ + "' 2>/dev/null").c_str());
        if (!folder_.empty()) ::chmod(folder_.c_str(), 0755);
        e2e::PlayersTest::TearDown();
    }

private:
    bool writable() const {
        const std::string probe = folder_ + "/.probe";
        FILE* f = std::fopen(probe.c_str(), "w");
        if (!f) return false;
        std::fclose(f);
        std::filesystem::remove(probe);
        return true;
    }
    std::string folder_;
    bool immutable_ = false;
};

TEST_F(UserFolderEndToEnd, AnUnwritableUserFolderIsToldOnceAtTheTitle) {
    e2e::Seat& player = *first_;
    player.rename("player");
    writeSettings(player, e2e::freeLoopbackPort());
    if (!lock(player)) GTEST_SKIP() << "no way to make a folder unwritable here";
    if (!startSeat(player, {})) return;
    const std::string line = "zem: the user folder " + player.user.path() + " cannot be written";
    // Centred on the window, its one button (Ok) in the middle of its bottom.
    const e2e::PictureSize boxSize = e2e::zarSize(e2e::corePath("gui/back/error.zar"));
    const e2e::PictureSize small = e2e::faceSize("small");
    const Dialog box = dialog(player, "error", 400 - 402 / 2, 300 - 174 / 2);
    if (!step("player: after the intro, the title says the user folder cannot be written", 30,
              [&](e2e::Step& s) -> std::string {
                  // The box opens as the intro ends. The intro (three
                  // seconds) is let run out: an Escape meant for it that
                  // arrives as it ends would close the box unseen.
                  if (!s.until([&] {
                          player.moveTo(790, 590);
                          const std::string shot = player.picture("title_box");
                          return !shot.empty() && shows(player, shot, box);
                      }))
                      return "expected the box at (" + std::to_string(box.x) + "," + std::to_string(box.y) + "); " +
                             s.why();
                  const std::string out = player.output();
                  const size_t at = out.find(line);
                  if (at == std::string::npos || out.find(line, at + 1) != std::string::npos)
                      return "expected one line \"" + line + "...\" in the output:\n" + out;
                  return "";
              }))
        return;
    if (!step("player: Ok closes the box, the title shows alone", 20, [&](e2e::Step& s) -> std::string {
            player.click(box.x + boxSize.width / 2, box.y + boxSize.height - 32 + small.height / 2);
            if (!s.until([&] { return showsTitle(player, "title_alone"); })) return "expected the title; " + s.why();
            return "";
        }))
        return;
    // The settings cannot be written at the end either; the run still ends well.
    exitFromTitle(player);
}

// Named pipes in the user folder's places hang nothing: as zem.cfg the start
// goes on with the defaults (said on standard error), as the quick save the
// title's Load Saved Game says why in a box and the title stays; SIGTERM
// then ends the program at once with status 0.
TEST_F(UserFolderEndToEnd, NamedPipesForTheSettingsAndTheQuickSaveHangNothing) {
    e2e::Seat& player = *first_;
    player.rename("player");
    writeSettings(player, e2e::freeLoopbackPort());
    std::filesystem::remove(player.user / "zem.cfg");
    ASSERT_EQ(::mkfifo((player.user / "zem.cfg").c_str(), 0600), 0);
    if (!startSeat(player, {})) return;
    if (!step("player: the start goes on, and says why the settings are the defaults", 10,
              [&](e2e::Step& s) -> std::string {
                  if (!s.until([&] {
                          return player.output().find("zem.cfg cannot be read (it is not a plain file)") !=
                                 std::string::npos;
                      }))
                      return "expected the warning in the output; " + s.why();
                  return "";
              }))
        return;
    // Full screen by default (the settings are the defaults): the title, once
    // the intro has run out, with its box, pictured for a person to look at.
    step("player: the intro runs out to the title", 20, [&](e2e::Step& s) -> std::string {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        s.until([&] { return std::chrono::steady_clock::now() > until; });
        return player.picture("settings_pipe_title").empty() ? "no picture" : "";
    });
    step("player: SIGTERM ends the program with status 0, the pipe left as it was", 5, [&](e2e::Step&) -> std::string {
        if (kill(player.program->pid(), SIGTERM) != 0) return "kill failed";
        const int status = player.program->waitForEnd(5);
        if (status != 0) return "expected status 0 within 5 s; measured " + std::to_string(status);
        struct stat kind {};
        if (::lstat((player.user / "zem.cfg").c_str(), &kind) != 0 || !S_ISFIFO(kind.st_mode))
            return "expected zem.cfg still a named pipe: what start-up could not read is never written over";
        return "";
    }, true);
}

TEST_F(UserFolderEndToEnd, ANamedPipeAsTheQuickSaveIsRefusedAtTheTitle) {
    e2e::Seat& player = *first_;
    player.rename("player");
    writeSettings(player, e2e::freeLoopbackPort());
    std::filesystem::create_directories(player.user / "user/save");
    ASSERT_EQ(::mkfifo((player.user / "user/save/quick_save.sav").c_str(), 0600), 0);
    if (!startSeat(player, {}) || !skipIntro(player)) return;
    const e2e::PictureSize boxSize = e2e::zarSize(e2e::corePath("gui/back/error.zar"));
    const e2e::PictureSize small = e2e::faceSize("small");
    const Dialog box = dialog(player, "error", 400 - 402 / 2, 300 - 174 / 2);
    if (!step("player: Load Saved Game: a box says why, at once", 20, [&](e2e::Step& s) -> std::string {
            if (!pressTitleButton(player, 3)) return "xdotool failed";
            if (!s.until([&] {
                    player.moveTo(790, 590);
                    const std::string shot = player.picture("quick_load_box");
                    return !shot.empty() && shows(player, shot, box);
                }))
                return "expected the box at (" + std::to_string(box.x) + "," + std::to_string(box.y) + "); " + s.why();
            return "";
        }))
        return;
    if (!step("player: Ok closes the box, the title shows alone", 20, [&](e2e::Step& s) -> std::string {
            player.click(box.x + boxSize.width / 2, box.y + boxSize.height - 32 + small.height / 2);
            if (!s.until([&] { return showsTitle(player, "title_alone"); })) return "expected the title; " + s.why();
            return "";
        }))
        return;
    step("player: SIGTERM ends the program with status 0", 5, [&](e2e::Step&) -> std::string {
        if (kill(player.program->pid(), SIGTERM) != 0) return "kill failed";
        const int status = player.program->waitForEnd(5);
        return status == 0 ? "" : "expected status 0 within 5 s; measured " + std::to_string(status);
    }, true);
}

// Under a limit on the size of the files it writes (as `ulimit -f` sets),
// a write past it fails that write: Print Screen at the title, F6 in a
// mission and the game's replay at its end each say why in a box and leave
// no file behind, temporary or not, and the game goes on; SIGTERM then ends
// the program with status 0.
TEST_F(UserFolderEndToEnd, AFileSizeLimitFailsTheWriteAndKeepsTheGame) {
    e2e::Seat& player = *first_;
    player.rename("player");
    writeSettings(player, e2e::freeLoopbackPort());
    if (!startSeat(player, {})) return;
    // As `ulimit -f 10`: below a screenshot or a saved game, above the
    // settings.
    constexpr rlim_t limit = 10 * 1024;
    const rlimit fileSize{limit, limit};
    ASSERT_EQ(::prlimit(player.program->pid(), RLIMIT_FSIZE, &fileSize, nullptr), 0) << std::strerror(errno);
    if (!skipIntro(player)) return;
    const e2e::PictureSize boxSize = e2e::zarSize(e2e::corePath("gui/back/error.zar"));
    const e2e::PictureSize small = e2e::faceSize("small");
    const Dialog box = dialog(player, "error", 400 - 402 / 2, 300 - 174 / 2);
    const Point ok{box.x + boxSize.width / 2, box.y + boxSize.height - 32 + small.height / 2};
    // Nothing written, not even the temporary file beside the target.
    const auto leftBehind = [&](const std::string& folder) -> std::string {
        if (!std::filesystem::exists(player.user / folder)) return "";
        for (const auto& entry : std::filesystem::directory_iterator(player.user / folder))
            return "expected nothing in " + folder + "; it holds " + entry.path().filename().string();
        return "";
    };
    // Said in a box, and on standard error with what the system answered.
    const auto refused = [&](e2e::Step& s, const char* picture, const char* key) -> std::string {
        if (!s.until([&] {
                player.moveTo(790, 590);
                const std::string shot = player.picture(picture);
                return !shot.empty() && shows(player, shot, box);
            }))
            return "expected the box at (" + std::to_string(box.x) + "," + std::to_string(box.y) + "); " + s.why();
        if (key && player.output().find(key) == std::string::npos)
            return std::string("expected \"") + key + "\" in the output:\n" + player.output();
        return "";
    };
    const auto closeBox = [&](e2e::Step& s, const char* picture) -> std::string {
        player.click(ok.x, ok.y);
        if (!s.until([&] {
                player.moveTo(e2e::playRest.x, e2e::playRest.y);
                const std::string shot = player.picture(picture);
                return !shot.empty() && !shows(player, shot, box);
            }))
            return "expected the box to close; " + s.why();
        return "";
    };
    // The box over the title, nothing left in the folder, and the title
    // alone once Ok closed it.
    const auto refusedOverTheTitle = [&](e2e::Step& s, const std::string& what, const char* key,
                                         const std::string& folder, const char* title) -> std::string {
        std::string failed = refused(s, (what + "_box").c_str(), key);
        if (failed.empty()) failed = leftBehind(folder);
        if (failed.empty()) failed = closeBox(s, (what + "_box_closed").c_str());
        if (failed.empty() && !s.until([&] { return showsTitle(player, title); }))
            failed = "expected the title; " + s.why();
        return failed;
    };
    if (!step("player: Print Screen at the title: a box says why, no file is left", 20, [&](e2e::Step& s) -> std::string {
            if (!player.key("Print")) return "xdotool failed";
            return refusedOverTheTitle(s, "screenshot", "The screenshot could not be saved. The file would be larger",
                                       "screenshots", "title_alone");
        }))
        return;
    if (!step("player: the title's first mission, Start Mission, Done", 60, [&](e2e::Step& s) -> std::string {
            pressTitleButton(player, 1);
            if (!s.until([&] { return player.output().find("Loading Done...") != std::string::npos; }))
                return "expected \"Loading Done...\" in the output; " + s.why();
            return closeBriefing(player, s);
        }))
        return;
    // The game answers as before: Escape opens its menu.
    if (!step("player: F6: a box says why, no file is left; the mission goes on", 30, [&](e2e::Step& s) -> std::string {
            if (!player.key("F6")) return "xdotool failed";
            std::string failed = refused(s, "quick_save_box", nullptr);
            if (failed.empty()) failed = leftBehind("user/save");
            if (failed.empty()) failed = closeBox(s, "quick_save_box_closed");
            std::string menu;
            if (failed.empty()) failed = openGameMenu(player, s, &menu);
            return failed;
        }))
        return;
    // The game's replay, written as it ends, meets the limit too: a short
    // game's replay is smaller than the settings, so the limit goes below it
    // for the exit and back up for the shut-down's settings. Below it, the
    // program's output (a file here) takes no more lines: the box alone says.
    const rlimit tiny{64, limit};
    ASSERT_EQ(::prlimit(player.program->pid(), RLIMIT_FSIZE, &tiny, nullptr), 0) << std::strerror(errno);
    if (!step("player: Exit Game: over the title a box says the replay was not saved", 30,
              [&](e2e::Step& s) -> std::string {
                  const std::string failed = leaveGame(player, s);
                  if (!failed.empty()) return failed;
                  return refusedOverTheTitle(s, "replay", nullptr, "replays", "title_after_game");
              }))
        return;
    ASSERT_EQ(::prlimit(player.program->pid(), RLIMIT_FSIZE, &fileSize, nullptr), 0) << std::strerror(errno);
    step("player: SIGTERM ends the program with status 0, its settings written", 5, [&](e2e::Step&) -> std::string {
        if (kill(player.program->pid(), SIGTERM) != 0) return "kill failed";
        const int status = player.program->waitForEnd(5);
        if (status != 0) return "expected status 0 within 5 s; measured " + std::to_string(status);
        return settingsWritten(player);
    }, true);
}

}  // namespace user_folder_e2e
