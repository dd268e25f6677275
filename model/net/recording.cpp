/*
 * Writes and reads replays: a tagged header, then a compressed body with three lobby messages, the
 * command batches and a run of tagged records. save builds and packs the body in memory before it
 * writes to the output. loadFile brings a regular file of bounded size into memory and hands it to
 * load, which parses into a fresh Recording and replaces this one after its checks have passed; a
 * refusal leaves the old contents and sets the error and fault. playable then tests whether the
 * messages and batches are fit to start a game.
 */
#include "model/net/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "model/net/lobby.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/compress_file.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"

const uint32_t Recording::maxBodyLength = World::maxBodyLength;

namespace recording_file {

// A bounds-checked reader over the inflated body: every read says whether
// the bytes were there, and nothing is sized before that is known.
class BodyReader {
public:
    BodyReader(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
    size_t left() const { return size_t(end_ - at_); }
    bool u32(uint32_t& v) {
        // Comparing with what is left, before the position moves, keeps at_ from passing end_; a
        // failed read changes neither v nor the position.
        if (left() < 4) return false;
        v = readLE32(at_);
        at_ += 4;
        return true;
    }
    // The result points into the body itself, so it is valid just as long as the body's bytes are;
    // callers copy what they keep.
    const uint8_t* take(size_t n) {
        if (left() < n) return nullptr;
        const uint8_t* p = at_;
        at_ += n;
        return p;
    }
    // A tagged header: the tag and the decimal version, each ended by a 0.
    bool header(std::string& tag, int32_t& version) {
        std::string t, v;
        if (!text(t, TagHeader::maxTag) || !text(v, TagHeader::maxVersion)) return false;
        // An empty version would pass the digit loop below and count as 0.
        if (v.empty()) return false;
        version = 0;
        for (char c : v) {
            if (c < '0' || c > '9') return false;
            // Builds the number digit by digit: "12" gives 1, then 1 x 10 + 2. Signs and spaces
            // were refused above. After a refusal version may hold a partial number, while tag is
            // still untouched.
            version = version * 10 + (c - '0');
        }
        tag = t;
        return true;
    }

private:
    bool text(std::string& out, size_t most) {
        // Searching most + 1 bytes lets a text of exactly most characters have its zero behind it;
        // the smaller of that and left() keeps the search inside the body.
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(at_, 0, std::min(left(), most + 1)));
        if (!zero) return false;
        out.assign(reinterpret_cast<const char*>(at_), size_t(zero - at_));
        at_ = zero + 1;
        return true;
    }

