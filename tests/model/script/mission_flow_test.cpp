// A mission told by its script on the real World: written with World::save,
// read back with World::loadFile and played frame by frame through a local
// game, with the interface's records sent through the client where the
// tutor box, the movie and the sound watcher of the root window send them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "model/campaign/campaign.h"
#include "model/campaign/after_game.h"
#include "tests/model/core/rules_test_util.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "model/net/lobby.h"
#include "tests/model/net/net_test_kit.h"
#include "platform/sound/sound_library.h"
#include "script_test_kit.h"
#include "support/deviceless_sound.h"
#include "tools/sound/sound_fixtures.h"

using namespace script_test;

namespace {

std::string wave(uint32_t frames) {
    return sound_fixtures::asString(sound_fixtures::wave16(std::vector<int16_t>(frames, 2500), 1, 44100));
}

class MissionFlow : public ScriptTest {
protected:
    MissionFlow() {
        const char* old = std::getenv("ZEM_USER_DIR");
        hadUser_ = old != nullptr;
        if (old) oldUser_ = old;
        const std::string user = kit.data.folder / "user";
        std::filesystem::create_directories(user);
        setenv("ZEM_USER_DIR", user.c_str(), 1);
    }
    ~MissionFlow() override {
        world.handler = nullptr;
        if (hadUser_)
            setenv("ZEM_USER_DIR", oldUser_.c_str(), 1);
        else
            unsetenv("ZEM_USER_DIR");
    }
    void SetUp() override {
        ASSERT_TRUE(sound.started);
        ASSERT_TRUE(world.map.create(MapBox{-256, 0, -256, 256, 256, 256}));
        ASSERT_TRUE(rules_test::loadGameData());
        kit.data.write("missions/brief/speech.txt",
                       "{intro} = {Reach the dam}\n{title_intro} = {Orders}\n{hey} = {Who goes there?}\n");
        kit.data.write("missions/brief/intro.mp3", wave(44100));
        kit.data.write("sounds/beep.wav", wave(4410));  // 0.1 s
        world.speechFile = String("missions/brief/speech.txt");
        world.players.resize(2);
        world.players[1].human = 1;
    }
    Actor* actor(const char* tag, const Vec3& at, int32_t player = 0) {
        auto* a = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
        EXPECT_NE(a, nullptr);
        if (!a) return nullptr;
        a->status_.hitPoints = 10;
        a->playerIndex = player;
        a->tagName = tag;
        world.addTag(String(tag), a->selfHandle);
        world_test::place(*a, at);
        return a;
    }
    // The briefing: a text box, the camera on the hero, a sound, the guard's
    // chat, a wait, a movie and the win screen.
    void briefing() {
        Actor* guard = actor("guard", Vec3(20.0f, 0.0f, 20.0f));
        ASSERT_TRUE(actor("hero", Vec3(8.0f, 0.0f, 12.0f), 1));
        guard->chatNodeName = "Guard";
        SpeechNode node;
        node.name = String("Guard");
        node.lines[0] = String("hey");
        node.events[0] = String("alarm");
        world.speechNodes.push_back(node);

        auto text = make<ActionDisplayWorldText>();
        text->label = String("intro");
        text->blocking = true;
        auto view = make<ActionCenterView>();
        view->players.player = 1;
        view->unit = String("hero");
        auto wav = make<ActionPlayWav>();
        wav->fileName = String("sounds/beep.wav");
        wav->blocking = true;
        auto chat = make<ActionEntityChat>();
        chat->unit = String("guard");
        auto wait = make<ActionWait>();
        wait->duration = 2;
        wait->blocking = true;
        auto bink = make<ActionPlayBink>();
        bink->movie = String("movies/dam.bik");
        bink->blocking = true;
        auto end = make<ActionEndMission>();
        end->exitTo = String("Win Screen");
        add(triggerOf(props(make<ConditionAlways>(), std::move(text), std::move(view), std::move(wav), std::move(chat),
                            std::move(wait), std::move(bink), std::move(end)),
                      false, "briefing"));
        auto alarm = make<ConditionSpeechOccured>();
        alarm->event = String("alarm");
        auto set = make<ActionSetVariable>();
        set->variable = String("alarmed");
        set->value = String("yes");
        add(triggerOf(props(std::move(alarm), std::move(set)), false, "alarm"));
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (Trigger* t : world.triggers.getTriggers()) out.push_back(t->getName().c_str());
        return out;
    }
    int32_t boxes() const {
        int32_t n = 0;
        for (const std::string& c : handler.calls) n += c.rfind("messageBox", 0) == 0;
        return n;
    }
    int32_t views() const {
        int32_t n = 0;
        for (const std::string& c : handler.calls) n += c == "centreView";
        return n;
    }
    // One frame of the window system: the mixer plays on, the sound
    // callbacks come in, the watcher reports, the game runs.
    void frame(net_test::LocalGame& game) {
        std::vector<int16_t> mix(3087 * 2);
        ASSERT_TRUE(platform::mixSoundFrames(mix.data(), 3087));
        soundManager.processEvents();
        watcher.poll(game.client);
        game.frame();
    }

