// Saying lines: the line choice, talking, chat and speech lines, their
// voices, log entries and events, and the speech text file.
#include <gtest/gtest.h>

#include "tests/model/world/world_test_kit.h"
#include "morvane/sound/sound_manager.h"
#include "model/script/trigger_manager.h"
#include "support/warning_capture.h"

using namespace world_test;

namespace {

// An actor naming its chat and speech nodes.
class Talker : public TestActor {
public:
    String chatNode() override { return chat; }
    String speechNode() override { return speech; }
    // Both start as "None", which no node in these tests is called, so a talker has no line of its
    // own until a test names one. sayChatNode is handed its node and succeeds without them.
    String chat{"None"};
    String speech{"None"};
};

// Records what saying a line sets off: handler calls, script events and sounds, each as plain text
// in order. The tests compare these lists whole, so an extra or missing call fails too.
class Talking : public WorldTest {
protected:
    Talking() {
        world.handler = &handler;
        TriggerManager::speechObserver = [this](const String& e) { events.emplace_back(e.c_str()); };
        SoundManager::playObserver = [this](int32_t key, const String& name, bool loop, int32_t type) {
            sounds.push_back(std::to_string(key) + " " + name.c_str() + (loop ? " loop " : " once ") +
                             std::to_string(type));
        };
        // Only keys a to d have a text, "line a" to "line d". A node given other keys, such as zz
        // or x1, has nothing to say.
        for (const char* k : {"a", "b", "c", "d"}) world.speechTexts.insert(String(k), String("line ") + k);
        world.speechFile = String("voices/m1.txt");
    }
    ~Talking() override {
        // The observers are static and hold this fixture's address, so they must be cleared before
        // its lists are destroyed, or a later test would write into dead memory.
        TriggerManager::speechObserver = nullptr;
        SoundManager::playObserver = nullptr;
        world.handler = nullptr;
    }
    // Key i goes to slot i and the remaining slots keep their defaults. The keys must fit in
    // n.lines, as nothing here checks the count.
    static SpeechNode node(uint8_t kind, const char* name, std::vector<const char*> keys) {
        SpeechNode n;
        n.nodeKind = kind;
        n.name = String(name);
        for (size_t i = 0; i < keys.size(); ++i) n.lines[i] = String(keys[i]);
        return n;
    }
    static uint32_t nextState(uint32_t s) { return s * 214013u + 2531011u; }
    // A generator state whose next draw is `position` modulo n.
    static uint32_t stateFor(uint32_t position, uint32_t n) {
        // Tries states upward from 0. For position 1 of 2, state 0 draws 38, which is even, and
        // state 1 draws 41, so 1 is returned. The position must be below n, or the search never
        // ends.
        for (uint32_t s = 0;; ++s)
            if (((nextState(s) >> 16) & 0x7fff) % n == position) return s;
    }
    Talker* talker(const char* name) {
        Talker* t = make<Talker>(name);
        t->displayName = String(name);
        return t;
    }