    const uint8_t* at_;
    const uint8_t* end_;
};

// The stored message's size: empty, or what a received one must have.
bool messageSizeFits(uint32_t type, const uint8_t* bytes, uint32_t length) {
    // An empty message passes here, so a recording without one still loads; playable is what
    // refuses it.
    if (length == 0) return true;
    if (type != GameMessage::gameSetup) return length == Lobby::signalSize;
    // The slot count lies at byte 268, so the length must reach 272 before it can be read. Two
    // slots then need 272 + 2 x 67 = 406 bytes.
    if (length < Lobby::setupHeaderSize) return false;
    const uint32_t n = readLE32(bytes + 4 + Lobby::setupBlockSize);
    return n <= Lobby::maxSlots && length == Lobby::setupHeaderSize + Lobby::slotSize * n;
}

void writeMessage(BOStream& out, const std::vector<uint8_t>& m) {
    out << uint32_t(m.size());
    if (!m.empty()) out.write(m.data(), int32_t(m.size()));
}

// Reads the rest of the stream, at most limit bytes (false past it).
bool readRemaining(BIStream& in, String& out, uint64_t limit) {
    String bytes;
    uint32_t used = 0;
    const int32_t chunk = 1 << 16;
    for (;;) {
        // used may pass the limit by up to one chunk, which is how data that is too long shows
        // itself; out is not touched in that case.
        if (used > limit) return false;
        // Room doubles, so a large file costs a few copies, not one per chunk.
        if (bytes.capacity() < used + uint32_t(chunk))
            bytes.reserve(uint32_t(std::min<uint64_t>(std::max<uint64_t>(2ull * bytes.capacity(), used + uint64_t(chunk)),
                                                      limit + uint64_t(chunk))));
        // Makes room for a whole chunk before each read; the unused tail is cut off after the
        // loop.
        bytes.resize(used + uint32_t(chunk), 0);
        in.read(bytes.writableData() + used, chunk);
        const int32_t got = in.gcount();
        if (got <= 0) break;
        used += uint32_t(got);
        // A short read means the stream has ended, so no further read is tried.
        if (got < chunk) break;
    }
    if (used > limit) return false;
    bytes.resize(used, 0);
    out = std::move(bytes);
    return true;
}

// Every checksum frame names a frame the replay plays, or the check would
// pass it over without a word: a batch's frame, in order; the end's from
// the last batch's frame (its batch run, its tick not) to its next frame.
// Null, or what is wrong.
const char* unplayedFrame(const Recording& r) {
    // b moves forward only, which works because both lists ascend. With batches at frames 1, 5 and
    // 9, a checksum frame 5 matches; a frame 6 moves b on to 9 and is refused.
    size_t b = 0;
    // Starting at -1, in a signed 64-bit value, lets a first frame of 0 pass the order test.
    int64_t previous = -1;
    for (const ChecksumFrame& f : r.checksumFrames) {
        if (int64_t(f.frame) <= previous) return "its checksum frames are out of order";
        previous = f.frame;
        while (b < r.batches.size() && r.batches[b]->frame() < f.frame) ++b;
        if (b == r.batches.size() || r.batches[b]->frame() != f.frame)
            return "a checksum frame names a frame the replay never plays";
    }
    if (!r.endFrame) return nullptr;
    if (r.batches.empty()) return "its last checksum frame follows no batch";
    const CommandBatch& last = *r.batches.back();
    // Both bounds are included: if the last batch has frame 40 and next frame 44, an end frame
    // from 40 to 44 passes and 45 does not.
    if (r.endFrame->frame < last.frame() || r.endFrame->frame > last.nextFrame())
        return "its last checksum frame names a frame the replay never plays";
    return nullptr;
}

}  // namespace recording_file

// Batches are held by unique pointers, so each is cloned and the copy shares no buffer with the
// original. The error text and fault are not carried over. A field added to the class needs a line
// here and in clear, or copies would lose it and cleared recordings would keep it.
Recording::Recording(const Recording& other)
    : setup(other.setup),
      playerList(other.playerList),
      start(other.start),
      checksums(other.checksums),
      checksumFrames(other.checksumFrames),
      encounterSeconds(other.encounterSeconds),
      startGameMs(other.startGameMs),
      campaignImage(other.campaignImage),
      encounters(other.encounters),
      savedGame(other.savedGame),
      ended(other.ended),
      endFrame(other.endFrame) {
    batches.reserve(other.batches.size());
    for (const auto& b : other.batches) batches.push_back(b->clone());
}

void Recording::clear() {
    batches.clear();
    setup.clear();
    playerList.clear();
    start.clear();
    checksums = false;
    checksumFrames.clear();
    encounterSeconds = 0;
    startGameMs = 0;
    campaignImage.clear();
    encounters.clear();
    savedGame.clear();
    ended = false;
    endFrame.reset();
    error_ = String();
    fault_ = Fault::none;
}

