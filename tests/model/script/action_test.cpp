// The mission flow and presentation actions: their schemas and
// descriptions, and what each does on a kit World with a recording handler,
// a recording root window and the sound manager on the device-less mixer.
#include <gtest/gtest.h>

#include <cstring>

#include "model/campaign/after_game.h"
#include "model/options/options.h"
#include "tests/model/core/rules_test_util.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "tests/model/net/net_test_kit.h"
#include "morvane/sound/sound_manager.h"
#include "script_test_kit.h"
#include "support/deviceless_sound.h"
#include "support/warning_capture.h"
#include "tools/sound/sound_fixtures.h"

namespace action_test {

using namespace script_test;
using world_test::place;
using world_test::TestActor;

// The handler's centreView with the player and the point.
class ViewHandler : public world_test::RecordingHandler {
public:
    void centreView(Player* p, const Vec3* at) override {
        views.push_back(std::to_string(theWorld->players.empty() ? -1 : int(p - &theWorld->players[0])) + " " +
                        std::to_string(int(at->x)) + " " + std::to_string(int(at->z)));
    }
    std::vector<std::string> views;
};

struct Play {
    int32_t key;
    std::string name;
    bool loop;
    int32_t type;
    bool operator==(const Play&) const = default;
};

// Three players (0 the scenery, 1 "Ann", 2 "Bob"), the speech file
// "missions/m1/speech.txt" with its texts, and every playSample request
// written down.
class Actions : public ScriptTest {
protected:
    Actions() {
        world.players.resize(3);
        std::strcpy(world.players[1].name, "Ann");
        std::strcpy(world.players[2].name, "Bob");
        world.handler = &handler;
        world.speechFile = String("missions/m1/speech.txt");
        const char* const texts[][2] = {{"intro", "Welcome"}, {"title_intro", "Briefing"}, {"untitled", "Alone"},
                                        {"plain", "Plain"},   {"title_plain", "***"},      {"line1", "Halt!"}};
        for (const auto& t : texts) world.speechTexts.insert(String(t[0]), String(t[1]));
        SoundManager::playObserver = [this](int32_t key, const String& name, bool loop, int32_t type) {
            plays.push_back(Play{key, name.c_str(), loop, type});
        };
    }
    ~Actions() override {
        SoundManager::playObserver = nullptr;
        world.handler = nullptr;
    }
    Entity* tagged(const char* tag, const Vec3& at = Vec3()) {
        TestActor* e = world_test::make<TestActor>(tag);
        e->tagName = tag;
        place(*e, at);
        world.addTag(String(tag), e->selfHandle);
        return e;
    }
    // Runs the action's first update, as a trigger does.
    static bool startAndPoll(TriggerAction& a) { return a.update(); }
    template <class T>
    static std::unique_ptr<T> readBack(const std::string& bytes) {
        std::unique_ptr<TriggerProperty> p;
        readBytes(bytes, [&](BIStream& in) {
            p = triggerPropertyRegistry().read(in, String("t"));
            return p != nullptr;
        });
        return std::unique_ptr<T>(dynamic_cast<T*>(p.release()));
    }

