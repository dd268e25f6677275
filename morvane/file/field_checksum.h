#pragma once
// FieldChecksum: the value a ChecksumFile seeded with 0 would give for the
// bytes a BOStream writes, taken field by field straight from the values,
// with no stream, no file and no virtual call per field. The per-frame
// entity checksums use it; the sync records are kilobytes, and the stream
// road cost several times a tick.
//
// The four cascaded sums are linear in the bytes and wrap at 256, so they
// are computed 16 bytes at a time: each of 16 byte lanes runs the same
// cascade over the sequence of 16-byte chunks (four vector additions per
// chunk), and value() turns the lanes into the byte cascade's sums with
// fixed weights per lane (see field_checksum.cpp). The bytes of a chunk
// not yet whole wait in a 128-bit register, not in memory: small fields
// written to a buffer and read back as a vector stall the processor on
// every chunk.
#include <bit>
#include <cstdint>
#include <cstring>

#include "morvane/string/string.h"

class FieldChecksum {
public:
    static constexpr uint32_t chunk = 16;
    using Lanes = uint8_t __attribute__((vector_size(chunk)));

    FieldChecksum() { reset(); }

    // Back to no bytes: value() is 0.
    void reset() {
        for (Lanes& l : lanes_) l = Lanes{};
        partial_ = 0;
        held_ = 0;
    }
    // ChecksumFile(0)'s value after the bytes so far.
    uint32_t value() const;

    // The same bytes as BOStream's operators: little-endian, a String as a
    // 32-bit length and its characters. Nothing fails.
    FieldChecksum& write(const void* bytes, int32_t count) {
        if (count <= 0) return *this;
        const auto* p = static_cast<const uint8_t*>(bytes);
        if (count >= int32_t(chunk))
            writeLong(p, uint32_t(count));
        else
            add(loadShort(p, uint32_t(count)), uint32_t(count));
        return *this;
    }
    FieldChecksum& operator<<(bool v) { return put(uint8_t(v ? 1 : 0)); }
    FieldChecksum& operator<<(char v) { return put(uint8_t(v)); }
    FieldChecksum& operator<<(int8_t v) { return put(uint8_t(v)); }
    FieldChecksum& operator<<(uint8_t v) { return put(v); }
    FieldChecksum& operator<<(int16_t v) { return put(uint16_t(v)); }
    FieldChecksum& operator<<(uint16_t v) { return put(v); }
    FieldChecksum& operator<<(int32_t v) { return put(uint32_t(v)); }
    FieldChecksum& operator<<(uint32_t v) { return put(v); }
    FieldChecksum& operator<<(int64_t v) { return put(uint64_t(v)); }
    FieldChecksum& operator<<(uint64_t v) { return put(v); }
    FieldChecksum& operator<<(float v) { return put(std::bit_cast<uint32_t>(v)); }
    FieldChecksum& operator<<(double v) { return put(std::bit_cast<uint64_t>(v)); }
    FieldChecksum& operator<<(const String& s) {
        put(uint32_t(s.length()));
        return write(s.data(), int32_t(s.length()));
    }
    // For code written against a stream.
    bool fail() const { return false; }

private:
    // Bytes as a little-endian number: byte i of the stream is bits 8i up.
    using Bytes = unsigned __int128;

    template <class U>
    FieldChecksum& put(U v) {
        add(Bytes(v), sizeof(U));
        return *this;
    }
    // n (1 to 15) bytes, the low ones of x, after those held.
    void add(Bytes x, uint32_t n) {
        partial_ |= x << (8 * held_);
        const uint32_t before = held_;
        held_ += n;
        if (held_ >= chunk) {
            addChunk(partial_);
            held_ -= chunk;
            // The bytes of x past the chunk (none when it ended there).
            partial_ = held_ ? x >> (8 * (chunk - before)) : 0;
        }
    }
    // The n (1 to 15) bytes at p, reading none past them.
    static Bytes loadShort(const uint8_t* p, uint32_t n) {
        if constexpr (std::endian::native == std::endian::little) {
            // Two loads that overlap in the middle: the bytes they share are
            // the same in both.
            if (n >= 8) return Bytes(load<uint64_t>(p)) | Bytes(load<uint64_t>(p + n - 8)) << (8 * (n - 8));
            if (n >= 4) return Bytes(load<uint32_t>(p)) | Bytes(load<uint32_t>(p + n - 4)) << (8 * (n - 4));
        }
        Bytes x = 0;
        for (uint32_t i = 0; i < n; ++i) x |= Bytes(p[i]) << (8 * i);
        return x;
    }
    template <class U>
    static U load(const uint8_t* p) {
        U v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    void addChunk(Bytes x) {
        // Built in registers from the two halves: through memory, the
        // vector would wait for the two stores of the halves.
        using Halves = uint64_t __attribute__((vector_size(chunk)));
        Lanes v;
        if constexpr (std::endian::native == std::endian::little) {
            v = Lanes(Halves{uint64_t(x), uint64_t(x >> 64)});
        } else {
            for (uint32_t i = 0; i < chunk; ++i) v[i] = uint8_t(x >> (8 * i));
        }
        lanes_[0] += v;
        lanes_[1] += lanes_[0];
        lanes_[2] += lanes_[1];
        lanes_[3] += lanes_[2];
    }
    // The 16 bytes at p.
    static Bytes loadChunk(const uint8_t* p) {
        if constexpr (std::endian::native == std::endian::little) return load<Bytes>(p);
        Bytes x = 0;
        for (uint32_t i = 0; i < chunk; ++i) x |= Bytes(p[i]) << (8 * i);
        return x;
    }
    void writeLong(const uint8_t* p, uint32_t n);

    // lanes_[r] holds cascade level r of each lane over the whole chunks.
    Lanes lanes_[4];
    Bytes partial_ = 0;  // the held bytes, the first in the low bits
    uint32_t held_ = 0;  // 0 to 15
};
