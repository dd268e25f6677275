#pragma once
// UnzipFile: the inflated bytes of a deflated zip member (raw deflate, no zlib
// header). UnzipFileRam reads from an archive held in memory without copying.
#include <cstdint>
#include <vector>

#include "morvane/file/file.h"

struct z_stream_s;
class RamFile;

// What the reader of a zip member checks as its bytes pass. A member read
// from its start to its declared end must match the CRC-32 its directory
// stores, or that read fails with a warning naming the archive and the
// member, so damaged data is never handed on as good. Reading a member only
// in part, or out of order, checks nothing. A default check checks nothing.
class ZipMemberCheck {
public:
    ZipMemberCheck() = default;
    ZipMemberCheck(uint32_t crc, uint32_t size, const String& archive, const String& member);

    // count bytes (0 or more) were read at position. False (and a warning,
    // given once) when they end a whole pass whose CRC-32 differs from the
    // stored one.
    bool passed(int64_t position, const void* bytes, int32_t count);
    // The data ended at position, before the declared size: warns once.
    void endedEarly(int64_t position);

private:
    bool enabled_ = false;
    bool warned_ = false;
    uint32_t expected_ = 0;
    uint32_t crc_ = 0;
    uint32_t size_ = 0;
    int64_t next_ = -1;  // where the pass from the start goes on; -1: broken
    String archive_;
    String member_;
};

// The largest number of bytes deflate data of the given length can expand
// to: each bit pair can repeat a match of 258 bytes, so at most 1032 bytes
// per byte, plus a little slack for short streams.
uint64_t maxInflatedSize(uint64_t compressedBytes);

class UnzipFile : public File {
public:
    UnzipFile() = default;
    ~UnzipFile() override;

    String className() const override { return String("UnzipFile"); }

    // The member's data starts at the archive's current position and is
    // compressedSize bytes long; no byte past it is read, and no more than
    // uncompressedSize bytes are produced. Fails for a null archive or a
    // buffer size of 0.
    bool open(File* archive, uint32_t uncompressedSize, int32_t bufferSize, uint32_t compressedSize,
              const ZipMemberCheck& check = ZipMemberCheck());
    void close();

    // Bytes produced, 0 at the end; -1 when closed, on corrupt data, when the
    // data ends before the declared size, or when a whole pass fails its
    // check.
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void*, int32_t) override { return -1; }
    // Backwards restarts the stream; forwards decompresses and drops.
    int32_t seek(int32_t position) override;
    int32_t size() override { return int32_t(size_); }
    int32_t tell() override;
    int32_t flush() override { return 0; }

protected:
    z_stream_s* stream_ = nullptr;
    File* archive_ = nullptr;
    std::vector<uint8_t> input_;
    int32_t dataStart_ = 0;
    uint32_t size_ = 0;
    uint8_t inMemory_ = 0;

private:
    void restartInput();

    uint32_t compressedSize_ = 0;
    uint32_t inputTaken_ = 0;  // compressed bytes fetched from the archive
    ZipMemberCheck check_;
};

class UnzipFileRam : public UnzipFile {
public:
    // The archive's bytes are the input; the archive must be positioned at
    // the member's data.
    bool open(RamFile* archive, uint32_t uncompressedSize, uint32_t compressedSize,
              const ZipMemberCheck& check = ZipMemberCheck());
};
