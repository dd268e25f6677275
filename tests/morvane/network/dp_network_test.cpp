// The network between machines over loopback only: listing, admission with
// a password that never travels, refusal of guessing, full sessions, the
// error keys, delivery both ways, and peers or hosts that vanish. Every wait
// is bounded.
#include "morvane/network/win32/dp_network.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "morvane/network/null_network.h"
#include "tests/morvane/network/network_test_kit.h"
#include "platform/dp_session.h"
#include "support/warning_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The tests that install testClock read their time from here and move it on by hand, so a minute's
// lock-out passes without a wait. The value outlives a test, which is why each of them sets its
// own start value before installing the clock.
uint64_t testNow = 0;
uint64_t testClock() { return testNow; }

// A tap is handed over as a plain function, so what it sees must be kept outside any test object.
// The store is static and outlives the test, so a test clears it before installing the tap.
std::vector<std::vector<uint8_t>>& captured() {
    static std::vector<std::vector<uint8_t>> c;
    return c;
}
void capture(const uint8_t* data, size_t size) { captured().emplace_back(data, data + size); }

// Searches raw bytes rather than a C string, so a zero byte inside a datagram does not end the
// search early.
bool contains(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Datagrams through ENet's own socket layer, to 127.0.0.1 only.
void sendDatagram(uint16_t port, const std::vector<uint8_t>& bytes) {
    // Each call opens a socket of its own and closes it again, so successive datagrams come from
    // sockets that share nothing.
    const ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ASSERT_NE(socket, ENET_SOCKET_NULL);
    ENetAddress to{};
    // ENet keeps the host part of an address in network byte order but the port in the machine's
    // own, so only the host is converted.
    to.host = htonl(INADDR_LOOPBACK);
    to.port = port;
    ENetBuffer buffer;
    // ENetBuffer has no const form; sending only reads the bytes, so the cast changes nothing in
    // the caller's vector.
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    EXPECT_EQ(enet_socket_send(socket, &to, &buffer, 1), int(bytes.size()));
    enet_socket_destroy(socket);
}

// A loopback UDP port of the system's choosing, held by a socket with no
// ENet host behind it (another program's, as the game sees it) until it goes.
class HeldPort {
public:
    // Port 0 in the zeroed address lets the system pick a free port. The address must be read back
    // after the bind, since only then is the chosen number known.
    HeldPort() : socket_(enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM)) {
        ENetAddress a{};
        a.host = htonl(INADDR_LOOPBACK);
        enet_socket_bind(socket_, &a);
        enet_socket_get_address(socket_, &a);
        port_ = a.port;
    }
    ~HeldPort() { enet_socket_destroy(socket_); }
    // The destructor closes the socket, so a copy would close the same one twice.
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    uint16_t port() const { return port_; }

private:
    ENetSocket socket_;
    uint16_t port_ = 0;
};

}  // namespace

// A host on a port the system gives, joiners over 127.0.0.1, a short peer
// time-out, and the process settings, faults and clock restored afterwards.
class DPNetworkTest : public ::testing::Test {
public:
    // Serves both as the peer time-out given to the network and as the base of the deadlines in
    // the tests about vanished peers, so changing it moves both together.
    static constexpr uint32_t timeoutMs = 1000;

    // The settings belong to the whole process, so they are saved before the first change and put
    // back by TearDown(). Some tests call the pair themselves between cases to get a fresh host,
    // so both must bear being run repeatedly.
    void SetUp() override {
        saved = DPNetwork::settings();
        DPNetwork::settings().port = 0;
        DPNetwork::settings().peerTimeoutMs = timeoutMs;
        // The broadcast address of the loopback network: a listing sent to everyone still stays on
        // this machine.
        DPNetwork::settings().broadcastAddress = "127.255.255.255";
        platform::clearDPFaults();
        host.reset(DPTCPNetwork::create());
    }
    // The networks are let go first, joiners before the host, while the test's clock, tap and
    // settings are still in place. hostSide is not cleared here; a test that repeats the pair and
    // counts events has to reset it itself.
    void TearDown() override {
        joiners.clear();
        host.reset();
        platform::clearDPFaults();
        platform::setDPClock(nullptr);
        platform::setDPTap(nullptr);
        DPNetwork::settings() = saved;
    }

    // Opens without an address, since a host needs none, and hosts with hostSide as the handler.
    // The system picks the port, so it is read back after host() has succeeded; target() gives a
    // usable address only from then on.
    void startHost(const char* name = "Alpha", const char* password = "") {
        host->open("");
        ASSERT_TRUE(host->host(name, password, &hostSide));
        port = host->boundPort();
        ASSERT_NE(port, 0);
    }
    std::string target() const { return "127.0.0.1:" + std::to_string(port); }

    // A new joiner network opened for the host's address.
    DPTCPNetwork& newJoiner() {
        // Joiners are kept in the order they were made, which lets tests speak of joiners[0] and
        // joiners[1]. The returned reference is to the network, not to the vector's element, so it
        // stays good when later joiners make the vector grow.
        joiners.emplace_back(DPTCPNetwork::create());
        joiners.back()->open(target().c_str());
        return *joiners.back();
    }
    // The key its join throws, "" when it joins.
    std::string join(DPTCPNetwork& joiner, const char* password, Network::Handler* handler,
                     const Network::Session* session = nullptr) {
        // Turns the thrown key into a string, so a test can compare success and each kind of
        // refusal in the same way.
        return networkErrorOf([&] { joiner.join(password, session, handler); });
    }