    DevicelessSound sound;
    world_test::RecordingHandler handler;
    RecordingWindow window;
    SoundWatcher watcher;

private:
    bool hadUser_ = false;
    std::string oldUser_;
};

TEST_F(MissionFlow, TheBriefingWaitsForTheInterfaceAndEndsOnTheWinScreen) {
    briefing();
    ASSERT_TRUE(world.save(String("missions/brief.msn"), nullptr, false, nullptr));
    ASSERT_TRUE(world.loadFile(String("missions/brief.msn"), true, nullptr, false, nullptr));
    ASSERT_EQ(names(), (std::vector<std::string>{"briefing", "alarm"}));
    world.handler = &handler;
    net_test::LocalGame game(world);

    // The box goes up, and nothing after it runs while it is open.
    for (int i = 0; i < 20; ++i) frame(game);
    EXPECT_EQ(boxes(), 1);
    EXPECT_EQ(handler.calls[0], "messageBox Orders Reach the dam");
    EXPECT_EQ(views(), 0);
    EXPECT_TRUE(interfaceEvents.waitedSounds.empty());
    EXPECT_EQ(interfaceEvents.tutorBoxClosed, 0);

    // The tutor box is destroyed: its record is sent and executes later.
    ASSERT_TRUE(game.client.sendInterfaceEvent(InterfaceEvent::tutorBoxClosed, 0, 0, EntityHandle()));
    int32_t closedAt = -1, viewAt = -1, soundAt = -1, soundEndAt = -1, alarmAt = -1, alarmGoneAt = -1;
    int32_t movieAt = -1, movieSentAt = -1, movieDoneAt = -1, winAt = -1, closeAt = -1;
    for (int i = 0; i < 200 && closeAt < 0; ++i) {
        if (movieAt >= 0 && movieSentAt < 0 && world.tick >= movieAt + 10) {
            ASSERT_TRUE(game.client.sendInterfaceEvent(InterfaceEvent::movieFinished, 0, 0, EntityHandle()));
            movieSentAt = world.tick;
        }
        frame(game);
        const int32_t tick = world.tick;
        if (closedAt < 0 && interfaceEvents.tutorBoxClosed) closedAt = tick;
        if (viewAt < 0 && views() > 0) viewAt = tick;
        if (soundAt < 0 && waitingForSound(1000)) soundAt = tick;
        if (soundAt >= 0 && soundEndAt < 0 && !waitingForSound(1000)) soundEndAt = tick;
        if (alarmAt < 0 && world.vars.get(String("alarmed")) == String("yes")) alarmAt = tick;
        if (alarmGoneAt < 0 && names() == std::vector<std::string>{"briefing"}) alarmGoneAt = tick;
        if (movieAt < 0 && interfaceEvents.pendingMovie == String("movies/dam.bik")) movieAt = tick;
        if (movieSentAt >= 0 && movieDoneAt < 0 && interfaceEvents.movieDone) movieDoneAt = tick;
        if (winAt < 0 && showWinScreen) winAt = tick;
        if (closeAt < 0 && !window.calls.empty() && window.calls.back() == "closeWindow 16") closeAt = tick;
        if (movieAt < 0 || movieSentAt < 0) {
            EXPECT_EQ(showWinScreen, 0) << tick;
        }
    }
    EXPECT_FALSE(game.client.failed());
    // Each at the tick the rules give: the camera and the sound in the pass
    // that sees the closed box; the chat and the deleted alarm trigger in the
    // pass that sees the sound's record; the movie two seconds later; the
    // win screen and the close in the pass that sees the movie's record.
    ASSERT_GT(closedAt, 0);
    EXPECT_EQ(viewAt, closedAt);
    EXPECT_EQ(soundAt, closedAt);
    EXPECT_EQ(watcher.records, 1);
    ASSERT_GT(soundEndAt, soundAt);
    EXPECT_EQ(alarmAt, soundEndAt);
    EXPECT_EQ(alarmGoneAt, soundEndAt);
    ASSERT_GT(movieAt, soundEndAt);
    EXPECT_GE(float(movieAt - soundEndAt) * world.tickLength, 2.0f);
    EXPECT_LE(float(movieAt - soundEndAt) * world.tickLength, 3.1f);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"startMovieTimer 1", "closeWindow 16"}));
    ASSERT_GT(movieDoneAt, movieSentAt);
    EXPECT_EQ(winAt, movieDoneAt);
    EXPECT_EQ(closeAt, movieDoneAt);
    EXPECT_TRUE(queuedMovie.isEmpty());
    EXPECT_TRUE(names().empty());
    // The guard's line floated over it, once.
    EXPECT_EQ(std::count_if(handler.calls.begin(), handler.calls.end(),
                            [](const std::string& t) { return t.find("Who goes there?") != std::string::npos; }),
              1);
}

