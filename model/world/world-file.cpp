// The mission and saved-game file. Both directions work on the body in
// memory: the writer builds the whole file before anything reaches the disk
// (so a failed section never leaves half a file), and the reader inflates
// the whole body before parsing, so every section reads from a sized memory
// file whose bytes left bound each count before anything is allocated.
//
// Layout of version 52, after the header and the body length:
//   mission: "<mapManager>", u8 has-minimap (+ "<zar>")
//   saved game: the mission's name, "<sgd>" and the server's "<SSG>"
//   then: "<entity_file>", zones, players, nine teams, timers, variables,
//   the target relations, speech nodes, speech file, current relations,
//   objectives, "<TriggerManager>".
// Version 51 moves the minimap behind the objectives (for both kinds of
// file); 50 also puts the triggers right behind the entities. Versions 1 to
// 49 go through readLegacy below, whose table of differences is kept in
// one place so that each boundary reads as one condition.
#include "model/world/world-file.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

#include "model/campaign/campaign.h"
#include "model/text/language.h"
#include "model/entity/entity.h"
#include "model/entity/entity_registry.h"
#include "model/entity/estream.h"
#include "model/net/client.h"
#include "model/net/server.h"
#include "model/world/world.h"
#include "morvane/core/exception.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/compress_file.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"
#include "morvane/gui/status.h"
#include "morvane/sound/sound_manager.h"

String worldFileName;
bool worldSavedGame = false;
bool worldStartingSavedGame = false;
bool worldTrialRead = false;

void resetWorldFileGlobals() {
    worldFileName = String();
    worldSavedGame = false;
}

bool isUserFileName(const String& name) {
    if (name.length() < 5 || name[0] != '/' || std::tolower(static_cast<unsigned char>(name[1])) != 'c' ||
        name[2] != ':' || (name[3] != '/' && name[3] != '\\'))
        return false;
    return FileManager::isDataName(name.substr(4));
}

namespace {

constexpr char fileSource[] = "game/world/world-file";
constexpr char worldTag[] = "<world>";
constexpr char entityTag[] = "<entity_file>";
// Version 4 adds the slots whose freeing waits for the next flush.
constexpr int32_t entityVersion = 4;
constexpr char saveStateTag[] = "<sgd>";
// The orders in flight, after the server's clock.
constexpr char ordersTag[] = "<orders>";
// The campaign a game was saved in, after the orders.
constexpr char campaignTag[] = "<campaign>";
// Version 7 adds each player's pending experience after its members.
constexpr int32_t saveStateVersion = 7;
constexpr int32_t relationBytes = World::teamCount * World::teamCount;
// A sight cache entry in a saved game: key, answer, expiry, two stamps.
constexpr int64_t sightEntryBytes = 13;
// The fewest bytes one item of a counted list can take: counts read from a
// file are bounded by the bytes left before anything is sized.
constexpr int64_t minStringBytes = 4;     // the length
constexpr int64_t minZoneBytes = 16;      // tagged header and a little more
constexpr int64_t minRecordBytes = 4;     // any tagged record
constexpr int64_t slotBytes = 6;          // next free, stamp, class index
constexpr int32_t legacyPlayerCount = 32;
constexpr int32_t legacySkipBytes = 1024;

// Whether the tagged header of that name comes next; the stream stays
// where it was. A block that grew in its version reads the fields it lacks
// as empty when the next block's tag follows where they would start.
bool tagFollows(BIStream& in, const char* tag) {
    const uint32_t state = in.state();
    const int32_t at = in.tell();
    if (at < 0) {
        in.restoreState(state);
        return false;
    }
    TagHeader next;
    next.read(in);
    const bool found = !in.fail() && next.tag == String(tag);
    in.restoreState(state);
    in.seek(at);
    return found;
}

[[noreturn]] void readFailure(const char* section, int32_t index = -1) {
    throw XMissionRead(World::missionReadError(String(section), worldFileName, index, worldSavedGame));
}

// Progress of one pass over the entities: base + scale x done / total out
// of 1000, reported only when done changes. A total of 0 is complete at
// once; a damaged file's total cannot push the value past base + scale.
class EntityProgress {
public:
    EntityProgress(Status* status, int32_t base, int32_t scale, int32_t total)
        : status_(status), base_(base), scale_(scale), total_(total) {}
    void report(int32_t done) {
        if (!status_ || done == last_) return;
        last_ = done;
        const int64_t part = total_ > 0 ? int64_t(scale_) * std::min(done, total_) / total_ : scale_;
        status_->setProgress(int32_t(base_ + part), 1000);
    }
    void finish() {
        if (total_ <= 0 && last_ < 0) report(0);
    }

private:
    Status* status_;
    int32_t base_, scale_, total_;
    int32_t last_ = -1;
};

// Reads what is left of the stream into memory, in chunks, up to limit.
bool readRest(BIStream& in, String& out, uint32_t limit) {
    constexpr int32_t chunk = 1 << 16;
    String bytes;
    uint32_t used = 0;
    for (;;) {
        if (used > limit) return false;
        // Room doubles, so a large file costs a few copies, not one per chunk.
        if (bytes.capacity() < used + chunk)
            bytes.reserve(uint32_t(std::min<uint64_t>(std::max<uint64_t>(2ull * bytes.capacity(), used + chunk),
                                                      uint64_t(limit) + chunk)));
        bytes.resize(used + chunk, 0);
        in.read(bytes.writableData() + used, chunk);
        const int32_t got = in.gcount();
        if (got <= 0) break;
        used += uint32_t(got);
        if (got < chunk) break;
    }
    bytes.resize(used, 0);
    out = std::move(bytes);
    return true;
}

// Inflates a zlib stream into out. With expected >= 0 the result must have
// exactly that length; otherwise it runs to the stream's end, at most
// World::maxBodyLength bytes. Room grows as output arrives, so a stated
// length costs nothing until the data backs it.
bool inflateBody(const String& compressed, int64_t expected, String& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = compressed.length();
    const uint64_t limit = expected >= 0 ? uint64_t(expected) : World::maxBodyLength;
    String body;
    uint64_t used = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        if (used >= limit) {
            // Full: the stream must end here, with no more output.
            uint8_t probe;
            z.next_out = &probe;
            z.avail_out = 1;
            result = inflate(&z, Z_NO_FLUSH);
            if (z.avail_out == 0) result = Z_DATA_ERROR;
            break;
        }
        const uint64_t room = std::min<uint64_t>(std::max<uint64_t>(used, 1 << 16), limit - used);
        body.resize(uint32_t(used + room), 0);
        z.next_out = reinterpret_cast<Bytef*>(body.writableData() + used);
        z.avail_out = uInt(room);
        result = inflate(&z, Z_NO_FLUSH);
        used += room - z.avail_out;
        if (result == Z_BUF_ERROR && z.avail_out != 0) break;  // input ran out
        if (result == Z_BUF_ERROR) result = Z_OK;
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END) return false;
    if (expected >= 0 && used != uint64_t(expected)) return false;
    body.resize(uint32_t(used), 0);
    out = std::move(body);
    return true;
}