    // Pumps the host and every joiner until the condition holds or the
    // time is up; false then.
    bool pumpUntil(const std::function<bool()>& done, uint32_t ms = 3000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        // The condition is tested before the clock, so one that already holds returns true without
        // pumping, and whatever the last round brought in is still looked at before giving up.
        while (!done()) {
            if (Clock::now() > end) return false;
            // receive() is called until it returns false, so a round takes in everything waiting
            // instead of one message for each millisecond of sleep.
            while (host->receive()) {
            }
            for (auto& j : joiners)
                while (j->receive()) {
                }
            usleep(1000);
        }
        return true;
    }

    DPNetwork::Settings saved;
    RefPtr<DPTCPNetwork> host;
    // Holding the joiners here keeps them alive and pumped until TearDown(), even when a test
    // ignores what newJoiner() returned.
    std::vector<RefPtr<DPTCPNetwork>> joiners;
    // Records what the host's handler is told. Its events, tags and peers run in step: entry i of
    // each describes the same call, so peers[2] is the peer that events[2] is about.
    RecordingHandler hostSide;
    uint16_t port = 0;
};

TEST_F(DPNetworkTest, AHostIsListedWithItsRecordAndSessionsAreEqualByInstance) {
    captured().clear();
    // Installed before the host starts, so the whole exchange of the first join is captured along
    // with the listings.
    platform::setDPTap(capture);
    WarningCapture warnings;
    host->setMissionName("missions/first.mis");
    startHost("Alpha game", "s3cret-word");
    const uint32_t words[4] = {1, 2, 3, 0xdeadbeef};
    host->setSessionInfo("Alpha game", "s3cret-word", words);
    RecordingHandler joined;
    ASSERT_EQ(join(newJoiner(), "s3cret-word", &joined), "");

    // Asked through the broadcast address of the loopback network, and by a
    // typed address.
    DPNetwork::settings().port = port;
    // The first joiner's arrival is already one event. Each round below adds a join and a leave,
    // so the host must have recorded 3 events after the first address and 5 after the second.
    size_t expectedEvents = 1;
    for (const char* address : {"", "typed"}) {
        SCOPED_TRACE(address);
        RefPtr<DPTCPNetwork> lister(DPTCPNetwork::create());
        // The empty address makes the lister ask by broadcast on the port set in the settings just
        // above; the other goes straight to the host's address and port.
        lister->open(*address ? target().c_str() : "");
        std::vector<Network::Session*> list;
        // getSessions() does not wait for answers: it gives what has come in so far, so it is
        // called again between rounds of pumping the host until the list fills.
        ASSERT_TRUE(pumpUntil([&] {
            lister->getSessions(list);
            return !list.empty();
        }));
        ASSERT_EQ(list.size(), 1u);
        // The lister is a DPTCPNetwork, so its sessions are of this kind; the tag compared next is
        // the mark that tells kinds apart.
        const auto& s = static_cast<const DPNetwork::DPSession&>(*list[0]);
        EXPECT_EQ(s.tag, DPNetwork::networkTag);
        EXPECT_STREQ(s.name.c_str(), "Alpha game");
        EXPECT_EQ(s.passwordRequired, 1);
        EXPECT_EQ(s.currentPlayers, 2u);  // the server player and one joiner
        EXPECT_EQ(s.maxPlayers, 16u);
        EXPECT_STREQ(s.mission.c_str(), "missions/first.mis");
        EXPECT_EQ(std::vector<uint32_t>(s.userWords, s.userWords + 4), std::vector<uint32_t>(words, words + 4));
        // Joining the listed session works as joining by address does.
        RecordingHandler second;
        RefPtr<DPTCPNetwork> joiner(DPTCPNetwork::create());
        joiner->open("");
        // This joiner was opened with no address, so the listed session is all that can lead it to
        // the host. The lister stays in scope until the join is done.
        EXPECT_EQ(networkErrorOf([&] { joiner->join("s3cret-word", list[0], &second); }), "");
        joiner->leave();
        expectedEvents += 2;
        // The joiner is a local one that pumpUntil() does not pump; the host alone has to see both
        // its join and its leave.
        ASSERT_TRUE(pumpUntil([&] { return hostSide.events.size() == expectedEvents; }));
    }

    // Equal exactly when the instance ids are: the same host listed twice,
    // a copy, another host, another kind.
    DPNetwork::settings().port = 0;
    // The second host carries the same name as the first, so a comparison by name would take them
    // for one. The port setting goes back to 0 first, because the first host still holds the port
    // set there.
    RefPtr<DPTCPNetwork> other(DPTCPNetwork::create());
    RecordingHandler otherSide;
    other->open("");
    ASSERT_TRUE(other->host("Alpha game", "", &otherSide));
    const std::string otherTarget = "127.0.0.1:" + std::to_string(other->boundPort());
    std::vector<std::unique_ptr<Network::Session>> found;
    for (const std::string& address : {target(), target(), otherTarget}) {
        RefPtr<DPTCPNetwork> lister(DPTCPNetwork::create());
        lister->open(address.c_str());
        std::vector<Network::Session*> list;
        ASSERT_TRUE(pumpUntil([&] {
            // The second host is not the fixture's, so pumpUntil() does not serve it; without this
            // loop its own listing would never be answered.
            while (other->receive()) {
            }
            lister->getSessions(list);
            return !list.empty();
        }));
        // The lister goes at the end of the round, so a clone is kept for the comparisons after
        // the loop.
        found.emplace_back(list[0]->clone());
    }
    // Entries 0 and 1 are the same host seen by two listers, entry 2 is the host of the same name
    // on the other port.
    EXPECT_TRUE(found[0]->equals(*found[1]));
    EXPECT_FALSE(found[0]->equals(*found[2]));
    NullNetwork::NullSession nullSession;
    EXPECT_FALSE(found[0]->equals(nullSession));

    // The password is in no datagram and no line of the log.
    ASSERT_FALSE(captured().empty());
    // The check before this loop matters: with nothing captured the loop would pass without having
    // looked at a single datagram.
    for (const auto& datagram : captured()) EXPECT_FALSE(contains(datagram, "s3cret-word"));
    EXPECT_EQ(warnings.text().find("s3cret-word"), std::string::npos);
}

