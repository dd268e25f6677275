#include "model/script/trigger_file.h"

#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/compress_file.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"
#include "model/script/trigger_manager.h"

namespace {

// The editor's windows read and write these files: their warnings carry its
// name.
constexpr char fileSource[] = "script/wtrigger_menu";

bool damaged(const String& name) {
    Log::reportTo(warningLog, fileSource, 0, "Damaged trigger file (%s)", name.c_str());
    return false;
}

// The whole block out of the file's place: N, then a body whose count is N
// and which inflates to exactly N bytes.
bool readBlock(File* file, String& block) {
    uint8_t head[4];
    if (file->read(head, 4) != 4) return false;
    const uint32_t n = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    if (n > triggerFileLimit) return false;
    UncompressFile body;
    body.addRef();  // on the stack: no release deletes it
    if (!body.open(file, UncompressFile::bodyBufferSize) || body.declaredSize() != n) return false;
    const bool ok = body.readAll(block, triggerFileLimit) && block.length() == n;
    body.close();
    return ok;
}

bool readFrom(File* file, TriggerManager& manager, const String& name) {
    String block;
    if (!readBlock(file, block)) return damaged(name);
    TriggerManager fresh;
    {
        BIStream in(new StringFile(block), Stream::Attach::adopt);
        if (!fresh.read(in)) return damaged(name);
    }
    // A file is a script, not a game: its triggers start on the clock of
    // the game that loads it, whatever an older file holds (the next checks
    // and the progress of the game it was saved in). What has run belongs
    // to that game: it stays run; the replaced triggers go with the fresh
    // manager.
    for (Trigger* t : fresh.getAll()) t->restart();
    fresh.retireCompletedOf(manager);
    manager.swapTriggers(fresh);
    return true;
}

}  // namespace

bool readTriggerBytes(const String& bytes, TriggerManager& manager, const String& name) {
    auto* file = new StringFile(bytes);
    const bool ok = readFrom(file, manager, name);
    file->release();
    return ok;
}

bool readTriggerFile(const String& path, TriggerManager& manager) {
    File* file = fileManager.open(path, FILE_READ);
    if (!file) {
        Log::reportTo(warningLog, fileSource, 0, "Failed to open trigger file (%s) for read", path.c_str());
        return false;
    }
    const bool ok = readFrom(file, manager, path);
    file->release();
    return ok;
}

bool buildTriggerFile(const TriggerManager& manager, String& bytes) {
    bytes = String();
    auto* block = new StringFile;
    bool ok;
    {
        BOStream out(block);
        ok = manager.writeWhole(out) && !out.fail();
    }
    const String& body = block->str();
    if (ok && body.length() <= triggerFileLimit) {
        auto* whole = new StringFile;
        const uint32_t n = uint32_t(body.length());
        const uint8_t head[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        ok = whole->write(head, 4) == 4 && writeCompressedBody(whole, body.data(), int32_t(n));
        if (ok) bytes = whole->str();
        whole->release();
    } else {
        ok = false;
    }
    block->release();
    return ok;
}

bool writeTriggerFile(const String& path, const TriggerManager& manager) {
    String bytes;
    if (!buildTriggerFile(manager, bytes)) {
        Log::reportTo(warningLog, fileSource, 0, "Failed to write trigger file (%s)", path.c_str());
        return false;
    }
    const int32_t size = int32_t(bytes.length());
    const FileManager::SaveResult saved = fileManager.saveByRename(
        path, [&](File& file) { return file.write(bytes.data(), size) == size; }, true);
    if (saved == FileManager::SaveResult::saved) return true;
    if (saved == FileManager::SaveResult::notOpened)
        Log::reportTo(warningLog, fileSource, 0, "Failed to open trigger file (%s) for write", path.c_str());
    else
        Log::reportTo(warningLog, fileSource, 0, "Failed to write trigger file (%s)", path.c_str());
    return false;
}