    ViewHandler handler;
    RecordingWindow window;
    std::vector<Play> plays;
};

// ---- Schemas and descriptions ----

TEST_F(Actions, KeysDescriptionsAndPollIntervalsOfEveryClass) {
    ActionCenterView center;
    center.players.player = 1;
    center.unit = String("hero");
    ActionDisplayWorldText text;
    text.label = String("intro");
    ActionEntitySpeek speek;
    speek.unit = String("hero");
    speek.key = String("line1");
    ActionEntityChat chat;
    chat.unit = String("guard");
    ActionSetSpeech speech;
    speech.unit = String("guard");
    speech.speechNode = String("Gate");
    ActionPlayWav wav;
    wav.fileName = String("sounds/hum.wav");
    ActionPlayBink bink;
    bink.movie = String("movies/end.bik");
    ActionEndMission end;
    ActionToggleExitGrids gridsOff, gridsOn;
    gridsOn.on = true;
    ActionSetMissionState visited, odd;
    visited.mission = String("Dam");
    visited.state = 2;
    odd.mission = String("Dam");
    odd.state = 7;
    ActionStartCombatMode combat;
    ActionStartCombatMode forcedCombat;
    forcedCombat.whateverTheOption = true;
    using Keys = std::vector<std::string>;
    // The editor sees the class fields; the four base fields are only stored.
    auto with = [](Keys k) { return k; };
    const Keys base;
    const struct {
        TriggerAction* a;
        Keys keys;
        const char* text;
        float poll;
    } cases[] = {
        {&center, with({"Player", "on Unit"}), "Center View for Ann on hero", 0.0f},
        {&text, with({"Text Label"}), "Display Text intro", 0.0f},
        {&speek, with({"Unit", "will say"}), "Entity 'hero' will say 'line1'", 0.0f},
        {&chat, with({"Unit"}), "Entity guard will chat", 0.0f},
        {&speech, with({"Set Unit", "to Speech Node", "and Chat Node"}), "Set Speech for unit 'guard' to 'Gate'", 3.0f},
        {&wav, with({"Filename", "Sound Id", "Set Unit"}), "Play Sound: sounds/hum.wav", 0.0f},
        {&bink, with({"Bink File"}), "Play Bink Movie: movies/end.bik", 0.0f},
        {&end, with({"Exit to"}), "End Mission", 3.0f},
        {&gridsOff, with({"Exit Grids On"}), "Turn Exit Grids 'Off'", 3.0f},
        {&gridsOn, with({"Exit Grids On"}), "Turn Exit Grids 'On'", 3.0f},
        {&visited, with({"Set Mission", "State"}), "Set Mission 'Dam' to 'Visited'", 3.0f},
        {&odd, with({"Set Mission", "State"}), "Set Mission 'Dam' to ''", 3.0f},
        {&combat, with({"Whatever The Option"}), "Start Combat Mode", 0.0f},
        {&forcedCombat, with({"Whatever The Option"}), "Start Combat Mode whatever the option", 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(keysOf(*c.a), c.keys);
        EXPECT_EQ(c.a->description(), String(c.text));
        EXPECT_EQ(c.a->pollInterval(), c.poll);
        EXPECT_TRUE(c.a->isAction());
        EXPECT_FALSE(c.a->isHidden());
        c.a->started = true;
        EXPECT_NE(propertyBytes(*c.a).find("started"), std::string::npos);
    }
    EXPECT_EQ(describedField(center, "on Unit").type, recordTypeOfKind(KindUnit));
    EXPECT_EQ(describedField(wav, "Filename").type, recordTypeOfKind(KindSoundFile));
    EXPECT_EQ(describedField(wav, "Set Unit").type, recordTypeOfKind(KindUnit));
    EXPECT_EQ(describedField(bink, "Bink File").type, recordTypeOfKind(KindText));
}

TEST_F(Actions, ConstructorAndStreamDefaults) {
    ActionPlayWav wav;
    ActionSetSpeech speech;
    ActionEndMission end;
    ActionCenterView center;
    EXPECT_EQ(wav.soundId, 1000);
    EXPECT_TRUE(speech.speechNode.isEmpty() && speech.chatNode.isEmpty());
    EXPECT_TRUE(end.exitTo.isEmpty());
    EXPECT_EQ(center.players.mode, 1);
    EXPECT_EQ(center.players.player, 0);
    // A record without keys gives the stream's defaults.
    ActionStartCombatMode none;
    const std::string noKeys = propertyBytes(none).substr(4 + 17);  // without the key "Start Combat Mode"
    wav.soundId = 5;
    for (TriggerProperty* p : std::initializer_list<TriggerProperty*>{&wav, &speech, &end})
        readBytes(noKeys, [&](BIStream& in) { return EntityStream::readBinary(*p, in, false); });
    EXPECT_EQ(wav.soundId, 1000);
    EXPECT_EQ(speech.speechNode, String("None"));
    EXPECT_EQ(speech.chatNode, String("None"));
    EXPECT_EQ(end.exitTo, String("Main Menu"));
}

TEST_F(Actions, MissionStateIsStreamedAsItsText) {
    const struct {
        int32_t state;
        const char* text;
    } cases[] = {{0, "Covered"}, {1, "UnCovered"}, {2, "Visited"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ActionSetMissionState a;
        a.state = c.state;
        const std::string bytes = propertyBytes(a);
        // The default text is left out of the record.
        EXPECT_EQ(bytes.find(c.text) != std::string::npos, c.state != 0);
        auto back = readBack<ActionSetMissionState>(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->state, c.state);
        EXPECT_EQ(propertyBytes(*back), bytes);
    }
    // A text that is none of the three leaves the number as it was.
    ActionSetMissionState a;
    a.state = 1;
    std::string bytes = propertyBytes(a);
    bytes.replace(bytes.find("UnCovered"), 9, "Uncovered");
    ActionSetMissionState b;
    b.state = 2;
    readBytes(bytes.substr(4 + 17), [&](BIStream& in) { return EntityStream::readBinary(b, in, false); });
    EXPECT_EQ(b.state, 2);
}

TEST_F(Actions, ChoiceListsOnlyInTheEditor) {
    for (int i = 0; i < 20; ++i) {
        SpeechNode n;
        n.nodeKind = uint8_t(i % 2);
        n.name = String("Node ") + std::to_string(i).c_str();
        world.speechNodes.push_back(n);
    }
    ActionEndMission end;
    ActionSetMissionState state;
    ActionSetSpeech speech;
    ActionDisplayWorldText text;
    ActionEntitySpeek speek;
    auto allowed = [&](TriggerProperty& p, const char* key, int32_t height) {
        const EntityStreamField f = describedField(p, key);
        EXPECT_EQ(f.type, recordTypeOfKind(KindChoice)) << key;
        EXPECT_EQ(f.listHeight, height) << key;
        std::vector<std::string> out;
        for (const String& a : f.allowed) out.push_back(a.c_str());
        return out;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(allowed(end, "Exit to", 77), (Texts{"Main Menu", "World Map", "Death Screen", "Win Screen"}));
    EXPECT_EQ(allowed(state, "State", 59), (Texts{"Covered", "UnCovered", "Visited"}));
    // "None" and ten nodes of each kind: 203 high.
    const Texts speeches = allowed(speech, "to Speech Node", 203);
    ASSERT_EQ(speeches.size(), 11u);
    EXPECT_EQ(speeches[0], "None");
    EXPECT_EQ(speeches[1], "Node 1");
    EXPECT_EQ(allowed(speech, "and Chat Node", 203)[1], "Node 0");
    // Eleven more nodes of each kind reach the cap.
    for (int i = 20; i < 42; ++i) {
        SpeechNode n;
        n.nodeKind = uint8_t(i % 2);
        n.name = String("Node ") + std::to_string(i).c_str();
        world.speechNodes.push_back(n);
    }
    EXPECT_EQ(allowed(speech, "to Speech Node", 300).size(), 22u);
    EXPECT_EQ(allowed(text, "Text Label", 6 * 18 + 5).size(), 6u);
    EXPECT_EQ(allowed(speek, "will say", 6 * 18 + 5).size(), 6u);
    // Files carry the value only.
    end.exitTo = String("Win Screen");
    EXPECT_EQ(propertyBytes(end).find("Main Menu"), std::string::npos);
}

// A wait on the interface that was running when its record was written
// starts again when read; a finished one stays finished.
TEST_F(Actions, RunningWaitsStartAgainWhenRead) {
    ActionDisplayWorldText text;
    ActionPlayWav wav;
    ActionPlayBink bink;
    ActionWait wait;
    for (TriggerAction* a : std::initializer_list<TriggerAction*>{&text, &wav, &bink, &wait}) {
        SCOPED_TRACE(a->name().c_str());
        const bool restarts = a != &wait;
        for (bool finished : {false, true}) {
            a->started = true;
            a->finished = finished;
            a->blocking = true;
            auto back = a->copy();
            auto* read = dynamic_cast<TriggerAction*>(back.get());
            ASSERT_TRUE(read);
            EXPECT_EQ(read->started, finished || !restarts);
            EXPECT_EQ(read->finished, finished);
            EXPECT_TRUE(read->blocking);
        }
    }
}

// ---- Display World Text ----

TEST_F(Actions, DisplayWorldTextShowsTheBoxAndPlaysTheVoice) {
    const struct {
        const char* label;
        const char* box;
    } cases[] = {
        {"intro", "messageBox Briefing Welcome"},
        {"untitled", "messageBox ??? Alone"},
        {"plain", "messageBox *** Plain"},  // the window shows the text alone
        {"missing", "messageBox ??? "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        handler.calls.clear();
        plays.clear();
        interfaceEvents.tutorBoxClosed = 1;
        ActionDisplayWorldText a;
        a.label = String(c.label);
        EXPECT_FALSE(startAndPoll(a));
        EXPECT_EQ(interfaceEvents.tutorBoxClosed, 0);
        EXPECT_EQ(handler.calls, (std::vector<std::string>{c.box}));
        EXPECT_EQ(plays, (std::vector<Play>{{77777, std::string("missions/m1/") + c.label + ".mp3", false, 1}}));
    }
}

TEST_F(Actions, VoicesOnlyFromDataNamesInTheSpeechFolder) {
    const struct {
        const char* speechFile;
        const char* key;
        bool plays;
    } cases[] = {
        {"missions/m1/speech.txt", "intro", true},
        {"", "intro", false},            // no speech file
        {"speech.txt", "intro", false},  // no folder
        {"missions/m1/speech.txt", "../../x", false},
        {"missions/m1/speech.txt", "c:x", false},
        {"missions/m1/speech.txt", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.speechFile) + " " + c.key);
        plays.clear();
        world.speechFile = String(c.speechFile);
        ActionEntitySpeek a;
        a.key = String(c.key);
        EXPECT_TRUE(startAndPoll(a));
        EXPECT_EQ(plays.size(), c.plays ? 1u : 0u);
    }
}

// The box closes through a code-1 record sent as the tutor box does; the
// wait ends at the first poll after the record has executed, not when the
// box closed. A blocking one holds the later actions back; a non-blocking
// one lets them run at once and keeps its trigger fired until it ends. Two
// texts due at once come one after the other: the second waits, unshown,
// until the first one's box has closed, and each close ends one wait.
TEST_F(Actions, DisplayWorldTextWaitsForTheRecord) {
    net_test::LocalGame game(world);
    struct Case {
        Trigger* trigger;
        ActionDisplayWorldText* text;
        std::shared_ptr<ProbeAction::Counts> counts;
    };
    std::vector<Case> cases;
    for (bool blocking : {true, false}) {
        auto text = make<ActionDisplayWorldText>();
        text->label = String(blocking ? "intro" : "plain");
        text->blocking = blocking;
        ActionDisplayWorldText* shown = text.get();
        auto probe = make<ProbeAction>();
        auto counts = probe->counts;
        cases.push_back({add(triggerOf(props(make<ConditionAlways>(), std::move(text), std::move(probe)))), shown,
                         counts});
    }
    for (int i = 0; i < 10; ++i) game.frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text->blocking);
        ASSERT_TRUE(holds(c.trigger));
        EXPECT_FALSE(c.text->finished);
        EXPECT_TRUE(c.trigger->fired);
        EXPECT_EQ(c.counts->starts, c.text->blocking ? 0 : 1);
    }
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"messageBox Briefing Welcome"}));
    for (size_t box = 0; box < cases.size(); ++box) {
        SCOPED_TRACE(box);
        // Closed locally: nothing finishes until the record executes.
        ASSERT_TRUE(game.client.sendInterfaceEvent(InterfaceEvent::tutorBoxClosed, 0, 0, EntityHandle()));
        int32_t closedAt = -1, endedAt = -1;
        for (int i = 0; i < 10 && endedAt < 0; ++i) {
            const int32_t tick = world.tick;
            game.frame();
            if (closedAt < 0 && interfaceEvents.textsClosed == box + 1) closedAt = tick;
            if (!holds(cases[box].trigger)) endedAt = tick;
            else EXPECT_EQ(closedAt, -1);
        }
        ASSERT_GE(closedAt, 0);
        EXPECT_EQ(endedAt, closedAt);
        EXPECT_EQ(cases[box].counts->starts, 1);
        // The next text shows in the same pass; the one after it waits on.
        if (box + 1 < cases.size()) {
            EXPECT_TRUE(holds(cases[box + 1].trigger));
            EXPECT_EQ(handler.calls.back(), "messageBox *** Plain");
        }
    }
    EXPECT_EQ(handler.calls.size(), 2u);
    EXPECT_FALSE(game.client.failed());
}