// The host's listing answers no query shorter than its answer (a reflector
// of traffic must not amplify it) and answers one address at a bounded rate.
TEST_F(DPNetworkTest, TheListingAnswersOnlyQueriesAsLongAsTheAnswerAndAtABoundedRatePerAddress) {
    // With the test's clock in place the host's answer window moves only when testNow is raised,
    // however long the sockets really take.
    testNow = 50000;
    platform::setDPClock(testClock);
    startHost("Listed", "");
    // A lister socket on a loopback address of its own.
    struct Lister {
        ENetSocket socket = ENET_SOCKET_NULL;
        // Binding to a given loopback address fixes the sender the host sees, so two listers on
        // one machine can count as two addresses.
        explicit Lister(const char* from) {
            socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
            ENetAddress local{};
            local.host = inet_addr(from);
            local.port = 0;
            if (socket == ENET_SOCKET_NULL || enet_socket_bind(socket, &local) != 0) return;
            // Without this the receive loop in ask would block for good once the last answer had
            // been read.
            enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
        }
        ~Lister() {
            if (socket != ENET_SOCKET_NULL) enet_socket_destroy(socket);
        }
    };
    // Sends the datagrams, pumps the host a while, and gives the sizes of
    // every answer the lister got.
    auto ask = [&](Lister& lister, const std::vector<std::vector<uint8_t>>& queries) {
        ENetAddress to{};
        to.host = htonl(INADDR_LOOPBACK);
        to.port = port;
        for (const auto& q : queries) {
            ENetBuffer buffer;
            buffer.data = const_cast<uint8_t*>(q.data());
            buffer.dataLength = q.size();
            EXPECT_EQ(enet_socket_send(lister.socket, &to, &buffer, 1), int(q.size()));
        }
        std::vector<size_t> answers;
        // This wait runs on the real clock while testNow stands still, so everything sent in one
        // call of ask falls into the same answer window.
        const auto end = Clock::now() + std::chrono::milliseconds(150);
        while (Clock::now() < end) {
            while (host->receive()) {
            }
            uint8_t data[2048];
            for (;;) {
                ENetAddress from;
                ENetBuffer buffer;
                buffer.data = data;
                buffer.dataLength = sizeof data;
                const int n = enet_socket_receive(lister.socket, &from, &buffer, 1);
                // Zero means nothing is waiting and a negative value an error; both end this round
                // of reading, and the outer loop tries again until the 150 ms are over.
                if (n <= 0) break;
                answers.push_back(size_t(n));
            }
            usleep(2000);
        }
        return answers;
    };
    const std::vector<uint8_t> padded = platform::dpEncodeQuery(DPTCPNetwork::applicationId);
    // The cases below cut this query down or pad it, which tells something only if the full query
    // is at least as long as the record sent back.
    ASSERT_GE(padded.size(), platform::dpRecordSize);
    Lister one("127.0.0.1");
    ASSERT_NE(one.socket, ENET_SOCKET_NULL);

    // By size: the old 24-byte query and one byte short get nothing; the
    // padded query and a longer one get the whole record, never larger.
    struct Case {
        size_t size;
        bool answered;
    };
    for (const Case& c : {Case{platform::dpQueryHeaderSize, false}, Case{platform::dpRecordSize - 1, false},
                          Case{platform::dpRecordSize, true}, Case{platform::dpRecordSize + 100, true}}) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> query = padded;
        // Shrinking cuts bytes off the end and growing adds zeros, so the start of the query stays
        // as encoded and only the length differs from case to case, apart from what a cut removes.
        query.resize(c.size, 0);
        // A fresh window for each case, so an unanswered query is down to its size and not to
        // answers already counted against the address.
        testNow += platform::dpAnswerWindowMs;
        const std::vector<size_t> answers = ask(one, {query});
        ASSERT_EQ(answers.size(), c.answered ? 1u : 0u);
        for (size_t n : answers) {
            EXPECT_EQ(n, platform::dpRecordSize);
            EXPECT_LE(n, c.size);
        }
    }

    // By rate: a burst from one address gets the limit's answers; another
    // loopback address is counted apart; the next window answers again.
    testNow += platform::dpAnswerWindowMs;
    // Three times the limit in valid queries: the host must answer the first part of them and then
    // fall silent.
    const std::vector<std::vector<uint8_t>> burst(3 * platform::dpAnswerLimit, padded);
    EXPECT_EQ(ask(one, burst).size(), size_t(platform::dpAnswerLimit));
    // testNow has not moved since the burst, so the window is still used up and even a single
    // query gets nothing.
    EXPECT_TRUE(ask(one, {padded}).empty());
    Lister two("127.0.0.2");
    ASSERT_NE(two.socket, ENET_SOCKET_NULL);
    // Still the same window: an answer here shows that the count is kept for each address and not
    // for the host as a whole.
    EXPECT_EQ(ask(two, {padded}).size(), 1u);
    testNow += platform::dpAnswerWindowMs;
    EXPECT_EQ(ask(one, {padded}).size(), 1u);
    // Nothing of this reached the session.
    EXPECT_TRUE(hostSide.events.empty());
}