bool Recording::save(BOStream& out) const {
    // The file is needed after the writing stream's block ends, so it is released by hand on both
    // ways out of this function.
    auto* bodyFile = new StringFile();
    {
        BOStream body(bodyFile, Stream::Attach::share);
        recording_file::writeMessage(body, setup);
        recording_file::writeMessage(body, playerList);
        recording_file::writeMessage(body, start);
        body << uint32_t(batches.size());
        for (const auto& b : batches) b->write(body);
        // The checksum list and the end frame share this form: frame, count, then the sums, 8 + 4n
        // bytes. readFrame in load is its counterpart.
        auto writeFrame = [&body](const ChecksumFrame& f) {
            body << f.frame << uint32_t(f.checksums.size());
            for (uint32_t c : f.checksums) body << c;
        };
        // The flag decides, not the list: checksums switched on with no frame taken is written as
        // a count of 0, and loading sets the flag again.
        if (checksums) {
            TagHeader(String(checksumTag), recordVersion).write(body);
            body << uint32_t(checksumFrames.size());
            for (const ChecksumFrame& f : checksumFrames) writeFrame(f);
        }
        TagHeader(String(encounterTag), recordVersion).write(body);
        body << encounterSeconds;
        TagHeader(String(clockTag), recordVersion).write(body);
        body << startGameMs;
        // The encounter names travel inside the campaign record, so without an image they are not
        // written.
        if (!campaignImage.empty()) {
            TagHeader(String(campaignTag), recordVersion).write(body);
            body << uint32_t(campaignImage.size());
            body.write(campaignImage.data(), int32_t(campaignImage.size()));
            body << uint32_t(encounters.size());
            for (const String& e : encounters) {
                body << uint32_t(e.length());
                if (e.length()) body.write(e.data(), int32_t(e.length()));
            }
        }
        // Left out when empty because load refuses this record with a length of 0; the campaign
        // image follows the same rule.
        if (!savedGame.empty()) {
            TagHeader(String(savedGameTag), recordVersion).write(body);
            body << uint32_t(savedGame.size());
            body.write(savedGame.data(), int32_t(savedGame.size()));
        }
        if (endFrame) {
            TagHeader(String(endTag), recordVersion).write(body);
            writeFrame(*endFrame);
        }
        if (body.fail()) {
            bodyFile->release();
            return false;
        }
    }
    const String& bytes = bodyFile->str();
    // The length test comes before the compression call, so a body over the bound is not packed at
    // all.
    bool ok = bytes.length() <= maxBodyLength;
    auto* packed = new StringFile();
    ok = ok && writeCompressedBody(packed, bytes.data(), int32_t(bytes.length()));
    // The header goes out even when packing failed; failBit below then marks the output as
    // unusable.
    TagHeader(String(tag), version).write(out);
    if (ok) out.write(packed->str().data(), int32_t(packed->str().length()));
    packed->release();
    bodyFile->release();
    ok = ok && !out.fail();
    if (!ok) out.setState(Stream::failBit);
    return ok;
}

bool Recording::loadFile(const std::string& path, uint32_t limit) {
    const String name(path.c_str());
    auto refuse = [&](const char* what, Fault fault) {
        error_.format("Replay file %s %s", name.c_str(), what);
        fault_ = fault;
        MV_WARNING("%s", error_.c_str());
        return false;
    };
    // Non-blocking, so that opening a FIFO does not wait for a writer; the
    // descriptor's own type is checked, not the path's, which may change.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The error text is taken from errno at once, before another call can change it.
    if (fd < 0) {
        const String why = std::strerror(errno);
        return refuse((String("could not be opened: ") + why).c_str(), Fault::notOpened);
    }
    // Closes the descriptor on each return below, refusals included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return refuse("is not a regular file", Fault::notAFile);
    const uint64_t most = maxFileLength(limit);
    if (uint64_t(info.st_size) > most) return refuse("is too large to be a replay", Fault::notAReplay);
    // At most one byte past the bound is read: a file that grew meanwhile
    // is refused as too large, never copied past its buffer.
    String bytes;
    // The spare byte lets an unchanged file finish without growing the buffer: 100 bytes go into a
    // buffer of 101, and the next read returns 0. If the spare byte fills up, the file has grown
    // since fstat.
    bytes.resize(uint32_t(info.st_size) + 1, 0);
    uint64_t used = 0;
    for (;;) {
        const ssize_t got = ::read(fd, bytes.writableData() + used, size_t(bytes.length() - used));
        // A signal interrupted the read before it delivered anything, so it is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return refuse("could not be read", Fault::notOpened);
        if (got == 0) break;
        used += uint64_t(got);
        if (used > most) return refuse("is too large to be a replay", Fault::notAReplay);
        // The buffer must be larger than used before the next read, since a read of 0 bytes would
        // return 0 and look like the end of the file. used is at most most here, so even the
        // capped size of most + 1 leaves room.
        if (used == bytes.length()) bytes.resize(uint32_t(std::min<uint64_t>(2 * used, most + 1)), 0);
    }
    bytes.resize(uint32_t(used), 0);
    BIStream in(new StringFile(bytes), Stream::Attach::adopt);
    return load(in, name, limit);
}

