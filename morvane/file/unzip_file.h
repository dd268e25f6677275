#pragma once
// UnzipFile: the inflated bytes of a deflated zip member (raw deflate, no zlib
// header). UnzipFileRam reads from an archive held in memory without copying.
#include <cstdint>
#include <vector>

#include "morvane/file/file.h"

struct z_stream_s;
class RamFile;

class UnzipFile : public File {
public:
    UnzipFile() = default;
    ~UnzipFile() override;

    String className() const override { return String("UnzipFile"); }

    // The member's data starts at the archive's current position and is
    // compressedSize bytes long; no byte past it is read, and no more than
    // uncompressedSize bytes are produced. Fails for a null archive or a
    // buffer size of 0.
    bool open(File* archive, uint32_t uncompressedSize, int32_t bufferSize, uint32_t compressedSize);
    void close();

    // Bytes produced, 0 at the end, -1 on corrupt data or when closed.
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
};

class UnzipFileRam : public UnzipFile {
public:
    // The archive's bytes are the input; the archive must be positioned at
    // the member's data.
    bool open(RamFile* archive, uint32_t uncompressedSize, uint32_t compressedSize);
};
