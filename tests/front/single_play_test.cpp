// The single-player road played on the demo data set with the real Client:
// the title's single-player button, New campaign, Select; the standard
// campaign's missions then follow one another with the chosen character,
// and a lost mission ends the campaign.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/front/menu_play_kit.h"
#include "model/campaign/campaign.h"
#include "model/script/trigger_action.h"
#include "front/wsingle_main.h"

namespace {

using namespace menu_play;

// The display names of the local player's living members, sorted.
std::vector<std::string> squadNames() {
    std::vector<std::string> out;
    Player* p = theWorld ? theWorld->player(1) : nullptr;
    if (!p) return out;
    for (EntityHandle h : p->members) {
        Entity* e = theWorld->entityFromHandle(h);
        if (e != theWorld->nullEntity && e->isAlive()) out.push_back(std::string(e->displayName.c_str()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The mission's "End Mission" action. Nothing makes the root window the
// scripts' window yet, so the root is closed as that window would be.
void endMission(const char* exitTo) {
    ActionEndMission end;
    end.exitTo = String(exitTo);
    end.start();
    if (WGameMain* root = WGameMain::current()) root->requestClose(closeCancel);
}

TEST_F(MenuPlayTest, TheCampaignPlaysItsMissionsInTurnWithTheChosenCharacter) {
    std::string chosen;
    std::vector<std::string> missions, firstSquad, secondSquad;
    std::string variable;
    then("the title", [&] { return atTitle(); }, [&] { press(screen(), "mainMenu_singlePlayer"); });
    then("the single-player menu", [&] { return screenAs<WSingleMain>() != nullptr; },
         [&] { press(screen(), "singleMenu_newCampaign"); });
    then("the character selection", [&] { return screenAs<WCharacterSelection>() != nullptr; },
         [&] {
             auto* selection = screenAs<WCharacterSelection>();
             ASSERT_FALSE(selection->characters().empty());
             selection->onNext(nullptr);
             EntityHandle h = selection->selected();
             chosen = std::string(h.getEntity()->displayName.c_str());
             press(selection, "charSelectMenu_select");
         });
    then("the first mission's World ticking", [&] { return playing(); },
         [&] {
             if (Client* client = screenAs<Client>()) missions.push_back(client->missionFile.c_str());
             firstSquad = squadNames();
             // What the mission's own triggers do at its end: a campaign
             // variable, the next mission uncovered, the squad sent on.
             ActionSetVariable set;
             set.campaign = true;
             set.variable = String("bridgeTaken");
             set.value = String("yes");
             set.start();
             ASSERT_GE(campaign.coreMissions.size(), 2u);
             campaign.coreMissions[1].state = 1;
             endMission("World Map");
         });
    then("the second mission's World ticking",
         [&] { return playing() && screenAs<Client>() && missions.back() != screenAs<Client>()->missionFile.c_str(); },
         [&] {
             missions.push_back(screenAs<Client>()->missionFile.c_str());
             secondSquad = squadNames();
             variable = campaign.vars.get(String("bridgeTaken")).c_str();
             endMission("Death Screen");
         });
    thenBackTo("the title after the lose picture", [&] { return atTitle(); });
    play(6000);

    EXPECT_EQ(missions, (std::vector<std::string>{"campaigns/missions/demo/mission1.mis",
                                                  "campaigns/missions/demo/mission2.mis"}));
    EXPECT_FALSE(chosen.empty());
    EXPECT_EQ(firstSquad.size(), 2u);
    EXPECT_NE(std::find(firstSquad.begin(), firstSquad.end(), chosen), firstSquad.end())
        << "the chosen character is not in the squad";
    EXPECT_EQ(secondSquad, firstSquad);
    EXPECT_EQ(variable, "yes");
    EXPECT_EQ(endPictures, std::vector<std::string>{"lose"});
}

}  // namespace
