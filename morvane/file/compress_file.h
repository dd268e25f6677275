#pragma once
// Compressed file bodies: a 4-byte little-endian count of uncompressed bytes
// followed by a zlib stream (default level, window bits 15, memory level 8).
// CompressFile deflates everything written to it into a target file;
// UncompressFile inflates such a body out of a source file. Streams attach to
// them and read or write the body as if it were plain.
#include <cstdint>
#include <vector>

#include "morvane/file/file.h"

struct z_stream_s;

class CompressFile : public File {
public:
    CompressFile() = default;
    ~CompressFile() override;

    String className() const override { return String("CompressFile"); }

    // Writes the count placeholder at the target's current place and starts
    // the stream. Fails for a null target, a buffer size below 1, or a target
    // that refuses the placeholder.
    bool open(File* target, int32_t bufferSize);
    // Flushes, then releases everything; returns the flush result. The body
    // is complete only when this (or flush) returned 0: releasing the last
    // reference also closes, but nobody hears the result then.
    int32_t close();
    bool isOpen() const { return target_ != nullptr; }

    // Finishes the stream, patches the count and flushes the target: 0, or -1
    // when any byte failed to reach the target. Writes after it fail.
    int32_t flush() override;
    // count, or what was taken before a failure (fewer than count), or -1.
    int32_t write(const void* buffer, int32_t count) override;
    int32_t read(void*, int32_t) override { return -1; }
    // Forward only: pads the body with zero bytes up to position.
    int32_t seek(int32_t position) override;
    int32_t size() override { return target_ ? int32_t(count_) : -1; }
    int32_t tell() override { return target_ ? int32_t(count_) : -1; }

private:
    bool writeOutput();

    z_stream_s* stream_ = nullptr;
    File* target_ = nullptr;
    std::vector<uint8_t> zeros_;
    std::vector<uint8_t> output_;
    int32_t bodyStart_ = 0;
    uint32_t count_ = 0;
    // A target write went short: the body is lost, and says so.
    bool failed_ = false;
};

class UncompressFile : public File {
public:
    UncompressFile() = default;
    ~UncompressFile() override;

    String className() const override { return String("UncompressFile"); }

    // Reads the count at the source's current place and starts the stream.
    // Fails for a null source, a buffer size below 1, a missing count, or
    // (with a warning) a count larger than the source's bytes behind it
    // could expand to.
    bool open(File* source, int32_t bufferSize);
    void close();
    bool isOpen() const { return source_ != nullptr; }

    // Bytes produced (fewer at the end of the body), or -1 when closed, or
    // when the bytes asked for run into corrupt data or into the end of data
    // short of the declared count (with a warning). Streams that follow one
    // another behind one count read as one body. Small reads are served
    // from a buffer inflated ahead; large ones inflate straight into the
    // caller's memory.
    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void*, int32_t) override { return -1; }
    // Within the bytes inflated ahead it only moves there; otherwise backwards
    // restarts from the body start. Returns the position reached.
    int32_t seek(int32_t position) override;
    // The count the body declares. It comes from the data and is only
    // bounded by what the source's bytes could expand to: use it as a hint,
    // never as an allocation size.
    int32_t size() override;
    int32_t tell() override;
    uint32_t declaredSize() const { return size_; }
    // Back to the start of the body.
    bool reset();

    // Reads the rest of the body into out, in room that doubles as data
    // arrives (the count sizes nothing). Fails
    // (false, out empty) on corrupt or truncated data, on data that
    // disagrees with the count, or on a body longer than limit.
    bool readAll(String& out, uint32_t limit);

    static constexpr int32_t bodyBufferSize = 65536;
    // The output inflated ahead of small reads: large enough that a field
    // read costs a copy, not an inflate call.
    static constexpr int32_t outputBufferSize = 65536;

private:
    // Inflates up to count bytes into to; returns how many came (fewer at
    // the end of the body, or where the data turned out corrupt: corrupt_
    // tells which).
    int32_t inflateInto(uint8_t* to, int32_t count);
    // Refills the output buffer; false when nothing more came.
    bool fill();
    // Before input_ is refilled: its last bytes go to inputTail_.
    void keepInputTail();
    // The check value that closed the stream just ended.
    uint32_t trailer() const;
    void skip(int32_t count);

    z_stream_s* stream_ = nullptr;
    File* source_ = nullptr;
    std::vector<uint8_t> input_;
    // Bytes inflated ahead; those not yet read are the held ones.
    std::vector<uint8_t> output_;
    uint32_t held() const { return uint32_t(heldEnd_ - heldAt_); }
    void dropHeld() { heldAt_ = heldEnd_ = output_.data(); }
    int32_t bodyStart_ = 0;
    uint32_t size_ = 0;
    // The data failed where inflating stopped; bytes before it still serve.
    bool corrupt_ = false;
    // The last stream ended with the declared count reached.
    bool finished_ = false;
    // The Adler-32 of the current stream's output so far. zlib's own check
    // runs a byte at a time and would cost a tenth of the inflate time.
    uint32_t check_ = 1;
    // The last four input bytes before input_'s current contents: a
    // stream's check value may straddle a refill.
    uint8_t inputTail_[4] = {};
};

// Writes a whole body (count and zlib stream) at the target's current place;
// true only when every byte reached the target.
bool writeCompressedBody(File* target, const void* data, int32_t size);