TEST_F(DPNetworkTest, AListingWithNoAnswerYetIsEmptyWithoutError) {
    startHost();
    // A port where nothing answers: the query stays pending.
    RefPtr<DPTCPNetwork> lister(DPTCPNetwork::create());
    // The port next to the host's is used; at 65535 there is no next one, so the one below is
    // taken to keep the number valid.
    lister->open(("127.0.0.1:" + std::to_string(port == 65535 ? 65534 : port + 1)).c_str());
    // The list starts with one entry, so finding it empty proves that getSessions() clears what
    // the caller passed in.
    std::vector<Network::Session*> list{nullptr};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(networkErrorOf([&] { lister->getSessions(list); }), "");
        EXPECT_TRUE(list.empty());
        usleep(20000);
    }
}

TEST_F(DPNetworkTest, JoiningChecksThePasswordAndAdmitsOnlyWithTheRightOne) {
    struct Case {
        const char* hostPassword;
        const char* joinPassword;
        const char* key;
    };
    // The cases show that letter case counts, that a missing password is refused like a wrong one,
    // and that a host without a password still turns away a joiner who gives one.
    const Case cases[] = {
        {"open sesame", "open sesame", ""},
        {"open sesame", "Open sesame", "net_incorrectPassword"},
        {"open sesame", "", "net_incorrectPassword"},
        {"", "", ""},
        {"", "anything", "net_incorrectPassword"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hostPassword) + " / " + c.joinPassword);
        // The fixture has already been set up once by the framework; running the pair again gives
        // each case a new host. hostSide survives that, so it is replaced by hand, or the events
        // of earlier cases would be counted again.
        TearDown();
        SetUp();
        hostSide = RecordingHandler();
        startHost("Game", c.hostPassword);
        DPTCPNetwork& joiner = newJoiner();
        RecordingHandler side;
        EXPECT_EQ(join(joiner, c.joinPassword, &side), c.key);
        EXPECT_EQ(joiner.inSession, *c.key ? 0 : 1);
        // Only an admitted peer is ever a player.
        pumpUntil([&] { return !hostSide.events.empty(); }, *c.key ? 200 : 3000);
        // For a refused joiner the wait above runs its full 200 ms, time for a wrongly reported
        // player to show up; for an admitted one it ends with the first event and may take up to 3
        // seconds.
        EXPECT_EQ(hostSide.events.size(), *c.key ? 0u : 1u);
    }
}

TEST_F(DPNetworkTest, GuessingIsRefusedForAMinuteAfterSixWrongAnswers) {
    // The times in this test: the six failures fall at 1001000 to 1006000 ms, so the lock-out is
    // counted from 1006000.
    testNow = 1000000;
    platform::setDPClock(testClock);
    startHost("Game", "right");
    RecordingHandler side;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The six failures are a second apart and each comes from a new joiner, so it is the
        // address and not the connection that is counted.
        testNow += 1000;
        EXPECT_EQ(join(newJoiner(), "wrong", &side), "net_incorrectPassword");
    }
    // Refused at once now, even with the right password (no challenge, so
    // no guess), and told how long the lock-out lasts.
    testNow += 1000;
    const auto start = Clock::now();
    DPTCPNetwork& locked = newJoiner();
    EXPECT_EQ(join(locked, "right", &side), "net_lockedOut");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
    // The clock stands at 1007000, one second after the last failure, which leaves 60 - 1 = 59
    // seconds.
    EXPECT_EQ(locked.lockoutSeconds, 59u);
    testNow += 30000;
    DPTCPNetwork& later = newJoiner();
    EXPECT_EQ(join(later, "right", &side), "net_lockedOut");
    // At 1037000, 31 seconds have gone and 29 are left. The refused try in between did not start
    // the minute again.
    EXPECT_EQ(later.lockoutSeconds, 29u);
    // A minute after the last failure the address may join again.
    testNow += 30001;
    // The clock is now at 1067001, more than 60 seconds after the last failure at 1006000.
    EXPECT_EQ(join(newJoiner(), "right", &side), "");
}

TEST_F(DPNetworkTest, FiveWrongAnswersAreNotYetALockOut) {
    testNow = 5000;
    platform::setDPClock(testClock);
    startHost("Game", "right");
    RecordingHandler side;
    // The clock does not move here, so all five failures count together; the right password
    // straight after them must still be let in, which puts the limit at the sixth.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(join(newJoiner(), "wrong", &side), "net_incorrectPassword");
    EXPECT_EQ(join(newJoiner(), "right", &side), "");
}

