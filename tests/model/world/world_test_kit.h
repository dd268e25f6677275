#pragma once
// The World test kit, shared by every test of the game model that needs a
// running World:
// - WorldKit / WorldTest: a fresh, cleared World that is theWorld, over a
//   scratch data folder, with fixed clocks and every module global of the
//   game model back at its start-up value, ended quietly (world_kit_core.h);
// - ScriptedClient: decides per tick whether the tick's batch has arrived,
//   with the catch-up and single-step flags a test sets;
// - RecordingServer: the real frame clock, writing down each advance and
//   each batch it would send;
// - RecordingHandler: writes down every notification and can refuse texts;
// - TestEntity (and TestActor, TestStack): entities whose answers a test
//   sets, counting their thinks, alarms and periodic and hourly calls;
// - worldFileOf / loadSavedGame: a World's file written and a saved game loaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/campaign/campaign.h"
#include "model/campaign/after_game.h"
#include "model/core/attributes.h"
#include "model/options/options.h"
#include "model/entity/ai/base_ai.h"
#include "model/entity/entity.h"
#include "model/entity/estream.h"
#include "model/net/client.h"
#include "model/net/server.h"
#include "model/world/world-file.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "tests/model/world/world_kit.h"
#include "model/script/interface_events.h"
#include "model/script/script_window.h"
#include "support/data_folder.h"

namespace world_test {

class WorldTest : public ::testing::Test {
protected:
    WorldKit kit;
    World& world = *kit.world;
};

// A client whose batches arrive as the test says: every tick up to
// lastBatch has its batch. It counts its calls and keeps the flags a test
// sets (catch-up stays as set; the real client recomputes it per call).
class ScriptedClient : public Client {
public:
    ScriptedClient() { started = 1; }
    bool executeFrame() override {
        ++calls;
        if (!started || !theWorld) return false;
        return int64_t(theWorld->tick) <= lastBatch;
    }
    int64_t lastBatch = INT64_MAX;
    int32_t calls = 0;
};

// The real frame clock, started, writing down what it was given and what
// batches it would send.
class RecordingServer : public Server {
public:
    RecordingServer() { started = 1; }
    void tick(float elapsed) override {
        ticks.push_back(elapsed);
        Server::tick(elapsed);
    }
    std::vector<float> ticks;
    std::vector<std::pair<int32_t, int32_t>> batches;  // frame, next frame

protected:
    void sendBatch(int32_t frame, int32_t nextFrame) override { batches.emplace_back(frame, nextFrame); }
};

// Writes down every notification; takes entity texts only while acceptTexts.
class RecordingHandler : public WorldHandler {
public:
    static std::string h(EntityHandle e) { return std::to_string(e.index) + ":" + std::to_string(e.stamp); }
    void centreView(Player*, const Vec3*) override { calls.push_back("centreView"); }
    void markEntity(Player*, EntityHandle m, EntityHandle) override { calls.push_back("markEntity " + h(m)); }
    void memberChanged(Player*, EntityHandle, EntityHandle m) override { calls.push_back("memberChanged " + h(m)); }
    void centreViewAlways(Player*, const Vec3*) override { calls.push_back("centreViewAlways"); }
    void openInventory(Player*) override { calls.push_back("openInventory"); }
    void entityNotice(EntityHandle e, const String& text, uint32_t colour) override {
        calls.push_back("entityNotice " + h(e) + " " + text.c_str() + " " + std::to_string(colour));
    }
    bool entityText(EntityHandle e, const String& text, Color) override {
        if (!acceptTexts) return false;
        texts.push_back(h(e) + " " + text.c_str());
        return true;
    }
    void openLoot(EntityHandle a, EntityHandle c) override { calls.push_back("openLoot " + h(a) + " " + h(c)); }
    void openSteal(EntityHandle a, EntityHandle v) override { calls.push_back("openSteal " + h(a) + " " + h(v)); }
    void openTarget(EntityHandle a, EntityHandle t) override { calls.push_back("openTarget " + h(a) + " " + h(t)); }
    void showSpeech(EntityHandle t, EntityHandle l, const String& s) override {
        calls.push_back("showSpeech " + h(t) + " " + h(l) + " " + s.c_str());
    }
    void askCount(EntityHandle a, EntityHandle i) override { calls.push_back("askCount " + h(a) + " " + h(i)); }
    void closeDialogs(Player*) override { calls.push_back("closeDialogs"); }
    void logMessage(const String& text, int32_t value, uint32_t colour) override {
        calls.push_back("logMessage " + std::string(text.c_str()) + " " + std::to_string(value) + " " +
                        std::to_string(colour));
    }
    void logEntityMessage(EntityHandle e, const String& text, int32_t value, uint32_t colour) override {
        calls.push_back("logEntityMessage " + h(e) + " " + text.c_str() + " " + std::to_string(value) + " " +
                        std::to_string(colour));
    }
    void messageBox(const String& title, const String& text) override {
        calls.push_back("messageBox " + std::string(title.c_str()) + " " + text.c_str());
    }
    void playSound(Player*, const String& sound) override { calls.push_back("playSound " + std::string(sound.c_str())); }

