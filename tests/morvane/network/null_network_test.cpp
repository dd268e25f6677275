/*
 * Exercises the in-process network, where one hosting and one joined object are registered
 * process-wide and post messages and events into each other's queues. A send only queues: the
 * other side's handler is called when that side receives, one entry at a time. The tests therefore
 * act on one side, drain the other and compare the recorded lines. Order matters throughout, since
 * a join needs a host and the host's peer handle is gone after the player-left call. The fixture
 * opens a new pair and resets the process state around each test.
 */
#include "morvane/network/null_network.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/morvane/network/network_test_kit.h"
#include "support/warning_capture.h"

// A host and a client network, opened, with the process-wide state fresh
// before and after. Public: the cases of a table reach it through a
// reference.
class NullNetworkTest : public ::testing::Test {
public:
    void SetUp() override {
        // The reset comes first because a registration left over from before would make host or
        // join throw that the place is taken.
        NullNetwork::resetProcessState();
        server.reset(NullNetwork::create());
        client.reset(NullNetwork::create());
        // The handlers are replaced as well, since ErrorKeys runs this function many times on one
        // fixture object.
        hostSide = RecordingHandler();
        clientSide = RecordingHandler();
        server->open("");
        client->open("");
    }
    void TearDown() override {
        // The networks are released here and not left to the member destructors: the handlers are
        // declared after them and would be destroyed first, while a host that closes may still
        // call its handler. They also go before the reset, so that they close against the
        // registrations they made.
        server.reset();
        client.reset();
        NullNetwork::resetProcessState();
    }
    // Hosting has to come first, as a join without a server throws. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    void hostAndJoin(const char* password = "") {
        ASSERT_TRUE(server->host("SinglePlayer", password, &hostSide));
        ASSERT_TRUE(client->join(password, nullptr, &clientSide));
    }
    // A receive returns true for a message that it drops as too short, so such an entry does not
    // end the loop early.
    void drain(Network& network) {
        while (network.receive()) {
        }
    }

    RefPtr<NullNetwork> server;
    RefPtr<NullNetwork> client;
    RecordingHandler hostSide;
    RecordingHandler clientSide;
};

