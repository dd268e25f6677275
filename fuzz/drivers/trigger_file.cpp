// Trigger files ".trg", as the editor loads them over a live script: the
// length, the compressed body and the "<TriggerManager>" block. Whatever the
// bytes: a refused file leaves the live manager's block as it was, byte for
// byte; an accepted one holds exactly what its block says (the manager
// writes back the inflated block, and a file built from it loads to the
// same script).
#include <zlib.h>

#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/record_io.h"
#include "morvane/file/binary_stream.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"
#include "model/script/trigger_file.h"
#include "model/script/trigger_manager.h"

// The script blocks of the trigger manager's driver: the empty one, every
// registered class with values of its own, old versions, unknown keys.
namespace fuzz_trigger_manager {
std::vector<std::string> seeds();
}  // namespace fuzz_trigger_manager

namespace fuzz_trigger_file {

namespace {

using fuzz_records::written;

// A live script for the input to replace.
void fillLive(TriggerManager& m) {
    auto door = std::make_unique<Trigger>();
    door->setName(stringOf("door"));
    door->setRepeating(true);
    door->addProperty(std::make_unique<ConditionAlways>());
    door->addProperty(std::make_unique<ActionWait>());
    m.addTrigger(std::move(door));
}

std::string u32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A file holding the block as the editor saves it.
std::string fileOf(const std::string& block) {
    String bytes;
    TriggerManager m;
    auto* file = new RamFile;
    file->open(block.data(), int32_t(block.size()));
    BIStream in(file, Stream::Attach::adopt);
    if (m.read(in) && buildTriggerFile(m, bytes)) return bytesOf(bytes);
    // A block the manager refuses, wrapped by hand.
    uLongf size = compressBound(uLong(block.size()));
    std::string stream(size, '\0');
    compress(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(block.data()),
             uLong(block.size()));
    stream.resize(size);
    return u32(uint32_t(block.size())) + u32(uint32_t(block.size())) + stream;
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    QuietWarnings quiet;
    TriggerManager live;
    fillLive(live);
    const std::string before = written([&](BOStream& o) { live.write(o); });
    const std::vector<Trigger*> held = live.getTriggers();
    const String bytes = stringOf(std::string(reinterpret_cast<const char*>(data), size));
    if (!readTriggerBytes(bytes, live, stringOf("fuzz.trg"))) {
        FUZZ_CHECK(live.getTriggers() == held);
        FUZZ_CHECK(written([&](BOStream& o) { live.write(o); }) == before);
        return;
    }
    // Accepted: the file's own save loads to the same script.
    String again;
    FUZZ_CHECK(buildTriggerFile(live, again));
    TriggerManager reloaded;
    FUZZ_CHECK(readTriggerBytes(again, reloaded, stringOf("again.trg")));
    FUZZ_CHECK(written([&](BOStream& o) { reloaded.write(o); }) == written([&](BOStream& o) { live.write(o); }));
}

std::vector<std::string> seeds() {
    std::vector<std::string> seeds;
    for (const std::string& block : fuzz_trigger_manager::seeds()) seeds.push_back(fileOf(block));
    return seeds;
}

}  // namespace fuzz_trigger_file