// A text waiting for the box, earlier in the script than the one shown,
// takes the box in the pass whose close ends the shown one's wait: that
// wait still ends (the close answers the text it closed).
TEST_F(Actions, AWaitingTextEarlierInTheScriptLetsTheShownOneEnd) {
    net_test::LocalGame game(world);
    auto later = make<ActionDisplayWorldText>();
    later->label = String("plain");
    auto when = make<ConditionVariable>();
    when->variable = String("go");
    when->value = String("1");
    Trigger* waiting = add(triggerOf(props(std::move(when), std::move(later))));
    auto first = make<ActionDisplayWorldText>();
    first->label = String("intro");
    Trigger* shown = add(triggerOf(props(make<ConditionAlways>(), std::move(first))));
    for (int i = 0; i < 5; ++i) game.frame();
    world.vars.set(String("go"), String("1"));
    for (int i = 0; i < 20; ++i) game.frame();
    ASSERT_TRUE(holds(waiting) && holds(shown));
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"messageBox Briefing Welcome"}));
    ASSERT_TRUE(game.client.sendInterfaceEvent(InterfaceEvent::tutorBoxClosed, 0, 0, EntityHandle()));
    for (int i = 0; i < 10; ++i) game.frame();
    EXPECT_FALSE(holds(shown));
    EXPECT_TRUE(holds(waiting));
    EXPECT_EQ(handler.calls.back(), "messageBox *** Plain");
}