TEST_F(NullNetworkTest, ErrorKeys) {
    struct Case {
        const char* name;
        // The call takes the fixture and not the networks, because the table is built once while
        // the loop below replaces both networks before each case.
        std::function<void(NullNetworkTest&)> call;
        const char* key;
    };
    // Each case starts from both networks opened and nothing hosted.
    const Case cases[] = {
        {"host before open",
         [](NullNetworkTest& t) {
             // The fixture's networks are already open, so the case needs one of its own that is
             // not.
             RefPtr<NullNetwork> closed(NullNetwork::create());
             closed->host("x", "", &t.hostSide);
         },
         "net_CnotConnected"},
        {"join before open",
         [](NullNetworkTest& t) {
             // A server is hosted first, so that its absence cannot be the reason for the throw.
             t.server->host("x", "", &t.hostSide);
             RefPtr<NullNetwork> closed(NullNetwork::create());
             closed->join("", nullptr, &t.clientSide);
         },
         "net_CnotConnected"},
        {"second local server",
         [](NullNetworkTest& t) {
             t.server->host("x", "", &t.hostSide);
             t.client->host("y", "", &t.hostSide);
         },
         "net_ChasLocalServer"},
        {"hosting twice", [](NullNetworkTest& t) {
             t.server->host("x", "", &t.hostSide);
             // The place counts as taken even when its holder is the caller itself.
             t.server->host("x", "", &t.hostSide);
         },
         "net_ChasLocalServer"},
        {"join without a server", [](NullNetworkTest& t) { t.client->join("", nullptr, &t.clientSide); },
         "net_CnoLocalServer"},
        {"second local client",
         [](NullNetworkTest& t) {
             t.hostAndJoin();
             RefPtr<NullNetwork> third(NullNetwork::create());
             // The third network is opened so that the occupied client place, and not a closed
             // network, causes the error.
             third->open("");
             third->join("", nullptr, &t.clientSide);
         },
         "net_ChasLocalClient"},
        {"join on the hosting network",
         [](NullNetworkTest& t) {
             t.server->host("x", "", &t.hostSide);
             t.server->join("", nullptr, &t.clientSide);
         },
         "net_CinvalidOpServer"},
        {"list on the hosting network",
         [](NullNetworkTest& t) {
             t.server->host("x", "", &t.hostSide);
             std::vector<Network::Session*> list;
             t.server->getSessions(list);
         },
         "net_CinvalidOpServer"},
        {"list without a server",
         [](NullNetworkTest& t) {
             std::vector<Network::Session*> list;
             // Listing without a server gives the same key as listing on the host, while joining
             // without one has a key of its own.
             t.client->getSessions(list);
         },
         "net_CinvalidOpServer"},
        {"session of another kind",
         [](NullNetworkTest& t) {
             t.server->host("x", "", &t.hostSide);
             Network::Session other("DPNetwork");
             t.client->join("", &other, &t.clientSide);
         },
         "net_CinvalidSession"},
        {"wrong password",
         [](NullNetworkTest& t) {
             t.server->host("x", "secret", &t.hostSide);
             // The two passwords differ only in the case of one letter, which pins down a
             // case-sensitive comparison.
             t.client->join("Secret", nullptr, &t.clientSide);
         },
         "net_incorrectPassword"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one test, so the fixture is rebuilt by hand. TearDown goes first to
        // remove what the previous case left registered.
        TearDown();
        SetUp();
        EXPECT_EQ(networkErrorOf([&] { c.call(*this); }), c.key);
    }
}

TEST_F(NullNetworkTest, WrongPasswordThenRightOneJoins) {
    ASSERT_TRUE(server->host("SinglePlayer", "pw", &hostSide));
    EXPECT_EQ(networkErrorOf([&] { client->join("wrong", nullptr, &clientSide); }), "net_incorrectPassword");
    // The refused client holds no place and posted nothing.
    EXPECT_EQ(NullNetwork::registeredClient(), nullptr);
    EXPECT_FALSE(client->inSession);
    EXPECT_TRUE(server->queue().empty());

    EXPECT_TRUE(client->join("pw", nullptr, &clientSide));
    EXPECT_EQ(NullNetwork::registeredClient(), client.get());
    drain(*server);
    // A single line shows that the refused attempt left no event behind; a second "joined" would
    // make it two.
    EXPECT_EQ(hostSide.events.size(), 1u);
    // rfind with position 0 asks whether the line starts with the text. The id after it is not
    // fixed, so it is not compared.
    EXPECT_EQ(hostSide.events[0].rfind("joined ", 0), 0u);
}

TEST_F(NullNetworkTest, EmptyPasswordsJoin) {
    hostAndJoin("");
    EXPECT_TRUE(client->inSession);
    EXPECT_FALSE(client->isHost);
}

TEST_F(NullNetworkTest, MessagesAndEventsArriveInPostingOrder) {
    hostAndJoin();
    EXPECT_TRUE(client->send("m1..", 4, nullptr, true));
    EXPECT_TRUE(client->send("m2..", 4, nullptr, false));
    // Nothing has been received yet, so the leave has to queue behind the join and the two
    // messages instead of overtaking them.
    client->leave();
    drain(*server);

    ASSERT_EQ(hostSide.events.size(), 4u);
    // After the drain this pointer may be compared but not followed, since its handle has been
    // deleted. The tag checked below was read during the call.
    const Network::Peer* joined = hostSide.peers[0];
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(hostSide.tags[0], NullNetwork::networkTag);
    // For a line "joined 7" this leaves "7". The recorder writes 0 for a null peer, so the id must
    // be something else.
    const std::string id = hostSide.events[0].substr(std::strlen("joined "));
    EXPECT_NE(id, "0");
    EXPECT_EQ(hostSide.events, (std::vector<std::string>{"joined " + id, "message m1.. from " + id,
                                                          "message m2.. from " + id, "left " + id}));
    // Every call named the same handle; it went with the player-left call.
    EXPECT_EQ(hostSide.peers[1], joined);
    EXPECT_EQ(hostSide.peers[3], joined);
    EXPECT_EQ(server->peer(), nullptr);
}

TEST_F(NullNetworkTest, ShortMessagesAreDroppedWithoutAHandlerCall) {
    hostAndJoin();
    // The join event is taken first, so that the five messages below are all that the queue holds.
    drain(*server);
    hostSide.events.clear();
    // The sender is told true for sizes 0 to 4, but only the 4-byte message gets as far as the
    // handler.
    for (uint32_t size = 0; size <= 4; ++size) EXPECT_TRUE(client->send("abcd", size, nullptr, true));
    // Each of the five is taken from the queue, one per receive.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(server->receive()) << i;
    EXPECT_FALSE(server->receive());
    EXPECT_EQ(hostSide.events.size(), 1u);
    EXPECT_EQ(hostSide.events[0], "message abcd from " + std::to_string(server->peer()->id));
}

TEST_F(NullNetworkTest, HostMessagesReachTheClientWithoutAPeer) {
    hostAndJoin();
    drain(*server);
    EXPECT_TRUE(server->send("batch", 5, nullptr, true));
    // Naming the peer and naming nobody reach the same client, as there is only one other side.
    EXPECT_TRUE(server->send("to-it", 5, server->peer(), true));
    drain(*client);
    // The 0 stands for a null peer: the client gets no handle for the host.
    EXPECT_EQ(clientSide.events, (std::vector<std::string>{"message batch from 0", "message to-it from 0"}));
}

TEST_F(NullNetworkTest, SendFailuresAreReported) {
    // Not in session: nothing can arrive, so the send fails.
    EXPECT_FALSE(client->send("lost", 4, nullptr, true));
    ASSERT_TRUE(server->host("SinglePlayer", "", &hostSide));
    // Hosting with no client yet: no other side.
    EXPECT_FALSE(server->send("none", 4, nullptr, true));

    ASSERT_TRUE(client->join("", nullptr, &clientSide));
    ScriptedNetwork::ScriptedPeer foreign(ScriptedNetwork::scriptedTag);
    // The handle belongs to another kind of network, so the send is refused before anything is
    // queued, although a client is joined.
    EXPECT_FALSE(server->send("that", 4, &foreign, true));
    EXPECT_TRUE(client->queue().empty());
}

TEST_F(NullNetworkTest, ListsTheOneSession) {
    ASSERT_TRUE(server->host("SinglePlayer", "", &hostSide));
    // The list starts with two stale entries; the size of 1 below shows that getSessions replaces
    // the contents and does not append.
    std::vector<Network::Session*> list{nullptr, nullptr};
    client->getSessions(list);
    ASSERT_EQ(list.size(), 1u);
    // The kind is named by the pointer, which holds the text.
    EXPECT_EQ(list[0]->tag, NullNetwork::networkTag);
    EXPECT_STREQ(list[0]->tag, "NullNetwork");
    EXPECT_EQ(list[0]->name, "SinglePlayer");
    // The cast depends on the tag checked above, which marks the entry as a session of this kind.
    EXPECT_EQ(static_cast<NullNetwork::NullSession*>(list[0])->network, server.get());

    // A renamed session is listed by its new name; a copy equals it.
    server->setSessionInfo("Renamed", "", nullptr);
    client->getSessions(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->name, "Renamed");
    // The caller owns a clone and has to delete it, while the entries in the list are not freed
    // here.
    std::unique_ptr<Network::Session> copy(list[0]->clone());
    EXPECT_TRUE(copy->equals(*list[0]));
    EXPECT_EQ(static_cast<NullNetwork::NullSession*>(copy.get())->network, server.get());
    Network::Session other("DPNetwork");
    // The names are made equal so that only the kind can tell the two sessions apart.
    other.name = "Renamed";
    EXPECT_FALSE(list[0]->equals(other));

    EXPECT_TRUE(client->join("", list[0], &clientSide));
}

TEST_F(NullNetworkTest, ClientLeavingAndReturning) {
    hostAndJoin();
    drain(*server);
    // The id is copied now because the handle is deleted when the host takes the left event.
    const uint32_t first = server->peer()->id;
    client->leave();
    EXPECT_EQ(NullNetwork::registeredClient(), nullptr);
    // The send fails as soon as the client has left, even before the host has heard of it.
    EXPECT_FALSE(client->send("late", 4, nullptr, true));
    drain(*server);

    // A new join is a new peer with a new id.
    ASSERT_TRUE(client->join("", nullptr, &clientSide));
    drain(*server);
    ASSERT_NE(server->peer(), nullptr);
    EXPECT_NE(server->peer()->id, first);
    EXPECT_EQ(hostSide.events, (std::vector<std::string>{"joined " + std::to_string(first), "left " + std::to_string(first),
                                                          "joined " + std::to_string(server->peer()->id)}));
}

TEST_F(NullNetworkTest, HostLeavingTellsBothSides) {
    hostAndJoin();
    drain(*server);
    const std::string id = std::to_string(server->peer()->id);
    // The host's handler is called within leave itself, so its lines are checked without a drain.
    // The client learns of the end only by receiving.
    server->leave();
    // The host's own handler hears its peer go before the handle is deleted.
    EXPECT_EQ(hostSide.events, (std::vector<std::string>{"joined " + id, "left " + id}));
    EXPECT_EQ(NullNetwork::registeredServer(), nullptr);
    // The session record is process-wide and would otherwise go on naming a network that no longer
    // hosts.
    EXPECT_EQ(NullNetwork::session().network, nullptr);

    drain(*client);
    EXPECT_EQ(clientSide.events, (std::vector<std::string>{"lost"}));
    // Nobody to send to any more.
    EXPECT_FALSE(client->send("gone", 4, nullptr, true));
}

TEST_F(NullNetworkTest, AClientLeftFromAnEndedSessionIsNotHeardByTheNextHost) {
    hostAndJoin();
    drain(*server);
    server->leave();
    // The client has not taken its session-lost event yet and still counts
    // as joined when a new host starts.
    RefPtr<NullNetwork> next(NullNetwork::create());
    next->open("");
    RecordingHandler nextSide;
    ASSERT_TRUE(next->host("Next", "", &nextSide));
    // The result is not checked, since the test is only about what the next host hears.
    client->send("stale", 5, nullptr, true);
    client->leave();
    while (next->receive()) {
    }
    // Neither the stale message nor the player-left event may show up, as this host never had that
    // client join.
    EXPECT_TRUE(nextSide.events.empty());
    // The handler is declared after the network and so is destroyed before it; leaving here ends
    // the session while the handler still exists.
    next->leave();
}

TEST_F(NullNetworkTest, AHandlerMayLeaveWhileItIsCalled) {
    hostAndJoin();
    drain(*server);
    clientSide.onLost = [&] { client->leave(); };
    // This drops the last reference while the network's own receive is running, so receive must
    // keep the object alive until it returns.
    clientSide.onData = [&] { client.reset(); };
    // The client releases its last reference inside a message call.
    EXPECT_TRUE(server->send("first", 5, nullptr, true));
    EXPECT_TRUE(server->send("second", 6, nullptr, true));
    // The plain pointer holds no reference and is good for this one call only; the network is gone
    // afterwards.
    NullNetwork* raw = client.get();
    EXPECT_TRUE(raw->receive());
    EXPECT_EQ(client.get(), nullptr);
    // Closing on its destruction unregistered it.
    EXPECT_EQ(NullNetwork::registeredClient(), nullptr);
    // "second" was still queued when the network was destroyed and is never delivered.
    EXPECT_EQ(clientSide.events, (std::vector<std::string>{"message first from 0"}));
}

TEST_F(NullNetworkTest, KickingOnlyWarns) {
    hostAndJoin();
    drain(*server);
    WarningCapture warnings;
    server->kickPlayer(server->peer());
    server->kickPlayer(nullptr);
    // A null peer warns just as the real one does.
    EXPECT_EQ(warnings.count(), 2u);
    EXPECT_TRUE(warnings.saw("Unimplemented kickplayer for null network"));
    ScriptedNetwork::ScriptedPeer foreign(ScriptedNetwork::scriptedTag);
    server->kickPlayer(&foreign);
    // A handle of another kind is ignored without a warning, so the count stays at 2.
    EXPECT_EQ(warnings.count(), 2u);
    // The peer is still there.
    ASSERT_NE(server->peer(), nullptr);
    EXPECT_TRUE(server->send("still", 5, server->peer(), true));
}

TEST_F(NullNetworkTest, DestroyingARegisteredNetworkUnregistersIt) {
    hostAndJoin();
    server.reset();
    EXPECT_EQ(NullNetwork::registeredServer(), nullptr);
    // Destroying the host reaches the client in the same way as a leave, as an event that it finds
    // on its next receive.
    drain(*client);
    EXPECT_EQ(clientSide.events, (std::vector<std::string>{"lost"}));
    client.reset();
    EXPECT_EQ(NullNetwork::registeredClient(), nullptr);
}

TEST_F(NullNetworkTest, ResetForgetsTheRegistrations) {
    hostAndJoin();
    // Both networks still exist and were never told to leave; only the process-wide record of them
    // is cleared.
    NullNetwork::resetProcessState();
    EXPECT_EQ(NullNetwork::registeredServer(), nullptr);
    EXPECT_EQ(NullNetwork::registeredClient(), nullptr);
    EXPECT_TRUE(NullNetwork::session().name.isEmpty());

    // A fresh pair works as in a new process, and the old pair's leave
    // touches none of it.
    RecordingHandler h2, c2;
    // The networks are declared after their handlers and so are destroyed first, while the
    // handlers can still be called.
    RefPtr<NullNetwork> host2(NullNetwork::create()), join2(NullNetwork::create());
    host2->open("");
    join2->open("");
    ASSERT_TRUE(host2->host("Again", "", &h2));
    ASSERT_TRUE(join2->join("", nullptr, &c2));
    // The old host may clear the server place only if it is the one registered there; otherwise it
    // would remove the new host.
    server->leave();
    client->leave();
    EXPECT_EQ(NullNetwork::registeredServer(), host2.get());
    EXPECT_EQ(NullNetwork::registeredClient(), join2.get());
    EXPECT_TRUE(join2->queue().empty());
    // The one entry is the new client's join. A left event from the old client would make it two.
    EXPECT_EQ(host2->queue().size(), 1u);
}
