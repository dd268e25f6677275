// The player's file dialogs in the real window.
#include <gtest/gtest.h>

#include "e2e/e2e_kit.h"

namespace file_dialogs_e2e {

using e2e::corePath;
using e2e::faceSize;
using e2e::Region;

// The player's file dialogs in the real window: One Player's Custom
// Campaign and the lobby's Choose mission open over their screens (400 by
// 500, centred: its list at (207, 102)), show their folder's files by
// title and close by Cancel. Their pictures are kept as "custom_campaign"
// and "choose_mission".
class FileDialogsXvfb : public e2e::PlayersTest {
protected:
    static constexpr Region list{207, 102, 386, 391};
    // The dialog's list shows rows of text over the screen it opened on.
    std::string opens(e2e::Seat& player, e2e::Step& s, const std::string& before, const std::string& name) {
        int64_t changed = -1;
        if (!waitChange(player, s, before, list, 20000, name, &changed))
            return "expected the file dialog's list over the screen; " + std::to_string(changed) + " pixels; " +
                   s.why();
        player.moveTo(790, 590);
        // A copy: the seat's list of pictures grows while the change is waited for.
        const std::string shown = player.picture(name);
        // Cancel at (300, 475)-(395, 495) on the dialog.
        player.click(200 + 347, 50 + 485);
        if (!waitChange(player, s, shown, list, 20000, name + "_closed", &changed))
            return "expected Cancel to close the dialog; " + std::to_string(changed) + " pixels; " + s.why();
        return "";
    }
};

TEST_F(FileDialogsXvfb, CustomCampaignAndChooseMissionOpenAndCancel) {
    e2e::Seat& player = *first_;
    player.rename("player");
    writeSettings(player, e2e::freeLoopbackPort());
    if (!startSeat(player, {}) || !skipIntro(player)) return;
    if (!step("player: One Player, Custom Campaign: its dialog, Cancel", 40, [&](e2e::Step& s) -> std::string {
            std::string menu;
            const std::string opened = openSinglePlayerMenu(player, s, &menu);
            if (!opened.empty()) return opened;
            const e2e::PictureSize big = faceSize("big");
            // The second button of the column from y = 200.
            player.click(e2e::titleColumnX + big.width / 2, 200 + big.height + 6 + big.height / 2);
            return opens(player, s, menu, "custom_campaign");
        }))
        return;
    if (!step("player: Back, Multiplayer, Host: the lobby's Choose mission, Cancel", 60,
              [&](e2e::Step& s) -> std::string {
                  const e2e::PictureSize big = faceSize("big");
                  // Back, the column's sixth button, after an empty place.
                  player.click(e2e::titleColumnX + big.width / 2, 200 + 6 * (big.height + 6) + big.height / 2);
                  if (!s.until([&] { return showsTitle(player, "title_again"); })) return "expected the title; " + s.why();
                  std::string lobby;
                  const std::string hosted = hostSession(player, s, "dialogs", &lobby);
                  if (!hosted.empty()) return hosted;
                  const e2e::PictureSize medium = faceSize("med");
                  player.click(229 + medium.width / 2, 379 + medium.height / 2);
                  return opens(player, s, lobby, "choose_mission");
              }))
        return;
}

}  // namespace file_dialogs_e2e
