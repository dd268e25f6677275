#pragma once
// The single-player road's kit: the menus' kit over a scratch folder that
// holds start characters (real actors written as entity files at test
// time, their texts added to the character table), a campaign file, and
// the rules tests' race tables loaded; a helper that answers the modal
// message box of the next frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/front/menu_kit.h"
#include "model/campaign/campaign.h"
#include "model/core/attributes.h"
#include "tests/model/core/rules_test_util.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/gui/text_format.h"
#include "support/temp_folder.h"
#include "support/warning_capture.h"

namespace single_test {

using namespace menu_test;

// The text of a message box as one string without spaces (wrapping
// decides where lines break) and without its centring mark.
inline std::string boxText(WZEMMessageBox* box) {
    std::string out;
    for (const TextLine& line : box->textList()->format()->lines)
        for (char c : stdString(line.text))
            if (c != ' ') out += c;
    return out.rfind("<Jc>", 0) == 0 ? out.substr(4) : out;
}
inline std::string withoutSpaces(const String& s) {
    std::string out;
    for (char c : stdString(s))
        if (c != ' ') out += c;
    return out;
}

// A start character as the data set holds one.
struct StartCharacter {
    std::string file;    // under entities/start/
    std::string key;     // its "Display Name": a text key
    std::string name;    // "name_" + key; none when empty
    std::string story;   // "desc_" + key
    int32_t tagsLeft = 3;
    int32_t statsLeft = 5;
};

class SingleTest : public MenuKitTest {
protected:
    void SetUp() override {
        MenuKitTest::SetUp();
        {
            WarningCapture quiet;
            ASSERT_TRUE(rules_test::loadGameData());
        }
        introPlayed = 1;
        campaign.reset();
        campaign.clearStoredEntities();
        fileManager.setSearchPath(
            String((dataFolder().path() + ";" + menuData().folder.path() + "/core;" + data.path()).c_str()));
        // The program's World, as start-up makes it; the screens recreate it.
        ownWorld_ = theWorld == nullptr;
        if (ownWorld_) {
            theWorld = new World();
            theWorld->clear();
        }
    }
    void TearDown() override {
        campaignRun() = nullptr;
        if (ownWorld_) {
            WarningCapture quiet;
            delete theWorld;
            theWorld = nullptr;
        }
        campaign.reset();
        campaign.clearStoredEntities();
        MenuKitTest::TearDown();
    }

    // An actor of race "ZEM" written as an entity file under
    // entities/start/, with its texts in the character table.
    void writeCharacter(const StartCharacter& c) {
        WarningCapture quiet;
        auto* actor = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
        ASSERT_NE(actor, nullptr);
        actor->displayName = String(c.key.c_str());
        actor->itemType = String("ZEM");
        actor->attributes.initForRace(String("ZEM"));
        actor->attributes.base.traits[Traits::tagsAvailable] = c.tagsLeft;
        actor->attributes.base.traits[Traits::statsAvailable] = c.statsLeft;
        actor->attributes.update();
        auto* file = new StringFile;
        {
            BOStream out(file);
            ASSERT_TRUE(EntityRegistry::saveEntityFile(out, actor->selfHandle));
        }
        data.write("entities/start/" + c.file, std::string(file->str().data(), file->str().length()));
        file->release();
        actor->destroy();
        if (!c.name.empty()) language.characterText.insert(String(("name_" + c.key).c_str()), String(c.name.c_str()));
        if (!c.story.empty())
            language.characterText.insert(String(("desc_" + c.key).c_str()), String(c.story.c_str()));
    }

    // A campaign file of one core mission.
    void writeCampaign(const std::string& path, const std::string& mission = "missions/one.mis") {
        Campaign c;
        c.coreMissions.resize(1);
        c.coreMissions[0].missionFile = String(mission.c_str());
        c.coreMissions[0].state = 1;
        c.currentMission = String(mission.c_str());
        auto* file = new StringFile;
        {
            BOStream out(file);
            ASSERT_TRUE(c.write(out));
        }
        data.write(path, std::string(file->str().data(), file->str().length()));
        file->release();
    }

    // The next frame notes the modal message box's text and closes it.
    void answerBox() {
        app->then([this] {
            if (auto* box = dynamic_cast<WZEMMessageBox*>(manager->currentModal())) {
                boxes.push_back(boxText(box));
                box->close(1);
            }
        });
    }
    // Runs the action with a box answered; the texts of the boxes it
    // showed (a step left unused is dropped).
    std::vector<std::string> boxesOf(const std::function<void()>& action) {
        boxes.clear();
        answerBox();
        action();
        app->script.clear();
        return boxes;
    }
    std::string guiText(const char* key) { return withoutSpaces(language.guiText.Find(String(key))); }

    // Live actors in the World.
    static int32_t liveActors() {
        int32_t n = 0;
        if (!theWorld) return 0;
        for (size_t i = 1; i < theWorld->entityTable.size(); ++i) {
            Entity* e = theWorld->entityTable[i].entity;
            n += e && e != theWorld->nullEntity && !e->deleted && e->isActor();
        }
        return n;
    }

    TempFolder data{"zem-single"};
    std::vector<std::string> boxes;

private:
    bool ownWorld_ = false;
};

}  // namespace single_test