// A memory stream over the body; it owns its copy.
std::unique_ptr<BIStream> bodyStream(const String& body) {
    return std::make_unique<BIStream>(new StringFile(body), Stream::Attach::adopt);
}

// The body behind a header of the version: before version 5 stored as it
// is, from 5 deflated, from 20 (and in every version from 50) behind its
// u32 length. Null when it read, else the section its failure names: a
// stated length past the bound is a damaged header, a stream that does not
// inflate to it a damaged body.
const char* readBody(BIStream& in, int32_t version, String& body) {
    if (version < 5) return readRest(in, body, World::maxBodyLength) ? nullptr : "Body";
    int64_t expected = -1;
    if (version >= 20) {
        uint32_t length = 0;
        in >> length;
        if (in.fail() || length > World::maxBodyLength) return "Header";
        expected = length;
    }
    String compressed;
    if (!readRest(in, compressed, World::maxBodyLength) || !inflateBody(compressed, expected, body)) return "Body";
    return nullptr;
}

void defaultTargetRelations(World& w) {
    for (int32_t a = 0; a < World::teamCount; ++a)
        for (int32_t b = 0; b < World::teamCount; ++b) w.targetRelations[a][b] = int8_t(a == b && a != 0 ? 10 : 0);
}

void copyTargetRelations(World& w) {
    std::copy(&w.targetRelations[0][0], &w.targetRelations[0][0] + relationBytes, &w.currentRelations[0][0]);
}

void skip(BIStream& in, int32_t n) {
    char scratch[256];
    while (n > 0 && !in.fail()) {
        const int32_t step = std::min<int32_t>(n, int32_t(sizeof scratch));
        in.read(scratch, step);
        n -= step;
    }
}

// u8 has-minimap and, when 1, the picture; 0 drops the World's picture.
void readMinimap(World& w, BIStream& in) {
    uint8_t has = 0;
    in >> has;
    if (in.fail()) readFailure("Manager");
    if (has == 0) {
        w.minimap.reset();
        return;
    }
    RefPtr<ImageZAR> picture(new ImageZAR());
    picture->read(in);
    if (in.fail()) readFailure("Manager");
    w.minimap = picture;
}

void writeMinimap(World& w, BOStream& out) {
    if (!w.minimap) {
        out << uint8_t(0);
        return;
    }
    out << uint8_t(1);
    w.minimap->write(out);
}

void readZones(World& w, BIStream& in) {
    uint32_t count = 0;
    in >> count;
    if (in.fail() || !in.mayHold(count, minZoneBytes)) readFailure("Zones");
    w.zones.clear();
    for (uint32_t i = 0; i < count; ++i) {
        w.zones.emplace_back();
        if (!w.zones.back().read(in) || in.fail()) readFailure("Zones");
    }
}

void readPlayers(World& w, BIStream& in, uint32_t count) {
    w.players.clear();
    // Grown as records arrive: a stream that cannot tell its size leaves the
    // stored count unchecked.
    for (uint32_t i = 0; i < count; ++i) {
        w.players.emplace_back();
        if (!w.players.back().read(in) || in.fail()) readFailure("Players", int32_t(i));
    }
}

void readPlayerCount(World& w, BIStream& in) {
    uint32_t count = 0;
    in >> count;
    if (in.fail() || !in.mayHold(count, minRecordBytes)) readFailure("Players", 0);
    readPlayers(w, in, count);
}

void readTeams(World& w, BIStream& in) {
    for (int32_t t = 0; t < World::teamCount; ++t)
        if (!w.teams[t].read(in) || in.fail()) readFailure("Teams", t);
}

