/*
 * Checks how a server spreads sends, kicks, hosting and polling over its networks, and how a
 * client drives the one attached to it. Most tests use scripted networks: a test queues texts as
 * arrivals, a pump calls receive, and the recording subclasses keep what reaches them. Networks
 * are reference counted, so the tests hold references of their own to read a network's counters
 * after the server or client has let go. The last test joins a server and a client over the
 * in-process null network, whose registrations are process-wide and are therefore reset before and
 * after.
 */
#include "morvane/network/network.h"

#include <gtest/gtest.h>

#include "tests/morvane/network/network_test_kit.h"

namespace {

// A server's networks, each held by the test as well, so that their records
// outlive the server's references.
struct TwoNetworks {
    // The tags must differ: a scripted network refuses a handle whose tag is not its own, which is
    // how a message sent to the wrong network shows.
    RefPtr<ScriptedNetwork> a{ScriptedNetwork::create(ScriptedNetwork::scriptedTag)};
    RefPtr<ScriptedNetwork> b{ScriptedNetwork::create(ScriptedNetwork::otherTag)};
};

class RecordingServer : public NetworkServer {
public:
    // The bytes are copied because the scripted network's buffer ends with its receive. They are
    // stored before onHeard runs, so a callback can decide by heard.size().
    void onMessage(const void* data, uint32_t size, const Network::Peer*) override {
        heard.push_back(std::string(static_cast<const char*>(data), size));
        if (onHeard) onHeard();
    }
    std::vector<std::string> heard;
    std::function<void()> onHeard;
};

}  // namespace

TEST(NetworkServer, SendToAllTriesEveryNetworkAndReportsARefusal) {
    // With no networks there is nobody to refuse, so the result is true.
    NetworkServer none;
    EXPECT_TRUE(none.sendToAll("abcd", 4));

    TwoNetworks n;
    NetworkServer server;
    server.addNetwork(n.a.get());
    server.addNetwork(n.b.get());
    // A comes first in the list, so a loop that stopped at the first refusal would never reach B.
    n.a->refuse = true;
    EXPECT_FALSE(server.sendToAll("abcd", 4));
    ASSERT_EQ(n.b->sent.size(), 1u);
    EXPECT_EQ(n.b->sent[0].bytes, "abcd");
    EXPECT_EQ(n.b->sent[0].peer, nullptr);

    n.a->refuse = false;
    EXPECT_TRUE(server.sendToAll("efgh", 4));
    // A refused send is not recorded, so A has only "efgh" while B has both messages.
    EXPECT_EQ(n.a->sent.size(), 1u);
    EXPECT_EQ(n.b->sent.size(), 2u);
}

TEST(NetworkServer, SendToUsesOnlyTheNetworkOfThePeersKind) {
    TwoNetworks n;
    NetworkServer server;
    server.addNetwork(n.a.get());
    server.addNetwork(n.b.get());

    // Network A would refuse B's handle; the message must still count as
    // delivered.
    EXPECT_TRUE(server.sendTo("to-b", 4, &n.b->remote));
    EXPECT_TRUE(n.a->sent.empty());
    ASSERT_EQ(n.b->sent.size(), 1u);
    EXPECT_EQ(n.b->sent[0].peer, &n.b->remote);

    n.b->refuse = true;
    EXPECT_FALSE(server.sendTo("to-b", 4, &n.b->remote));

    // A kind the server has no network of reaches nobody.
    ScriptedNetwork::ScriptedPeer stranger("Elsewhere");
    EXPECT_FALSE(server.sendTo("lost", 4, &stranger));
    EXPECT_TRUE(n.a->sent.empty());

    // Kicking goes the same way.
    server.kickPlayer(&n.a->remote);
    // A scripted network records a kick without looking at the peer's tag, so B's empty list shows
    // that B was not asked at all.
    EXPECT_EQ(n.a->kicked.size(), 1u);
    EXPECT_TRUE(n.b->kicked.empty());
}