    bool acceptTexts = true;
    std::vector<std::string> calls;
    std::vector<std::string> texts;  // accepted entity texts: "index:stamp text"
};

// An entity whose answers the test sets and which counts what the World
// asks of it. A trace, when given, receives "<name> <call>" lines.
class TestEntity : public Entity {
public:
    bool isActor() override { return actor; }
    bool isAlive() override { return alive; }
    bool isInUse() override { return inUse < 0 ? Entity::isInUse() : inUse != 0; }
    int32_t quantity() override { return count; }
    const Attributes& currentAttributes() const override { return attributes; }
    void think() override {
        ++thinks;
        note("think");
        if (onThink) onThink(*this);
    }
    void onAlarm() override {
        ++alarms;
        note("alarm");
        if (onAlarmCall) onAlarmCall(*this);
    }
    void regainActionPoints(float share) override {
        ++periodic;
        lastShare = share;
        note("periodic");
    }
    void hourly() override {
        ++hours;
        hourTick = theWorld->tick;
        hourGameMs = theWorld->gameMs;
        note("hourly");
    }
    ~TestEntity() override { note("freed"); }

    void setPerception(int32_t p) { attributes.stats[Stats::perception] = p; }
    void note(const char* call) {
        if (trace) trace->push_back(std::string(displayName.c_str()) + " " + call);
    }

    bool actor = false;
    bool alive = true;
    int32_t inUse = -1;  // -1: the base answer (placed on the map)
    int32_t count = 0;
    Attributes attributes;
    int32_t thinks = 0, alarms = 0, periodic = 0, hours = 0;
    float lastShare = 0.0f;
    int32_t hourTick = -1;     // the tick of the last hourly call
    uint64_t hourGameMs = 0;   // and the game clock then
    std::function<void(TestEntity&)> onThink;
    std::function<void(TestEntity&)> onAlarmCall;
    std::vector<std::string>* trace = nullptr;
};

class TestActor : public TestEntity {
public:
    TestActor() { actor = true; }
};

// A stack of carried items of one kind (its itemType): merges take items
// out of another stack of the same kind, splits make a new stack in the
// World. An emptied stack destroys itself.
class TestStack : public TestEntity {
public:
    bool isCollectable() override { return true; }
    bool merge(EntityHandle item, int32_t n) override {
        EntityHandle h = item;
        auto* other = dynamic_cast<TestStack*>(h.getEntity());
        if (!other || other == this || other->itemType != itemType || n < 1 || n > other->count) return false;
        count += n;
        other->count -= n;
        if (other->count == 0) other->destroy();
        return true;
    }
    EntityHandle split(int32_t n) override;
};

// Made in the World's table and reset, as every class's in-World creation
// does; named so traces tell entities apart.
template <class T = TestEntity>
T* make(const char* name = "e") {
    T* e = new T();
    if (!theWorld->addEntity(e)) {
        delete e;
        return nullptr;
    }
    e->reset();
    e->displayName = name;
    return e;
}

inline EntityHandle TestStack::split(int32_t n) {
    if (n < 1 || n > count) return EntityHandle();
    TestStack* part = make<TestStack>(displayName.c_str());
    if (!part) return EntityHandle();
    part->itemType = itemType;
    part->count = n;
    count -= n;
    return part->selfHandle;
}

// Places an entity on the map at a point (world units) with a small box.
inline void place(Entity& e, const Vec3& at) {
    e.bounds = MapBox{0, 0, 0, 2, 2, 2};
    e.position = at;
    e.updateMapBounds();
}

// Reads a record from bytes: read(stream) answers whether it read.
template <class Read>
bool readBytes(const std::string& bytes, Read&& read) {
    auto* file = new RamFile;
    file->open(bytes.data(), int32_t(bytes.size()));
    BIStream in(file);
    const bool ok = read(in);
    file->release();
    return ok;
}

// The World's file as buildFile writes it: a saved game or the mission.
inline std::string worldFileOf(World& world, bool savedGame, Client* client) {
    String bytes;
    EXPECT_TRUE(world.buildFile(bytes, nullptr, savedGame, client));
    return std::string(bytes.data(), bytes.length());
}

// Loads bytes written by worldFileOf(.., true, ..) as a saved game through the
// real loader; whether it loaded.
inline bool loadSavedGame(World& world, const std::string& bytes, Client* client) {
    String text;
    text.resize(uint32_t(bytes.size()), 0);
    if (!bytes.empty()) std::memcpy(text.writableData(), bytes.data(), bytes.size());
    BIStream in(new StringFile(text), Stream::Attach::adopt);
    worldSavedGame = true;
    return world.load(in, true, nullptr, true, client);
}

}  // namespace world_test