void readTimersAndVars(World& w, BIStream& in) {
    if (!w.timers.read(in) || in.fail()) readFailure("Timer");
    if (!w.vars.read(in) || in.fail()) readFailure("Vars");
}

// Either matrix; both fail with the relations' text ("Align").
void readRelations(BIStream& in, int8_t (&matrix)[World::teamCount][World::teamCount]) {
    int8_t bytes[World::teamCount][World::teamCount];
    in.read(&bytes[0][0], relationBytes);
    if (in.fail()) readFailure("Align");
    std::copy(&bytes[0][0], &bytes[0][0] + relationBytes, &matrix[0][0]);
}

void readSpeechBlock(World& w, BIStream& in) {
    if (!w.readSpeech(in) || in.fail()) readFailure("Speech");
}

// The speech file's name comes from the file: only a data name is opened.
void readSpeechFile(World& w, BIStream& in) {
    String name;
    in >> name;
    if (in.fail() || (!name.isEmpty() && !FileManager::isDataName(name))) readFailure("Speech");
    w.speechFile = name;
    if (name.isEmpty())
        w.speechTexts.clear();
    else
        w.loadSpeechFile(String());
}

// Objectives have no section text of their own: they fail as the mission
// script's data they belong to ("Triggers").
void readObjectives(World& w, BIStream& in) {
    uint32_t count = 0;
    in >> count;
    if (in.fail() || !in.mayHold(count, minRecordBytes)) readFailure("Triggers");
    w.objectives.clear();
    for (uint32_t i = 0; i < count; ++i) {
        w.objectives.emplace_back();
        if (!w.objectives.back().read(in) || in.fail()) readFailure("Triggers");
    }
}

void readTriggers(World& w, BIStream& in) {
    if (!w.triggers.read(in) || in.fail()) readFailure("Triggers");
}

void postLoadAll(World& w) {
    // The fix-ups start sounds and reach the interface: a trial read checks
    // the records only.
    if (worldTrialRead) return;
    ScopedFlag starting(worldStartingSavedGame, worldSavedGame);
    const size_t count = w.entityTable.size();
    for (size_t i = 0; i < count && i < w.entityTable.size(); ++i) w.postLoadEntity(w.handleOf(uint16_t(i)));
}

// A saved game's member lists go to the players just read (a list for a
// player the file does not hold is dropped).
void restoreMembers(World& w) {
    for (size_t i = 0; i < w.loadedMembers.size() && i < w.players.size(); ++i) {
        w.players[i].members.assign(w.loadedMembers[i].begin(), w.loadedMembers[i].end());
        w.players[i].membersFromSave = 1;
        if (i < w.loadedPending.size()) w.players[i].pendingExperience = w.loadedPending[i];
    }
    w.loadedMembers.clear();
    w.loadedPending.clear();
}

// The saved game's first section: the mission's name, whose map (and, for
// a version 52 mission, minimap) is read into the cleared World, then the
// save state. False when the save state fails.
bool readSavedGameStart(World& w, BIStream& in, Status* progress, Client* client) {
    String mission;
    in >> mission;
    if (in.fail() || !FileManager::isDataName(mission)) {
        worldFileName = mission;
        readFailure("Open");
    }
    w.loadFile(mission, false, progress, false, nullptr);
    // Still being read: the World must not tick until the whole save is in.
    w.map.mapReady = 0;
    worldSavedGame = true;
    return w.readSaveState(in, client);
}

bool readLegacy(World& w, BIStream& file, int32_t version, bool readAll, Status* progress, bool savedGame,
                Client* client) {
    String body;
    if (const char* failed = readBody(file, version, body)) readFailure(failed);
    std::unique_ptr<BIStream> stream = bodyStream(body);
    BIStream& in = *stream;

    w.clear();
    if (savedGame) {
        if (!readSavedGameStart(w, in, progress, client)) return false;
    } else if (version <= 11) {
        if (!w.map.loadLegacy(TagHeader(String("<mapManager>"), version), in, progress)) readFailure("Manager");
    } else if (!w.map.load(in, progress, 0, 1000, 1000)) {
        readFailure("Manager");
    }
    if (version >= 9 && version <= 24) {
        TagHeader ignored;
        ignored.read(in);
        int32_t bounds[6];
        for (int32_t& v : bounds) in >> v;
        skip(in, 12);
        if (in.fail()) readFailure("Manager");
        w.map.setScaledBounds(bounds);
    }
    if (!readAll) return true;

    if (version >= 11 && !w.readEntities(in, !savedGame, progress)) readFailure("Entities");
    if (version >= 13) readTriggers(w, in);
    if (version >= 14) readZones(w, in);
    if (version >= 15 && version <= 23) {
        readPlayers(w, in, legacyPlayerCount);
        readTeams(w, in);
    } else if (version >= 24) {
        readPlayerCount(w, in);
        readTeams(w, in);
    }
    if (version >= 16) readTimersAndVars(w, in);
    if (version >= 22) {
        readRelations(in, w.targetRelations);
    } else {
        if (version >= 17) skip(in, legacySkipBytes);
        if (in.fail()) readFailure("Align");
        defaultTargetRelations(w);
    }
    if (version >= 18) readSpeechBlock(w, in);
    if (version >= 19) readSpeechFile(w, in);
    if (version >= 22) {
        readRelations(in, w.currentRelations);
    } else {
        if (version == 21) skip(in, legacySkipBytes);
        if (in.fail()) readFailure("Align");
        copyTargetRelations(w);
    }
    if (version >= 23) {
        readObjectives(w, in);
        readMinimap(w, in);
    }
    postLoadAll(w);
    return true;
}

