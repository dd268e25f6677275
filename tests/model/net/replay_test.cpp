// Replays: the "<recording>" file, its checked loading, playback of the
// fight scene's recorded game on a fresh Client, the headless check that
// must catch a changed record, replay screenshots and saving by name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/entity/usable/spawn_point.h"
#include "model/world/world-file.h"
#include "tests/model/net/replay_kit.h"
#include "morvane/core/exception.h"
#include "morvane/file/compress_file.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format-bmp.h"
#include "model/script/trigger.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"
#include "model/script/trigger_manager.h"
#include "support/allocation_probe.h"
#include "support/child_process.h"
#include "support/failing_close_device.h"
#include "support/memory_display.h"
#include "support/temp_folder.h"
#include "support/warning_capture.h"
#include "support/source_dir.h"

ZEM_ALLOCATION_PROBE_OPERATORS

namespace {

using replay_test::le32;
using replay_test::loadBytes;
using replay_test::saved;

constexpr int32_t recordedTicks = 1000;

// "/c:/" is a scratch folder while it lives.
class UserFolder {
public:
    UserFolder() {
        const char* old = std::getenv("ZEM_USER_DIR");
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv("ZEM_USER_DIR", folder.path().c_str(), 1);
    }
    ~UserFolder() {
        if (had_) setenv("ZEM_USER_DIR", old_.c_str(), 1);
        else unsetenv("ZEM_USER_DIR");
    }
    TempFolder folder;

private:
    bool had_ = false;
    std::string old_;
};

String stringOf(const std::string& bytes) {
    String text;
    text.resize(uint32_t(bytes.size()), 0);
    if (!bytes.empty()) std::memcpy(text.writableData(), bytes.data(), bytes.size());
    return text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The recorded game's file and per-tick lines, made once for the tests.
struct Recorded {
    std::string file;
    std::vector<std::string> lines;
    std::vector<std::pair<int32_t, CommandRecord>> records;  // frame and record, in order
    size_t checksumFrames = 0;
    bool played = false;
};
const Recorded& recorded() {
    static const Recorded r = [] {
        Recorded out;
        replay_test::RecordedGame game;
        out.played = game.play(recordedTicks);
        const Recording& rec = game.client().recording;
        out.file = saved(rec);
        out.lines = game.lines;
        for (const auto& b : rec.batches)
            for (uint32_t i = 0; i < b->count(); ++i) out.records.push_back({int32_t(b->frame()), b->record(i)});
        out.checksumFrames = rec.checksumFrames.size();
        return out;
    }();
    return r;
}

// The inflated body of a file.
std::string bodyOf(const std::string& file) {
    const size_t header = std::strlen(Recording::tag) + 3;  // tag, 0, "2", 0
    if (file.size() < header) return std::string();
    auto* source = new StringFile(stringOf(file.substr(header)));
    auto* body = new UncompressFile;
    String out;
    const bool ok = body->open(source, UncompressFile::bodyBufferSize) && body->readAll(out, 1u << 28);
    body->release();
    source->release();
    return ok ? std::string(out.data(), out.length()) : std::string();
}

// A file of the header (tag and version) and the body compressed.
std::string fileOf(const std::string& body, const char* version = "2") {
    auto* packed = new StringFile();
    EXPECT_TRUE(writeCompressedBody(packed, body.data(), int32_t(body.size())));
    std::string out = std::string(Recording::tag) + '\0' + version + '\0' +
                      std::string(packed->str().data(), packed->str().length());
    packed->release();
    return out;
}

// A body written field by field.
struct Body {
    std::string bytes;
    Body& u32(uint32_t v) {
        bytes += le32(v);
        return *this;
    }
    Body& raw(const std::string& s) {
        bytes += s;
        return *this;
    }
    Body& message(const std::string& m) { return u32(uint32_t(m.size())).raw(m); }
    Body& tag(const char* t, const char* version = "1") { return raw(std::string(t) + '\0' + version + '\0'); }
    // A stored batch of n crouch records; the header's type and count as given.
    Body& batch(uint32_t frame, uint32_t next, uint32_t n, uint32_t type = 1) {
        CommandBatch b(std::max<uint32_t>(n, 1));
        for (uint32_t i = 0; i < n; ++i) b.append(CommandRecord::make(CommandRecord::Crouch, EntityHandle(1, 2)));
        b.setHeader(7, next, frame);
        std::string bytes(reinterpret_cast<const char*>(b.data()), b.size());
        writeLE32(reinterpret_cast<uint8_t*>(bytes.data()), type);
        return u32(n).raw(bytes);
    }
    // The three messages of a one-player game.
    Body& lobby(uint32_t setupSlots = 1) {
        std::string setup = replay_test::setupMessage("missions/fight.msn", 1);
        for (uint32_t i = 1; i < setupSlots; ++i) setup += setup.substr(setup.size() - Lobby::slotSize);
        writeLE32(reinterpret_cast<uint8_t*>(setup.data()) + 4 + Lobby::setupBlockSize, setupSlots);
        return message(setup).message(le32(GameMessage::playerList)).message(le32(GameMessage::gameStart));
    }
};

// A recording with something in every part, to see that a refused load
// leaves it as it was.
Recording filled() {
    Recording r;
    Body b;
    b.lobby().u32(2).batch(1, 3, 2).batch(3, 5, 0);
    EXPECT_TRUE(loadBytes(r, fileOf(b.bytes)));
    r.addChecksums(ChecksumFrame{{1, 2, 3}, 1});
    r.encounterSeconds = 99;
    return r;
}

// ---------------------------------------------------------------------------
// The file

TEST(ReplayFile, HeaderBodyAndTheOptionalRecords) {
    Recording empty;
    empty.storeStart(reinterpret_cast<const uint8_t*>("\xcc\0\0\0"), 4);
    const std::string file = saved(empty);
    const uint8_t header[] = {0x3C, 0x72, 0x65, 0x63, 0x6F, 0x72, 0x64, 0x69, 0x6E, 0x67, 0x3E, 0x00, 0x34, 0x00};
    ASSERT_GT(file.size(), sizeof header + 5);
    EXPECT_EQ(file.substr(0, sizeof header), std::string(reinterpret_cast<const char*>(header), sizeof header));
    // The compressed body: its count, then a zlib stream.
    const std::string body = bodyOf(file);
    EXPECT_EQ(readLE32(reinterpret_cast<const uint8_t*>(file.data()) + sizeof header), body.size());
    EXPECT_EQ(uint8_t(file[sizeof header + 4]), 0x78);
    // No batch: the count 0 behind the three messages.
    EXPECT_EQ(body.substr(0, 20), le32(0) + le32(0) + le32(4) + std::string("\xcc\0\0\0", 4) + le32(0));
    Recording back = filled();
    ASSERT_TRUE(loadBytes(back, file));
    EXPECT_TRUE(back.batches.empty());
    EXPECT_TRUE(back.setup.empty());
    EXPECT_EQ(back.start.size(), 4u);
    EXPECT_FALSE(back.checksums);

    // The optional records round-trip.
    Recording full = filled();
    full.addChecksums(ChecksumFrame{{}, 3});
    full.startGameMs = 0x123456789ull;
    full.campaignImage = {1, 0, 2};
    full.encounters = {String("Rats"), String()};
    full.savedGame = {'<', 0, '>'};
    full.endFrame = ChecksumFrame{{7, 0, 9}, 4};
    Recording again;
    ASSERT_TRUE(loadBytes(again, saved(full)));
    EXPECT_EQ(again.campaignImage, full.campaignImage);
    ASSERT_EQ(again.encounters.size(), 2u);
    EXPECT_EQ(again.encounters[0], String("Rats"));
    EXPECT_EQ(again.savedGame, full.savedGame);
    EXPECT_TRUE(again.checksums);
    ASSERT_EQ(again.checksumFrames.size(), 2u);
    EXPECT_EQ(again.checksumFrames[0].checksums, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(again.checksumFrames[1].frame, 3u);
    EXPECT_EQ(again.encounterSeconds, 99u);
    EXPECT_EQ(again.startGameMs, 0x123456789ull);
    ASSERT_TRUE(again.endFrame);
    EXPECT_EQ(again.endFrame->frame, 4u);
    EXPECT_EQ(again.endFrame->checksums, full.endFrame->checksums);
    EXPECT_EQ(saved(again), saved(full));
    // The deep copy saves the same bytes and shares no batch.
    const Recording copy(full);
    EXPECT_EQ(saved(copy), saved(full));
    EXPECT_NE(copy.batches[0].get(), full.batches[0].get());

    // A body that ends after the batches is a complete file.
    Body plain;
    plain.lobby().u32(1).batch(1, 3, 1);
    Recording old;
    ASSERT_TRUE(loadBytes(old, fileOf(plain.bytes)));
    EXPECT_EQ(old.batches.size(), 1u);
    EXPECT_FALSE(old.checksums);
    EXPECT_EQ(old.encounterSeconds, 0u);
}

TEST(ReplayFile, EveryStoredBatchCarriesItsCountInItsHeader) {
    const Recorded& r = recorded();
    ASSERT_TRUE(r.played);
    const std::string body = bodyOf(r.file);
    ASSERT_FALSE(body.empty());
    const auto* p = reinterpret_cast<const uint8_t*>(body.data());
    size_t at = 0;
    for (int k = 0; k < 3; ++k) at += 4 + readLE32(p + at);
    const uint32_t batches = readLE32(p + at);
    at += 4;
    ASSERT_GT(batches, uint32_t(recordedTicks / 2 - 2));
    size_t records = 0;
    for (uint32_t i = 0; i < batches; ++i) {
        const uint32_t n = readLE32(p + at);
        ASSERT_EQ(readLE32(p + at + 4 + 12), n) << "batch " << i;
        records += n;
        at += 4 + CommandBatch::headerSize + 30 * size_t(n);
    }
    EXPECT_EQ(records, r.records.size());
    EXPECT_GT(records, 50u);
}

TEST(ReplayFile, AVersionOneFileIsRefusedAndChangesNothing) {
    WarningCapture warnings;
    Recording r = filled();
    const std::string before = saved(r);
    Body b;
    b.lobby().u32(0);
    for (const char* version : {"1", "5"}) {
        SCOPED_TRACE(version);
        bool failState = false;
        EXPECT_FALSE(loadBytes(r, fileOf(b.bytes, version), &failState));
        EXPECT_TRUE(failState);
        // Said as what it is: a replay, of another version.
        EXPECT_EQ(r.error(), String((std::string("Replay file test.rep was made by another version of zem (replay "
                                                 "version ") + version + "; this one reads 2 to 4)").c_str()));
        EXPECT_EQ(saved(r), before);
        EXPECT_EQ(r.batches.size(), 2u);
    }
    EXPECT_FALSE(loadBytes(r, "<saved game>\0" "2\0" + b.bytes));
    EXPECT_EQ(r.error(), String("Not a replay file: test.rep"));
    EXPECT_EQ(saved(r), before);
}

TEST(ReplayFile, DamagedFilesAreRefusedWithTheirCheck) {
    WarningCapture warnings;
    Body good;
    good.lobby().u32(2).batch(1, 3, 1).batch(3, 5, 0);
    const std::string whole = fileOf(good.bytes);
    struct Case {
        const char* name;
        std::string file;
        const char* says;
        uint32_t limit = Recording::maxBodyLength;
    };
    std::vector<Case> cases = {
        {"message past the bytes left", fileOf(Body().u32(5000).raw("abc").bytes), "a message runs past the body"},
        {"201 with 17 slots", fileOf(Body().lobby(17).u32(0).bytes), "a message has the wrong size"},
        {"203 of 5 bytes",
         fileOf(Body().message(replay_test::setupMessage("m.msn", 1)).message(le32(203) + "x").bytes),
         "a message has the wrong size"},
        {"batch of 1001 records", fileOf(Body().lobby().u32(1).batch(1, 3, 1001).bytes), "more than 1000 records"},
        {"batch header of type 2", fileOf(Body().lobby().u32(1).batch(1, 3, 1, 2).bytes), "wrong type"},
        {"frame before the previous", fileOf(Body().lobby().u32(2).batch(3, 5, 0).batch(1, 3, 0).bytes),
         "comes before the previous"},
        {"next frame not after the frame", fileOf(Body().lobby().u32(1).batch(3, 3, 0).bytes), "next frame is not after"},
        {"batch count past the body", fileOf(Body().lobby().u32(100000).batch(1, 3, 0).bytes),
         "batch count runs past the body"},
        {"checksum frame past the body",
         fileOf(Body(good).tag(Recording::checksumTag).u32(1).u32(1).u32(1000).u32(5).u32(6).bytes),
         "a checksum frame runs past the body"},
        {"checksum frame of 65537 entries",
         fileOf(Body(good).tag(Recording::checksumTag).u32(1).u32(1).u32(65537).raw(std::string(65537 * 4, 'c')).bytes),
         "too many entries"},
        {"unknown record", fileOf(Body(good).tag("<other>").u32(1).bytes), "unknown record"},
        // A checksum frame the check would never reach is no frame to pass over.
        {"checksum frame between batch frames", fileOf(Body(good).tag(Recording::checksumTag).u32(1).u32(2).u32(0).bytes),
         "names a frame the replay never plays"},
        {"checksum frame past the last batch",
         fileOf(Body(good).tag(Recording::checksumTag).u32(1).u32(5).u32(0).bytes),
         "names a frame the replay never plays"},
        {"checksum frames out of order",
         fileOf(Body(good).tag(Recording::checksumTag).u32(2).u32(3).u32(0).u32(1).u32(0).bytes), "out of order"},
        {"end past the next frame of the last batch", fileOf(Body(good).tag(Recording::endTag).u32(6).u32(0).bytes),
         "last checksum frame names a frame the replay never plays"},
        {"end before the frame of the last batch", fileOf(Body(good).tag(Recording::endTag).u32(2).u32(0).bytes),
         "last checksum frame names a frame the replay never plays"},
        {"end of no batch", fileOf(Body().lobby().u32(0).tag(Recording::endTag).u32(0).u32(0).bytes),
         "follows no batch"},
        {"second end", fileOf(Body(good).tag(Recording::endTag).u32(5).u32(0).tag(Recording::endTag).u32(5).u32(0).bytes),
         "unknown record"},
        {"body past the bound", fileOf(Body(good).tag(Recording::encounterTag).u32(1).raw(std::string(9000, 'z')).bytes),
         "the body is too long", 8192},
        {"body cut short", whole.substr(0, whole.size() - 6), "does not inflate"},
        {"no body", whole.substr(0, 14), "the body is missing"},
    };
    // ZEM_REPLAY_CASES=folder writes every case there, one file each: the
    // inputs of fuzz/regressions/replay_file.
    const char* saveTo = std::getenv("ZEM_REPLAY_CASES");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (saveTo) {
            std::string name = c.name;
            for (char& ch : name) ch = ch == ' ' ? '-' : ch;
            std::ofstream(std::string(saveTo) + "/" + name, std::ios::binary) << c.file;
        }
        Recording r = filled();
        const std::string before = saved(r);
        BIStream in(new StringFile(stringOf(c.file)), Stream::Attach::adopt);
        bool ok = true;
        size_t largest = 0;
        {
            AllocationProbe probe(size_t(8) << 20);
            ok = r.load(in, String("bad.rep"), c.limit);
            largest = probe.largest();
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(in.fail());
        const std::string error(r.error().c_str());
        EXPECT_NE(error.find("Replay file bad.rep is damaged"), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(saved(r), before);
        EXPECT_LT(largest, size_t(1) << 20);
    }
}

// ---------------------------------------------------------------------------
// Playing

// Plays the file on a fresh Client over a fresh scene's data, a tick per
// frame; each tick's line. Fails the test when speed-up is ever set.
struct Replayed {
    std::vector<std::string> lines;
    std::vector<std::pair<int32_t, CommandRecord>> records;
    std::string file;  // the replay's own recording
    uint32_t compared = 0, mismatched = 0;
    std::vector<std::string> reports;
};
Replayed replay(const std::string& file, const std::function<void(fight_scene::Scene&)>& beforeMission = nullptr) {
    Replayed out;
    fight_scene::Scene scene;  // the data and the mission, written again
    if (beforeMission) beforeMission(scene);
    scene.writeMission();
    Recording loaded;
    EXPECT_TRUE(loadBytes(loaded, file));
    Client client;
    client.checksums = 1;
    client.checksumReport = [&](const String& line) { out.reports.push_back(line.c_str()); };
    client.playRecording(loaded);
    client.singleStep = 1;
    World& w = *theWorld;
    size_t handed = 0;
    while (!client.receivedBatches().empty() && !client.failed()) {
        // The stored checksum frames come in as the host's did.
        while (handed < loaded.checksumFrames.size() && int64_t(loaded.checksumFrames[handed].frame) <= w.tick + 2) {
            const ChecksumFrame& f = loaded.checksumFrames[handed++];
            std::string m = le32(GameMessage::checksumFrame) + le32(f.frame) + le32(uint32_t(f.checksums.size()));
            for (uint32_t c : f.checksums) m += le32(c);
            client.onMessage(m.data(), uint32_t(m.size()), nullptr);
        }
        const int32_t before = w.tick;
        world_test::FixedClocks::realMs += 70;
        client.process();
        EXPECT_EQ(client.speedUp, 0);
        if (w.tick == before) break;
        out.lines.push_back(replay_test::tickLine(w));
    }
    while (!client.localChecksums().empty() && !client.receivedChecksums().empty()) {
        const size_t n = client.localChecksums().size();
        client.compareChecksums();
        if (client.localChecksums().size() == n) break;
    }
    for (const auto& b : client.recording.batches)
        for (uint32_t i = 0; i < b->count(); ++i) out.records.push_back({int32_t(b->frame()), b->record(i)});
    out.file = saved(client.recording);
    out.compared = client.checksumFramesCompared;
    out.mismatched = client.checksumFramesMismatched;
    return out;
}

TEST(ReplayPlay, TheRecordedGameReplaysTickForTickOnAFreshClient) {
    const Recorded& r = recorded();
    ASSERT_TRUE(r.played);
    ASSERT_EQ(r.lines.size(), size_t(recordedTicks));
    EXPECT_GT(r.checksumFrames, size_t(recordedTicks / 2 - 2));
    const Replayed p = replay(r.file);
    // Every tick up to the last batch's frame: the same seed and checksums.
    ASSERT_GE(p.lines.size(), size_t(recordedTicks - 2));
    for (size_t i = 0; i < p.lines.size(); ++i) ASSERT_EQ(p.lines[i], r.lines[i]) << "tick " << i;
    EXPECT_EQ(p.records, r.records);
    EXPECT_EQ(p.compared, r.checksumFrames);
    EXPECT_EQ(p.mismatched, 0u);
    EXPECT_TRUE(p.reports.empty());
    // The replayed game's recording saves to the same bytes.
    EXPECT_EQ(bodyOf(p.file), bodyOf(r.file));
}

// The file with one record's point moved (the body compressed again); the
// frame of that record.
std::string withChangedRecord(const std::string& file, int32_t* frame) {
    std::string body = bodyOf(file);
    if (body.empty()) return std::string();
    auto* p = reinterpret_cast<uint8_t*>(body.data());
    size_t at = 0;
    for (int k = 0; k < 3; ++k) at += 4 + readLE32(p + at);
    const uint32_t batches = readLE32(p + at);
    at += 4;
    for (uint32_t i = 0; i < batches; ++i) {
        const uint32_t n = readLE32(p + at);
        uint8_t* header = p + at + 4;
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t* rec = header + CommandBatch::headerSize + 30 * size_t(k);
            CommandRecord c = CommandRecord::load(rec);
            if (c.type != CommandRecord::Move) continue;
            c.point.x += 6.0f;
            c.store(rec);
            *frame = int32_t(readLE32(header + 20));
            return fileOf(body);
        }
        at += 4 + CommandBatch::headerSize + 30 * size_t(n);
    }
    return std::string();
}

TEST(ReplayPlay, AChangedRecordIsCaughtFromTheFrameAfterIt) {
    const Recorded& r = recorded();
    ASSERT_TRUE(r.played);
    int32_t frame = -1;
    const std::string changed = withChangedRecord(r.file, &frame);
    ASSERT_FALSE(changed.empty());
    const Replayed p = replay(changed);
    EXPECT_GT(p.mismatched, 0u);
    ASSERT_FALSE(p.reports.empty());
    // Checksums are taken before a frame's records run: the first
    // difference shows in a later frame's, never in that frame's or before
    // (every frame before it matched).
    const std::string& first = p.reports.front();
    int32_t at = -1, element = -1;
    ASSERT_EQ(std::sscanf(first.c_str(), "Checksum frame %d: mismatched checksum for element %d", &at, &element), 2)
        << first;
    EXPECT_GT(at, frame);
    // The moved walk shows in the positions within a few seconds.
    EXPECT_LE(at, frame + 60);
}

// The fight scene recorded to `total` ticks with an edit of its script at
// `editTick` that no command carries (a raider tagged and a trigger killing
// it, as the editor would make them); with `endAtEdit` the recording ends
// there, as the editor's first change ends the game's recording.
struct Edited {
    Recorded game;
    bool raiderDied = false;
};
Edited editedGame(int32_t editTick, int32_t total, bool endAtEdit) {
    Edited out;
    replay_test::RecordedGame game;
    out.game.played = game.play(editTick);
    Recording& rec = game.client().recording;
    if (endAtEdit) rec.ended = true;
    World& w = game.scene.world;
    EXPECT_FALSE(game.raiders.empty());
    if (game.raiders.empty()) return out;
    EntityHandle raider = game.raiders.front();
    Entity* victim = raider.getEntity();
    victim->tagName = String("victim");
    w.addTag(String("victim"), victim->selfHandle);
    auto kill = std::make_unique<ActionKillEntity>();
    kill->unit = String("victim");
    auto t = std::make_unique<Trigger>();
    t->setName(String("edit"));
    t->addProperty(std::make_unique<ConditionAlways>());
    t->addProperty(std::move(kill));
    w.triggers.addTrigger(std::move(t));
    out.game.played = out.game.played && game.play(total);
    auto* actor = dynamic_cast<Actor*>(raider.getEntity());
    out.raiderDied = actor && !actor->isAlive();
    out.game.file = saved(rec);
    out.game.lines = game.lines;
    out.game.checksumFrames = rec.checksumFrames.size();
    return out;
}

TEST(ReplayPlay, ARecordingEndedByAnEditPlaysToThatTickWithItsChecksumsAndStops) {
    constexpr int32_t editTick = 200, total = 400;
    const Edited ended = editedGame(editTick, total, true);
    ASSERT_TRUE(ended.game.played);
    ASSERT_EQ(ended.game.lines.size(), size_t(total));
    // The edit changed the game: the trigger killed the raider.
    EXPECT_TRUE(ended.raiderDied);
    EXPECT_GT(ended.game.checksumFrames, 0u);

    const Replayed p = replay(ended.game.file);
    // Every tick up to the edit's (the last batches may still be in flight):
    // the same seed and checksums; none after it.
    ASSERT_GE(p.lines.size(), size_t(editTick - 2));
    EXPECT_LE(p.lines.size(), size_t(editTick));
    for (size_t i = 0; i < p.lines.size(); ++i) ASSERT_EQ(p.lines[i], ended.game.lines[i]) << "tick " << i;
    EXPECT_EQ(p.compared, ended.game.checksumFrames);
    EXPECT_EQ(p.mismatched, 0u);
    EXPECT_TRUE(p.reports.empty()) << p.reports.front();

    // Without the end the recording would go on past the edit, and its
    // replay, which cannot make the edit, reports the difference.
    const Edited kept = editedGame(editTick, total, false);
    ASSERT_TRUE(kept.game.played);
    const Replayed q = replay(kept.game.file);
    EXPECT_GT(q.lines.size(), size_t(editTick));
    EXPECT_GT(q.mismatched, 0u);
}

// A campaign's next mission runs on the same Client, whose recording the
// end of the mission before ended (its replay written): the new World is
// recorded anew.
TEST(ReplayPlay, TheNextMissionOnTheSameClientIsRecordedAnew) {
    replay_test::RecordedGame game;
    ASSERT_TRUE(game.play(40));
    Client& c = game.client();
    c.endRecording();
    ASSERT_TRUE(c.recording.ended);
    ASSERT_TRUE(c.recording.endFrame);
    c.connectWorld();
    EXPECT_FALSE(c.recording.ended);
    EXPECT_FALSE(c.recording.endFrame);
    EXPECT_TRUE(c.recording.batches.empty());
    c.recording.addBatch(std::make_unique<CommandBatch>());
    EXPECT_EQ(c.recording.batches.size(), 1u);
}

TEST(ReplayPlay, ARecordingWithoutItsStartMessageDoesNotPlay) {
    WarningCapture warnings;
    fight_scene::Scene scene;
    scene.writeMission();
    Recording r;
    Body b;
    b.lobby().u32(1).batch(1, 3, 1);
    ASSERT_TRUE(loadBytes(r, fileOf(b.bytes)));
    r.start.clear();
    Client client;
    client.recording.storeSetup(r.setup.data(), uint32_t(r.setup.size()));
    const std::string before = saved(client.recording);
    const int32_t tick = scene.world.tick;
    try {
        client.playRecording(r);
        ADD_FAILURE() << "played";
    } catch (const XRuntime& e) {
        EXPECT_EQ(e.what(), String("replay_bad"));
    }
    EXPECT_EQ(saved(client.recording), before);
    EXPECT_EQ(client.replayPlayback, 0);
    EXPECT_EQ(client.started, 0);
    EXPECT_TRUE(client.receivedBatches().empty());
    EXPECT_EQ(theWorld, scene.kit.world);
    EXPECT_EQ(scene.world.tick, tick);
    // A mission name that leaves the search path does not play either.
    r.start.assign({204, 0, 0, 0});
    std::string setup = replay_test::setupMessage("../../etc/x.msn", 1);
    r.storeSetup(reinterpret_cast<const uint8_t*>(setup.data()), uint32_t(setup.size()));
    EXPECT_THROW(client.playRecording(r), XRuntime);
    EXPECT_EQ(client.replayPlayback, 0);
}

// ---------------------------------------------------------------------------
// The command line, run as the program

// `zem --replay PATH --headless` run in the folder (its "core" the data);
// the status, with standard output and error in output. limit: seconds.
int headlessCheck(const TempFolder& run, const std::string& path, std::string& output, int limit = 120) {
    const std::string out = run / "out.txt";
    const std::string command = "cd '" + run.path() + "' && exec '" + programPath() + "' --replay '" + path +
                                "' --headless > '" + out + "' 2>&1";
    const int status = child_process::runProgram(
        {"/bin/sh", "-c", command},
        {"ZEM_USER_DIR=" + (run / "user"), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, limit);
    output = readFile(out);
    return status;
}

TEST(ReplayCommandLine, TheHeadlessCheckExitsByWhatItFound) {
    const Recorded& r = recorded();
    ASSERT_TRUE(r.played);
    int32_t frame = -1;
    const std::string changed = withChangedRecord(r.file, &frame);
    ASSERT_FALSE(changed.empty());
    fight_scene::Scene scene;  // the data the program reads as its "core"
    scene.writeMission();
    TempFolder run;
    std::filesystem::create_directory_symlink(scene.kit.data.folder.path(), run / "core");
    const std::string good = run.write("good.rep", r.file), bad = run.write("changed.rep", changed),
                      broken = run.write("broken.rep", r.file.substr(0, 40));
    auto check = [&](const std::string& file, std::string& output) { return headlessCheck(run, file, output); };
    std::string output;
    EXPECT_EQ(check(good, output), 0) << output;
    EXPECT_NE(output.find("checksum frames compared, 0 mismatched"), std::string::npos) << output;
    // No sound device, nothing plays, and no text is shown: no warning says
    // so of each shot.
    EXPECT_EQ(output.find("is not playing"), std::string::npos) << output;
    EXPECT_EQ(output.find("Could not find combat string"), std::string::npos) << output;
    EXPECT_EQ(check(bad, output), 1) << output;
    EXPECT_NE(output.find("mismatched checksum for element"), std::string::npos) << output;
    EXPECT_EQ(check(broken, output), 2) << output;
    EXPECT_NE(output.find("damaged"), std::string::npos) << output;
    EXPECT_EQ(check(run / "missing.rep", output), 2) << output;
}

// A quick load reads the save into a World of its own first: that trial,
// made in the middle of a recorded game (as a refused F7 is), leaves the
// game as it was, so the replay plays the same to its end.
TEST(ReplayPlay, ASavesTrialReadInTheMiddleOfAGameChangesNothingTheReplaySees) {
    UserFolder user;
    replay_test::RecordedGame game;
    ASSERT_TRUE(game.play(recordedTicks / 2));
    const String mission = worldFileName;
    worldFileName = String(replay_test::RecordedGame::missionName);
    const String save("/c:/user/save/trial.sav");
    ASSERT_TRUE(game.scene.world.save(save, nullptr, true, &game.client()));
    EXPECT_TRUE(World::trialRead(save).isEmpty());
    EXPECT_EQ(theWorld, &game.scene.world);
    // Refused, the next try reads again: the game plays on in between.
    ASSERT_TRUE(game.play(recordedTicks / 2 + 40));
    EXPECT_TRUE(World::trialRead(save).isEmpty());
    ASSERT_TRUE(game.play(recordedTicks));
    worldFileName = mission;
    const Replayed p = replay(saved(game.client().recording));
    EXPECT_GT(p.compared, 0u);
    EXPECT_EQ(p.mismatched, 0u) << (p.reports.empty() ? std::string() : p.reports.front());
    EXPECT_EQ(p.lines, game.lines);
}

// A game without the checksum switch (a single-player game) still records
// checksum frames, every so many, and the check compares them: same, 0;
// an order changed, 1. A replay that holds none (an older single-player
// game's) cannot be said to agree: 3, "nothing to compare".
TEST(ReplayCommandLine, EveryGameRecordsChecksumsAndAReplayWithNoneComparesNothing) {
    replay_test::RecordedGame game(nullptr, nullptr, false);
    ASSERT_TRUE(game.play(recordedTicks));
    const Recording& rec = game.client().recording;
    ASSERT_TRUE(rec.checksums);
    // One batch frame in so many.
    EXPECT_EQ(rec.checksumFrames.size(), rec.batches.size() / Client::recordedChecksumInterval);
    const std::string file = saved(rec);
    int32_t frame = -1;
    const std::string changed = withChangedRecord(file, &frame);
    ASSERT_FALSE(changed.empty());
    Recording bare(rec);
    bare.checksums = false;
    bare.checksumFrames.clear();
    TempFolder run;
    std::filesystem::create_directory_symlink(game.scene.kit.data.folder.path(), run / "core");
    auto check = [&](const std::string& bytes, std::string& output) {
        return headlessCheck(run, run.write("check.rep", bytes), output);
    };
    std::string output;
    EXPECT_EQ(check(file, output), 0) << output;
    EXPECT_NE(output.find("checksum frames compared, 0 mismatched"), std::string::npos) << output;
    EXPECT_EQ(check(changed, output), 1) << output;
    EXPECT_EQ(check(saved(bare), output), 3) << output;
    EXPECT_NE(output.find("nothing to compare"), std::string::npos) << output;
}

// Every recording ends with the checksums of its last frame, so the check
// sees a game to its end: an order added in the last batch is found (1),
// where the frames kept one batch in 64 would all agree; a game shorter
// than 64 batches compares its end (0, not 3); an end that names a frame
// the replay never plays is a damaged replay (2), said once.
TEST(ReplayCommandLine, AChangeInTheLastFramesIsFound) {
    replay_test::RecordedGame game(nullptr, nullptr, false);
    ASSERT_TRUE(game.play(60));
    TempFolder run;
    std::filesystem::create_directory_symlink(game.scene.kit.data.folder.path(), run / "core");
    // The game as a save at its end writes it: ended here, its last frame.
    auto endedHere = [&game] {
        Client& c = game.client();
        Recording copy(c.recording);
        c.endRecording();
        std::swap(copy, c.recording);
        return copy;
    };
    const Recording early = endedHere();
    ASSERT_TRUE(early.endFrame);
    EXPECT_TRUE(early.checksumFrames.empty());
    ASSERT_TRUE(game.play(recordedTicks));
    const Recording late = endedHere();
    ASSERT_TRUE(late.endFrame);
    ASSERT_FALSE(late.batches.empty());
    EXPECT_GE(late.endFrame->frame, late.batches.back()->frame());
    EXPECT_LE(late.endFrame->frame, late.batches.back()->nextFrame());
    // Every frame kept one batch in 64 lies well before the last batch.
    ASSERT_FALSE(late.checksumFrames.empty());
    EXPECT_LT(late.checksumFrames.back().frame + 10, late.batches.back()->frame());

    // A member sent walking in the last batch.
    Recording changed(late);
    CommandRecord walk = CommandRecord::make(CommandRecord::Move, game.squad.front());
    walk.point = Vec3(-4.0f, 1.0f, 12.0f);
    changed.batches.back()->append(walk);
    // The end named past the last batch's next frame.
    Recording pastTheEnd(late);
    pastTheEnd.endFrame->frame = late.batches.back()->nextFrame() + 1;

    struct Case {
        const char* name;
        const Recording& recording;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"as recorded", late, 0, " 0 mismatched"},
        {"an order in the last batch", changed, 1, "mismatched checksum for element"},
        {"a game of 60 ticks", early, 0, "1 checksum frames compared, 0 mismatched"},
        {"an end past the last batch", pastTheEnd, 2, "names a frame the replay never plays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(headlessCheck(run, run.write("check.rep", saved(c.recording)), output), c.status) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_EQ(output.find(".cpp("), std::string::npos) << output;
    }
}

// What is no replay file is refused at once with status 2: never read to its
// end (a device never has one), never waited on (a FIFO without a writer),
// never an abort (a folder). An argument with a blank reaches the reader
// whole, which names it in its refusal.
TEST(ReplayCommandLine, WhatIsNoReplayFileIsRefusedAtOnce) {
    TempFolder run;
    std::filesystem::create_directories(run / "folder.rep");
    std::filesystem::create_directories(run / "my dir");
    const std::string spaced = run.write("my dir/a.rep", "no replay");
    const std::string fifo = run / "pipe.rep";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Past any replay's bound, yet sparse: it costs no disk.
    const std::string huge = run / "huge.rep";
    {
        std::ofstream(huge).put('x');
        std::filesystem::resize_file(huge, Recording::maxFileLength(Recording::maxBodyLength) + 1);
    }
    struct Case {
        std::string path;
        std::string says;
    };
    const std::string notFile = " is not a regular file";
    const Case cases[] = {
        {run / "folder.rep", "Replay file " + run / "folder.rep" + notFile},
        {run.path(), "Replay file " + run.path() + notFile},
        {"/dev/zero", "Replay file /dev/zero" + notFile},
        {"/dev/urandom", "Replay file /dev/urandom" + notFile},
        {fifo, "Replay file " + fifo + notFile},
        {huge, "Replay file " + huge + " is too large"},
        {spaced, "Not a replay file: " + spaced},
        {run / "missing.rep", "Replay file " + run / "missing.rep" + " could not be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A generous bound for a loaded machine: the refusal itself is instant,
        // and a hang or a read to the end of a device would never finish.
        std::string output;
        EXPECT_EQ(headlessCheck(run, c.path, output, 30), 2) << output;
        // Said once, in words: no second line of the same fault with its source.
        EXPECT_NE(output.find("zem: " + c.says), std::string::npos) << output;
        EXPECT_EQ(output.find(c.says), output.rfind(c.says)) << output;
        EXPECT_EQ(output.find(".cpp("), std::string::npos) << output;
    }
}

// ---------------------------------------------------------------------------
// Screenshots and saving

TEST(ReplayScreenshots, EachFrameWritesTheScreenAsANumberedPicture) {
    UserFolder user;
    world_test::WorldKit kit;
    MemoryDisplay display(8, 6);
    Image* screen = display.screenImage();
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) screen->putPixel(Point{x, y}, Color{uint8_t(30 * x), uint8_t(40 * y), 7, 255}, nullptr);
    Client client;
    client.display = &display;
    client.screenshots = 1;
    client.started = 1;  // tick 0 runs without a batch
    client.singleStep = 1;
    kit.world->frames = 6;
    client.process();  // the frame callback counts the frame: 7
    ASSERT_EQ(kit.world->frames, 7);
    const std::string path = user.folder / "screenshots/replay/replay0007.bmp";
    ASSERT_TRUE(std::filesystem::exists(path));
    BIStream in(new StringFile(stringOf(readFile(path))), Stream::Attach::adopt);
    BmpFormat bmp;
    RefPtr<Image> back(bmp.read(in));
    ASSERT_TRUE(back.get());
    ASSERT_EQ(back->width(), 8);
    ASSERT_EQ(back->height(), 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const Color a = back->pixelAt(Point{x, y}), b = screen->pixelAt(Point{x, y});
            EXPECT_EQ(std::make_tuple(a.r, a.g, a.b), std::make_tuple(b.r, b.g, b.b)) << x << "," << y;
        }
    // Without the flag no picture is written.
    std::filesystem::remove(path);
    client.screenshots = 0;
    client.process();
    EXPECT_TRUE(std::filesystem::is_empty(user.folder / "screenshots/replay"));
}

TEST(ReplaySave, LastIsWrittenInTheUserFolderAndAFailedWriteKeepsIt) {
    UserFolder user;
    world_test::WorldKit kit;
    WarningCapture warnings;
    Client client;
    client.recording = filled();
    ASSERT_TRUE(client.saveReplay(String("last")));
    const std::string path = user.folder / "replays/last.rep";
    const std::string first = readFile(path);
    EXPECT_EQ(first, saved(client.recording));
    // A write that fails (every byte written, the close refused) keeps the old file.
    client.recording.clear();
    {
        auto* failing = new FailingCloseDevice(FirstDevice::front());
        FirstDevice first(failing);
        EXPECT_FALSE(client.saveReplay(String("last")));
        EXPECT_EQ(failing->writtenFiles, 1);
    }
    EXPECT_EQ(readFile(path), first);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    for (const char* name : {"a/b", "..", "", ".", "a\\b", "/c:/x", "c:x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(client.saveReplay(String(name)));
    }
    EXPECT_EQ(readFile(path), first);
    ASSERT_TRUE(client.saveReplay(String("kept")));
    Recording back;
    EXPECT_TRUE(loadBytes(back, readFile(user.folder / "replays/kept.rep")));
}

}  // namespace

namespace {

// Notes the seconds each encounter placement is seeded with.
class SeedNotingWorld : public World {
public:
    bool spawnRandomEncounter(uint32_t seconds) override {
        seeds.push_back(seconds);
        return World::spawnRandomEncounter(seconds);
    }
    std::vector<uint32_t> seeds;
};

TEST(ReplayPlay, TheEncountersArePlacedWithTheRecordedSeconds) {
    const Recorded& r = recorded();
    ASSERT_TRUE(r.played);
    Recording loaded;
    ASSERT_TRUE(loadBytes(loaded, r.file));
    // The recorded game seeded them from the wall clock and kept the seconds.
    EXPECT_EQ(loaded.encounterSeconds, uint32_t(world_test::FixedClocks::wallSeconds));

    fight_scene::Scene scene;
    scene.writeMission();
    // Played later: the wall clock has moved on.
    world_test::FixedClocks::wallSeconds += 86400;
    auto* noting = new SeedNotingWorld();
    noting->clear();
    World* kitWorld = theWorld;
    theWorld = noting;
    {
        Client client;
        client.playRecording(loaded);
        EXPECT_EQ(noting->seeds, std::vector<uint32_t>{loaded.encounterSeconds});
        EXPECT_EQ(client.recording.encounterSeconds, loaded.encounterSeconds);
    }
    world_test::quietTeardown(*noting);
    delete noting;
    theWorld = kitWorld;
}

}  // namespace

namespace {

// Four spawn points round the fight and a one-actor force of the campaign
// waiting to be placed at one of them.
void spawnPoints(fight_scene::Scene& scene) {
    const float at[4][2] = {{-40.0f, 40.0f}, {40.0f, 40.0f}, {-40.0f, -40.0f}, {40.0f, -40.0f}};
    for (const auto& p : at) {
        SpawnPoint* s = SpawnPoint::create();
        s->position = Vec3(p[0], 1.0f, p[1]);
        s->updateMapBounds();
    }
    Actor* rat = dynamic_cast<Actor*>(entityRegistry().create(String("Actor"), true));
    rat->displayName = "Rat";
    rat->setSprite(String("actor.spr"));
    auto* out = new StringFile;
    {
        BOStream s(out);
        EntityRegistry::saveEntityFile(s, rat->selfHandle);
    }
    scene.kit.data.write("entities/rat.ent", std::string(out->str().data(), out->str().length()));
    out->release();
    rat->destroy();
    scene.world.flushDeletes();
}
void waitingForce() {
    campaign.randomForces.clear();
    campaign.encounters.clear();
    RandomForce f;
    f.name = "Rats";
    f.alignment = "bad";
    f.minCount = f.maxCount = 1;
    f.memberFiles = {String("entities/rat.ent")};
    f.memberWeights = {1};
    campaign.randomForces.push_back(f);
    campaign.encounters.push_back(String("Rats"));
}
// Where the placed encounter stands.
std::string ratPlace(World& world) {
    for (size_t i = 1; i < world.entityTable.size(); ++i) {
        Entity* e = world.entityTable[i].entity;
        if (e == world.nullEntity || !(e->displayName == String("Rat"))) continue;
        char b[80];
        std::snprintf(b, sizeof b, "slot %zu at %.3f %.3f %.3f", i, double(e->position.x), double(e->position.y),
                      double(e->position.z));
        return b;
    }
    return "none";
}

TEST(ReplayPlay, AMissionWithRandomEncountersReplaysWithThemWhereTheyWere) {
    std::string file, placed, elsewhere;
    {
        replay_test::RecordedGame game(spawnPoints, waitingForce);
        placed = ratPlace(game.scene.world);
        ASSERT_TRUE(game.play(60));
        file = saved(game.client().recording);
    }
    ASSERT_NE(placed, "none");
    // Another second places it elsewhere: the check can fail. (A kit
    // World sets the clock back when it is made.)
    {
        replay_test::RecordedGame game(spawnPoints, [] {
            waitingForce();
            world_test::FixedClocks::wallSeconds += 7;
        });
        elsewhere = ratPlace(game.scene.world);
    }
    ASSERT_NE(elsewhere, placed);

    // Played a day later.
    fight_scene::Scene scene;
    spawnPoints(scene);
    scene.writeMission();
    waitingForce();
    world_test::FixedClocks::wallSeconds += 86400;
    Recording loaded;
    ASSERT_TRUE(loadBytes(loaded, file));
    Client client;
    client.playRecording(loaded);
    EXPECT_EQ(ratPlace(scene.world), placed);
    campaign.randomForces.clear();
    campaign.encounters.clear();
}

// The squad the campaign carries into a single-player mission (opened from
// data files, as the squad screen opens its members) is no command: the
// replay holds it, and plays back where no campaign carries anything.
TEST(ReplayPlay, TheCarriedSquadComesBackFromTheReplay) {
    std::string file;
    std::vector<std::string> lines;
    size_t carried = 0;
    {
        replay_test::RecordedGame game(spawnPoints, [] {
            campaign.clearStoredEntities();
            campaign.carryEntityFile(String("entities/rat.ent"));
        });
        for (EntityHandle h : game.squad)
            if (game.scene.world.entityFromHandle(h)->displayName == String("Rat")) ++carried;
        ASSERT_TRUE(game.play(60));
        file = saved(game.client().recording);
        lines = game.lines;
    }
    ASSERT_EQ(carried, 1u);
    Recording loaded;
    ASSERT_TRUE(loadBytes(loaded, file));
    EXPECT_FALSE(loaded.campaignImage.empty());
    campaign.reset();
    const Replayed p = replay(file, spawnPoints);
    ASSERT_GE(p.lines.size(), lines.size() - 2);
    for (size_t i = 0; i < p.lines.size() && i < lines.size(); ++i) ASSERT_EQ(p.lines[i], lines[i]) << "tick " << i;
    EXPECT_GT(p.compared, 20u);
    EXPECT_EQ(p.mismatched, 0u);
    EXPECT_TRUE(p.reports.empty());
    // Without the record (a version 2 file's game) the squad is missing and
    // the check sees it at once.
    loaded.campaignImage.clear();
    const Replayed without = replay(saved(loaded), spawnPoints);
    EXPECT_GT(without.mismatched, 0u);
    campaign.reset();
}

}  // namespace