bool Recording::load(BIStream& in, const String& name, uint32_t limit) {
    using recording_file::BodyReader;
    // Clears what an earlier refusal left, so that error and fault describe this load.
    error_ = String();
    fault_ = Fault::none;
    // A null reason means the data is not a replay at all; a text means it began as one and is
    // damaged. Either way the stream is left failed.
    auto refuse = [&](const char* what) {
        if (what) error_.format("Replay file %s is damaged: %s", name.c_str(), what);
        else error_.format("Not a replay file: %s", name.c_str());
        fault_ = what ? Fault::damaged : Fault::notAReplay;
        MV_WARNING("%s", error_.c_str());
        in.setState(Stream::failBit);
        return false;
    };

    TagHeader header;
    header.read(in);
    if (in.fail() || !(header.tag == String(tag))) return refuse(nullptr);
    // A version outside the range gets a fault of its own, so callers can tell an incompatible
    // replay from a damaged one.
    if (header.version < oldestVersion || header.version > version) {
        error_.format("Replay file %s was made by another version of zem (replay version %d; this one reads %d to %d)",
                      name.c_str(), int(header.version), int(oldestVersion), int(version));
        fault_ = Fault::otherVersion;
        MV_WARNING("%s", error_.c_str());
        in.setState(Stream::failBit);
        return false;
    }

    String compressed, body;
    // The sum is made in 64 bits, because a limit near the top of uint32_t would otherwise wrap to
    // a tiny one.
    if (!recording_file::readRemaining(in, compressed, uint64_t(limit) + 64)) return refuse("the body is too long");
    // The body runs to the end of the data: reaching it is no failure.
    in.restoreState(in.bad() ? in.state() : Stream::eofBit);
    {
        auto* source = new StringFile(compressed);
        UncompressFile inflater;
        inflater.addRef();  // on the stack: no release deletes it
        const bool opened = inflater.open(source, UncompressFile::bodyBufferSize);
        source->release();
        if (!opened) return refuse("the body is missing");
        // The size the data declares is tested before any inflating; readAll is given the limit as
        // well.
        if (inflater.declaredSize() > limit) return refuse("the body is too long");
        if (!inflater.readAll(body, limit)) return refuse("the body does not inflate");
        inflater.close();
    }
    // Lets go of the packed bytes before parsing, which needs just the inflated body.
    compressed = String();

    Recording read;
    BodyReader r(reinterpret_cast<const uint8_t*>(body.data()), body.length());
    // The messages carry no role in the body: their order alone says which is which, and it must
    // match the order save writes them in.
    const uint32_t types[3] = {GameMessage::gameSetup, GameMessage::playerList, GameMessage::gameStart};
    std::vector<uint8_t>* messages[3] = {&read.setup, &read.playerList, &read.start};
    for (int k = 0; k < 3; ++k) {
        uint32_t length = 0;
        if (!r.u32(length)) return refuse("a message length is missing");
        const uint8_t* bytes = r.take(length);
        if (!bytes) return refuse("a message runs past the body");
        // Only the length is judged here; playable looks at the type word.
        if (!recording_file::messageSizeFits(types[k], bytes, length)) return refuse("a message has the wrong size");
        messages[k]->assign(bytes, bytes + length);
    }

    uint32_t count = 0;
    if (!r.u32(count)) return refuse("the batch count is missing");
    const size_t smallest = 4 + CommandBatch::headerSize;
    // A batch takes at least 28 bytes, its count and its header, so 280 remaining bytes allow 10
    // at most. This keeps a false count from reserving memory the data cannot fill.
    if (count > r.left() / smallest) return refuse("the batch count runs past the body");
    read.batches.reserve(count);
    // Starting at 1 refuses a batch for frame 0. After a batch with frame 1 and next frame 3, the
    // following one must have frame 3 or later; gaps are allowed.
    uint32_t earliest = 1;  // the first frame the previous batch allows
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = 0;
        if (!r.u32(n)) return refuse("a batch is cut short");
        if (n > CommandBatch::maxRecords) return refuse("a batch holds more than 1000 records");
        const size_t size = CommandBatch::headerSize + size_t(n) * CommandRecord::packedSize;
        const uint8_t* bytes = r.take(size);
        if (!bytes) return refuse("a batch is cut short");
        if (readLE32(bytes) != GameMessage::commandFrame) return refuse("a batch header has the wrong type");
        // The count is stored twice, ahead of the batch and inside its header. The size taken
        // above rests on the first, so the second must agree.
        if (readLE32(bytes + 12) != n) return refuse("a batch header disagrees with its count");
        auto batch = std::make_unique<CommandBatch>(std::max<uint32_t>(n, 1));
        if (!batch->copyFrom(bytes, size)) return refuse("a batch does not read");
        if (batch->frame() < earliest) return refuse("a batch's frame comes before the previous batch's");
        if (batch->nextFrame() <= batch->frame()) return refuse("a batch's next frame is not after its frame");
        earliest = batch->nextFrame();
        read.batches.push_back(std::move(batch));
    }

    // One checksum frame: null, or what is wrong with it.
    auto readFrame = [&r](ChecksumFrame& f) -> const char* {
        // The sums are taken from the body before the vector is sized, so a false n cannot cause a
        // large allocation.
        uint32_t n = 0;
        if (!r.u32(f.frame) || !r.u32(n)) return "a checksum frame is cut short";
        if (n > maxChecksumEntries) return "a checksum frame holds too many entries";
        const uint8_t* sums = r.take(size_t(n) * 4);
        if (!sums) return "a checksum frame runs past the body";
        f.checksums.resize(n);
        for (uint32_t k = 0; k < n; ++k) f.checksums[k] = readLE32(sums + 4 * size_t(k));
        return nullptr;
    };
    bool sawChecksums = false, sawEncounter = false, sawClock = false, sawCampaign = false, sawSavedGame = false;
    // Records run to the end of the body in any order. Each kind may come once: a second one, like
    // one of another version, fails its condition and ends in the last branch.
    while (r.left() > 0) {
        std::string t;
        int32_t v = 0;
        if (!r.header(t, v)) return refuse("a record header is damaged");
        if (t == checksumTag && v == recordVersion && !sawChecksums) {
            sawChecksums = true;
            read.checksums = true;
            uint32_t frames = 0;
            if (!r.u32(frames)) return refuse("the checksum frame count is missing");
            // A checksum frame takes at least 8 bytes, its frame number and its count, which
            // bounds the number that can follow.
            if (frames > r.left() / 8) return refuse("the checksum frames run past the body");
            read.checksumFrames.reserve(frames);
            for (uint32_t i = 0; i < frames; ++i) {
                ChecksumFrame f;
                if (const char* why = readFrame(f)) return refuse(why);
                read.checksumFrames.push_back(std::move(f));
            }
        } else if (t == encounterTag && v == recordVersion && !sawEncounter) {
            sawEncounter = true;
            if (!r.u32(read.encounterSeconds)) return refuse("the encounter record is cut short");
        } else if (t == clockTag && v == recordVersion && !sawClock) {
            sawClock = true;
            uint32_t low = 0, high = 0;
            if (!r.u32(low) || !r.u32(high)) return refuse("the clock record is cut short");
            // The 64-bit clock is stored low word first: low 5 and high 1 give 4294967301.
            read.startGameMs = uint64_t(high) << 32 | low;
        } else if (t == campaignTag && v == recordVersion && !sawCampaign) {
            sawCampaign = true;
            uint32_t length = 0;
            if (!r.u32(length)) return refuse("the campaign record is cut short");
            const uint8_t* image = r.take(length);
            if (!image || length == 0) return refuse("the campaign image runs past the body");
            read.campaignImage.assign(image, image + length);
            uint32_t n = 0;
            if (!r.u32(n)) return refuse("the encounter count is missing");
            // Each name has at least its 4-byte length, so more names than left() / 4 cannot be
            // there.
            if (n > maxEncounters || n > r.left() / 4) return refuse("the encounter names run past the body");
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t size = 0;
                if (!r.u32(size) || size > maxEncounterName) return refuse("an encounter name is damaged");
                const uint8_t* name = r.take(size);
                if (!name) return refuse("an encounter name runs past the body");
                // The size is passed along because the names are stored without a closing zero.
                read.encounters.emplace_back(reinterpret_cast<const char*>(name), size);
            }
        } else if (t == savedGameTag && v == recordVersion && !sawSavedGame) {
            sawSavedGame = true;
            uint32_t length = 0;
            if (!r.u32(length)) return refuse("the saved game record is cut short");
            const uint8_t* bytes = r.take(length);
            if (!bytes || length == 0) return refuse("the saved game runs past the body");
            read.savedGame.assign(bytes, bytes + length);
        } else if (t == endTag && v == recordVersion && !read.endFrame) {
            // endFrame doubles as the mark that this record was seen, so it needs no flag like the
            // others.
            ChecksumFrame f;
            if (const char* why = readFrame(f)) return refuse(why);
            read.endFrame = std::move(f);
        } else {
            // A record header gives no length, so an unknown record cannot be stepped over and the
            // whole file is refused.
            return refuse("an unknown record follows the batches");
        }
    }
    // This has to wait for the end of the loop, since the checksum and end records may come in
    // either order.
    if (const char* why = recording_file::unplayedFrame(read)) return refuse(why);
    *this = std::move(read);
    return true;
}