// Chains every empty slot into the free list, lowest first: a table whose
// stored list was refused stays usable for the teardown that follows.
void rebuildFreeList(World& w) {
    w.freeHead = 0;
    for (size_t i = w.entityTable.size(); i-- > 1;) {
        EntitySlot& slot = w.entityTable[i];
        slot.nextFree = 0;
        if (slot.entity == w.nullEntity) {
            slot.nextFree = w.freeHead;
            w.freeHead = uint16_t(i);
        }
    }
}

// The stored free list: the head and every link must be 0 or an empty
// slot within the table, and the chain must end within the slot count.
bool freeListSound(const World& w) {
    const size_t slots = w.entityTable.size();
    uint16_t at = w.freeHead;
    for (size_t steps = 0; at != 0; ++steps) {
        if (steps >= slots || at >= slots || w.entityTable[at].entity != w.nullEntity) return false;
        at = w.entityTable[at].nextFree;
    }
    return true;
}

// The slots waiting for the next flush, in freeing order: each an empty
// slot of the table, off the free list and listed once.
bool readWaitingSlots(World& w, BIStream& in) {
    uint16_t count = 0;
    in >> count;
    if (in.fail() || !in.mayHold(count, 2)) return false;
    std::vector<uint8_t> taken(w.entityTable.size(), 0);
    uint16_t at = w.freeHead;
    for (size_t steps = 0; at != 0 && at < taken.size() && steps < taken.size(); ++steps) {
        taken[at] = 1;
        at = w.entityTable[at].nextFree;
    }
    for (uint16_t k = 0; k < count; ++k) {
        uint16_t i = 0;
        in >> i;
        if (in.fail() || i == 0 || i >= taken.size() || taken[i] || w.entityTable[i].entity != w.nullEntity)
            return false;
        taken[i] = 1;
        w.pendingFreeSlots.push_back(i);
    }
    return true;
}

// The server's clock and the orders in flight, read as a load reads them
// into a server and client of their own: a trial read checks the blocks
// without touching the running game's.
bool readClockBlocks(BIStream& in) {
    Server server;
    if (server.readClock(in) == 0) return false;
    if (!in.fail() && tagFollows(in, ordersTag)) {
        TagHeader header;
        header.read(in);
        uint32_t next = 0;
        std::deque<std::unique_ptr<CommandBatch>> batches;
        if (in.fail() || !server.readPending(in) || !Client::readWaitingBatches(in, next, batches)) return false;
    }
    return !in.fail();
}

// Serial numbers of the entities of one read, from 1.
int32_t entitySerial = 0;

}  // namespace

String World::missionTitle(const String& file) {
    const std::string name(file.c_str(), file.length());
    const size_t slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    for (char& c : base) c = char(std::tolower(static_cast<unsigned char>(c)));
    const String key(("mission_" + base).c_str());
    return language.guiText.contains(key) ? language.guiText.Find(key) : String();
}

String World::missionReadError(const String& section, const String& file, int32_t index, bool savedGame) {
    // The player sees the mission's title, never its data path nor a slot
    // number; the log line below keeps both. A saved game is named as such
    // (its file is a path of the user folder).
    String text = language.getErrorText(String(savedGame ? "savegame_read" : "mission_read") + section);
    const String title = savedGame ? String() : missionTitle(file);
    if (title.isEmpty())
        text.replaceAll(String(" <file>"), String());
    else
        text.replaceAll(String("<file>"), String("\"") + title + String("\""));
    String where(file);
    if (index >= 0) {
        where += String(formatString(", entry %d", int(index)));
        text.replaceAll(String("<num>"), String(formatString("%d", int(index))));
    }
    Log::reportTo(warningLog, fileSource, 0, "%s (%s)", text.c_str(), where.c_str());
    return text;
}

String World::savedGameProblem(const String& name) {
    if (!fileManager.exists(name)) return language.getErrorText(String("savegame_missing"));
    auto fail = [&name](const char* section) { return missionReadError(String(section), name, -1, true); };
    // A named pipe, a socket or a device is no saved game: refused before
    // anything waits on it.
    FileStat kind;
    if (fileManager.stat(name, kind) && (kind.flags & 2)) return fail("Kind");
    File* file = fileManager.open(name, FILE_READ);
    if (!file) return fail("Open");
    BIStream in(file, Stream::Attach::adopt);
    TagHeader header;
    header.read(in);
    if (!in.fail() && header.tag == String(worldTag) && header.version > fileVersion) return fail("Version");
    if (in.fail() || !(header.tag == String(worldTag)) || header.version < 1 || header.version > fileVersion)
        return fail("Header");
    String body;
    if (const char* failed = readBody(in, header.version, body)) return fail(failed);
    // What the load opens first: the mission the game was saved in.
    std::unique_ptr<BIStream> stream = bodyStream(body);
    String mission;
    *stream >> mission;
    if (stream->fail() || !FileManager::isDataName(mission)) return fail("Header");
    if (!fileManager.exists(mission)) return fail("Mission");
    return trialRead(name);
}