// Each game starts the interface waits as a fresh program does: a box left
// open or a movie queued in the game before decides nothing in the next, on
// a new mission and on a load alike. A wait read from a saved game shows its
// box again and holds its trigger until that box closes.
TEST_F(Actions, EveryGameStartsTheInterfaceWaitsAfresh) {
    const auto atStart = [] {
        EXPECT_EQ(interfaceEvents.tutorBoxClosed, 1);
        EXPECT_EQ(interfaceEvents.movieDone, 1);
        EXPECT_TRUE(interfaceEvents.pendingMovie.isEmpty());
        EXPECT_TRUE(interfaceEvents.waitedSounds.empty());
        EXPECT_EQ(interfaceEvents.dialogMode, 0u);
    };
    for (bool load : {false, true}) {
        SCOPED_TRACE(load ? "a saved game loaded" : "a new mission");
        world.clear();
        ASSERT_TRUE(world.map.create(MapBox{-64, 0, -64, 64, 64, 64}));
        world.map.mapReady = 1;
        world.handler = &handler;
        world.speechTexts.insert(String("intro"), String("Welcome"));
        net_test::LocalGame game(world);
        auto text = make<ActionDisplayWorldText>();
        text->label = String("intro");
        text->blocking = true;
        auto after = make<ActionSetVariable>();
        after->variable = String("after");
        after->value = String("1");
        add(triggerOf(props(make<ConditionAlways>(), std::move(text), std::move(after))));
        ActionPlayBink movie;
        movie.movie = String("movies/a.bik");
        EXPECT_FALSE(startAndPoll(movie));
        for (int i = 0; i < 10; ++i) game.frame();
        // The game before: a box open, a movie queued, a dialog open.
        ASSERT_EQ(interfaceEvents.tutorBoxClosed, 0);
        ASSERT_EQ(interfaceEvents.movieDone, 0);
        ASSERT_FALSE(interfaceEvents.pendingMovie.isEmpty());
        interfaceEvents.dialogMode = 4;
        ASSERT_TRUE(world.vars.get(String("after")).isEmpty());
        if (!load) {
            world.clear();
            atStart();
            continue;
        }
        // A saved game names its mission, whose map the load reads first.
        worldFileName = "missions/m.msn";
        kit.data.write("missions/m.msn", world_test::worldFileOf(world, false, &game.client));
        const std::string saved = world_test::worldFileOf(world, true, &game.client);
        handler.calls.clear();
        ASSERT_TRUE(world_test::loadSavedGame(world, saved, &game.client));
        atStart();
        world.handler = &handler;
        world.map.mapReady = 1;  // as the game window does once the load is in
        for (int i = 0; i < 10; ++i) game.frame();
        EXPECT_EQ(handler.calls.size(), 1u);  // shown again
        EXPECT_EQ(interfaceEvents.tutorBoxClosed, 0);
        EXPECT_TRUE(world.vars.get(String("after")).isEmpty());
        ASSERT_TRUE(game.client.sendInterfaceEvent(InterfaceEvent::tutorBoxClosed, 0, 0, EntityHandle()));
        for (int i = 0; i < 10; ++i) game.frame();
        EXPECT_EQ(world.vars.get(String("after")), String("1"));
        EXPECT_FALSE(game.client.failed());
    }
}

// ---- Play Wav ----

