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
#include "model/entity/actor/actor.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wedit_box.h"
#include "play/gui/wcharacter.h"
#include "play/gui/wviz_desc.h"
#include "tests/morvane/gui/gui_kit.h"

namespace {

using namespace menu_play;

// The display names of the local player's living members, sorted.
std::vector<std::string> squadNames() {
    std::vector<std::string> out;
    // With no World, or no player 1 in it, the list comes back empty, so the size check on the
    // squad fails instead of the test crashing.
    Player* p = theWorld ? theWorld->player(1) : nullptr;
    if (!p) return out;
    for (EntityHandle h : p->members) {
        Entity* e = theWorld->entityFromHandle(h);
        // A handle that finds nothing is recognised by the World's nullEntity, not by a null
        // pointer. The name is copied into a std::string, so it can still be compared once this
        // World is gone.
        if (e != theWorld->nullEntity && e->isAlive()) out.push_back(std::string(e->displayName.c_str()));
    }
    // Sorting makes two squads compare equal whatever order their members stand in. Members who
    // share a name stay as separate entries, so the size is still the head count.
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
    // The steps capture these locals by reference, fill them while play() runs, and the checks
    // after it read them. They must therefore be declared before the steps and outlive them.
    std::string chosen;
    std::vector<std::string> missions, firstSquad, secondSquad;
    std::string variable;
    then("the title", [&] { return atTitle(); }, [&] { press(screen(), "mainMenu_singlePlayer"); });
    then("the single-player menu", [&] { return screenAs<WSingleMain>() != nullptr; },
         [&] { press(screen(), "singleMenu_newCampaign"); });
    then("the character selection", [&] { return screenAs<WCharacterSelection>() != nullptr; },
         [&] {
             auto* selection = screenAs<WCharacterSelection>();
             // An ASSERT inside a lambda leaves that lambda alone, not the test: with no
             // characters, Select is not pressed and the checks at the end still run.
             ASSERT_FALSE(selection->characters().empty());
             selection->onNext(nullptr);
             // The name is read after onNext, which can change the selection, and before Select,
             // which leads out of this screen. Read earlier, it could belong to a character who
             // does not go on the mission.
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
             // The second mission reads this value back through campaign.vars, which shows that a
             // campaign variable outlives the mission that set it.
             set.campaign = true;
             set.variable = String("bridgeTaken");
             set.value = String("yes");
             set.start();
             ASSERT_GE(campaign.coreMissions.size(), 2u);
             // State 1 makes a core mission open. It has to be set before endMission, so that the
             // second mission is open when the campaign moves on.
             campaign.coreMissions[1].state = 1;
             // The exit name decides what follows: "World Map" here leads on to the second
             // mission, while "Death Screen" in the next step leads to the lose picture and the
             // title.
             endMission("World Map");
         });
    // playing() already holds in the first mission, so the condition also waits for a mission file
    // other than the last one recorded. It relies on the previous step having pushed an entry,
    // since it reads missions.back().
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
    // Equal sorted names mean that the same members reached the second mission alive, with nobody
    // lost, added or renamed on the way.
    EXPECT_EQ(secondSquad, firstSquad);
    EXPECT_EQ(variable, "yes");
    // The list must hold exactly one picture, so the first mission's end may not have shown one.
    EXPECT_EQ(endPictures, std::vector<std::string>{"lose"});
}

}  // namespace