String World::trialRead(const String& name) {
    // The whole save is read into a World of its own, which stands in for
    // the running one while it reads (entities reach their World through
    // theWorld); everything the read sets outside the Worlds is put back.
    World* const running = theWorld;
    const String fileName = worldFileName;
    const bool savedGame = worldSavedGame;
    EntityRegistry& registry = entityRegistry();
    const std::vector<String> classNames = registry.classNames;
    String problem;
    {
        ScopedFlag trial(worldTrialRead, true);
        World scratch;
        theWorld = &scratch;
        try {
            // A save state that does not read leaves a World the load would
            // refuse: its records are out of place.
            if (!scratch.loadFile(name, true, nullptr, true, nullptr))
                problem = missionReadError(String("Align"), name, -1, true);
        } catch (const XMissionRead& e) {
            problem = e.what();
        } catch (const Exception&) {
            problem = missionReadError(String("Open"), name, -1, true);
        } catch (const std::exception&) {
            problem = missionReadError(String("Body"), name, -1, true);
        }
        // Its entities go with it, with theWorld still naming it.
        theWorld = &scratch;
    }
    theWorld = running;
    worldFileName = fileName;
    worldSavedGame = savedGame;
    registry.classNames = classNames;
    return problem;
}

bool World::loadFile(const String& name, bool readAll, Status* progress, bool savedGame, Client* client) {
    worldFileName = name;
    worldSavedGame = savedGame;
    map.mapReady = 0;
    File* file = fileManager.open(name, FILE_READ);
    if (!file) readFailure("Open");
    bool ok;
    {
        BIStream in(file, Stream::Attach::adopt);
        ok = load(in, readAll, progress, savedGame, client);
    }
    map.mapReady = 1;
    return ok;
}

bool World::load(BIStream& in, bool readAll, Status* progress, bool savedGame, Client* client) {
    // Every character placed loads its race's punch and kick files in its
    // fix-ups: the load reads each entity file from disk once.
    EntityRegistry::FileImageScope entityFiles;
    TagHeader header;
    header.read(in);
    if (in.fail() || !(header.tag == String(worldTag)) || header.version < 1 || header.version > fileVersion) {
        in.setState(Stream::failBit);
        readFailure("Header");
    }
    const int32_t version = header.version;
    if (version < 50) return readLegacy(*this, in, version, readAll, progress, savedGame, client);

    String body;
    if (const char* failed = readBody(in, version, body)) readFailure(failed);
    std::unique_ptr<BIStream> stream = bodyStream(body);
    BIStream& bin = *stream;

    clear();
    uint32_t savedSeed = 0;
    if (savedGame) {
        if (!readSavedGameStart(*this, bin, progress, client)) return false;
        savedSeed = randomState.seed();
    } else {
        if (!map.load(bin, progress, 0, 200, 1000)) readFailure("Manager");
        if (version == 52) readMinimap(*this, bin);
    }
    if (!readAll) return true;

    if (!readEntities(bin, !savedGame, progress)) readFailure("Entities");
    if (version == 50) readTriggers(*this, bin);
    readZones(*this, bin);
    readPlayerCount(*this, bin);
    if (savedGame) restoreMembers(*this);
    readTeams(*this, bin);
    readTimersAndVars(*this, bin);
    readRelations(bin, targetRelations);
    readSpeechBlock(*this, bin);
    readSpeechFile(*this, bin);
    readRelations(bin, currentRelations);
    readObjectives(*this, bin);
    if (version < 52) readMinimap(*this, bin);
    if (version > 50) readTriggers(*this, bin);
    postLoadAll(*this);
    // Making and fixing up the entities draws from the generator; a saved
    // game goes on from the state it was saved in.
    if (savedGame) randomState.setSeed(savedSeed);
    return true;
}

bool World::buildFile(String& bytes, Status* progress, bool savedGame, Client* client) {
    // Writing changes nothing: what is read after the build (an entity
    // file a spawn opens) reads as it would have without it.
    ScopedFlag saving(worldSavedGame, savedGame);
    auto* bodyFile = new StringFile();
    BOStream out(bodyFile, Stream::Attach::adopt);
    if (savedGame) {
        out << worldFileName;
        if (!writeSaveState(out, client)) return false;
    } else {
        if (!map.save(out, progress, 0, 200, 1000)) return false;
        writeMinimap(*this, out);
    }
    if (!writeEntities(out, progress)) return false;
    writeZones(out);
    if (out.fail()) return false;
    out << uint32_t(players.size());
    for (const Player& p : players)
        if (!p.write(out)) return false;
    for (const Team& t : teams)
        if (!t.write(out)) return false;
    if (!timers.write(out) || !vars.write(out)) return false;
    out.write(&targetRelations[0][0], relationBytes);
    if (!writeSpeech(out)) return false;
    out << speechFile;
    out.write(&currentRelations[0][0], relationBytes);
    out << uint32_t(objectives.size());
    for (const MinimapObjective& o : objectives)
        if (!o.write(out)) return false;
    if (!triggers.write(out) || out.fail()) return false;

    const String& body = bodyFile->str();
    auto* whole = new StringFile();
    BOStream file(whole, Stream::Attach::adopt);
    TagHeader(String(worldTag), fileVersion).write(file);
    if (file.fail() || !writeCompressedBody(whole, body.data(), int32_t(body.length()))) return false;
    bytes = whole->str();
    return true;
}

