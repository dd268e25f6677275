// A user folder the program cannot write to: said once on standard error
// and once over the first title, in a box the player closes; the game then
// runs and ends as usual.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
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
                  if (!s.until([&] { return player.output().find("zem.cfg is not a plain file") != std::string::npos; }))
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
    step("player: SIGTERM ends the program with status 0", 5, [&](e2e::Step&) -> std::string {
        if (kill(player.program->pid(), SIGTERM) != 0) return "kill failed";
        const int status = player.program->waitForEnd(5);
        return status == 0 ? "" : "expected status 0 within 5 s; measured " + std::to_string(status);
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

}  // namespace user_folder_e2e
