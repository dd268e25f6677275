// Trigger files: the saved layout, round trips of every property class, the
// damaged files that must leave the live script as it was, and safe saving.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "tests/model/script/script_test_kit.h"
#include "model/script/trigger_file.h"
#include "support/allocation_probe.h"
#include "support/failing_close_device.h"
#include "support/temp_folder.h"
#include "support/warning_capture.h"

namespace {

using namespace script_test;

// Builds trigger files, damages some of them, and checks what loading and saving do to a manager
// and to the disk. A file is a 4-byte N, a 4-byte count and a zlib stream of the manager block;
// small helpers make or open that form with zlib alone, so the tested code is not measured by its
// own output. buildTriggerFile and readTriggerBytes work on bytes in memory, writeTriggerFile and
// readTriggerFile on paths. The TriggerFile fixture plays two games to follow the clock, and
// ShortDevice makes writes run out of room.
std::string textOf(const String& s) { return std::string(s.data(), s.length()); }
String stringOf(const std::string& s) {
    // Sized first and then filled by memcpy, so zero bytes inside the data survive; the file of an
    // empty script begins 23, 0, 0, 0 and would end at its second byte as a C string. Empty input
    // skips the copy and gives an empty String.
    String r;
    r.resize(uint32_t(s.size()), 0);
    if (!s.empty()) std::memcpy(r.writableData(), s.data(), s.size());
    return r;
}

// zlib's own deflate of the bytes at a level.
std::string deflated(const std::string& bytes, int level = Z_DEFAULT_COMPRESSION) {
    // compress2 reads size as the room available and writes back the bytes used, so the resize
    // below has to follow the call.
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                        uLong(bytes.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}
// zlib's own inflate of a stream that must come to exactly size bytes.
std::string inflated(const std::string& stream, size_t size) {
    // One spare byte, so a stream that holds one byte too many comes back with size + 1 bytes and
    // fails the caller's comparison; a longer one makes uncompress return an error.
    std::string out(size + 1, '\0');
    uLongf got = uLongf(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &got, reinterpret_cast<const Bytef*>(stream.data()),
                         uLong(stream.size())),
              Z_OK);
    out.resize(got);
    return out;
}
// A file by hand: N, the body's count and a stream.
std::string fileOf(uint32_t n, uint32_t count, const std::string& stream) { return u32(n) + u32(count) + stream; }
// The well-formed case: N and the count are both the length of the block before deflating, not of
// the stream. Damage inside the block is then left for the block's own reader to find, since the
// two numbers agree.
std::string fileOf(const std::string& block) {
    return fileOf(uint32_t(block.size()), uint32_t(block.size()), deflated(block));
}
// Low byte first: 17 00 00 00 in hex gives 23. The cast to uint8_t keeps a byte of 80 hex or more
// from widening to a negative number and setting the upper bits. The caller must make sure that
// four bytes exist at that place.
uint32_t u32At(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

std::string built(const TriggerManager& m) {
    String bytes;
    EXPECT_TRUE(buildTriggerFile(m, bytes));
    return textOf(bytes);
}

// One trigger per registered class, every field it has away from its
// default.
std::unique_ptr<Trigger> everyClass() {
    auto t = std::make_unique<Trigger>();
    t->setName(String("every"));
    t->setRepeating(true);
    t->setInterval(2.5f);
    for (const auto& proto : triggerPropertyRegistry().prototypes()) {
        auto p = proto->clone();
        // The helpers are tried in turn and the first that returns true for the class ends the
        // chain; the result itself is not used.
        setNonDefaultCondition(*p) || setNonDefaultUnitAction(*p) || setNonDefaultControllerAction(*p) ||
            setNonDefaultAction(*p);
        if (p->isAction()) p->setBlocking(!p->isBlocking());
        t->addProperty(std::move(p));
    }
    return t;
}

// A manager holding two triggers of its own, the live script of the
// damaged-file cases.
void fillLive(TriggerManager& m) {
    m.addTrigger(triggerOf(props(make<ConditionAlways>(), make<ActionWait>()), true, "door"));
    m.addTrigger(triggerOf(props(make<ActionEndMission>()), false, "end"));
}

// Gives a test its own user folder and points ZEM_USER_DIR at it. Paths that start with "/c:/"
// land there: "/c:/editor/triggers/doom.trg" is user_ plus "/editor/triggers/doom.trg" on disk.
class TriggerFileTest : public ScriptTest {
protected:
    TriggerFileTest() : user_(kit.data.folder / "user"), env_("ZEM_USER_DIR", user_.c_str()) {
        std::filesystem::create_directories(user_);
    }
    std::string user_;
    // Declared after user_ because its constructor takes user_.c_str(), and members are built in
    // order of declaration.
    ScopedEnv env_;
};

TEST_F(TriggerFileTest, EmptyScriptLayoutAndLoad) {
    TriggerManager empty;
    const std::string file = built(empty);
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(u32At(file, 0), 23u);
    EXPECT_EQ(u32At(file, 4), 23u);
    // 17 bytes of tag, 2 of version and 4 of count make 23. The literal is split because "\01"
    // would be read as one octal escape, and the length is passed because the text holds zero
    // bytes.
    EXPECT_EQ(inflated(file.substr(8), 23), std::string("<TriggerManager>\0" "1\0" "\0\0\0\0", 23));

    // Loading it empties a manager that held triggers.
    fillLive(world.triggers);
    EXPECT_TRUE(readTriggerBytes(stringOf(file), world.triggers, String("empty.trg")));
    EXPECT_EQ(world.triggers.triggerCount(), 0u);
}

TEST_F(TriggerFileTest, EveryClassRoundTripsToTheSameBytes) {
    TriggerManager m;
    m.addTrigger(everyClass());
    m.addTrigger(std::make_unique<Trigger>());
    const std::string file = built(m);
    EXPECT_EQ(u32At(file, 0), u32At(file, 4));
    const std::string block = inflated(file.substr(8), u32At(file, 0));
    ASSERT_EQ(block.size(), u32At(file, 0));
    EXPECT_EQ(block.substr(0, 23), header("<TriggerManager>", "1") + u32(2));
    EXPECT_EQ(block.substr(23, 12), header("<Trigger>", "4"));
    // A new trigger: "description", polled each second.
    const std::string fresh = header("<Trigger>", "4") + str("description") + f32(1.0f);
    EXPECT_NE(block.find(fresh), std::string::npos);

    TriggerManager loaded;
    ASSERT_TRUE(readTriggerBytes(stringOf(file), loaded, String("every.trg")));
    ASSERT_EQ(loaded.triggerCount(), 2u);
    // One property of each class went in, so a class dropped on the way makes the sum fall short
    // of the registry's.
    EXPECT_EQ(loaded.getTriggers()[0]->getConditions().size() + loaded.getTriggers()[0]->getActions().size(),
              triggerPropertyRegistry().prototypes().size());
    EXPECT_EQ(built(loaded), file);
}

TEST_F(TriggerFileTest, OtherWritersBlocksLoad) {
    // A body deflated at level 9.
    TriggerManager m;
    m.addTrigger(everyClass());
    const std::string block = managerBytes(m);
    TriggerManager loaded;
    ASSERT_TRUE(readTriggerBytes(stringOf(fileOf(uint32_t(block.size()), uint32_t(block.size()), deflated(block, 9))),
                                 loaded, String("nine.trg")));
    EXPECT_EQ(managerBytes(loaded), block);

    // Versions 1 and 3 of "<Trigger>".
    ConditionAlways always;
    ActionWait wait;
    const std::string times = f32(1.0f) + f32(0.0f);
    const std::string old = header("<TriggerManager>", "1") + u32(2) +                                    //
                            header("<Trigger>", "1") + str("one") + times + '\0' + u32(0) + u32(1) +     //
                            propertyBytes(always) +                                                       //
                            header("<Trigger>", "3") + str("three") + times + '\0' + '\1' + str("old") +  //
                            u32(1) + propertyBytes(wait) + u32(1) + propertyBytes(always);
    TriggerManager versions;
    ASSERT_TRUE(readTriggerBytes(stringOf(fileOf(old)), versions, String("old.trg")));
    ASSERT_EQ(versions.triggerCount(), 2u);
    EXPECT_EQ(textOf(versions.getTriggers()[0]->getName()), "one");
    EXPECT_FALSE(versions.getTriggers()[0]->isRepeating());
    EXPECT_EQ(textOf(versions.getTriggers()[1]->getName()), "three");
    EXPECT_TRUE(versions.getTriggers()[1]->isRepeating());
    EXPECT_EQ(versions.getTriggers()[1]->getActions().size(), 1u);
    EXPECT_EQ(versions.getTriggers()[1]->getConditions().size(), 1u);
}

TEST_F(TriggerFileTest, DamagedFilesLeaveTheScriptAsItWas) {
    TriggerManager source;
    fillLive(source);
    const std::string block = managerBytes(source);
    const uint32_t n = uint32_t(block.size());
    std::string corrupt = deflated(block);
    // Flips four bits of a middle byte and keeps the length, so N, the count and the stream's size
    // still look right.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
    std::string wrongTag = block;
    // Index 10 is the "n" of "Manager"; the tag becomes "<TriggerMaxager>".
    wrongTag[10] = 'x';
    // The second trigger cut after its name.
    const size_t second = block.find("<Trigger>", 30);
    ASSERT_NE(second, std::string::npos);
    std::string cut = block.substr(0, second + 12 + 4 + 3);

    struct Case {
        const char* name;
        std::string file;
    };
    // The first two are wrong in their numbers, the next three in the stream. The tag and cut
    // cases inflate without error and have matching numbers, so it is the block reader that must
    // turn them away. The last two end before there is a stream.
    const Case cases[] = {
        {"N above the limit", fileOf(triggerFileLimit + 1, triggerFileLimit + 1, deflated(block))},
        {"N not the body's count", fileOf(n + 1, n, deflated(block))},
        {"body one byte short", fileOf(n, n, deflated(block.substr(0, n - 1)))},
        {"body one byte long", fileOf(n, n, deflated(block + "x"))},
        {"corrupt deflate data", fileOf(n, n, corrupt)},
        {"wrong manager tag", fileOf(wrongTag)},
        {"truncated trigger block", fileOf(cut)},
        {"no body", u32(n)},
        {"nothing", ""},
    };
    TriggerManager& live = world.triggers;
    fillLive(live);
    // fireCount is not part of the trigger block, so the byte comparison below cannot see it
    // change; it is checked by itself after the loop.
    live.getTriggers()[0]->fireCount = 3;
    const std::string before = managerBytes(live);
    // Keeps the addresses, so that new Trigger objects with equal bytes would not pass for the
    // untouched script.
    const std::vector<Trigger*> held = live.getTriggers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit.data.write("editor/triggers/bad.trg", c.file);
        WarningCapture warnings;
        EXPECT_FALSE(readTriggerFile(String("editor/triggers/bad.trg"), live));
        EXPECT_TRUE(warnings.saw("Damaged trigger file (editor/triggers/bad.trg)")) << warnings.text();
        EXPECT_TRUE(warnings.saw("script/wtrigger_menu")) << warnings.text();
        EXPECT_EQ(managerBytes(live), before);
        EXPECT_EQ(live.getTriggers(), held);
    }
    EXPECT_EQ(live.getTriggers()[0]->fireCount, 3u);

    WarningCapture warnings;
    EXPECT_FALSE(readTriggerFile(String("editor/triggers/none.trg"), live));
    EXPECT_TRUE(warnings.saw("Failed to open trigger file (editor/triggers/none.trg) for read")) << warnings.text();
    EXPECT_EQ(managerBytes(live), before);
}

TEST_F(TriggerFileTest, HugeDeclaredLengthAllocatesNothingNearIt) {
    // This is 4294967280. N and the count agree, so a comparison of the two finds nothing wrong;
    // the file itself is brought to 40 bytes.
    const uint32_t huge = 0xFFFFFFF0u;
    std::string file = fileOf(huge, huge, deflated(std::string(20, 'a')));
    file.resize(40, '\0');
    TriggerManager m;
    fillLive(m);
    const std::string before = managerBytes(m);
    {
        WarningCapture warnings;
        AllocationProbe probe(size_t(1) << 20);
        EXPECT_FALSE(readTriggerBytes(stringOf(file), m, String("huge.trg")));
        EXPECT_LT(probe.largest(), size_t(1) << 20);
    }
    EXPECT_EQ(managerBytes(m), before);
}

TEST_F(TriggerFileTest, UnknownPropertyKeyLoadsTheRestOfItsTrigger) {
    ConditionAlways always;
    ActionWait wait;
    std::string waitBytes = propertyBytes(wait);
    ASSERT_EQ(waitBytes.substr(0, 8), str("Wait"));
    const std::string mystery = str("Mystery") + waitBytes.substr(8);
    const std::string block = header("<TriggerManager>", "1") + u32(1) + header("<Trigger>", "4") + str("door") +
                              f32(1.0f) + f32(0.0f) + '\0' + '\0' + u32(2) + mystery + waitBytes + u32(1) +
                              propertyBytes(always);
    TriggerManager m;
    WarningCapture warnings;
    ASSERT_TRUE(readTriggerBytes(stringOf(fileOf(block)), m, String("mystery.trg")));
    EXPECT_TRUE(warnings.saw("Mystery")) << warnings.text();
    ASSERT_EQ(m.triggerCount(), 1u);
    // Two actions were declared and one is filed: the unknown one counts towards the 2 read from
    // the stream but leaves no entry.
    EXPECT_EQ(m.getTriggers()[0]->getActions().size(), 1u);
    EXPECT_EQ(m.getTriggers()[0]->getConditions().size(), 1u);
}

// A file saved at 200 s of one game and loaded at 5 s of a new game of the
// same mission: its triggers are polled from the load on, and what ran in
// the first game (one completed, one part-way through a wait) runs again in
// the second; a file of the older writer, holding the first game's next
// checks and progress, loads the same way.
class TriggerFile : public TriggerFileTest {
protected:
    std::unique_ptr<TriggerProperty> setVariable(const char* name) {
        auto a = std::make_unique<ActionSetVariable>();
        a->variable = String(name);
        a->value = String("1");
        return a;
    }
    std::unique_ptr<TriggerProperty> variableIs(const char* name) {
        auto c = std::make_unique<ConditionVariable>();
        c->variable = String(name);
        c->value = String("1");
        return c;
    }
    // The mission's script: a briefing once the squad has met, a sentry
    // waiting for the alarm, and a patrol that starts, then waits ten
    // minutes.
    void missionScript() {
        auto wait = std::make_unique<ActionWait>();
        // Ten minutes outlasts the 200 s of the first game and the few seconds of the second, and
        // blocking keeps the action after it from running, so "back" stays unset unless the wait
        // is lost.
        wait->duration = 600;
        wait->setBlocking(true);
        add(triggerOf(props(variableIs("met"), setVariable("briefed")), false, "briefing"));
        add(triggerOf(props(variableIs("alarm"), setVariable("caught")), false, "sentry"));
        add(triggerOf(props(make<ConditionAlways>(), setVariable("patrolling"), std::move(wait), setVariable("back")),
                      false, "patrol"));
        for (Trigger* t : world.triggers.getTriggers()) t->computeEventMask();
    }
    // Steps one tick at a time and stops at the first tick at or past the given time, so it can
    // end slightly late; a time already reached runs nothing. It relies on runTicks moving
    // tickTime forward.
    void runUntil(float seconds) {
        while (world.tickTime < seconds) runTicks(1);
    }
    // A new game of the mission, played to 5 s; then the squad meets and
    // the alarm goes.
    void newGameAtFiveSeconds() {
        world.clear();
        world.map.mapReady = 1;
        missionScript();
        runUntil(5.0f);
        ASSERT_EQ(value("patrolling"), "1");
        // Put back to "0" so that a later "1" comes from the loaded patrol and not from this
        // game's own.
        world.vars.set(String("patrolling"), String("0"));
        // No tick runs between this and the load in the test, so the new game's own briefing and
        // sentry do not get to act on these values.
        for (const char* v : {"met", "alarm"}) world.vars.set(String(v), String("1"));
    }
    std::string value(const char* name) { return textOf(world.vars.get(String(name))); }
};

TEST_F(TriggerFile, ALoadedFileRunsOnTheGamesClock) {
    missionScript();
    runUntil(100.0f);
    world.vars.set(String("met"), String("1"));
    runUntil(200.0f);
    ASSERT_EQ(value("briefed"), "1");
    ASSERT_EQ(value("patrolling"), "1");
    ASSERT_EQ(value("caught"), "");
    const std::string saved = built(world.triggers);
    // What the older writer put in a file: the live triggers' own clock and
    // progress (the sentry next polled near 200 s, the patrol fired).
    Trigger* patrol = world.triggers.getTriggers().back();
    ASSERT_TRUE(patrol->fired);
    // Taken as it stands in a game at 5 s, such a next check would leave the sentry unpolled for
    // more than 190 s.
    ASSERT_GT(world.triggers.getTriggers()[0]->nextCheck, 199.0f);
    const std::string older = fileOf(managerBytes(world.triggers));

    for (const std::string* file : {&saved, &older}) {
        SCOPED_TRACE(file == &saved ? "saved now" : "older file");
        newGameAtFiveSeconds();
        ASSERT_TRUE(readTriggerBytes(stringOf(*file), world.triggers, String("clock.trg")));
        const float loadedAt = world.tickTime;
        runUntil(loadedAt + 1.0f);
        EXPECT_EQ(value("caught"), "1") << "the sentry was not polled within a second of the load";
        if (file == &saved) {
            EXPECT_EQ(value("briefed"), "1") << "the briefing run in the first game";
        }
        EXPECT_EQ(value("patrolling"), "1") << "the patrol came back fired part-way";
        EXPECT_EQ(value("back"), "") << "the patrol's wait of the first game carried over";
    }
}

// A device in front of the user folder whose written files take only a
// budget of bytes.
class ShortDevice : public FileDevice {
public:
    ShortDevice(FileDevice* inner, int32_t budget) : inner_(inner), budget_(budget) { inner_->addRef(); }
    ~ShortDevice() override { inner_->release(); }
    File* open(const String& name, uint32_t flags) override {
        // A null result and files opened without FILE_WRITE pass through unwrapped. Otherwise the
        // wrapper takes over the reference that open returned and releases it in its destructor.
        // The budget is per opened file, not shared across the device.
        File* f = inner_->open(name, flags);
        if (!f || !(flags & FILE_WRITE)) return f;
        return new Short(f, budget_);
    }
    bool remove(const String& name) override { return inner_->remove(name); }
    bool rename(const String& from, const String& to) override { return inner_->rename(from, to); }
    bool makeDirectory(const String& name) override { return inner_->makeDirectory(name); }
    bool exists(const String& name) override { return inner_->exists(name); }

private:
    class Short : public File {
    public:
        Short(File* inner, int32_t budget) : inner_(inner), left_(budget) {}
        ~Short() override { inner_->release(); }
        int32_t write(const void* b, int32_t n) override {
            // With a budget of 10, writes of 8 bytes return 8, then 2, then -1: a part-written
            // call gives its short count and a call that writes nothing gives -1. A write of 0
            // bytes returns 0 even when the budget is gone.
            const int32_t take = std::min(n, left_);
            left_ -= take;
            const int32_t w = take > 0 ? inner_->write(b, take) : 0;
            return w < n ? (w > 0 ? w : -1) : w;
        }
        int32_t read(void* b, int32_t n) override { return inner_->read(b, n); }
        int32_t size() override { return inner_->size(); }
        int32_t tell() override { return inner_->tell(); }
        // Flush and finish report what the wrapped file reports, so the return value of write is
        // the one sign that the budget ran out.
        int32_t flush() override { return inner_->flush(); }
        int32_t finish() override { return inner_->finish(); }