bool World::save(const String& name, Status* progress, bool savedGame, Client* client) {
    // A saved game without the local server's clock could never load.
    if (savedGame && (!client || !client->server())) {
        Log::reportTo(warningLog, fileSource, 0, "Cannot save a game without a local server");
        return false;
    }
    if (savedGame && !isUserFileName(name)) {
        Log::reportTo(warningLog, fileSource, 0, "Failed to open file (%s) for write", name.c_str());
        return false;
    }
    // A World whose map was never made has no mission to read back, in
    // either kind of file.
    if (!map.hasGrid()) {
        Log::reportTo(warningLog, fileSource, 0, "Cannot save (%s): the World has no map", name.c_str());
        return false;
    }
    String bytes;
    if (!buildFile(bytes, progress, savedGame, client)) return false;

    const FileManager::SaveResult saved = fileManager.saveByRename(
        name, [&](File& file) { return file.write(bytes.data(), int32_t(bytes.length())) == int32_t(bytes.length()); },
        true);
    if (saved == FileManager::SaveResult::saved) return true;
    if (saved == FileManager::SaveResult::notOpened)
        Log::reportTo(warningLog, fileSource, 0, "Failed to open file (%s) for write", name.c_str());
    else
        Log::reportTo(warningLog, fileSource, 0, "Failed to write file (%s)", name.c_str());
    return false;
}

bool World::writeEntities(BOStream& out, Status* progress) {
    // Slot counts are 16 bits in the file.
    if (entityTable.size() > 0xFFFF) return false;
    TagHeader(String(entityTag), entityVersion).write(out);
    EntityRegistry& registry = entityRegistry();
    registry.refreshNames();
    out << uint32_t(registry.classNames.size());
    for (const String& name : registry.classNames) out << name;
    // An entity deleted and not yet freed is not written (its tag would name
    // a second, live copy after a load): its slot is empty, with the stamp
    // the freeing gives it, but it stays off the free list until the next
    // flush, as in the running game, where that flush comes after the next
    // tick's thinks may have added entities. The waiting slots follow the
    // table in freeing order. The save frees nothing itself, so a peer that
    // saves mid-tick stays in step with the others.
    std::vector<EntitySlot> table(entityTable);
    std::vector<uint16_t> waiting(pendingFreeSlots.begin(), pendingFreeSlots.end());
    for (const Entity* e : pendingDeletes) {
        const uint16_t i = e->tileIndex;
        if (i == 0 || i >= table.size() || table[i].entity != e) continue;
        table[i] = EntitySlot{nullEntity, 0, uint16_t(table[i].stamp + 1)};
        waiting.push_back(i);
    }
    int32_t live = 0;
    for (size_t i = 1; i < table.size(); ++i) live += table[i].entity != nullEntity;
    out << uint16_t(table.size()) << uint16_t(live) << freeHead;
    EntityProgress shown(progress, 200, 800, live);
    int32_t written = 0;
    for (size_t i = 1; i < table.size(); ++i) {
        const EntitySlot& slot = table[i];
        out << slot.nextFree << slot.stamp;
        const bool empty = slot.entity == nullEntity;
        if (!registry.writeEntityRef(out, empty ? EntityHandle() : handleOf(uint16_t(i)))) return false;
        if (!empty) shown.report(++written);
    }
    out << uint16_t(waiting.size());
    for (uint16_t i : waiting) out << i;
    shown.finish();
    return !out.fail();
}

bool World::readEntities(BIStream& in, bool applyOverrides, Status* progress) {
    TagHeader header;
    header.read(in);
    if (in.fail() || !(header.tag == String(entityTag))) return false;
    EntityRegistry& registry = entityRegistry();
    auto readNames = [&in](std::vector<String>& names) {
        uint32_t count = 0;
        in >> count;
        if (in.fail() || !in.mayHold(count, minStringBytes)) return false;
        for (uint32_t i = 0; i < count && !in.fail(); ++i) {
            names.emplace_back();
            in >> names.back();
        }
        return !in.fail();
    };
    std::vector<String> names;
    if (!readNames(names)) return false;
    registry.classNames = std::move(names);
    if (header.version < 2) {
        std::vector<String> dropped;
        if (!readNames(dropped)) return false;
    }
    uint16_t slots = 0, live = 0, head = 0;
    in >> slots;
    if (header.version >= 3) in >> live;
    in >> head;
    // Slot 0 holds the null entity: a table without it is refused.
    if (in.fail() || slots == 0 || !in.mayHold(uint64_t(slots - 1), slotBytes)) return false;
    if (header.version < 3) live = slots;

    // Entities of slots the table loses go with them.
    for (size_t i = slots; i < entityTable.size(); ++i) {
        Entity* e = entityTable[i].entity;
        if (e && e != nullEntity) {
            map.removeEntity(e);
            delete e;
        }
    }
    entityTable.resize(slots);
    for (size_t i = 1; i < entityTable.size(); ++i) {
        if (entityTable[i].entity && entityTable[i].entity != nullEntity) {
            map.removeEntity(entityTable[i].entity);
            delete entityTable[i].entity;
        }
        entityTable[i] = EntitySlot{nullEntity, 0, 0};
    }
    freeHead = head;
    pendingFreeSlots.clear();
    resetNullEntity();

    EntityProgress reading(progress, 200, applyOverrides ? 400 : 800, live);
    int32_t failed = 0;
    int32_t done = 0;
    entitySerial = 0;
    for (size_t i = 1; i < slots && !in.fail(); ++i) {
        EntitySlot& slot = entityTable[i];
        in >> slot.nextFree >> slot.stamp;
        if (in.fail()) break;
        Entity* e = nullptr;
        const int32_t at = in.tell();
        if (!registry.readEntityRef(in, e, int32_t(i))) {
            ++failed;
            // A class that cannot be made leaves its record unread: step
            // over its key directory so the next slot reads from its start.
            if (!in.fail() && at >= 0) {
                in.seek(at + 2);
                EntityStream skipper;
                skipper.in = &in;
                if (!skipper.readKeyDirectory()) in.setState(Stream::failBit);
            }
        } else if (e) {
            // The entity may have grown the table while it read.
            entityTable[i].entity = e;
            e->serial = ++entitySerial;
            reading.report(++done);
        }
    }
    reading.finish();
    if (header.version >= 4 && !in.fail() && !readWaitingSlots(*this, in)) in.setState(Stream::failBit);
    if (in.fail() || !freeListSound(*this)) {
        pendingFreeSlots.clear();
        rebuildFreeList(*this);
        return false;
    }

    // Missions: the current entity files take precedence over the copies
    // the mission stores.
    if (applyOverrides) {
        EntityProgress overriding(progress, 600, 400, live);
        int32_t overridden = 0;
        applyEntityOverrides([&] { overriding.report(++overridden); });
        overriding.finish();
    }
    for (int32_t k = 0; k < failed; ++k) Log::reportTo(warningLog, fileSource, 0, "entity read failure");
    return true;
}