TEST(NetworkServer, PumpPollsInRoundsUntilARoundBringsNothing) {
    TwoNetworks n;
    RecordingServer server;
    server.addNetwork(n.a.get());
    server.addNetwork(n.b.get());
    // Hosting makes the server the handler of both networks; without a handler a scripted receive
    // delivers nothing.
    server.host("game", "");
    n.a->arrivals = {"A1..", "A2..", "A3.."};
    n.b->arrivals = {"B1.."};

    server.pump();
    // A network gives one message per round: A1 and B1 in the first, then A2, then A3. A long
    // queue in A does not hold B back.
    EXPECT_EQ(server.heard, (std::vector<std::string>{"A1..", "B1..", "A2..", "A3.."}));
    // Three rounds with news and a final empty one.
    EXPECT_EQ(n.a->receives, 4);
    // B is empty after the first round but is still polled in the later ones, because news from A
    // alone calls for another round over the whole list.
    EXPECT_EQ(n.b->receives, 4);
}

TEST(NetworkServer, AHandlerMayRemoveANetworkWhilePumping) {
    TwoNetworks n;
    RecordingServer server;
    server.addNetwork(n.a.get());
    server.addNetwork(n.b.get());
    server.host("game", "");
    n.a->arrivals = {"A1..", "A2.."};
    n.b->arrivals = {"B1.."};
    server.onHeard = [&] {
        // This runs inside A's receive, while the pump is walking the list. The size test limits
        // the removal to the first message.
        if (server.heard.size() == 1) server.removeNetwork(n.b.get());
    };

    server.pump();
    // B left the list before its turn in the first round and was not polled.
    EXPECT_EQ(server.heard, (std::vector<std::string>{"A1..", "A2.."}));
    // A scripted receive counts even when it brings nothing, so 0 means that B was not touched
    // although B1 was waiting.
    EXPECT_EQ(n.b->receives, 0);
    EXPECT_EQ(n.b->closes, 1);
    EXPECT_EQ(n.b->refCount(), 1);
    EXPECT_EQ(server.networks(), (std::vector<Network*>{n.a.get()}));
}

TEST(NetworkServer, NetworksAreOpenedHostedAndReleased) {
    TwoNetworks n;
    {
        NetworkServer server;
        server.addNetwork(n.a.get());
        EXPECT_EQ(n.a->opens, 1);
        EXPECT_EQ(n.a->refCount(), 2);
        EXPECT_FALSE(n.a->inSession);

        server.host("Skirmish", "pw");
        EXPECT_TRUE(server.isHosting());
        EXPECT_TRUE(n.a->isHost);
        EXPECT_EQ(n.a->handler, &server);

        // Added while hosting: hosts at once with the stored name and
        // password; an open network is not opened again.
        n.b->open("somewhere");
        server.addNetwork(n.b.get());
        // The one open is the test's own call above; a second one from addNetwork would make this
        // 2.
        EXPECT_EQ(n.b->opens, 1);
        EXPECT_TRUE(n.b->isHost);
        EXPECT_EQ(n.b->name, "Skirmish");
        EXPECT_EQ(n.b->password, "pw");

        server.setSessionInfo("Renamed", "");
        EXPECT_EQ(n.a->name, "Renamed");
        EXPECT_EQ(n.b->name, "Renamed");

        server.stop();
        EXPECT_FALSE(server.isHosting());
        EXPECT_FALSE(n.a->inSession);
        EXPECT_FALSE(n.b->inSession);

        // Removing an unknown network changes nothing.
        RefPtr<ScriptedNetwork> unknown(ScriptedNetwork::create());
        // The server has to find a network in its list before closing it, or it would close one
        // that it does not hold.
        server.removeNetwork(unknown.get());
        EXPECT_EQ(server.networks().size(), 2u);
        EXPECT_EQ(unknown->closes, 0);
    }
    // The server's end closed and released both.
    EXPECT_EQ(n.a->refCount(), 1);
    EXPECT_EQ(n.b->refCount(), 1);
    // The counts above show only the release; the test's references keep both networks alive, so
    // closing has to be checked separately.
    EXPECT_GE(n.a->closes, 1);
    EXPECT_GE(n.b->closes, 1);
}

