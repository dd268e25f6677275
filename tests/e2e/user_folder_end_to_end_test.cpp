// A user folder the program cannot write to: said once on standard error
// and once over the first title, in a box the player closes; the game then
// runs and ends as usual.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

}  // namespace user_folder_e2e