bool World::writeSaveState(BOStream& out, Client* client) {
    // Messages on their way between the client and the local server arrive
    // first: an order sent and a batch broadcast before the save are then
    // held in it (a batch left in the network would be lost, and the loaded
    // game would wait for it forever). Receiving them now changes nothing
    // else: the next frame receives them before its first tick anyway.
    if (client && client->server()) {
        client->server()->pump();
        client->pump();
    }
    TagHeader(String(saveStateTag), saveStateVersion).write(out);
    out << gameSeconds << tick << frames << seedBase << randomState.seed() << tickTime << gameMs << realTime
        << criticalFailures << turnIndex << refillRate << refillShare << hourMark;
    out << uint32_t(combatants.size());
    for (const EntityHandle& h : combatants) out << h.index << h.stamp;
    const Vec3 view = map.getProjection().origin;
    out << view.x << view.y << view.z;
    out << uint8_t(map.renderState ? map.renderState->relightAll : 0);
    out << uint32_t(speechNames.size());
    for (const String& name : speechNames) out << name;
    out << uint32_t(speechLists.size());
    for (const std::vector<String>& list : speechLists) {
        out << uint32_t(list.size());
        for (const String& line : list) out << line;
    }
    // Version 6: the trigger mines in the order they fire, which loading the
    // traps in table order would not rebuild.
    out << uint32_t(triggerMines.size());
    for (const EntityHandle& h : triggerMines) out << h.index << h.stamp;
    // Then the exit-grids flag, as 0 or 1: never the '<' of the clock's tag,
    // by which a version-6 block written before the flag is told apart.
    out << uint8_t(exitGrids ? 1 : 0);
    // Then the state a game needs to go on exactly: the next relation drift,
    // every player's members in their order (the search for enemies and the
    // Controllers walk them) and the experience its kills earned in a combat
    // still going on, and the sight cache, whose remembered answers can
    // differ from fresh ones.
    out << nextRelationDrift << uint32_t(players.size());
    for (const Player& p : players) {
        out << uint32_t(p.members.size());
        for (const EntityHandle& h : p.members) out << h.index << h.stamp;
        out << p.pendingExperience;
    }
    writeSightCache(out);
    if (!client || !client->server()) return false;
    if (!client->server()->writeClock(out)) return false;
    // The orders in flight: the server's pending records and the batches
    // the client holds unexecuted, so an order given before the save still
    // runs at its frame after loading.
    TagHeader(String(ordersTag), 1).write(out);
    if (!client->server()->writePending(out) || !client->writeWaiting(out) || out.fail()) return false;
    // A game inside the campaign carries it (its missions' states, the one
    // being played, the squad waiting, the clock), so that a load goes on
    // with the campaign instead of ending it. Readers that predate it find
    // the entities' tag where it starts, and older saves lack it.
    if (withoutCampaign || isMultiplayer() || campaign.hasNoCoreMissions()) return true;
    return campaign.write(out) && !out.fail();
}

void World::writeSightCache(BOStream& out) {
    // In key order, so the bytes do not depend on the table's layout.
    std::vector<std::pair<uint32_t, SightEntry>> entries;
    entries.reserve(sightCache.entries.size());
    for (const SightTable::Slot& s : sightCache.entries) entries.emplace_back(s.first, s.second);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out << uint32_t(entries.size());
    for (const auto& [key, e] : entries) out << key << e.unblocked << e.validUntil << e.stampLow << e.stampHigh;
}

bool World::readSightCache(BIStream& in) {
    uint32_t count = 0;
    in >> count;
    if (in.fail() || !in.mayHold(count, sightEntryBytes)) return false;
    sightCache.entries.clear();
    for (uint32_t i = 0; i < count && !in.fail(); ++i) {
        uint32_t key = 0;
        SightEntry e;
        in >> key >> e.unblocked >> e.validUntil >> e.stampLow >> e.stampHigh;
        if (in.fail()) break;
        sightCache.entries[key] = e;
    }
    return !in.fail();
}