TEST_F(DPNetworkTest, AFullSessionRefusesWithNoNewPlayers) {
    startHost();
    platform::DPSessionDesc desc;
    // The description is read, changed in one field and written back whole, so the other fields of
    // the running session keep their values.
    ASSERT_EQ(host->transport()->getSessionDesc(&desc), platform::DPResult::ok);
    desc.maxPlayers = 3;  // the server player and two joiners
    ASSERT_EQ(host->transport()->setSessionDesc(desc, nullptr), platform::DPResult::ok);
    RecordingHandler a, b, c;
    EXPECT_EQ(join(newJoiner(), "", &a), "");
    EXPECT_EQ(join(newJoiner(), "", &b), "");
    EXPECT_EQ(join(newJoiner(), "", &c), "net_noNewPlayers");
    // One leaves: there is room again.
    joiners[0]->leave();
    // Three events are two joins and one leave; the refused joiner adds none. The wait is needed
    // because the place is free only once the host has taken in the leave.
    ASSERT_TRUE(pumpUntil([&] { return hostSide.events.size() == 3; }));
    EXPECT_EQ(join(newJoiner(), "", &c), "");
}

TEST_F(DPNetworkTest, ErrorKeys) {
    using platform::DPCall;
    using platform::DPResult;
    struct Case {
        const char* name;
        // The call gets the fixture as an argument and goes through t.host, which is looked up
        // when the case runs. The host is replaced before each case, so a pointer taken while
        // building the table would be out of date.
        std::function<void(DPNetworkTest&)> call;
        const char* key;
    };
    RecordingHandler side;
    const Case cases[] = {
        {"host before open", [&](DPNetworkTest& t) { t.host->host("x", "", &side); }, "net_CnotConnected"},
        {"join before open", [&](DPNetworkTest& t) { t.host->join("", nullptr, &side); }, "net_CnotConnected"},
        {"list before open",
         [&](DPNetworkTest& t) {
             std::vector<Network::Session*> list;
             t.host->getSessions(list);
         },
         "net_CnotConnected"},
        {"address without host", [&](DPNetworkTest& t) { t.host->open(":28960"); }, "net_createAddress"},
        {"address port 0", [&](DPNetworkTest& t) { t.host->open("127.0.0.1:0"); }, "net_createAddress"},
        {"address port too big", [&](DPNetworkTest& t) { t.host->open("127.0.0.1:65536"); }, "net_createAddress"},
        {"address with a blank", [&](DPNetworkTest& t) { t.host->open("127.0.0.1 :5"); }, "net_createAddress"},
        {"address empty port", [&](DPNetworkTest& t) { t.host->open("127.0.0.1:"); }, "net_createAddress"},
        {"start-up fails",
         [&](DPNetworkTest& t) {
             platform::failDPCall(DPCall::CoInitialize, DPResult::initFailed);
             t.host->open("");
         },
         "net_initCOM"},
        {"start-up fails after the address",
         [&](DPNetworkTest& t) {
             platform::failDPCall(DPCall::CoInitialize, DPResult::initFailed, 1, 1);
             t.host->open("");
         },
         "net_initCOM"},
        {"object fails",
         [&](DPNetworkTest& t) {
             platform::failDPCall(DPCall::Create, DPResult::initFailed);
             t.host->open("");
         },
         "net_initDPlay"},
        {"lobby fails",
         [&](DPNetworkTest& t) {
             platform::failDPCall(DPCall::CreateLobby, DPResult::initFailed);
             t.host->open("");
         },
         "net_initDPLobby"},
        {"connection fails",
         [&](DPNetworkTest& t) {
             platform::failDPCall(DPCall::InitializeConnection, DPResult::generic);
             t.host->open("");
         },
         "net_initConnection"},
        {"host cancelled",
         [&](DPNetworkTest& t) {
             t.host->open("");
             // Planted after open() has succeeded, so the failure belongs to host() and not to the
             // opening before it.
             platform::failDPCall(DPCall::Open, DPResult::userCancel);
             t.host->host("x", "", &side);
         },
         "net_connectCancel"},
        {"host open fails",
         [&](DPNetworkTest& t) {
             t.host->open("");
             platform::failDPCall(DPCall::Open, DPResult::generic);
             t.host->host("x", "", &side);
         },
         "net_connectFail"},
        {"host on a port another program holds",
         [&](DPNetworkTest& t) {
             // Lives until the end of the call, so the port is still taken when the host tries to
             // bind it.
             const HeldPort held;
             DPNetwork::settings().port = held.port();
             t.host->open("");
             t.host->host("x", "", &side);
         },
         "net_portInUse"},
        {"server player fails",
         [&](DPNetworkTest& t) {
             t.host->open("");
             platform::failDPCall(DPCall::CreatePlayer, DPResult::cantCreatePlayer);
             t.host->host("x", "", &side);
         },
         "net_initPlayer"},
        {"join with no address and no session",
         [&](DPNetworkTest& t) {
             t.host->open("");
             // Opened without an address and given no session, the network has nowhere to go and
             // must say so instead of picking a host itself.
             t.host->join("", nullptr, &side);
         },
         "net_noConnection"},
        {"join a session of another kind",
         [&](DPNetworkTest& t) {
             t.host->open("");
             // A session made by another kind of network; join() must refuse it before treating it
             // as one of its own.
             NullNetwork::NullSession s;
             t.host->join("", &s, &side);
         },
         "net_CinvalidSession"},
        {"join where no one answers",
         [&](DPNetworkTest& t) {
             // The port is bound but nothing behind it speaks the protocol. Holding it also keeps
             // any other program from taking the port and answering during the test.
             const HeldPort held;
             t.host->open(("127.0.0.1:" + std::to_string(held.port())).c_str());
             t.host->join("", nullptr, &side);
         },
         "net_noConnection"},
        {"listing cancelled",
         [&](DPNetworkTest& t) {
             t.host->open("");
             platform::failDPCall(DPCall::EnumSessions, DPResult::userCancel);
             std::vector<Network::Session*> list;
             t.host->getSessions(list);
         },
         "net_connectCancel"},
        {"listing fails",
         [&](DPNetworkTest& t) {
             t.host->open("");
             platform::failDPCall(DPCall::EnumSessions, DPResult::generic);
             std::vector<Network::Session*> list;
             t.host->getSessions(list);
         },
         "net_getSessions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new, unopened host, and TearDown() also clears a fault the
        // previous case planted, so it cannot reach the next one.
        TearDown();
        SetUp();
        EXPECT_EQ(networkErrorOf([&] { c.call(*this); }), c.key);
        // Whatever step failed, the network must not believe it is in a session.
        EXPECT_EQ(host->inSession, 0);
    }
    // A failed open leaves the network closed.
    platform::failDPCall(DPCall::InitializeConnection, DPResult::generic);
    // The last case has already opened this host, so this is an opening on top of another: after
    // it fails, not even the earlier transport may be left.
    EXPECT_EQ(networkErrorOf([&] { host->open(""); }), "net_initConnection");
    EXPECT_EQ(host->opened, 0);
    EXPECT_EQ(host->transport(), nullptr);
}

TEST_F(DPNetworkTest, JoinsAndLeavesGiveGrowingSerialsAndTheSamePeerBack) {
    startHost();
    RecordingHandler a, b;
    // Serials run on across the whole process, so the expected values are worked out from the next
    // one due and not from a fixed number.
    const uint16_t first = DPNetwork::nextSerial();
    ASSERT_EQ(join(newJoiner(), "", &a), "");
    ASSERT_EQ(join(newJoiner(), "", &b), "");
    ASSERT_TRUE(pumpUntil([&] { return hostSide.events.size() == 2; }));
    ASSERT_EQ(host->peers().size(), 2u);
    const auto* p1 = static_cast<const DPNetwork::DPPeer*>(hostSide.peers[0]);
    const auto* p2 = static_cast<const DPNetwork::DPPeer*>(hostSide.peers[1]);
    EXPECT_EQ(hostSide.tags[0], DPNetwork::networkTag);
    EXPECT_EQ(p1->serial, first);
    // The cast makes the expected value wrap as a 16-bit serial does: after 65535 comes 0, where
    // plain int arithmetic would give 65536.
    EXPECT_EQ(p2->serial, uint16_t(first + 1));
    EXPECT_EQ(p1->zero, 0);
    EXPECT_NE(p1->player, p2->player);
    EXPECT_GT(p1->player, platform::dpServerPlayer);
    EXPECT_EQ(joiners[0]->localPlayer(), p1->player);
    EXPECT_EQ(host->localPlayer(), platform::dpServerPlayer);

    // Read while the peer is still in the session. After the leave only the pointers are compared,
    // and the peer itself is not looked into again.
    const uint32_t id2 = p2->id;
    joiners[1]->leave();
    ASSERT_TRUE(pumpUntil([&] { return hostSide.events.size() == 3; }));
    EXPECT_EQ(hostSide.events[2], "left " + std::to_string(id2));
    EXPECT_EQ(hostSide.peers[2], hostSide.peers[1]);
    // Kicked: the host hears it leave, the kicked joiner loses the session.
    host->kickPlayer(hostSide.peers[0]);
    // Both sides are waited for, since the host's fourth event and the joiner's loss need not
    // arrive in the same round.
    ASSERT_TRUE(pumpUntil([&] { return hostSide.events.size() == 4 && !a.events.empty(); }));
    EXPECT_EQ(hostSide.peers[3], hostSide.peers[0]);
    EXPECT_EQ(a.events, std::vector<std::string>{"lost"});
    EXPECT_TRUE(host->peers().empty());
}

TEST_F(DPNetworkTest, MessagesReachTheServerWhateverPeerAJoinerNames) {
    startHost();
    RecordingHandler a, b;
    ASSERT_EQ(join(newJoiner(), "", &a), "");
    ASSERT_EQ(join(newJoiner(), "", &b), "");
    ASSERT_TRUE(pumpUntil([&] { return hostSide.events.size() == 2; }));
    const Network::Peer* peerA = hostSide.peers[0];
    const Network::Peer* peerB = hostSide.peers[1];
    NullNetwork::NullPeer nullPeer;
    // A peer of the right kind whose number belongs to no player, as opposed to nullPeer, which is
    // of another kind altogether.
    DPNetwork::DPPeer stranger(99);

    DPTCPNetwork& ja = *joiners[0];
    // A joiner can only talk to the server: no peer, another joiner's peer and an unknown peer all
    // lead there, and the host reports each message as coming from joiner a. Only a peer of
    // another kind makes the send fail.
    EXPECT_TRUE(ja.send("one.", 4, nullptr, true));
    EXPECT_TRUE(ja.send("two.", 4, peerB, false));
    EXPECT_TRUE(ja.send("three", 5, &stranger, true));
    EXPECT_FALSE(ja.send("four", 4, &nullPeer, true));  // another kind
    EXPECT_TRUE(ja.send("abc", 3, nullptr, true));       // dropped at the host
    // Two joins and three messages. The three-byte one was accepted for sending but the host drops
    // it, while four bytes are enough to get through.
    ASSERT_TRUE(pumpUntil([&] { return hostSide.events.size() == 5; }));
    EXPECT_EQ(std::vector<std::string>(hostSide.events.begin() + 2, hostSide.events.end()),
              (std::vector<std::string>{"message one. from " + std::to_string(peerA->id),
                                        "message two. from " + std::to_string(peerA->id),
                                        "message three from " + std::to_string(peerA->id)}));

    // The host: to one peer, to all, and to a handle of another kind.
    EXPECT_TRUE(host->send("to-b", 4, peerB, true));
    EXPECT_TRUE(host->send("to-all", 6, nullptr, true));
    EXPECT_FALSE(host->send("kind", 4, &nullPeer, true));
    // Joiner a gets only the message to all, b gets that and its own. Both see sender 0, the
    // server.
    ASSERT_TRUE(pumpUntil([&] { return a.events.size() == 1 && b.events.size() == 2; }));
    EXPECT_EQ(a.events, std::vector<std::string>{"message to-all from 0"});
    EXPECT_EQ(b.events, (std::vector<std::string>{"message to-b from 0", "message to-all from 0"}));
    // The largest message travels; one byte more is refused.
    std::vector<uint8_t> big(platform::dpMaxPacket, 7);
    EXPECT_TRUE(ja.send(big.data(), uint32_t(big.size()), nullptr, true));
    std::vector<uint8_t> bigger(platform::dpMaxPacket + 1, 7);
    // The size is checked at the sender, so the caller learns of it from the result and the
    // session goes on; the one new event awaited below is the message of exactly the largest size.
    EXPECT_FALSE(ja.send(bigger.data(), uint32_t(bigger.size()), nullptr, true));
    ASSERT_TRUE(pumpUntil([&] { return hostSide.events.size() == 6; }));

    // Outside a session nothing is sent, and that is a failure.
    ja.leave();
    EXPECT_FALSE(ja.send("late", 4, nullptr, true));
    EXPECT_FALSE(ja.receive());
}

TEST_F(DPNetworkTest, AMessageFromAPlayerWithoutALinkIsDroppedAndThePumpGoesOn) {
    WarningCapture warnings;
    startHost();
    RecordingHandler a;
    // The link cannot be stored: the player joins, but its messages are
    // no one's.
    platform::failDPCall(platform::DPCall::SetPlayerData, platform::DPResult::generic);
    ASSERT_EQ(join(newJoiner(), "", &a), "");
    ASSERT_TRUE(pumpUntil([&] { return hostSide.events.size() == 1; }));
    EXPECT_TRUE(warnings.saw("Failed to set player data in SetPlayerLink()"));
    // The send succeeds, since the joiner cannot know that the host has no link for it; the
    // message is lost only on arrival.
    ASSERT_TRUE(joiners[0]->send("lost", 4, nullptr, true));
    ASSERT_TRUE(joiners[0]->send("also", 4, nullptr, true));
    uint32_t trues = 0;
    ASSERT_TRUE(pumpUntil([&] {
        while (host->receive()) ++trues;
        return trues == 2;
    }));
    // The join is still the only event: both messages were taken off the queue without reaching
    // the handler.
    EXPECT_EQ(hostSide.events.size(), 1u);
}

TEST_F(DPNetworkTest, GarbageDatagramsToThePortChangeNothing) {
    startHost("Game", "pw");
    // A fixed seed gives the same garbage on every run, so a failure can be repeated.
    std::mt19937 random(80);
    std::vector<std::vector<uint8_t>> garbage;
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 1 to 600 bytes; an empty datagram is never made.
        std::vector<uint8_t> d(1 + random() % 600);
        for (uint8_t& b : d) b = uint8_t(random());
        garbage.push_back(d);
    }
    // Near misses of the listing query and of ENet's own header.
    const uint8_t* app = DPTCPNetwork::applicationId;
    std::vector<uint8_t> query = platform::dpEncodeQuery(app);
    query.push_back(0);
    garbage.push_back(query);
    query = platform::dpEncodeQuery(app);
    // Flips a single bit of an otherwise valid query, so that only a check of the contents can
    // tell it from a real one.
    query[10] ^= 1;
    garbage.push_back(query);
    garbage.push_back({0xff, 0xff});
    garbage.push_back({0x80, 0x00, 0x00, 0x00, 0x02});
    // Taken before the garbage is sent. If any of it had made a peer, a serial would have been
    // used up and the joiner at the end would get a later one.
    const uint16_t serial = DPNetwork::nextSerial();
    for (const auto& d : garbage) sendDatagram(port, d);
    // The condition never holds, so this simply pumps for 200 ms; the false it returns is expected
    // and not checked.
    pumpUntil([] { return false; }, 200);
    EXPECT_TRUE(hostSide.events.empty());
    EXPECT_TRUE(host->peers().empty());
    platform::DPSessionDesc desc;
    ASSERT_EQ(host->transport()->getSessionDesc(&desc), platform::DPResult::ok);
    EXPECT_EQ(desc.currentPlayers, 1u);  // the server player alone
    // The host still admits, and the joiner is the first player it made.
    RecordingHandler a;
    EXPECT_EQ(join(newJoiner(), "pw", &a), "");
    ASSERT_TRUE(pumpUntil([&] { return hostSide.events.size() == 1; }));
    EXPECT_EQ(static_cast<const DPNetwork::DPPeer*>(hostSide.peers[0])->serial, serial);
    ASSERT_EQ(host->transport()->getSessionDesc(&desc), platform::DPResult::ok);
    EXPECT_EQ(desc.currentPlayers, 2u);
}