    private:
        File* inner_;
        int32_t left_;
    };
    FileDevice* inner_;
    int32_t budget_;
};

std::string diskBytes(const std::string& path) {
    // Goes to the disk past the file devices, so it works while a failing one is in front. A
    // missing file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(TriggerFileTest, SavingMakesTheFolderAndKeepsThePreviousFileOnFailure) {
    const String path("/c:/editor/triggers/doom.trg");
    const std::string onDisk = user_ + "/editor/triggers/doom.trg";
    TriggerManager m;
    fillLive(m);
    ASSERT_FALSE(std::filesystem::exists(user_ + "/editor"));
    ASSERT_TRUE(writeTriggerFile(path, m));
    const std::string previous = diskBytes(onDisk);
    EXPECT_EQ(previous, built(m));
    TriggerManager back;
    ASSERT_TRUE(readTriggerFile(path, back));
    EXPECT_EQ(managerBytes(back), managerBytes(m));

    // A device that fails part way, or at the close: the previous file stays.
    m.addTrigger(everyClass());
    // 0 fails at the first byte, 10 lets the two numbers and 2 bytes of stream through, and half
    // the old size stops further on. -1 is no budget but picks the device that fails at the close.
    for (int32_t budget : {0, 10, int32_t(previous.size() / 2), -1}) {
        SCOPED_TRACE(budget);
        FileDevice* front = FirstDevice::front();
        ASSERT_NE(front, nullptr);
        FileDevice* failing = budget < 0 ? static_cast<FileDevice*>(new FailingCloseDevice(front))
                                         : static_cast<FileDevice*>(new ShortDevice(front, budget));
        FirstDevice first(failing);
        WarningCapture warnings;
        EXPECT_FALSE(writeTriggerFile(path, m));
        EXPECT_TRUE(warnings.saw("Failed to write trigger file (/c:/editor/triggers/doom.trg)")) << warnings.text();
        EXPECT_EQ(diskBytes(onDisk), previous);
        EXPECT_FALSE(std::filesystem::exists(onDisk + ".tmp"));
    }

    // A target that cannot be created: its folder is a file.
    std::filesystem::create_directories(user_ + "/blocked");
    // The temporary stream closes at the end of the statement, so the file is in place before the
    // save needs a folder of that name. The save then fails at the open and not at a write, hence
    // the other message.
    std::ofstream(user_ + "/blocked/editor") << "x";
    WarningCapture warnings;
    EXPECT_FALSE(writeTriggerFile(String("/c:/blocked/editor/doom.trg"), m));
    EXPECT_TRUE(warnings.saw("Failed to open trigger file (/c:/blocked/editor/doom.trg) for write")) << warnings.text();
    EXPECT_EQ(diskBytes(onDisk), previous);
}

}  // namespace
