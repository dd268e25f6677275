// Network games of several processes on loopback: the lobby to the start,
// then the same ticks on every peer; a joiner or the host vanishing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "tests/model/world/world_kit.h"
#include <cinttypes>
#include <cstdio>
#include "peer_harness.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "tools/tool_files.h"

using namespace peer_test;

namespace {

// The body of every peer process; skipped in an ordinary run.
TEST(LockstepPeer, Run) {
    if (env(roleVar).empty()) GTEST_SKIP() << "a peer process of the multi-process tests";
    if (env(roleVar) == "replay") {
        EXPECT_TRUE(playHostReplay());
        return;
    }
    EXPECT_TRUE(runPeer());
}

class PeersTest : public ::testing::Test {
protected:
    // The mission: the map and a player for each peer.
    void writeMission(int32_t peers) {
        world_test::WorldKit kit;
        ASSERT_TRUE(kit.world->map.create(MapBox{-512, 0, -512, 512, 256, 512}));
        kit.world->players.resize(size_t(peers + 1));
        // Two soldiers of each player.
        for (int32_t p = 1; p <= peers; ++p)
            for (int32_t k = 0; k < 2; ++k) {
                auto* a = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
                ASSERT_NE(a, nullptr);
                a->playerIndex = p;
                a->status_.hitPoints = 10;
                a->position = Vec3(float(4 * k), 1.0f, float(4 * p));
            }
        String bytes;
        ASSERT_TRUE(kit.world->buildFile(bytes, nullptr, false, nullptr));
        tool_files::writeFile(folder / missionName, std::string(bytes.data(), bytes.length()));
    }
    std::unique_ptr<child_process::Child> start(const char* role, int32_t peers, int32_t index, int32_t ticks,
                                                const std::string& address = "") {
        return std::make_unique<child_process::Child>(
            std::vector<std::string>{child_process::selfPath(), "--gtest_filter=LockstepPeer.Run"},
            std::vector<std::string>{std::string(roleVar) + "=" + role, std::string(peersVar) + "=" + std::to_string(peers),
                                     std::string(addressVar) + "=" + address, std::string(folderVar) + "=" + folder.path(),
                                     std::string(resultVar) + "=" + resultPath(index),
                                     std::string(ticksVar) + "=" + std::to_string(ticks),
                                     std::string(indexVar) + "=" + std::to_string(index)});
    }
    std::string resultPath(int32_t index) const { return folder / ("peer" + std::to_string(index) + ".txt"); }
    // The host's address once it has written its port; empty after 20 s.
    std::string hostAddress() {
        for (int i = 0; i < 1000; ++i) {
            std::ifstream in(folder / "port");
            int port = 0;
            if (in >> port && port > 0) return "127.0.0.1:" + std::to_string(port);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::string();
    }
    // Waits until the peer's result has that many tick lines (at most 30 s).
    bool waitTicks(int32_t index, size_t count) {
        for (int i = 0; i < 1500; ++i) {
            if (readResult(resultPath(index)).ticks.size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Plays the host's recording headless over the game's mission in a
    // process of its own: every checksum frame the host computed matches,
    // and the ticks run as far as the recorded batches go.
    void playHostReplay(const PeerResult& host) {
        auto child = start("replay", 1, 9, 0);
        EXPECT_EQ(child->wait(60), 0);
        const std::string result = readBytes(resultPath(9));
        int64_t ticks = 0;
        uint32_t compared = 0, mismatched = 0, stalled = 1;
        size_t frames = 0;
        ASSERT_EQ(std::sscanf(result.c_str(), "replay %" SCNd64 " %u %u %u %zu", &ticks, &compared, &mismatched, &stalled,
                              &frames),
                  5)
            << result;
        EXPECT_EQ(stalled, 0u);
        EXPECT_GE(ticks, int64_t(host.ticks.size()) - 4);
        EXPECT_GT(frames, 250u);
        EXPECT_GE(compared, uint32_t(frames) - 2);
        EXPECT_EQ(mismatched, 0u) << result;
    }
    static std::string readBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TempFolder folder{"zem-peers"};
};

TEST_F(PeersTest, TwoAndFourPeersPlayTheSameTicks) {
    for (int32_t peers : {2, 4}) {
        SCOPED_TRACE(peers);
        std::filesystem::remove(folder / "port");
        writeMission(peers);
        std::vector<std::unique_ptr<child_process::Child>> children;
        children.push_back(start("host", peers, 0, 600));
        const std::string address = hostAddress();
        ASSERT_FALSE(address.empty());
        for (int32_t i = 1; i < peers; ++i) children.push_back(start("join", peers, i, 600, address));
        for (auto& c : children) EXPECT_EQ(c->wait(90), 0);
        const PeerResult first = readResult(resultPath(0));
        ASSERT_GE(first.ticks.size(), 600u);
        EXPECT_EQ(first.end, "end ");
        // The soldiers' orders change the World: the lists are not all alike.
        std::set<std::string> crcs;
        for (const std::string& t : first.ticks) crcs.insert(t.substr(t.rfind(' ')));
        EXPECT_GT(crcs.size(), 2u);
        // Each peer's order for another's soldier was dropped at the host.
        size_t dropped = 0;
        for (const std::string& w : first.warnings) dropped += w.find("not the sender's") != std::string::npos;
        EXPECT_EQ(dropped, size_t(peers));
        for (int32_t i = 1; i < peers; ++i) {
            SCOPED_TRACE(i);
            const PeerResult r = readResult(resultPath(i));
            // A catching-up frame may run a tick or two past the last.
            ASSERT_GE(r.ticks.size(), 600u);
            EXPECT_EQ(std::vector<std::string>(r.ticks.begin(), r.ticks.begin() + 600),
                      std::vector<std::string>(first.ticks.begin(), first.ticks.begin() + 600));
            EXPECT_EQ(r.end, "end ");
        }
        // The host's replay plays on one machine as the game went.
        playHostReplay(first);
    }
}

TEST_F(PeersTest, AVanishedJoinerLeavesTheOthersInStep) {
    writeMission(3);
    // Long enough to go on well past the peer time-out.
    const int32_t ticks = 6000;
    auto host = start("host", 3, 0, ticks);
    const std::string address = hostAddress();
    ASSERT_FALSE(address.empty());
    auto stays = start("join", 3, 1, ticks, address);
    auto goes = start("join", 3, 2, ticks, address);
    ASSERT_TRUE(waitTicks(2, 20));
    goes->kill();
    EXPECT_EQ(host->wait(120), 0);
    EXPECT_EQ(stays->wait(120), 0);
    const PeerResult h = readResult(resultPath(0)), s = readResult(resultPath(1));
    ASSERT_GE(h.ticks.size(), size_t(ticks)) << "host ended with \"" << h.end << "\"";
    ASSERT_GE(s.ticks.size(), size_t(ticks)) << "joiner ended with \"" << s.end << "\"";
    EXPECT_EQ(std::vector<std::string>(s.ticks.begin(), s.ticks.begin() + ticks),
              std::vector<std::string>(h.ticks.begin(), h.ticks.begin() + ticks));
    // The others announce the leaver once (the host may also see the
    // other joiner go once it has finished).
    auto announced = [](const std::vector<std::string>& v) {
        size_t n = 0;
        for (const std::string& l : v) n += l.find("(Peer 2) left the game") != std::string::npos;
        return n;
    };
    EXPECT_EQ(announced(s.leftLines), 1u);
    EXPECT_EQ(announced(h.leftLines), 1u);
    EXPECT_EQ(s.end, "end ");
}

TEST_F(PeersTest, APeerSendingGarbageIsKickedAndTheOthersStayInStep) {
    writeMission(3);
    auto host = start("host", 3, 0, 600);
    const std::string address = hostAddress();
    ASSERT_FALSE(address.empty());
    auto stays = start("join", 3, 1, 600, address);
    auto bad = start("garbage", 3, 2, 600, address);
    EXPECT_EQ(host->wait(90), 0);
    EXPECT_EQ(stays->wait(90), 0);
    bad->wait(30);
    const PeerResult h = readResult(resultPath(0)), s = readResult(resultPath(1));
    ASSERT_GE(h.ticks.size(), 600u);
    ASSERT_GE(s.ticks.size(), 600u);
    EXPECT_EQ(std::vector<std::string>(s.ticks.begin(), s.ticks.begin() + 600),
              std::vector<std::string>(h.ticks.begin(), h.ticks.begin() + 600));
    size_t kicks = 0;
    for (const std::string& w : h.warnings) kicks += w.find("player kicked") != std::string::npos;
    EXPECT_EQ(kicks, 1u);
    EXPECT_EQ(s.end, "end ");
}

TEST_F(PeersTest, AVanishedHostEndsEveryJoinersGame) {
    writeMission(3);
    // More ticks than the joiners can play before the host goes.
    auto host = start("host", 3, 0, 100000);
    const std::string address = hostAddress();
    ASSERT_FALSE(address.empty());
    auto a = start("join", 3, 1, 100000, address);
    auto b = start("join", 3, 2, 100000, address);
    ASSERT_TRUE(waitTicks(1, 20));
    ASSERT_TRUE(waitTicks(2, 20));
    host->kill();
    const double limit = peerTimeoutMs / 1000.0 + 5.0;
    EXPECT_EQ(a->wait(limit), 0);
    EXPECT_EQ(b->wait(limit), 0);
    EXPECT_EQ(readResult(resultPath(1)).end, "end net_sessionLost");
    EXPECT_EQ(readResult(resultPath(2)).end, "end net_sessionLost");
}

}  // namespace