TEST_F(Actions, PlainPlayWavWaitsForTheWatchersRecord) {
    DevicelessSound sound;
    ASSERT_TRUE(sound.started);
    kit.data.write("sounds/beep.wav", sound_fixtures::asString(sound_fixtures::wave16(
                                          std::vector<int16_t>(4410, 2000), 1, 44100)));  // 0.1 s
    net_test::LocalGame game(world);
    SoundWatcher watcher;
    auto wav = make<ActionPlayWav>();
    wav->fileName = String("sounds/beep.wav");
    ActionPlayWav* playing = wav.get();
    Trigger* t = add(triggerOf(props(make<ConditionAlways>(), std::move(wav))));
    game.frame();
    ASSERT_TRUE(playing->started);
    EXPECT_EQ(plays, (std::vector<Play>{{1000, "sounds/beep.wav", false, 0}}));
    EXPECT_TRUE(soundManager.isPlaying(1000));
    EXPECT_TRUE(waitingForSound(1000));
    int32_t lastWaitedAt = -1, endedAt = -1;
    std::vector<int16_t> mix(3087 * 2);
    for (int i = 0; i < 20 && endedAt < 0; ++i) {
        ASSERT_TRUE(platform::mixSoundFrames(mix.data(), 3087));  // 70 ms
        soundManager.processEvents();  // the end callbacks, as the event loop delivers them
        watcher.poll(game.client);
        const int32_t tick = world.tick;
        game.frame();
        if (waitingForSound(1000)) lastWaitedAt = tick;
        if (!holds(t)) endedAt = tick;
    }
    EXPECT_EQ(watcher.records, 1);
    ASSERT_GT(endedAt, 0);
    // The poll of the tick whose batch removed the key.
    EXPECT_EQ(endedAt, lastWaitedAt + 1);
    EXPECT_FALSE(soundManager.isPlaying(1000));
}

TEST_F(Actions, PositionedPlayWavFinishesInItsStartingUpdate) {
    DevicelessSound sound;
    ASSERT_TRUE(sound.started);
    kit.data.write("sounds/hum.wav", sound_fixtures::asString(sound_fixtures::wave16(
                                         std::vector<int16_t>(44100, 2000), 1, 44100)));
    Entity* a = tagged("radio", Vec3(4.0f, 0.0f, 8.0f));
    world_test::make<TestActor>("other");
    Entity* b = tagged("radio", Vec3(12.0f, 0.0f, 2.0f));
    ActionPlayWav wav;
    wav.fileName = String("sounds/hum.wav");
    wav.unit = String("radio");
    EXPECT_TRUE(startAndPoll(wav));
    EXPECT_TRUE(interfaceEvents.waitedSounds.empty());
    std::vector<std::string> records;
    for (const SampleRecord& r : soundManager.records)
        records.push_back(std::to_string(r.key) + " " + std::to_string(r.is3D) + " " + std::to_string(int(r.position.x)) +
                          " " + std::to_string(int(r.position.z)) + " " + std::to_string(r.loop) + " " +
                          std::to_string(r.type));
    EXPECT_EQ(records, (std::vector<std::string>{std::to_string(a->selfHandle.index) + " 1 4 8 0 0",
                                                 std::to_string(b->selfHandle.index) + " 1 12 2 0 0"}));
}

TEST_F(Actions, PlayWavWithABadNamePlaysNothingAndDoesNotWait) {
    for (const char* name : {"", "../sounds/x.wav", "/etc/x.wav", "c:x.wav"}) {
        SCOPED_TRACE(name);
        plays.clear();
        ActionPlayWav wav;
        wav.fileName = String(name);
        wav.soundId = -5;
        EXPECT_TRUE(startAndPoll(wav));
        EXPECT_TRUE(plays.empty());
        EXPECT_TRUE(interfaceEvents.waitedSounds.empty());
    }
}

// ---- Center View, Entity Chat, Set Speech, Entity Speek ----

TEST_F(Actions, CenterViewCentresEverySelectedPlayer) {
    tagged("hero", Vec3(8.0f, 0.0f, 12.0f));
    tagged("hero", Vec3(40.0f, 0.0f, 40.0f));
    ActionCenterView a;
    a.unit = String("hero");
    a.players.mode = 0;
    EXPECT_TRUE(startAndPoll(a));
    EXPECT_EQ(handler.views, (std::vector<std::string>{"0 8 12", "1 8 12", "2 8 12"}));
    handler.views.clear();
    ActionCenterView one;
    one.unit = String("hero");
    one.players.player = 2;
    EXPECT_TRUE(startAndPoll(one));
    EXPECT_EQ(handler.views, (std::vector<std::string>{"2 8 12"}));
}

TEST_F(Actions, ActionsWithoutTheirUnitWarnAndFinish) {
    tagged("other");
    ActionCenterView center;
    ActionEntityChat chat;
    ActionSetSpeech speech;
    for (TriggerAction* a : std::initializer_list<TriggerAction*>{&center, &chat, &speech}) {
        for (const char* tag : {"", "nobody"}) {
            SCOPED_TRACE(std::string(a->name().c_str()) + " '" + tag + "'");
            a->reset();
            if (auto* c = dynamic_cast<ActionCenterView*>(a)) c->unit = String(tag);
            if (auto* c = dynamic_cast<ActionEntityChat*>(a)) c->unit = String(tag);
            if (auto* c = dynamic_cast<ActionSetSpeech*>(a)) c->unit = String(tag);
            WarningCapture warnings;
            EXPECT_TRUE(startAndPoll(*a));
            ASSERT_EQ(warnings.count(), 1u);
            EXPECT_TRUE(warnings.saw("script did not specify a unit - aborting"));
            EXPECT_TRUE(warnings.saw("script/trigger_action"));
        }
    }
    EXPECT_TRUE(handler.views.empty());
}

