// Replay files ("<recording>" versions 2 to 4, the campaign and end records
// included; the campaign image it holds is read by the campaign file's
// reader, which has its own target), served whole and as a file whose
// declared size differs from its bytes. Whatever the bytes: no crash or
// over-read, memory bounded by the input (its body at most 1,032 times
// it), both servings agree, a failed load leaves the recording as it was
// and sets the stream's fail state, and a load that succeeds saves and
// loads again to the same recording. Served as a file of its own (a memory
// file's path), the reader refuses what is larger than its bound before it
// reads a byte, and otherwise agrees with the stream's load.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "fuzz/support/fuzz_driver.h"
#include "model/net/recording.h"
#include "tests/model/net/replay_kit.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"

namespace fuzz_replay_file {

namespace {

constexpr size_t maxReplayInput = 256 * 1024;
// Far above any seed's body, far below what would make a run slow.
constexpr uint32_t replayBodyLimit = 16u << 20;
// The file reader's bound, low enough that inputs reach past it.
constexpr uint32_t fileBodyLimit = 32 * 1024;

// What a refused load must leave alone: something in every part.
Recording sampleRecording() {
    Recording r;
    const std::string setup = replay_test::setupMessage("missions/fight.msn", 1);
    r.storeSetup(reinterpret_cast<const uint8_t*>(setup.data()), uint32_t(setup.size()));
    auto batch = std::make_unique<CommandBatch>();
    batch->append(CommandRecord::make(CommandRecord::Crouch, EntityHandle(1, 3)));
    batch->setHeader(5, 3, 1);
    r.addBatch(std::move(batch));
    r.addChecksums(ChecksumFrame{{7, 8}, 1});
    r.encounterSeconds = 12;
    r.campaignImage = {1, 2, 3};
    r.encounters = {String("Rats")};
    return r;
}

// Loads through the file; whether it loaded, and the stream's fail state.
bool loadFrom(Recording& r, File* file, bool& failState) {
    BIStream in(file, Stream::Attach::adopt);
    const bool ok = r.load(in, String("fuzz.rep"), replayBodyLimit);
    failState = in.fail();
    return ok;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > maxReplayInput) return;
    QuietWarnings quiet;
    const std::string untouched = replay_test::saved(sampleRecording());

    Recording whole = sampleRecording();
    auto* ram = new RamFile;
    ram->open(data, int32_t(size));
    bool failState = false;
    const bool loaded = loadFrom(whole, ram, failState);
    FUZZ_CHECK(loaded != failState);
    if (!loaded) FUZZ_CHECK(replay_test::saved(whole) == untouched);

    // The same bytes as a file: refused past the bound, else as the stream.
    const int fd = memfd_create("fuzz.rep", MFD_CLOEXEC);
    if (fd >= 0) {
        size_t written = 0;
        while (written < size) {
            const ssize_t n = write(fd, data + written, size - written);
            if (n <= 0) break;
            written += size_t(n);
        }
        if (written == size) {
            Recording fromFile = sampleRecording(), fromStream = sampleRecording();
            const bool fileLoaded = fromFile.loadFile("/proc/self/fd/" + std::to_string(fd), fileBodyLimit);
            auto* bytes = new RamFile;
            bytes->open(data, int32_t(size));
            BIStream in(bytes, Stream::Attach::adopt);
            const bool streamLoaded = fromStream.load(in, String("fuzz.rep"), fileBodyLimit);
            if (size > Recording::maxFileLength(fileBodyLimit)) {
                FUZZ_CHECK(!fileLoaded);
                FUZZ_CHECK(replay_test::saved(fromFile) == untouched);
            } else {
                FUZZ_CHECK(fileLoaded == streamLoaded);
                FUZZ_CHECK(replay_test::saved(fromFile) == replay_test::saved(fromStream));
            }
        }
        close(fd);
    }

    // The same bytes from a file that claims another size.
    for (int32_t declared : {INT32_MAX, int32_t(size / 2)}) {
        Recording other = sampleRecording();
        const bool same = loadFrom(other, new DeclaredSizeFile(data, size, declared), failState);
        FUZZ_CHECK(same == loaded);
        FUZZ_CHECK(replay_test::saved(other) == replay_test::saved(whole));
    }
    if (!loaded) return;

    // Saved and loaded again: the same recording.
    const std::string bytes = replay_test::saved(whole);
    Recording again = sampleRecording();
    FUZZ_CHECK(replay_test::loadBytes(again, bytes));
    FUZZ_CHECK(replay_test::saved(again) == bytes);
}

std::vector<std::string> seeds() {
    QuietWarnings quiet;
    std::vector<std::string> seeds;
    {
        replay_test::RecordedGame game;
        if (!game.play(120)) return seeds;
        Recording& r = game.client().recording;
        seeds.push_back(replay_test::saved(r));
        // Ended as a game's end saves it: its last frame's checksums.
        game.client().endRecording();
        seeds.push_back(replay_test::saved(r));
        r.checksums = false;
        r.checksumFrames.clear();
        seeds.push_back(replay_test::saved(r));
        // The campaign record with encounter names.
        r.encounters = {String("Rats"), String("Raiders")};
        seeds.push_back(replay_test::saved(r));
    }
    seeds.push_back(replay_test::saved(Recording()));
    // Around the file reader's bound: a replay padded to it and one byte past.
    if (!seeds.empty()) {
        const size_t bound = size_t(Recording::maxFileLength(fileBodyLimit));
        std::string padded = seeds.front();
        if (padded.size() < bound) {
            padded.resize(bound, '\0');
            seeds.push_back(padded);
            padded.push_back('\0');
            seeds.push_back(padded);
        }
    }
    return seeds;
}

}  // namespace fuzz_replay_file
