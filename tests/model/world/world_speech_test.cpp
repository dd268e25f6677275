// The World's speech nodes: their records, the speech log and the editors'
// name lists.
#include <gtest/gtest.h>

#include "tests/model/entity/entity_test_util.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/file/ram_file.h"
#include "support/warning_capture.h"

using namespace world_test;
using entity_test::writtenBy;

namespace {

// Writes speech nodes to a string, alters or cuts the bytes, and reads them back through the World
// to check both the nodes and the refusals. A block that fails to read must leave
// world.speechNodes as it was, so tests put a known node there first and look for it afterwards.
// The last two tests need no stream: they fill the speech log and the nodes directly and compare
// the resulting name lists.
class SpeechRecords : public WorldTest {
protected:
    bool readBlock(const std::string& bytes) {
        return world_test::readBytes(bytes, [&](BIStream& in) { return world.readSpeech(in); });
    }
    static SpeechNode node(uint8_t kind, const char* name) {
        SpeechNode n;
        n.nodeKind = kind;
        n.name = String(name);
        return n;
    }
    // Turns the names into std::string so that the lists are compared with case, whatever mode
    // String comparison is in.
    static std::vector<std::string> plain(const std::vector<String>& v) {
        std::vector<std::string> out;
        for (const String& s : v) out.emplace_back(s.c_str());
        return out;
    }
};

TEST_F(SpeechRecords, BlockRoundTripsUnderEitherTag) {
    SpeechNode a = node(1, "Guard");
    a.lines[0] = String("g_hello");
    a.events[0] = String("greeted");
    a.lines[5] = String("g_bye");
    a.defaultEvent = String("talked");
    world.speechNodes = {a, node(0, "Crowd")};
    std::string bytes = writtenBy([&](BOStream& out) { EXPECT_TRUE(world.writeSpeech(out)); });

    for (const char* tag : {"<speechList>", "<speachList>"}) {
        SCOPED_TRACE(tag);
        // Both spellings are 12 characters long, so only the tag changes and the rest of the block
        // keeps its place.
        std::string tagged = bytes;
        tagged.replace(0, 12, tag);
        world.speechNodes.clear();
        ASSERT_TRUE(readBlock(tagged));
        ASSERT_EQ(world.speechNodes.size(), 2u);
        const SpeechNode& back = world.speechNodes.front();
        EXPECT_EQ(back.nodeKind, 1);
        EXPECT_EQ(std::string(back.name.c_str()), "Guard");
        EXPECT_EQ(std::string(back.lines[5].c_str()), "g_bye");
        EXPECT_EQ(std::string(back.events[0].c_str()), "greeted");
        EXPECT_EQ(std::string(back.defaultEvent.c_str()), "talked");
        EXPECT_EQ(std::string(world.speechNodes.back().name.c_str()), "Crowd");
    }

    std::string wrong = bytes;
    wrong[2] = 'X';
    EXPECT_FALSE(readBlock(wrong));

    // Every cut fails and leaves the nodes as they were.
    world.speechNodes = {node(0, "Kept")};
    // Runs from the empty input to one byte short of the full block, so the reader may not touch
    // the node list until everything has been read.
    for (size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(readBlock(bytes.substr(0, n))) << n;
        ASSERT_EQ(world.speechNodes.size(), 1u);
    }
}

TEST_F(SpeechRecords, OlderNodeVersionsRead) {
    // Version 1: pairs only; version 2: a default event after each pair,
    // the last one kept.
    const std::string bytes = writtenBy([](BOStream& out) {
        TagHeader(String("<speechList>"), 1).write(out);
        out << uint32_t(2);
        TagHeader(String("<speech_node>"), 1).write(out);
        out << uint8_t(0) << String("One");
        // Version 1 has six line and event pairs and no default event; only pair 1 is filled, so a
        // shift by one pair would show.
        for (int i = 0; i < 6; ++i) out << String(i == 1 ? "k1" : "") << String(i == 1 ? "e1" : "");
        TagHeader(String("<speech_node>"), 2).write(out);
        out << uint8_t(1) << String("Two");
        // Six default events are written, "d" five times and then "last"; the reader must consume
        // each one to stay in step.
        for (int i = 0; i < 6; ++i) out << String(i == 0 ? "k0" : "") << String("") << String(i == 5 ? "last" : "d");
    });
    ASSERT_TRUE(readBlock(bytes));
    ASSERT_EQ(world.speechNodes.size(), 2u);
    const SpeechNode& one = world.speechNodes.front();
    EXPECT_EQ(std::string(one.lines[1].c_str()), "k1");
    EXPECT_EQ(std::string(one.events[1].c_str()), "e1");
    EXPECT_TRUE(one.defaultEvent.isEmpty());
    const SpeechNode& two = world.speechNodes.back();
    EXPECT_EQ(two.nodeKind, 1);
    EXPECT_EQ(std::string(two.lines[0].c_str()), "k0");
    EXPECT_EQ(std::string(two.defaultEvent.c_str()), "last");
}

TEST_F(SpeechRecords, BadNodeTagOrOversizedCountFailsTheBlock) {
    WarningCapture w;
    const std::string badNode = writtenBy([](BOStream& out) {
        TagHeader(String("<speechList>"), 1).write(out);
        out << uint32_t(1);
        SpeechNode n;
        n.write(out);
    });
    std::string broken = badNode;
    broken[broken.find("<speech_node>") + 1] = 'z';
    EXPECT_FALSE(readBlock(broken));
    // The warning shows that the node's tag was refused, not the list header before it.
    EXPECT_TRUE(w.saw("invalid speech node"));

    const std::string huge = writtenBy([](BOStream& out) {
        TagHeader(String("<speechList>"), 1).write(out);
        // Claims 4294967295 nodes with none following, so the read has to fail.
        out << uint32_t(0xffffffffu);
    });
    EXPECT_FALSE(readBlock(huge));
    EXPECT_TRUE(world.speechNodes.empty());
}

TEST_F(SpeechRecords, FlippedBytesFailCleanlyOrReadWhole) {
    SpeechNode a = node(1, "Guard");
    a.lines[0] = String("k");
    a.events[3] = String("e");
    world.speechNodes = {a, node(0, "Crowd")};
    const std::string bytes = writtenBy([&](BOStream& out) { world.writeSpeech(out); });
    Random flips(99);
    for (int round = 0; round < 400; ++round) {
        std::string damaged = bytes;
        // The XOR value is 1 to 255, never 0, so each flip alters its byte, though two flips on
        // the same byte can cancel out.
        for (int k = 0; k < 3; ++k) damaged[flips.draw() % damaged.size()] ^= char(1 + flips.draw() % 255);
        world.speechNodes = {node(0, "Kept")};
        if (readBlock(damaged)) {
            // Damage inside a text can go unnoticed, so success is allowed; but the bytes hold
            // only two nodes, and a raised count would run out of input.
            EXPECT_LE(world.speechNodes.size(), 2u);
        } else {
            ASSERT_EQ(world.speechNodes.size(), 1u) << round;
            EXPECT_EQ(std::string(world.speechNodes.front().name.c_str()), "Kept");
        }
    }
}

TEST_F(SpeechRecords, LogKeepsDistinctLinesPerSpeaker) {
    world.addSpeechList(String("Ann"), String("Hi"));
    world.addSpeechList(String("Bob"), String("Yo"));
    world.addSpeechList(String("Ann"), String("Hi"));
    world.addSpeechList(String("Ann"), String("hi"));  // lines compare exactly
    world.addSpeechList(String("ann"), String("Hi"));  // and so do speakers
    // speechNames and speechLists run in parallel: index 0 is "Ann" with "Hi" and "hi", and the
    // repeated "Hi" adds nothing.
    EXPECT_EQ(plain(world.speechNames), (std::vector<std::string>{"Ann", "Bob", "ann"}));
    ASSERT_EQ(world.speechLists.size(), 3u);
    EXPECT_EQ(plain(world.speechLists[0]), (std::vector<std::string>{"Hi", "hi"}));
    EXPECT_EQ(plain(world.speechLists[1]), (std::vector<std::string>{"Yo"}));
}

TEST_F(SpeechRecords, CollectListsNamesOnceWhateverTheirCase) {
    SpeechNode a = node(0, "Crowd");
    a.events[2] = String("Shout");
    a.defaultEvent = String("mutter");
    SpeechNode b = node(0, "CROWD");
    b.events[0] = String("shout");
    SpeechNode c = node(1, "Guard");
    c.defaultEvent = String("Mutter");
    world.speechNodes = {a, b, c, node(1, "guard"), node(1, "Chief")};

    std::vector<String> chat{String("crowd")};
    world.collectChatNames(chat);
    EXPECT_EQ(plain(chat), (std::vector<std::string>{"crowd"}));
    std::vector<String> speech{String("None")};
    world.collectSpeechNames(speech);
    EXPECT_EQ(plain(speech), (std::vector<std::string>{"None", "Guard", "Chief"}));
    std::vector<String> events;
    world.collectSpeechEvents(events);
    // The first spelling met is kept: node a gives "mutter", its default event, and then "Shout",
    // so b's "shout" and c's "Mutter" are repeats.
    EXPECT_EQ(plain(events), (std::vector<std::string>{"mutter", "Shout"}));
    // The no-case scope is closed again.
    EXPECT_NE(String("a"), String("A"));
}

}  // namespace