    RecordingHandler handler;
    std::vector<std::string> events;
    std::vector<std::string> sounds;
};

TEST_F(Talking, LineChoiceDrawsOnceFromTheWorldsGenerator) {
    Talker* e = talker("Ann");
    const SpeechNode n = node(0, "Chat", {"a", "b", "c"});
    for (uint32_t s : {0u, 1u, 12345u, 0xdeadbeefu}) {
        SCOPED_TRACE(s);
        handler.calls.clear();
        world.randomState.setSeed(s);
        ASSERT_TRUE(world.sayChatNode(n, EntityHandle(e)));
        const uint32_t p = ((nextState(s) >> 16) & 0x7fff) % 3;
        // Checked by hand, so the expectation does not rest on nextState alone: state 0 becomes
        // 2531011, its upper part is 38, and 38 % 3 is 2, which is "line c".
        if (s == 0) {
            EXPECT_EQ(p, 2u);
        }
        // Being exactly one step on shows a single draw; a second one would shift every later
        // random result in the world.
        EXPECT_EQ(world.randomState.seed(), nextState(s));
        ASSERT_EQ(handler.calls.size(), 1u);
        EXPECT_EQ(handler.calls[0], "entityNotice " + RecordingHandler::h(EntityHandle(e)) + " line " +
                                        std::string(1, char('a' + p)) + " " + std::to_string(0xFFFFFFFFu));
    }
    // No usable line: nothing said and no draw.
    world.randomState.setSeed(7);
    EXPECT_FALSE(world.sayChatNode(node(0, "Chat", {"zz", "", "yy"}), EntityHandle(e)));
    EXPECT_EQ(world.randomState.seed(), 7u);
}

TEST_F(Talking, EventsFollowTheChosenSlot) {
    Talker* e = talker("Ann");
    SpeechNode n = node(0, "Chat", {"a", "", "c"});
    n.events[0] = String("ev0");
    n.events[1] = String("ev1");
    n.events[2] = String("ev2");
    // Two slots are usable, 0 and 2, so the draw is modulo 2. Position 1 among them is slot 2, and
    // the event must be ev2, not the ev1 that the bare position would give.
    world.randomState.setSeed(stateFor(1, 2));
    ASSERT_TRUE(world.sayChatNode(n, EntityHandle(e)));
    EXPECT_EQ(events, std::vector<std::string>{"ev2"});

    // Its only line has no event of its own, so the node's default event is sent.
    SpeechNode quiet = node(0, "Chat", {"a"});
    quiet.defaultEvent = String("fallback");
    ASSERT_TRUE(world.sayChatNode(quiet, EntityHandle(e)));
    ASSERT_TRUE(world.sayChatNode(node(0, "Chat", {"a"}), EntityHandle(e)));  // no event at all
    EXPECT_EQ(events, (std::vector<std::string>{"ev2", "fallback"}));
}

TEST_F(Talking, OnlyLivingActorsListen) {
    Talker* speaker = talker("Ann");
    Talker* dead = talker("Bob");
    dead->alive = false;
    TestEntity* crate = make("crate");
    world.speechNodes = {node(1, "Answer", {"a"}), node(0, "Chat", {"b"})};
    for (Entity* l : {static_cast<Entity*>(dead), static_cast<Entity*>(crate)}) {
        l->position = Vec3{5, 0, 5};
        const Matrix3 before = l->orientation;
        EXPECT_FALSE(world.talkTo(EntityHandle(speaker), EntityHandle(l)));
        EXPECT_EQ(l->orientation, before);
    }
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_TRUE(world.speechNames.empty());
}

TEST_F(Talking, ListenerTurnsAnswersAndIsLoggedOnce) {
    Talker* speaker = talker("Ann");
    Talker* guard = talker("Guard");
    guard->speech = String("Answer");
    // The speaker stands 5 units along +x from the guard at the same z, so a guard turned to the
    // speaker faces (1, 0, 0).
    speaker->position = Vec3{10, 0, 5};
    guard->position = Vec3{5, 0, 5};
    // With a single usable line the choice is d whatever the generator holds, so no seed is set.
    world.speechNodes = {node(1, "Answer", {"d"})};

    ASSERT_TRUE(world.talkTo(EntityHandle(speaker), EntityHandle(guard)));
    EXPECT_NEAR(guard->facing().x, 1.0f, 1e-6f);
    EXPECT_NEAR(guard->facing().z, 0.0f, 1e-6f);
    // The same line again is shown and voiced a second time but adds no second log entry.
    ASSERT_TRUE(world.talkTo(EntityHandle(speaker), EntityHandle(guard)));
    const std::string show = "showSpeech " + RecordingHandler::h(EntityHandle(speaker)) + " " +
                             RecordingHandler::h(EntityHandle(guard)) + " line d";
    EXPECT_EQ(handler.calls, (std::vector<std::string>{show, show}));
    // Voiced from the speech file's folder under the speech key, as speech.
    EXPECT_EQ(sounds, (std::vector<std::string>{"77777 voices/d.mp3 once 1", "77777 voices/d.mp3 once 1"}));
    // The two logs run in parallel: speechLists[0] holds the lines of the name in speechNames[0].
    ASSERT_EQ(world.speechNames.size(), 1u);
    EXPECT_EQ(std::string(world.speechNames[0].c_str()), "Guard");
    ASSERT_EQ(world.speechLists[0].size(), 1u);
}

TEST_F(Talking, UnusableSpeechNodeFallsBackToTheChatLine) {
    Talker* speaker = talker("Ann");
    Talker* guard = talker("Guard");
    guard->speech = String("Answer");
    guard->chat = String("Mutter");
    // None of the six Answer keys has a text, so the node is found but cannot be used.
    world.speechNodes = {node(1, "Answer", {"x1", "x2", "x3", "x4", "x5", "x6"}), node(0, "Mutter", {"b"})};
    ASSERT_TRUE(world.talkTo(EntityHandle(speaker), EntityHandle(guard)));
    ASSERT_EQ(handler.calls.size(), 1u);
    // Compares only the start of the call, leaving out the number that ends it. The handle is the
    // guard's: the listener says the chat line.
    EXPECT_EQ(handler.calls[0].rfind("entityNotice " + RecordingHandler::h(EntityHandle(guard)) + " line b", 0), 0u);
    EXPECT_TRUE(sounds.empty());

    // Now neither the speech node nor the chat node gives a line, so the talk fails.
    guard->chat = String("None");
    EXPECT_FALSE(world.talkTo(EntityHandle(speaker), EntityHandle(guard)));
}

TEST_F(Talking, SpeechFileLoadsOrIsReported) {
    kit.data.write("m2.txt", "a = \"from file\"\n");
    world.loadSpeechFile(String("m2.txt"));
    EXPECT_EQ(std::string(world.speechFile.c_str()), "m2.txt");
    EXPECT_EQ(std::string(world.speechTexts.Find(String("a")).c_str()), "from file");
    EXPECT_TRUE(world.speechTexts.Find(String("b")).isEmpty());  // replaced, not merged

    WarningCapture w;
    world.loadSpeechFile(String("missing.txt"));
    EXPECT_TRUE(w.saw("error loading speech file missing.txt"));
    // A failed load also drops the texts of m2.txt rather than keeping them.
    EXPECT_EQ(world.speechTexts.size(), 0u);
}

}  // namespace
