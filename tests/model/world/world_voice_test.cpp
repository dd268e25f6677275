// Voiced speech lines through a running sound manager (the library's
// deviceless mixer): the voice file, its key, a new line cutting the old,
// and a line whose voice file is missing.
#include <gtest/gtest.h>

#include "tests/model/world/world_test_kit.h"
#include "morvane/sound/sound_cache.h"
#include "morvane/sound/sound_manager.h"
#include "platform/sound/sound_library.h"
#include "support/deviceless_sound.h"
#include "tools/sound/sound_fixtures.h"

using namespace world_test;

namespace {

// Gives the world a speech file, texts for three keys and voice files for only two of them, so a
// test picks the outcome by key: "a" and "b" can sound, "c" has text alone. The two waves hold
// constant samples of 3000 and -3000.
class VoicedSpeech : public WorldTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(sound.started);
        world.handler = &handler;
        world.speechFile = String("voices/m1.txt");
        for (const char* k : {"a", "b", "c"}) world.speechTexts.insert(String(k), String("line ") + k);
        // WAV images under the ".mp3" names the lines ask for; "c" has none.
        for (const char* k : {"a", "b"})
            kit.data.write(std::string("voices/") + k + ".mp3",
                           sound_fixtures::asString(sound_fixtures::wave16(
                               std::vector<int16_t>(44100, k[0] == 'a' ? 3000 : -3000), 1, 44100)));
    }
    // The handler is a member of this fixture and is destroyed before the base class's members, so
    // the world must stop pointing at it here.
    void TearDown() override { world.handler = nullptr; }
    // Builds a node with one line. The key does double duty: it finds the text in speechTexts and
    // names the voice file, so "a" leads to "line a" and "voices/a.mp3".
    static SpeechNode node(const char* key) {
        SpeechNode n;
        n.nodeKind = 1;
        n.name = String("Answer");
        n.lines[0] = String(key);
        return n;
    }
    // The pointers lead into the manager's own records, so ask again after each new line instead
    // of keeping them.
    std::vector<const SampleRecord*> speechRecords() const {
        std::vector<const SampleRecord*> out;
        for (const SampleRecord& r : soundManager.records)
            if (r.key == World::speechSoundKey) out.push_back(&r);
        return out;
    }
    // Counts voices that really sound, which a record under the speech key alone would not prove.
    int playingVoices() const {
        int n = 0;
        for (const SampleVoice* v : soundManager.voices2D) n += v->status() == platform::SMP_PLAYING;
        return n;
    }

    DevicelessSound sound;
    RecordingHandler handler;
};

TEST_F(VoicedSpeech, TheLinePlaysUnderTheSpeechKeyAndTheNextCutsIt) {
    TestActor* talker = make<TestActor>("Ann");
    TestActor* guard = make<TestActor>("Guard");
    ASSERT_TRUE(world.saySpeechNode(node("a"), talker->selfHandle, guard->selfHandle));
    ASSERT_EQ(speechRecords().size(), 1u);
    EXPECT_EQ(std::string(speechRecords()[0]->name.c_str()), "voices/a.mp3");
    EXPECT_EQ(speechRecords()[0]->type, 1);
    EXPECT_EQ(speechRecords()[0]->loop, 0);
    EXPECT_TRUE(soundManager.isPlaying(World::speechSoundKey));
    EXPECT_EQ(playingVoices(), 1);

    // Same key, new line: the record is replaced, not added, so the count stays 1 while the name
    // changes.
    ASSERT_TRUE(world.saySpeechNode(node("b"), talker->selfHandle, guard->selfHandle));
    ASSERT_EQ(speechRecords().size(), 1u);
    EXPECT_EQ(std::string(speechRecords()[0]->name.c_str()), "voices/b.mp3");
    EXPECT_TRUE(soundManager.isPlaying(World::speechSoundKey));
    EXPECT_EQ(playingVoices(), 1);  // the first line no longer sounds

    // One call for each line shown; cutting the first adds none.
    EXPECT_EQ(handler.calls.size(), 2u);
}

TEST_F(VoicedSpeech, AMissingVoiceFileStillShowsTheLine) {
    TestActor* talker = make<TestActor>("Ann");
    TestActor* guard = make<TestActor>("Guard");
    // Success here means the line was said, not that a voice was found.
    ASSERT_TRUE(world.saySpeechNode(node("c"), talker->selfHandle, guard->selfHandle));
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"showSpeech " + RecordingHandler::h(talker->selfHandle) +
                                                       " " + RecordingHandler::h(guard->selfHandle) + " line c"}));
    EXPECT_FALSE(soundManager.isPlaying(World::speechSoundKey));
    EXPECT_EQ(playingVoices(), 0);
    ASSERT_EQ(world.speechLists.size(), 1u);  // logged all the same
}

}  // namespace