bool World::readSaveState(BIStream& in, Client* client) {
    TagHeader header;
    header.read(in);
    if (in.fail() || !(header.tag == String(saveStateTag))) return false;
    const int32_t version = header.version;
    uint32_t seed = 0;
    in >> gameSeconds >> tick >> frames >> seedBase >> seed >> tickTime >> gameMs >> realTime >> criticalFailures >>
        turnIndex >> refillRate >> refillShare >> hourMark;
    if (in.fail()) return false;
    randomState.setSeed(seed);
    if (version >= 3) {
        uint32_t count = 0;
        in >> count;
        if (in.fail() || !in.mayHold(count, 4)) return false;
        combatants.assign(count, EntityHandle());
        for (EntityHandle& h : combatants) in >> h.index >> h.stamp;
    }
    if (version >= 2) {
        Vec3 view;
        in >> view.x >> view.y >> view.z;
        if (in.fail()) return false;
        map.getProjection().setOrigin(view);
        if (!worldTrialRead) soundManager.setListenerPosition(view.x, view.y, view.z);
    }
    if (version >= 4) {
        uint8_t relight = 0;
        in >> relight;
        if (map.renderState) map.renderState->relightAll = relight;
    }
    if (version >= 5) {
        uint32_t count = 0;
        in >> count;
        if (in.fail() || !in.mayHold(count, minStringBytes)) return false;
        speechNames.clear();
        for (uint32_t i = 0; i < count && !in.fail(); ++i) {
            speechNames.emplace_back();
            in >> speechNames.back();
        }
        in >> count;
        if (in.fail() || !in.mayHold(count, 4)) return false;
        speechLists.clear();
        for (uint32_t i = 0; i < count && !in.fail(); ++i) {
            uint32_t lines = 0;
            in >> lines;
            if (in.fail() || !in.mayHold(lines, minStringBytes)) return false;
            speechLists.emplace_back();
            for (uint32_t k = 0; k < lines && !in.fail(); ++k) {
                speechLists.back().emplace_back();
                in >> speechLists.back().back();
            }
        }
    }
    if (version >= 6) {
        uint32_t count = 0;
        in >> count;
        if (in.fail() || !in.mayHold(count, 4)) return false;
        triggerMines.assign(count, EntityHandle());
        for (EntityHandle& h : triggerMines) in >> h.index >> h.stamp;
    }
    exitGrids = 0;
    if (version >= 6 && !in.fail() && in.peek() != '<' && in.peek() != -1) {
        uint8_t flag = 0;
        in >> flag;
        exitGrids = flag ? 1 : 0;
    }
    // A version-6 block written before the members and the sight cache
    // joined it ends here (the clock's tag follows): the players keep the
    // members the mission start gives them and the cache starts empty.
    sightCache.entries.clear();
    viewSightCache.entries.clear();
    loadedMembers.clear();
    loadedPending.clear();
    if (version >= 6 && !in.fail() && !tagFollows(in, "<SSG>")) {
        uint32_t count = 0;
        in >> nextRelationDrift >> count;
        if (in.fail() || !in.mayHold(count, 4)) return false;
        loadedMembers.resize(count);
        if (version >= 7) loadedPending.assign(count, 0.0f);
        for (size_t i = 0; i < count; ++i) {
            std::vector<EntityHandle>& members = loadedMembers[i];
            uint32_t n = 0;
            in >> n;
            if (in.fail() || !in.mayHold(n, 4)) return false;
            members.assign(n, EntityHandle());
            for (EntityHandle& h : members) in >> h.index >> h.stamp;
            if (version < 7) continue;
            // Handed out as a whole number of points: a value no kills can
            // add up to (negative, not finite, past 32 bits) is damage.
            float pending = 0.0f;
            in >> pending;
            if (in.fail() || !(pending >= 0.0f && pending < 2147483648.0f)) return false;
            loadedPending[i] = pending;
        }
        if (!readSightCache(in)) return false;
    }
    if (in.fail()) return false;
    lastRealMs = realClockMs();
    if (worldTrialRead && !client) {
        // The campaign block below is checked by the trial too.
        if (!readClockBlocks(in)) return false;
    } else {
        if (!client || !client->server()) return false;
        const int32_t next = client->server()->readClock(in);
        if (next == 0) return false;
        client->setNextFrame(uint32_t(next));
        if (!in.fail() && tagFollows(in, ordersTag)) {
            TagHeader header;
            header.read(in);
            if (in.fail() || !client->server()->readPending(in) || !client->readWaiting(in)) return false;
        }
    }
    savedCampaign = String();
    if (!in.fail() && tagFollows(in, campaignTag)) {
        // Read whole to check it and to find its end; only the game start
        // replaces the running campaign by it.
        const int32_t start = in.tell();
        Campaign carried;
        if (!carried.read(in)) return false;
        const int32_t end = in.tell();
        if (start < 0 || end < start) return false;
        in.seek(start);
        savedCampaign.resize(uint32_t(end - start), 0);
        in.read(savedCampaign.writableData(), end - start);
    }
    return !in.fail();
}

void World::writeZones(BOStream& out) {
    out << uint32_t(zones.size());
    for (const Zone& z : zones) z.write(out);
}

void World::postLoadEntity(EntityHandle h) {
    Entity* e = entityFromHandle(h);
    if (!e || e == nullEntity) return;
    e->postLoad();
    if (worldStartingSavedGame) e->restoreSavedState();
}

void readPlayerSection(World& w, BIStream& in) { readPlayerCount(w, in); }
