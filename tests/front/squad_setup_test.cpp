// The squad set-up: its widgets, the six default members, the limit of six,
// adding through the file dialog from the path kept for the run, deleting,
// Done carrying the member files that open and sending the ready message
// once, and the start notice closing it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/front/multi_setup_kit.h"
#include "model/campaign/campaign.h"
#include "model/net/commands.h"
#include "morvane/file/file.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wfile_dialog.h"
#include "morvane/gui/wlist_box.h"
#include "support/temp_folder.h"
#include "support/warning_capture.h"
#include "front/wsquad_setup.h"

namespace {

using namespace multi_test;

std::vector<std::string> texts(const std::vector<String>& list) {
    std::vector<std::string> out;
    for (const String& s : list) out.push_back(stdString(s));
    return out;
}

std::string contents(File* file) {
    std::string out(size_t(file->size()), '\0');
    file->seek(0);
    file->read(out.data(), int32_t(out.size()));
    return out;
}

class SquadSetupTest : public MultiSetupTest {
protected:
    void SetUp() override {
        MultiSetupTest::SetUp();
        campaign.reset();
        campaign.clearStoredEntities();
        client = makeClient();
        squad = new WSquadSetup(client, nullptr);
        WSquadSetup::dialogPath() = String("User/char/.ent");
    }
    void TearDown() override {
        campaign.clearStoredEntities();
        MultiSetupTest::TearDown();
    }

    // The ready messages the Client sent.
    int32_t readyMessages() const {
        int32_t n = 0;
        for (const std::string& m : script().sent)
            n += m.size() >= 4 && uint8_t(m[0]) == GameMessage::gameStart && m[1] == 0 && m[2] == 0 && m[3] == 0;
        return n;
    }
    // The next frame finds the file dialog: notes its title and path, then
    // accepts the name (or cancels with an empty one).
    void answerDialog(const std::string& name) {
        app->then([this, name] {
            auto* dialog = dynamic_cast<WFileDialog*>(manager->currentModal());
            if (!dialog) return;
            const std::string folder = stdString(dialog->currentFolder());
            const bool inUserChar = folder.size() >= 10 && folder.compare(folder.size() - 10, 10, "/User/char") == 0;
            dialogs.push_back(stdString(dialog->title()) + " @ " + (inUserChar ? "User/char" : folder) + " [" +
                              stdString(dialog->nameBox()->getText()) + "] " + stdString(dialog->filter()));
            if (name.empty())
                dialog->requestClose(closeCancel);
            else
                dialog->acceptFile(String(name.c_str()));
        });
    }
    WButton* button(const char* caption) {
        for (WButton* b : childrenOf<WButton>(squad))
            if (stdString(b->caption()) == caption) return b;
        return nullptr;
    }

    Client* client = nullptr;
    WSquadSetup* squad = nullptr;
    std::vector<std::string> dialogs;
};

TEST_F(SquadSetupTest, TheScreenHasItsButtonsListAndDefaultMembers) {
    EXPECT_EQ(squad->width(), 800);
    EXPECT_EQ(squad->height(), 600);
    struct Case {
        const char* caption;
        Rect rect;
    };
    for (const Case& c : {Case{"Exit", {10, 10, 200, 30}}, Case{"Done", {10, 40, 200, 60}},
                          Case{"Add", {10, 70, 200, 90}}, Case{"Del", {10, 100, 200, 120}}}) {
        SCOPED_TRACE(c.caption);
        WButton* b = button(c.caption);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->rect(), c.rect);
    }
    ASSERT_NE(squad->memberList(), nullptr);
    EXPECT_EQ(squad->memberList()->rect(), (Rect{10, 140, 400, 300}));
    const std::vector<std::string> defaults = {
        "entities/characters/demo/zem_02_Sniper.ent", "entities/characters/demo/zem_03_SMG.ent",
        "entities/characters/demo/zem_06_Grenade.ent", "entities/characters/demo/zem_01_Stealth.ent",
        "entities/characters/demo/zem_04_Medic.ent",  "entities/characters/demo/zem_05_Trapper.ent"};
    EXPECT_EQ(texts(squad->members()), defaults);
    const std::vector<WListItem*>& lines = squad->memberList()->items();
    ASSERT_EQ(lines.size(), 6u);
    for (size_t i = 0; i < lines.size(); ++i) {
        auto* line = dynamic_cast<WStdItem*>(lines[i]);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(stdString(line->text()), defaults[i]);
        EXPECT_EQ(line->height(), WSquadSetup::rowHeight);
    }
    // The start notice closes it with 4; Exit with 0x10.
    squad->onGameStart();
    EXPECT_EQ(squad->closeCode(), closeOk);
    auto* other = new WSquadSetup(client, nullptr);
    other->onExit(nullptr);
    EXPECT_EQ(other->closeCode(), closeCancel);
}