bool Recording::playable(String& why) const {
    // Emptiness is tested first because messageSizeFits accepts an empty message and the reads
    // below need bytes to look at.
    if (setup.empty() || playerList.empty() || start.empty()) {
        why = "the replay lacks a lobby message";
        return false;
    }
    // In each pair the size comes before the type word, so readLE32 runs only on a message long
    // enough to hold one.
    if (!recording_file::messageSizeFits(GameMessage::gameSetup, setup.data(), uint32_t(setup.size())) ||
        readLE32(setup.data()) != GameMessage::gameSetup || playerList.size() != Lobby::signalSize ||
        readLE32(playerList.data()) != GameMessage::playerList || start.size() != Lobby::signalSize ||
        readLE32(start.data()) != GameMessage::gameStart) {
        why = "a lobby message of the replay is malformed";
        return false;
    }
    String mission;
    // A replay comes from outside: it names only files of the search path.
    // A saved game it holds is loaded instead: its name opens nothing.
    if (!Lobby::missionName(setup.data() + 4, mission) ||
        (savedGame.empty() && !mission.isEmpty() && !FileManager::isDataName(mission))) {
        why = "the replay's mission name is not a data file name";
        return false;
    }
    // Repeats the order rule of load, because batches can also be filled by code that never went
    // through it.
    uint32_t earliest = 1;
    for (const auto& b : batches) {
        if (b->frame() < earliest || b->nextFrame() <= b->frame()) {
            why = "the replay's batches are out of order";
            return false;
        }
        earliest = b->nextFrame();
    }
    return true;
}
