// A computer side in the demo set's skirmish as the lobby hands it to the
// World: whatever came and went in the lobby before the start, its team,
// the relations it meets and the brains that lead it are those of a
// computer added to an empty lobby.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "model/core/game_data.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/ai/controller.h"
#include "model/text/language.h"
#include "model/net/lobby.h"
#include "model/world/world.h"
#include "support/demo_data.h"
#include "net_test_kit.h"

namespace lobby_sides {
namespace {

using namespace net_test;

constexpr const char* mission = "missions/skirmish.mis";

// What the World made of the computer's side.
struct Side {
    uint16_t team = 0;
    int32_t towardHost = 0, fromHost = 0;
    bool brainLed = false;
    std::string moveType;
    int32_t followedPlayer = -1;
    size_t brains = 0, members = 0;
    bool operator==(const Side&) const = default;
};

std::string describe(const Side& s) {
    return "team " + std::to_string(s.team) + ", relations " + std::to_string(s.towardHost) + "/" +
           std::to_string(s.fromHost) + ", " + (s.brainLed ? "brain-led" : "not brain-led") + ", move " + s.moveType +
           " after player " + std::to_string(s.followedPlayer) + ", " + std::to_string(s.brains) + " brains of " +
           std::to_string(s.members) + " members";
}

void PrintTo(const Side& s, std::ostream* os) { *os << describe(s); }

// The lobby's way to a launch: the host and whoever came and went, a
// computer added; the launched list of slots.
enum class Before { nothing, aGuestWhoLeft, aGuestKicked, aGuestWhoLeftAfterTheComputer };

std::vector<PlayerInfo> launchedSlots(Before before) {
    Server server;
    PeerNetwork* net = PeerNetwork::create();
    server.addNetwork(net);
    net->release();
    server.host(String("Lobby"), String());
    server.missionFile = String(mission);
    const Network::Peer* host = net->addPeer();
    server.pump();
    PlayerInfo ready;
    ready.launchReady = 1;
    uint8_t bytes[Lobby::slotSize];
    Lobby::packSlot(ready, bytes);
    net->deliver(host, le32(GameMessage::playerInfo) + asString(bytes, sizeof bytes));
    const Network::Peer* guest = nullptr;
    if (before != Before::nothing) {
        guest = net->addPeer();
        server.pump();
    }
    if (before == Before::aGuestWhoLeft) {
        net->postLeft(guest);
        server.pump();
    }
    server.addPlayerSlot();
    if (before == Before::aGuestKicked) {
        EXPECT_TRUE(server.removePlayer(server.playerSlots[1].playerId));
        net->postLeft(guest);
        server.pump();
    }
    if (before == Before::aGuestWhoLeftAfterTheComputer) {
        net->postLeft(guest);
        server.pump();
    }
    server.launch();
    return server.playerSlots;
}

class LobbySides : public ::testing::Test {
protected:
    LobbySides() {
        language.load(String("locale"));
        (void)gameData.load();
        BaseAI::registerBehaviours(BaseAI::behaviourTable());
    }
    // The launched slots started as a client starts them: the mission
    // loaded, every player accepted and spawned, the mission begun.
    Side start(const std::vector<PlayerInfo>& slots) {
        world_test::WorldKit kit;
        // The kit's fresh globals reach the search path too.
        set.mount();
        World& world = *kit.world;
        world.withoutCampaign = 1;
        Client client;
        client.missionFile = String(mission);
        client.players = slots;
        Side side;
        try {
            client.connectWorld();
            client.spawnPlayers();
        } catch (const XRuntime& e) {
            ADD_FAILURE() << "the start threw " << e.what().c_str();
            return side;
        }
        if (world.players.size() < 3) {
            ADD_FAILURE() << "expected the skirmish's two sides";
            return side;
        }
        Player& computer = world.players[2];
        side.team = computer.team;
        side.towardHost = world.teamRelation(2, 1);
        side.fromHost = world.teamRelation(1, 2);
        side.brainLed = computer.isControllerMode();
        if (auto* leader = dynamic_cast<Controller*>(world.entityFromHandle(computer.controller))) {
            side.moveType = leader->controllerType.c_str();
            side.followedPlayer = world.entityFromHandle(leader->followTarget)->playerIndex;
        }
        for (EntityHandle h : computer.members) {
            Entity* member = world.entityFromHandle(h);
            ++side.members;
            if (dynamic_cast<BaseAI*>(world.entityFromHandle(member->attached))) ++side.brains;
        }
        return side;
    }

    demo_data_test::MountedSet set;
};

TEST_F(LobbySides, AComputerSideIsTheSameWhateverCameAndWentBefore) {
    const Side alone = start(launchedSlots(Before::nothing));
    // The side the mission makes an enemy of the host's, led by its brains
    // towards the host's squad.
    EXPECT_EQ(alone.team, 2);
    EXPECT_LT(alone.towardHost, 0);
    EXPECT_LT(alone.fromHost, 0);
    EXPECT_TRUE(alone.brainLed);
    EXPECT_EQ(alone.moveType, "Follow");
    EXPECT_EQ(alone.followedPlayer, 1);
    EXPECT_GT(alone.members, 0u);
    EXPECT_EQ(alone.brains, alone.members);
    for (Before before : {Before::aGuestWhoLeft, Before::aGuestKicked, Before::aGuestWhoLeftAfterTheComputer}) {
        SCOPED_TRACE(int(before));
        const Side side = start(launchedSlots(before));
        EXPECT_EQ(side, alone);
    }
}

}  // namespace
}  // namespace lobby_sides