TEST_F(DPNetworkTest, AVanishedHostIsALostSessionWithinTheTimeOut) {
    startHost();
    RecordingHandler a;
    ASSERT_EQ(join(newJoiner(), "", &a), "");
    ASSERT_TRUE(pumpUntil([&] { return hostSide.events.size() == 1; }));
    // The host stops answering: no one services it any more.
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(timeoutMs + 3000);
    // pumpUntil() would go on serving the host, so the joiner is pumped by hand here and the host
    // is left silent.
    while (a.events.empty() && Clock::now() < end) {
        joiners[0]->receive();
        usleep(2000);
    }
    EXPECT_EQ(a.events, std::vector<std::string>{"lost"});
    // The loop may run up to 4000 ms but the loss must come within 3000, so a late one is reported
    // as late and one that never comes still ends the loop.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(timeoutMs + 2000));
}

TEST_F(DPNetworkTest, AVanishedJoinerLeavesWithinTheTimeOutAndALeavingHostIsLostAtOnce) {
    startHost();
    RecordingHandler a, b;
    ASSERT_EQ(join(newJoiner(), "", &a), "");
    ASSERT_EQ(join(newJoiner(), "", &b), "");
    ASSERT_TRUE(pumpUntil([&] { return hostSide.events.size() == 2; }));
    // Joiner a stops answering; b goes on.
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(timeoutMs + 3000);
    // The host and joiner b are served and joiner a is not, so a alone falls silent; pumpUntil()
    // would have kept it alive.
    while (hostSide.events.size() < 3 && Clock::now() < end) {
        host->receive();
        joiners[1]->receive();
        usleep(2000);
    }
    ASSERT_EQ(hostSide.events.size(), 3u);
    EXPECT_EQ(hostSide.peers[2], hostSide.peers[0]);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(timeoutMs + 2000));
    EXPECT_TRUE(b.events.empty());
    // A host that leaves tells its joiners.
    host->leave();
    // Checked without pumping: leave() itself reports the remaining peer. The four events are two
    // joins, a's time-out and b's removal.
    EXPECT_EQ(hostSide.events.size(), 4u);  // the remaining peer's player-left
    // The 500 ms allowed are half the peer time-out, so the loss can only come from the host's
    // notice and not from its silence.
    ASSERT_TRUE(pumpUntil([&] { return !b.events.empty(); }, 500));
    EXPECT_EQ(b.events, std::vector<std::string>{"lost"});
}