TEST_F(SquadSetupTest, ASeventhMemberIsRefusedAndDeletingMakesRoom) {
    {
        WarningCapture lines;
        squad->onAdd(nullptr);
        EXPECT_TRUE(lines.saw("maximum of 6 actors per squad"));
    }
    EXPECT_EQ(manager->currentModal(), nullptr);
    EXPECT_EQ(squad->members().size(), 6u);

    // Deleting the last line selects the new last one.
    squad->memberList()->selectIndex(5, false);
    squad->onDelete(nullptr);
    ASSERT_EQ(squad->members().size(), 5u);
    EXPECT_EQ(squad->memberList()->selectedIndex(), 4);
    EXPECT_EQ(stdString(squad->members().back()), "entities/characters/demo/zem_04_Medic.ent");
    // A middle line: the later ones move up.
    squad->memberList()->selectIndex(1, false);
    squad->onDelete(nullptr);
    EXPECT_EQ(stdString(squad->members()[1]), "entities/characters/demo/zem_06_Grenade.ent");
    EXPECT_EQ(squad->memberList()->selectedIndex(), 1);
    // No selection: nothing.
    squad->memberList()->clearSelection(false);
    squad->onDelete(nullptr);
    EXPECT_EQ(squad->members().size(), 4u);

    TempFolder user("zem-squad-user");
    user.write("User/char/a.ent", "a");
    fileManager.setSearchPath(String((user.path() + ";" + dataFolder().path()).c_str()));
    // A cancelled dialog adds nothing and keeps the path.
    answerDialog("");
    squad->onAdd(nullptr);
    EXPECT_EQ(squad->members().size(), 4u);
    // Two Adds in a row: the second dialog starts from the first chosen file.
    answerDialog("a.ent");
    squad->onAdd(nullptr);
    answerDialog("b.ent");
    squad->onAdd(nullptr);
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0], "Choose squad member @ User/char [] ent");
    EXPECT_EQ(dialogs[1], "Choose squad member @ User/char [] ent");
    EXPECT_EQ(dialogs[2], "Choose squad member @ User/char [a] ent");
    EXPECT_EQ(squad->members().size(), 6u);
    EXPECT_EQ(stdString(squad->members()[4]), "User/char/a.ent");
    EXPECT_EQ(stdString(squad->members()[5]), "User/char/b.ent");
    EXPECT_EQ(stdString(WSquadSetup::dialogPath()), "User/char/b.ent");
    EXPECT_EQ(squad->memberList()->items().size(), 6u);
}

TEST_F(SquadSetupTest, DoneCarriesTheFilesThatOpenAndSendsReadyOnce) {
    TempFolder members("zem-squad");
    std::vector<std::string> expected;
    for (size_t i = 0; i < WSquadSetup::defaultMembers.size(); ++i) {
        if (i == 2) continue;  // unreadable: not there
        const std::string bytes = "member " + std::to_string(i);
        members.write(WSquadSetup::defaultMembers[i], bytes);
        expected.push_back(bytes);
    }
    fileManager.setSearchPath(String((dataFolder().path() + ";" + members.path()).c_str()));
    squad->onDone(nullptr);
    std::vector<std::string> carried;
    for (const RefPtr<File>& f : campaign.carriedEntities) carried.push_back(contents(f.get()));
    EXPECT_EQ(carried, expected);
    EXPECT_EQ(readyMessages(), 1);
    // A second Done while the start is awaited does nothing.
    squad->onDone(nullptr);
    EXPECT_EQ(campaign.carriedEntities.size(), expected.size());
    EXPECT_EQ(readyMessages(), 1);
    EXPECT_EQ(squad->closeCode(), 0);
}

}  // namespace