// A game saved while the box waits and loaded into a fresh process shows
// the box again and waits for it again.
TEST_F(MissionFlow, ASavedGameShowsTheWaitingBoxAgain) {
    briefing();
    ASSERT_TRUE(world.save(String("missions/brief.msn"), nullptr, false, nullptr));
    ASSERT_TRUE(world.loadFile(String("missions/brief.msn"), true, nullptr, false, nullptr));
    world.handler = &handler;
    net_test::LocalGame game(world);
    for (int i = 0; i < 10; ++i) frame(game);
    ASSERT_EQ(boxes(), 1);
    ASSERT_TRUE(world.save(String("/c:/save/brief.sav"), nullptr, true, &game.client));

    world.clear();
    // The flags of a fresh process.
    resetInterfaceEvents();
    handler.calls.clear();
    ASSERT_TRUE(world.loadFile(String("/c:/save/brief.sav"), true, nullptr, true, &game.client));
    world.handler = &handler;
    ASSERT_EQ(names(), (std::vector<std::string>{"briefing", "alarm"}));
    for (int i = 0; i < 20; ++i) frame(game);
    EXPECT_FALSE(game.client.failed());
    EXPECT_EQ(boxes(), 1);
    EXPECT_EQ(views(), 0);
    EXPECT_EQ(interfaceEvents.tutorBoxClosed, 0);
    ASSERT_TRUE(game.client.sendInterfaceEvent(InterfaceEvent::tutorBoxClosed, 0, 0, EntityHandle()));
    for (int i = 0; i < 10 && views() == 0; ++i) frame(game);
    EXPECT_EQ(views(), 1);
}