namespace {

using namespace menu_play;
using gui_test::stdString;

// A character made by New and accepted plays the campaign's first mission
// armed as the start characters are, under a name a player reads (the one
// typed, else the sheet's default, never its text key), and with the
// portrait and story the sheet showed, found by its key whatever its name.
TEST_F(MenuPlayTest, AMadeCharacterPlaysTheFirstMissionArmedNamedAndWithItsPortrait) {
    struct Case {
        const char* typed;  // null: taken without renaming
    };
    for (const Case c : {Case{nullptr}, Case{"Vessa"}}) {
        SCOPED_TRACE(c.typed ? c.typed : "no name typed");
        restart();
        // Declared inside the loop, the results start empty for each case, so a step that is never
        // reached cannot pass on values from the case before.
        std::string sheetPortrait, sheetName, playPortrait, squadPortrait, story;
        std::string name, key, hand;
        bool handIsWeapon = false;
        EntityHandle made;
        then("the title", [&] { return atTitle(); }, [&] { press(screen(), "mainMenu_singlePlayer"); });
        then("the single-player menu", [&] { return screenAs<WSingleMain>() != nullptr; },
             [&] { press(screen(), "singleMenu_newCampaign"); });
        then("the character selection", [&] { return screenAs<WCharacterSelection>() != nullptr; },
             [&] { press(screenAs<WCharacterSelection>(), "charSelectMenu_new"); });
        then("the creation sheet", [&] { return dynamic_cast<WCharacter*>(app.windowManager->currentModal()); },
             [&] {
                 auto* sheet = dynamic_cast<WCharacter*>(app.windowManager->currentModal());
                 made = sheet->actorHandle();
                 // The sheet's portrait and caption are noted now because the sheet is gone once
                 // the mission runs. The portrait is later compared with the one shown in play.
                 sheetPortrait = stdString(sheet->descriptionPane()->pictureName());
                 sheetName = stdString(sheet->nameButton()->caption());
                 // Every choice spent, as Done asks.
                 for (const char* skill : {"smallGuns", "firstAid", "sneak"}) sheet->onTagSkill(String(skill));
                 for (int32_t i = 0; i < 5; ++i) sheet->changeStat(String("strength"), 1);
                 // This choice must match the one below that adds the name box steps: a typed name
                 // goes through the box and back to the sheet, while the null case finishes here.
                 if (c.typed) sheet->onName();
                 else sheet->onDone();
             });
        if (c.typed) {
            then("the name box", [&] { return dynamic_cast<WNameBox*>(app.windowManager->currentModal()); },
                 [&] {
                     auto* box = dynamic_cast<WNameBox*>(app.windowManager->currentModal());
                     box->entryBox()->setText(String(c.typed));
                     box->onDone();
                 });
            // The name box is the current modal while it is open, so the cast to WCharacter
            // succeeds again once the sheet is back on top.
            then("the sheet again", [&] { return dynamic_cast<WCharacter*>(app.windowManager->currentModal()); },
                 [&] { dynamic_cast<WCharacter*>(app.windowManager->currentModal())->onDone(); });
        }
        then("the first mission's World ticking", [&] { return playing(); },
             [&] {
                 Player* p = theWorld->player(1);
                 // The loop goes by slot because selectMember takes a slot number, not a handle.
                 for (uint32_t slot = 0; slot < p->members.size(); ++slot) {
                     EntityHandle h = p->getMember(slot);
                     Entity* e = theWorld->entityFromHandle(h);
                     auto* a = dynamic_cast<Actor*>(e);
                     // The key finds the made character in both cases, whereas the display name is
                     // "Vessa" in one and the default in the other. Members that are not Actors
                     // fail the cast and are passed over.
                     if (!a || a->characterKey != String("startNew")) continue;
                     name = stdString(a->displayName);
                     key = stdString(a->characterKey);
                     EntityHandle held = a->itemInSlot(a->activeHand());
                     Entity* item = theWorld->entityFromHandle(held);
                     hand = stdString(item->displayName);
                     // isWeapon alone is not enough, because an unarmed item may count as a weapon
                     // too.
                     handIsWeapon = item->isWeapon() && !item->isUnarmed();
                     // The member is selected before the mode changes, so that the character
                     // screen opens on the made character and not on another squad member.
                     WGameMain::current()->selectMember(int32_t(slot), true);
                 }
                 WGameMain::current()->setMode(WGameMain::characterMode);
             });
        then("the character screen in play", [&] { return WGameMain::current()->dialogs().character != nullptr; },
             [&] {
                 auto* sheet = dynamic_cast<WCharacter*>(WGameMain::current()->dialogs().character);
                 ASSERT_NE(sheet, nullptr);
                 playPortrait = stdString(sheet->descriptionPane()->pictureName());
                 story = stdString(sheet->descriptionPane()->descriptionText());
                 // squadPortrait stays empty unless one of the portraits shows the sheet's
                 // picture, so the later comparison asks whether the picture is among them, in
                 // whatever position.
                 for (int32_t i = 0; i < WCharacter::portraitCount; ++i)
                     if (sheet->portrait(i)->imageName() == String(sheetPortrait.c_str()))
                         squadPortrait = stdString(sheet->portrait(i)->imageName());
                 WGameMain::current()->requestClose(closeCancel);
             });
        thenBackTo("the title", [&] { return atTitle(); });
        play(6000);

        const std::string defaultName = stdString(language.getName(String("startNew")));
        // If the default were the key itself, the name checks below could pass with a raw text key
        // on show.
        EXPECT_NE(defaultName, "startNew") << "the data gives the blank a real name";
        EXPECT_EQ(sheetName, defaultName);
        EXPECT_EQ(name, c.typed ? std::string(c.typed) : defaultName);
        EXPECT_EQ(key, "startNew");
        EXPECT_TRUE(handIsWeapon) << "in hand: " << hand;
        // Fixing the sheet's portrait to a real path keeps the next two comparisons from passing
        // on two empty strings.
        EXPECT_EQ(sheetPortrait, "gui/char/startNew");
        EXPECT_EQ(playPortrait, sheetPortrait);
        EXPECT_EQ(squadPortrait, sheetPortrait);
        EXPECT_EQ(story, stdString(language.getDesc(String("startNew"))));
    }
}

}  // namespace