TEST_F(Actions, EntitySpeekTalksThroughTheRootWindow) {
    tagged("hero", Vec3(8.0f, 0.0f, 12.0f));
    ActionEntitySpeek a;
    a.unit = String("hero");
    a.key = String("line1");
    EXPECT_TRUE(startAndPoll(a));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"setMode 10", "setSpeechText Halt!", "setCamera 8 0 12"}));
    const std::vector<Play> voice = {{77777, "missions/m1/line1.mp3", false, 1}};
    EXPECT_EQ(plays, voice);
    // No entity, or no root window: only the voice.
    for (bool withWindow : {true, false}) {
        SCOPED_TRACE(withWindow);
        window.calls.clear();
        plays.clear();
        ScriptWindow::current = withWindow ? &window : nullptr;
        ActionEntitySpeek b;
        b.unit = String(withWindow ? "nobody" : "hero");
        b.key = String("line1");
        EXPECT_TRUE(startAndPoll(b));
        EXPECT_TRUE(window.calls.empty());
        EXPECT_EQ(plays, voice);
    }
}

class RealActors : public Actions {
protected:
    void SetUp() override {
        ASSERT_TRUE(rules_test::loadGameData());
        ASSERT_TRUE(world.map.create(MapBox{-256, 0, -256, 256, 256, 256}));
    }
    Actor* actor(const char* tag) {
        auto* a = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
        EXPECT_NE(a, nullptr);
        if (!a) return nullptr;
        a->status_.hitPoints = 10;
        a->tagName = tag;
        world.addTag(String(tag), a->selfHandle);
        return a;
    }
};

// A squad's tag names its spawn point first, then its members: the view
// goes to the first living member.
TEST_F(RealActors, CenterViewGoesToTheFirstLivingTaggedActor) {
    auto* spawn = dynamic_cast<world_test::TestEntity*>(tagged("squad", Vec3(10.0f, 0.0f, 10.0f)));
    ASSERT_NE(spawn, nullptr);
    spawn->alive = false;  // a marker
    Actor* dead = actor("squad");
    Actor* alive = actor("squad");
    ASSERT_TRUE(dead && alive);
    dead->status_.hitPoints = 0;
    dead->position = Vec3(30.0f, 0.0f, 30.0f);
    alive->position = Vec3(22.0f, 0.0f, 24.0f);
    ASSERT_FALSE(dead->isAlive());
    ASSERT_TRUE(alive->isAlive());
    ActionCenterView a;
    a.unit = String("squad");
    a.players.player = 1;
    EXPECT_TRUE(startAndPoll(a));
    EXPECT_EQ(handler.views, (std::vector<std::string>{"1 22 24"}));
}

TEST_F(RealActors, SetSpeechSetsBothNodesOfActorsOnly) {
    Actor* a = actor("guard");
    Entity* other = tagged("guard");
    Actor* b = actor("guard");
    ASSERT_TRUE(a && b);
    ActionSetSpeech s;
    s.unit = String("guard");
    s.speechNode = String("Gate");
    s.chatNode = String("Idle");
    EXPECT_TRUE(startAndPoll(s));
    for (Actor* x : {a, b}) {
        EXPECT_EQ(x->speechNode(), String("Gate"));
        EXPECT_EQ(x->chatNode(), String("Idle"));
    }
    EXPECT_TRUE(other->chatNode().isEmpty());
    // The streamed default "None" is set as it is.
    ActionStartCombatMode none;
    ActionSetSpeech back;
    readBytes(propertyBytes(none).substr(4 + 17), [&](BIStream& in) { return EntityStream::readBinary(back, in, false); });
    back.unit = String("guard");
    EXPECT_TRUE(startAndPoll(back));
    EXPECT_EQ(a->speechNode(), String("None"));
    EXPECT_EQ(a->chatNode(), String("None"));
}

// ---- Play Bink Movie ----

TEST_F(Actions, PlayBinkHandsTheMovieToTheRootWindowAndWaitsForTheRecord) {
    for (bool withWindow : {true, false}) {
        SCOPED_TRACE(withWindow);
        ScriptWindow::current = withWindow ? &window : nullptr;
        window.calls.clear();
        world.triggers.clear();
        auto bink = make<ActionPlayBink>();
        bink->movie = String("movies/end.bik");
        ActionPlayBink* movie = bink.get();
        Trigger* t = add(triggerOf(props(make<ConditionAlways>(), std::move(bink))));
        runTicks(1);
        EXPECT_EQ(interfaceEvents.pendingMovie, String("movies/end.bik"));
        EXPECT_EQ(interfaceEvents.movieDone, 0);
        EXPECT_EQ(window.calls, withWindow ? std::vector<std::string>{"startMovieTimer 1"} : std::vector<std::string>{});
        runTicks(5);
        EXPECT_TRUE(holds(t));
        EXPECT_FALSE(movie->finished);
        // The record runs at the start of a tick; that tick's pass ends the wait.
        executeRecord(world, InterfaceEvent::movieFinished);
        runTicks(1);
        EXPECT_FALSE(holds(t));
    }
    // A name that is not a data name queues no movie and still waits.
    for (const char* name : {"", "../movies/end.bik", "c:end.bik"}) {
        SCOPED_TRACE(name);
        ActionPlayBink b;
        b.movie = String(name);
        interfaceEvents.pendingMovie = String("old.bik");
        EXPECT_FALSE(startAndPoll(b));
        EXPECT_TRUE(interfaceEvents.pendingMovie.isEmpty());
        executeRecord(world, InterfaceEvent::movieFinished);
        world.tickTime += 0.07f;
        EXPECT_TRUE(b.update());
    }
}