// The briefing's game started as a real game starts (the lobby's messages,
// the World loading the mission and spawning the player), its waits ended
// by the tutor box's and the movie's records; its recording played on a
// fresh client without an interface ends each wait at the tick it ended in
// the game.
TEST_F(MissionFlow, AReplayEndsEachWaitAtTheTickTheGameEndedIt) {
    briefing();
    ASSERT_TRUE(world.save(String("missions/brief.msn"), nullptr, false, nullptr));
    world.handler = &handler;
    net_test::LocalGame game(world);
    Client& c = game.client;
    c.started = 0;
    auto deliver = [](Client& to, const std::string& m) { to.onMessage(m.data(), uint32_t(m.size()), nullptr); };
    {
        uint8_t block[Lobby::setupBlockSize] = {};
        Lobby::setMissionName(block, String("missions/brief.msn"));
        PlayerInfo slot;
        slot.playerId = c.playerId;
        slot.human = 1;
        uint8_t packed[Lobby::slotSize];
        Lobby::packSlot(slot, packed);
        std::string setup(4, '\0');
        writeLE32(reinterpret_cast<uint8_t*>(setup.data()), GameMessage::gameSetup);
        setup += std::string(reinterpret_cast<const char*>(block), sizeof block);
        setup += std::string("\x01\0\0\0", 4) + std::string(reinterpret_cast<const char*>(packed), sizeof packed);
        deliver(c, setup);
    }
    deliver(c, std::string("\xcb\0\0\0", 4));
    c.connectWorld();
    deliver(c, std::string("\xcc\0\0\0", 4));
    world.gameMs = 0;
    c.spawnPlayers();
    world.lastRealMs = world_test::FixedClocks::realMs;

    // The ticks at which the waits end.
    struct Ends {
        int32_t box = -1, sound = -1, movie = -1, win = -1;
        bool operator==(const Ends&) const = default;
    };
    // The movie's wait begins when the action clears the flag.
    bool movieWaits = false;
    auto note = [&](Ends& e, bool& soundSeen) {
        const int32_t tick = world.tick;
        if (e.box < 0 && interfaceEvents.tutorBoxClosed) e.box = tick;
        if (waitingForSound(1000)) soundSeen = true;
        if (soundSeen && e.sound < 0 && !waitingForSound(1000)) e.sound = tick;
        if (!interfaceEvents.movieDone) movieWaits = true;
        if (movieWaits && e.movie < 0 && interfaceEvents.movieDone) e.movie = tick;
        if (e.win < 0 && showWinScreen) e.win = tick;
    };
    Ends played;
    bool soundSeen = false;
    int32_t movieAt = -1;
    for (int i = 0; i < 20; ++i) frame(game);
    ASSERT_EQ(boxes(), 1);
    ASSERT_TRUE(c.sendInterfaceEvent(InterfaceEvent::tutorBoxClosed, 0, 0, EntityHandle()));
    for (int i = 0; i < 300 && played.win < 0; ++i) {
        if (movieAt < 0 && interfaceEvents.pendingMovie == String("movies/dam.bik")) movieAt = world.tick;
        if (movieAt >= 0 && world.tick == movieAt + 10) {
            ASSERT_TRUE(c.sendInterfaceEvent(InterfaceEvent::movieFinished, 0, 0, EntityHandle()));
        }
        frame(game);
        note(played, soundSeen);
    }
    ASSERT_FALSE(c.failed());
    ASSERT_GT(played.box, 0);
    ASSERT_GT(played.sound, played.box);
    ASSERT_GT(played.movie, played.sound);
    ASSERT_EQ(played.win, played.movie);
    const Recording recorded(c.recording);

    // Played again: no interface and nobody sending records.
    resetInterfaceEvents();
    showWinScreen = 0;
    world.handler = nullptr;
    Client replay;
    replay.playRecording(recorded);
    replay.singleStep = 1;
    Ends again;
    soundSeen = false;
    movieWaits = false;
    for (int i = 0; i < 600 && !replay.receivedBatches().empty() && again.win < 0; ++i) {
        std::vector<int16_t> mix(3087 * 2);
        ASSERT_TRUE(platform::mixSoundFrames(mix.data(), 3087));
        soundManager.processEvents();
        world_test::FixedClocks::realMs += 70;
        replay.process();
        note(again, soundSeen);
    }
    EXPECT_FALSE(replay.failed());
    EXPECT_EQ(again.box, played.box);
    EXPECT_EQ(again.sound, played.sound);
    EXPECT_EQ(again.movie, played.movie);
    EXPECT_EQ(again.win, played.win);
}

// The squad goes to the world map: its images in the campaign, the
// campaign's current mission empty, the root window closed.
TEST_F(MissionFlow, ASecondMissionEndsOnTheWorldMap) {
    for (const char* tag : {"ann", "bea"}) actor(tag, Vec3(4.0f, 0.0f, 4.0f), 1);
    auto end = make<ActionEndMission>();
    end->exitTo = String("World Map");
    add(triggerOf(props(make<ConditionAlways>(), std::move(end)), false, "leave"));
    ASSERT_TRUE(world.save(String("missions/second.msn"), nullptr, false, nullptr));
    ASSERT_TRUE(world.loadFile(String("missions/second.msn"), true, nullptr, false, nullptr));
    ASSERT_TRUE(world.startMission());  // the squad takes its members
    world.players[1].human = 1;         // as the lobby's slot makes it
    ASSERT_EQ(world.players[1].memberCount(), 2);
    campaign.currentMission = String("missions/second.msn");
    campaign.clearStoredEntities();
    // A campaign's mission: the world map follows, not the win picture.
    campaign.coreMissions.emplace_back();
    net_test::LocalGame game(world);
    for (int i = 0; i < 10 && window.calls.empty(); ++i) frame(game);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"closeWindow 16"}));
    ASSERT_EQ(campaign.carriedEntities.size(), 2u);
    EXPECT_TRUE(campaign.currentMission.isEmpty());
    std::vector<EntityHandle> left;
    for (const char* tag : {"ann", "bea"}) world.findByName(String(tag), left);
    for (EntityHandle h : left) EXPECT_TRUE(world.entityFromHandle(h)->deleted || world.entityFromHandle(h) == world.nullEntity);
    EXPECT_EQ(showWinScreen, 0);
    EXPECT_EQ(showDeathScreen, 0);
    campaign.coreMissions.clear();
}

}  // namespace