TEST(NetworkClient, AttachJoinSendAndPump) {
    RefPtr<ScriptedNetwork> net(ScriptedNetwork::create());
    class Hearing : public NetworkClient {
    public:
        void onMessage(const void* data, uint32_t size, const Network::Peer*) override {
            heard.push_back(std::string(static_cast<const char*>(data), size));
            if (heard.size() == 2) leave();
        }
        std::vector<std::string> heard;
    } client;

    // Without a network a send returns false, whereas join and getSessions throw.
    EXPECT_FALSE(client.send("abcd", 4));
    client.attach(net.get(), "127.0.0.1");
    EXPECT_EQ(net->address, "127.0.0.1");
    EXPECT_EQ(net->refCount(), 2);

    // Nothing is taken before a join.
    net->arrivals = {"one.", "two.", "three"};
    client.pump();
    EXPECT_EQ(net->receives, 0);

    EXPECT_TRUE(client.join("", nullptr));
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(net->handler, &client);
    EXPECT_TRUE(client.send("abcd", 4));
    ASSERT_EQ(net->sent.size(), 1u);
    EXPECT_EQ(net->sent[0].peer, nullptr);

    // The handler leaves after the second message: the pump stops there.
    client.pump();
    EXPECT_EQ(client.heard, (std::vector<std::string>{"one.", "two."}));
    EXPECT_FALSE(client.isConnected());
    // "three" stays queued because the pump does not call receive again once the client has left.
    EXPECT_EQ(net->arrivals.size(), 1u);

    client.detach();
    EXPECT_EQ(client.network(), nullptr);
    EXPECT_EQ(net->refCount(), 1);
    EXPECT_EQ(net->closes, 1);

    // Attaching again the network the client alone holds: it is closed and
    // opened again, not lost.
    client.attach(net.get(), "first");
    ScriptedNetwork* only = net.get();
    // From here the client holds the only reference. An attach that released the old network
    // before taking the new one would destroy the very object it was given.
    net.reset();
    client.attach(only, "second");
    ASSERT_EQ(client.network(), only);
    EXPECT_EQ(only->refCount(), 1);
    EXPECT_EQ(only->address, "second");
    // One close comes from detach and one from the second attach.
    EXPECT_EQ(only->closes, 2);
}

TEST(NetworkLayer, ErrorKeys) {
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* key;
    };
    std::vector<Network::Session*> list;
    const Case cases[] = {
        {"client attaches no network", [] { NetworkClient().attach(nullptr, ""); }, "gen_Cparams"},
        {"server adds no network", [] { NetworkServer().addNetwork(nullptr); }, "gen_Cparams"},
        {"client lists without a network", [&] { NetworkClient().getSessions(list); }, "net_CnoNetwork"},
        {"client joins without a network", [] { NetworkClient().join("", nullptr); }, "net_CnoNetwork"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // networkErrorOf gives "" when nothing is thrown, so a call that fails to throw does not
        // match its key.
        EXPECT_EQ(networkErrorOf(c.call), c.key);
    }
}

TEST(NetworkLayer, LocalServerAndClientTalk) {
    NullNetwork::resetProcessState();
    {
        RecordingServer server;
        server.openLocal();
        ASSERT_EQ(server.networks().size(), 1u);
        // The server's reference is the only one.
        EXPECT_EQ(server.networks()[0]->refCount(), 1);
        server.host("SinglePlayer", "");

        class Hearing : public NetworkClient {
        public:
            void onMessage(const void* data, uint32_t size, const Network::Peer* peer) override {
                heard.push_back(std::string(static_cast<const char*>(data), size));
                EXPECT_EQ(peer, nullptr);
            }
            std::vector<std::string> heard;
        } client;
        client.openLocal();
        ASSERT_NE(client.network(), nullptr);
        // A second reference would keep the network alive after the client is gone.
        EXPECT_EQ(client.network()->refCount(), 1);
        EXPECT_TRUE(client.join("", nullptr));

        EXPECT_TRUE(client.send("order", 5));
        // The join has posted an event ahead of "order"; the server takes both, but only messages
        // are written to heard.
        server.pump();
        EXPECT_EQ(server.heard, (std::vector<std::string>{"order"}));
        EXPECT_TRUE(server.sendToAll("batch", 5));
        client.pump();
        EXPECT_EQ(client.heard, (std::vector<std::string>{"batch"}));
    }
    // Both ends left on the way out.
    EXPECT_EQ(NullNetwork::registeredServer(), nullptr);
    EXPECT_EQ(NullNetwork::registeredClient(), nullptr);
    NullNetwork::resetProcessState();
}
