// What the model reaches up the layers at run time: the wait window of a
// game start and the main menu a Client's close request opens. The model's
// tests and tools run with neither installed; the windows install theirs.
#include <gtest/gtest.h>

#include <vector>

#include "model/net/client.h"
#include "model/net/load_status.h"
#include "morvane/gui/wwindow.h"

namespace {

alignas(16) char statusBytes[16];
Status* const installedStatus = reinterpret_cast<Status*>(statusBytes);
std::vector<WWindow*> statusParents;
std::vector<Status*> closedStatuses;

Status* openTestStatus(WWindow* parent) {
    statusParents.push_back(parent);
    return installedStatus;
}
void closeTestStatus(Status* status) { closedStatuses.push_back(status); }

class LoadStatusHook : public ::testing::Test {
protected:
    void SetUp() override {
        statusParents.clear();
        closedStatuses.clear();
    }
    void TearDown() override { setLoadStatusWindow(nullptr, nullptr); }
    WWindow parent{nullptr, Rect{0, 0, 800, 600}};
};

TEST_F(LoadStatusHook, NoneInstalledOpensNoWindow) {
    setLoadStatusWindow(nullptr, nullptr);
    EXPECT_EQ(openLoadStatus(&parent), nullptr);
    closeLoadStatus(nullptr);
}

TEST_F(LoadStatusHook, TheInstalledWindowOpensOverTheParentAndClosesOnce) {
    setLoadStatusWindow(&openTestStatus, &closeTestStatus);
    Status* status = openLoadStatus(&parent);
    EXPECT_EQ(status, installedStatus);
    EXPECT_EQ(statusParents, std::vector<WWindow*>{&parent});
    closeLoadStatus(status);
    // A start that opened none (no parent) has nothing to close.
    closeLoadStatus(nullptr);
    EXPECT_EQ(closedStatuses, std::vector<Status*>{installedStatus});
    // Taken off again, the default is back.
    setLoadStatusWindow(nullptr, nullptr);
    EXPECT_EQ(openLoadStatus(&parent), nullptr);
    EXPECT_EQ(statusParents.size(), 1u);
}

class ClientMainMenuHook : public ::testing::Test {
protected:
    void TearDown() override { Client::mainMenuOpener() = nullptr; }
    WWindow menus{nullptr, Rect{0, 0, 800, 600}};
    std::vector<WWindow*> openedOver;
};

TEST_F(ClientMainMenuHook, ACloseRequestOpensTheInstalledMenuOverTheParentUnlessConnecting) {
    Client client(&menus);
    // None installed: the request opens nothing and the Client stays.
    Client::mainMenuOpener() = nullptr;
    client.requestClose(0);
    EXPECT_EQ(client.parent(), &menus);

    Client::mainMenuOpener() = [this](WWindow* over) { openedOver.push_back(over); };
    client.connecting = 1;
    client.requestClose(0);
    EXPECT_TRUE(openedOver.empty());
    client.connecting = 0;
    client.requestClose(0);
    EXPECT_EQ(openedOver, std::vector<WWindow*>{&menus});
    EXPECT_EQ(client.parent(), &menus);

    // A Client without a parent has no menus to return to.
    Client alone;
    alone.requestClose(0);
    EXPECT_EQ(openedOver.size(), 1u);
}

}  // namespace