// Each peer's interface differs: the three waits end at once.
TEST_F(Actions, WithTwoHumanPlayersTheWaitsEndInTheirStartingUpdate) {
    world.players[1].human = world.players[2].human = 1;
    ActionDisplayWorldText text;
    text.label = String("intro");
    ActionPlayWav wav;
    wav.fileName = String("sounds/beep.wav");
    ActionPlayBink bink;
    bink.movie = String("movies/end.bik");
    for (TriggerAction* a : std::initializer_list<TriggerAction*>{&text, &wav, &bink}) {
        SCOPED_TRACE(a->name().c_str());
        EXPECT_TRUE(startAndPoll(*a));
    }
    // The box and the sound still show; the movie is not queued.
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"messageBox Briefing Welcome"}));
    EXPECT_EQ(plays.size(), 2u);
    EXPECT_TRUE(interfaceEvents.waitedSounds.empty());
    EXPECT_TRUE(interfaceEvents.pendingMovie.isEmpty());
    EXPECT_TRUE(window.calls.empty());
}

// ---- End Mission ----

class EndMission : public RealActors {
protected:
    // Player 1's squad of two actors.
    void squad() {
        for (const char* tag : {"ann", "bea"}) {
            Actor* a = actor(tag);
            ASSERT_TRUE(a);
            a->playerIndex = 1;
            world.players[1].members.push_back(a->selfHandle);
            members.push_back(a->selfHandle);
        }
    }
    void end(const char* exitTo) {
        ActionEndMission a;
        a.exitTo = String(exitTo);
        EXPECT_TRUE(startAndPoll(a));
    }
    std::vector<EntityHandle> members;
};

TEST_F(EndMission, EachExitSetsTheEndOfGameStateAndCloses) {
    const struct {
        const char* exitTo;
        uint8_t death, win;
    } cases[] = {
        {"Win Screen", 0, 1}, {"Death Screen", 1, 0}, {"Main Menu", 0, 0}, {"win screen", 0, 0}, {"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitTo);
        showDeathScreen = showWinScreen = 0;
        queuedMovie = String("outro.bik");
        window.calls.clear();
        campaign.currentMission = String("missions/m1.msn");
        end(c.exitTo);
        EXPECT_EQ(showDeathScreen, c.death);
        EXPECT_EQ(showWinScreen, c.win);
        EXPECT_TRUE(queuedMovie.isEmpty());
        EXPECT_EQ(window.calls, (std::vector<std::string>{"closeWindow 16"}));
        EXPECT_EQ(campaign.currentMission, String("missions/m1.msn"));
    }
}

// A game's first ending stands: the squad-lost trigger that fires after the
// win (the warlord's fall and a member's death in one frame) shows no lose
// picture, and a win after the loss shows no win picture.
TEST_F(EndMission, TheFirstEndingOfAGameStands) {
    const struct {
        const char *first, *second;
        uint8_t death, win;
    } cases[] = {{"Win Screen", "Death Screen", 0, 1}, {"Death Screen", "Win Screen", 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        showDeathScreen = showWinScreen = 0;
        end(c.first);
        end(c.second);
        EXPECT_EQ(showDeathScreen, c.death);
        EXPECT_EQ(showWinScreen, c.win);
    }
    showDeathScreen = showWinScreen = 0;
}

// Going on to the world map is a win: outside a campaign (the title's
// missions, where no map follows) it sets the win picture's flag; within a
// campaign the map follows and no picture.
TEST_F(EndMission, WorldMapOutsideACampaignShowsTheWinPicture) {
    squad();
    world.players[1].human = 1;
    for (const bool inCampaign : {false, true}) {
        SCOPED_TRACE(inCampaign ? "in a campaign" : "outside a campaign");
        showDeathScreen = showWinScreen = 0;
        campaign.coreMissions.clear();
        if (inCampaign) campaign.coreMissions.emplace_back();
        end("World Map");
        EXPECT_EQ(showWinScreen, inCampaign ? 0 : 1);
        EXPECT_EQ(showDeathScreen, 0);
    }
    campaign.coreMissions.clear();
    showDeathScreen = showWinScreen = 0;
}

// Two lobby sides: each window shows its own side's ending, the win while
// its squad stands, whichever exit the script names; one side alone (or a
// window that seats nobody) shows the exit as named.
TEST_F(EndMission, InAGameOfTwoSidesEachWindowShowsItsOwnSidesEnding) {
    squad();
    world.players.resize(3);
    for (uint32_t n : {1u, 2u}) {
        world.players[n].used = 1;
        world.players[n].playerId = n + 10;
    }
    // Player 1's squad stands, player 2's has none standing.
    const struct {
        const char* exitTo;
        uint32_t seat;
        bool twoSides;
        uint8_t death, win;
    } cases[] = {
        {"Win Screen", 11, true, 0, 1},  {"Death Screen", 11, true, 0, 1}, {"Win Screen", 12, true, 1, 0},
        {"Death Screen", 12, true, 1, 0}, {"Main Menu", 12, true, 0, 0},   {"Death Screen", 0, true, 1, 0},
        {"Win Screen", 12, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.exitTo) + " at " + std::to_string(c.seat));
        showDeathScreen = showWinScreen = 0;
        window.playerId = c.seat;
        world.players[2].used = c.twoSides ? 1 : 0;
        end(c.exitTo);
        EXPECT_EQ(showDeathScreen, c.death);
        EXPECT_EQ(showWinScreen, c.win);
    }
    showDeathScreen = showWinScreen = 0;
}

TEST_F(EndMission, WorldMapStoresTheLocalSquadBeforeTheClose) {
    squad();
    world.players[1].human = 1;
    campaign.currentMission = String("missions/m1.msn");
    campaign.clearStoredEntities();
    end("World Map");
    ASSERT_EQ(campaign.carriedEntities.size(), 2u);
    for (EntityHandle h : members) EXPECT_EQ(world.entityFromHandle(h), world.nullEntity);
    EXPECT_TRUE(campaign.currentMission.isEmpty());
    EXPECT_EQ(window.calls, (std::vector<std::string>{"closeWindow 16"}));
    // The images come back as the squad, in order.
    world.flushDeletes();
    std::vector<std::string> tags;
    for (const RefPtr<File>& f : campaign.carriedEntities) {
        f->seek(0);
        BIStream in(f.get(), Stream::Attach::share);
        EntityHandle h = EntityRegistry::createFromStream(in);
        tags.push_back(world.entityFromHandle(h)->getTagName().c_str());
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"ann", "bea"}));
}

