#pragma once
// ZipFileDevice: the ".zem" zip archives of one folder, read-only. Members are
// found through one index of every archive's central directory, sorted by
// name hash; they can be opened but are never listed, stat'ed or reported as
// existing.
//
// Archives are outside input: every offset, size and count is checked against
// the archive's size before it is used, and a member that does not lie inside
// its archive, or declares more bytes than its data can hold, never opens. A
// member read whole must match its stored CRC-32, or the read fails.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "morvane/file/file_device.h"

// One member, from its central directory header.
struct ZipEntry {
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint16_t diskStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    // Where the local header stands in the archive file (bytes in front of
    // the zip data included).
    int64_t localHeaderOffset = 0;

    int32_t directoryOffset = 0;  // of this header in the archive
    int32_t dataOffset = 0;       // 0 until checked, -1 when it cannot open
    String name;                  // "/" separators, lower case
    uint32_t hash = 0;
    int32_t position = 0;         // in the index
    File* archive = nullptr;      // the device holds the reference
    String archiveName;           // for messages
};

class ZipFileDevice : public FileDevice {
public:
    ZipFileDevice() = default;
    ~ZipFileDevice() override;

    String className() const override { return String("ZipFileDevice"); }

    // Reads the archive's central directory into the pending entries and
    // keeps a reference to the archive. False (see lastError) when the
    // archive is not a zip file this device can read. The name only names
    // the archive in messages about its members.
    bool addArchive(File* archive, const String& name = String("zip archive"));
    // Moves the pending entries into the index.
    void buildIndex();

    // Pure reads only (flag 1 without 2 or 4); names compare without case.
    File* open(const String& name, uint32_t flags) override;
    bool stat(const String&, FileStat&) override { return false; }
    bool resolve(const String&, String&, bool) override { return false; }
    bool exists(const String&) override { return false; }

    // The entry of a name, or null.
    ZipEntry* find(const String& name);
    // A member's bytes as a File with one reference, or null.
    File* openEntry(ZipEntry& entry);

    // The member-name form: "\" made "/", A to Z made a to z.
    static String memberName(const String& name);

    const String& lastError() const { return lastError_; }
    const std::vector<ZipEntry*>& index() const { return index_; }
    size_t archiveCount() const { return archives_.size(); }

    // The end record's file position, or -1; only the last 65535 bytes are
    // searched.
    static int32_t findEndRecord(File* archive);

private:
    bool checkLocalHeader(ZipEntry& entry);

    uint8_t endRecord_[20] = {};
    uint16_t commentLength_ = 0;
    uint32_t endRecordOffset_ = 0;
    std::vector<ZipEntry*> index_;
    std::vector<File*> archives_;
    std::vector<ZipEntry*> pending_;
    String lastError_;
};