// A host that leaves in the moment it sent its last messages (a game that
// ended in them) still delivers them: the joiner reads every one before
// the session is lost.
TEST_F(DPNetworkTest, AHostLeavingRightAfterItsLastMessagesDeliversThemFirst) {
    startHost();
    RecordingHandler a;
    ASSERT_EQ(join(newJoiner(), "", &a), "");
    ASSERT_TRUE(pumpUntil([&] { return hostSide.events.size() == 1; }));
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        const std::string m = "frame" + std::to_string(i);
        ASSERT_TRUE(host->send(m.data(), uint32_t(m.size()), nullptr, true));
        expected.push_back("message " + m + " from 0");
    }
    // Nothing is pumped between the last send and this call, so messages still on their way are
    // the case being tested.
    host->leave();
    expected.push_back("lost");
    ASSERT_TRUE(pumpUntil([&] { return !a.events.empty() && a.events.back() == "lost"; }, 3000));
    // Comparing the whole list checks three things at once: no message is missing, they come in
    // the order sent, and the loss is last.
    EXPECT_EQ(a.events, expected);
}

TEST_F(DPNetworkTest, AConnectionThatNeverAnswersIsDroppedWithinTheTimeOut) {
    startHost("Game", "pw");
    // A bare ENet client: it connects and then says nothing.
    ENetHost* silent = enet_host_create(nullptr, 1, 1, 0, 0);
    ASSERT_NE(silent, nullptr);
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = port;
    // This only begins the connection; it is completed by the service calls in the loop on both
    // sides.
    ASSERT_NE(enet_host_connect(silent, &address, 1, 0), nullptr);
    bool connected = false, dropped = false, challenged = false;
    const auto start = Clock::now();
    while (!dropped && Clock::now() - start < std::chrono::milliseconds(timeoutMs + 3000)) {
        host->receive();
        ENetEvent ev;
        // Servicing the client lets ENet go on acknowledging by itself, so the link looks alive at
        // that level and the host has to drop it for the missing answer.
        while (enet_host_service(silent, &ev, 1) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) dropped = true;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                challenged = ev.packet->dataLength == platform::dpChallengeSize;
                // ENet hands a received packet over to the receiver, who has to free it.
                enet_packet_destroy(ev.packet);
            }
        }
    }
    enet_host_destroy(silent);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(challenged);
    EXPECT_TRUE(dropped);
    // The loop allows 4000 ms but the drop must come within 2500, so a slow one fails here instead
    // of being cut off.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(timeoutMs + 1500));
    // The connection never got past the challenge, so neither its coming nor its going may reach
    // the host's handler.
    EXPECT_TRUE(hostSide.events.empty());
}