TEST_F(EndMission, WorldMapWithoutALocalPlayerStoresNothingButStillEnds) {
    squad();
    for (int humans : {0, 2}) {
        SCOPED_TRACE(humans);
        world.players[1].human = humans > 0;
        world.players[2].human = humans > 1;
        window.calls.clear();
        queuedMovie = String("outro.bik");
        campaign.currentMission = String("missions/m1.msn");
        end("World Map");
        EXPECT_TRUE(campaign.carriedEntities.empty());
        for (EntityHandle h : members) EXPECT_NE(world.entityFromHandle(h), world.nullEntity);
        EXPECT_EQ(campaign.currentMission, String("missions/m1.msn"));
        EXPECT_TRUE(queuedMovie.isEmpty());
        EXPECT_EQ(window.calls, (std::vector<std::string>{"closeWindow 16"}));
    }
}

// Whether a window exists is local state: the game state changes alike.
TEST_F(EndMission, WithoutARootWindowTheSameStateChangesAndNoClose) {
    squad();
    world.players[1].human = 1;
    ScriptWindow::current = nullptr;
    queuedMovie = String("outro.bik");
    campaign.currentMission = String("missions/m1.msn");
    end("World Map");
    end("Death Screen");
    EXPECT_EQ(campaign.carriedEntities.size(), 2u);
    EXPECT_TRUE(campaign.currentMission.isEmpty());
    // Outside a campaign the world map is a win, and the game's first
    // ending stands.
    EXPECT_EQ(showWinScreen, 1);
    EXPECT_EQ(showDeathScreen, 0);
    EXPECT_TRUE(queuedMovie.isEmpty());
    EXPECT_TRUE(window.calls.empty());
}

// ---- Exit grids, mission states, combat ----

TEST_F(Actions, ToggleExitGridsSetsTheWorldsFlag) {
    ActionToggleExitGrids on, off;
    on.on = true;
    EXPECT_TRUE(startAndPoll(on));
    EXPECT_EQ(world.exitGrids, 1);
    EXPECT_TRUE(startAndPoll(off));
    EXPECT_EQ(world.exitGrids, 0);
}

TEST_F(Actions, SetMissionStateFindsTheCoreMissionByExactName) {
    ActionSetMissionState a;
    a.mission = String("Dam");
    a.state = 2;
    EXPECT_TRUE(startAndPoll(a));  // no campaign: nothing
    campaign.coreMissions.resize(2);
    campaign.coreMissions[0].name = String("Bridge");
    campaign.coreMissions[1].name = String("Dam");
    const struct {
        const char* name;
        int32_t state;
        int32_t bridge, dam;
    } cases[] = {{"Dam", 2, 0, 2}, {"Bridge", 1, 1, 2}, {"dam", 0, 1, 2}, {"", 0, 1, 2}, {"Dam", 7, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.state));
        ActionSetMissionState s;
        s.mission = String(c.name);
        s.state = c.state;
        EXPECT_TRUE(startAndPoll(s));
        EXPECT_EQ(campaign.coreMissions[0].state, c.bridge);
        EXPECT_EQ(campaign.coreMissions[1].state, c.dam);
    }
}

// The option decides, unless the action starts turns whatever it says (a
// mission that teaches turns); the flag survives the record.
TEST_F(RealActors, StartCombatModeFollowsTheTurnBasedOption) {
    Actor* a = actor("ann");
    ASSERT_TRUE(a);
    place(*a, Vec3(4.0f, 0.0f, 4.0f));
    for (bool forced : {false, true})
        for (bool turnBased : {false, true}) {
            SCOPED_TRACE(std::string(forced ? "forced, " : "") + (turnBased ? "on" : "off"));
            world.realTime = 1;
            world.combatants.clear();
            options.game.turnBased = turnBased;
            ActionStartCombatMode s;
            s.whateverTheOption = forced;
            auto back = readBack<ActionStartCombatMode>(propertyBytes(s));
            ASSERT_TRUE(back);
            EXPECT_TRUE(startAndPoll(*back));
            EXPECT_EQ(world.realTime, turnBased || forced ? 0 : 1);
        }
    options.game.turnBased = 0;
}

}  // namespace action_test
