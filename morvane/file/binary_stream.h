#pragma once
// Binary streams: raw little-endian values with no padding, and the tagged
// record header that opens every binary block. Values go field by field in
// fixed widths; a String is a 32-bit length and its characters.
#include <bit>
#include <cstdint>
#include <cstring>

#include "morvane/file/stream.h"

class BOStream : public virtual Stream {
public:
    BOStream() = default;
    explicit BOStream(File* file, Attach how = Attach::share) { init(file, how); }

    // Writes count raw bytes; a short write sets failBit and badBit.
    BOStream& write(const void* bytes, int32_t count);

    BOStream& operator<<(bool v) { return put(uint8_t(v ? 1 : 0)); }
    BOStream& operator<<(char v) { return put(uint8_t(v)); }
    BOStream& operator<<(int8_t v) { return put(uint8_t(v)); }
    BOStream& operator<<(uint8_t v) { return put(v); }
    BOStream& operator<<(int16_t v) { return put(uint16_t(v)); }
    BOStream& operator<<(uint16_t v) { return put(v); }
    BOStream& operator<<(int32_t v) { return put(uint32_t(v)); }
    BOStream& operator<<(uint32_t v) { return put(v); }
    BOStream& operator<<(int64_t v) { return put(uint64_t(v)); }
    BOStream& operator<<(uint64_t v) { return put(v); }
    BOStream& operator<<(float v);
    BOStream& operator<<(double v);
    // A 32-bit length, then the characters, no terminator.
    BOStream& operator<<(const String& s);
    BOStream& operator<<(const char* s) { return *this << String(s); }
    // Copies what remains of another file; a failed byte stops the copy.
    BOStream& operator<<(File* source);

private:
    template <class U>
    BOStream& put(U v);
};

class BIStream : public virtual Stream {
public:
    BIStream() { flags_ |= skipWs; }
    explicit BIStream(File* file, Attach how = Attach::share) {
        init(file, how);
        flags_ |= skipWs;  // text habit; binary extraction ignores it
    }

    // Bytes the last unformatted read delivered.
    int32_t gcount() const { return gcount_; }

    // Reads count raw bytes; a short read sets eofBit and failBit.
    BIStream& read(void* bytes, int32_t count);
    // The next byte without consuming it, or -1.
    int32_t peek();
    // Bytes left in the file behind the stream, or -1 when it cannot tell
    // (readers bound counts from data by it before allocating).
    int64_t bytesLeft() const;
    // Whether `count` items of at least `each` bytes (each >= 1) can still
    // follow; true when the size is unknown, and the reader then grows its
    // containers only as the items arrive.
    bool mayHold(uint64_t count, int64_t each) const {
        const int64_t left = bytesLeft();
        return left < 0 || count <= uint64_t(left / each);
    }

    // Every typed extractor yields 0 once the stream has failed.
    BIStream& operator>>(bool& v);
    BIStream& operator>>(char& v);
    BIStream& operator>>(int8_t& v) {
        v = int8_t(get<uint8_t>());
        return *this;
    }
    BIStream& operator>>(uint8_t& v) {
        v = get<uint8_t>();
        return *this;
    }
    BIStream& operator>>(int16_t& v) {
        v = int16_t(get<uint16_t>());
        return *this;
    }
    BIStream& operator>>(uint16_t& v) {
        v = get<uint16_t>();
        return *this;
    }
    BIStream& operator>>(int32_t& v) {
        v = int32_t(get<uint32_t>());
        return *this;
    }
    BIStream& operator>>(uint32_t& v) {
        v = get<uint32_t>();
        return *this;
    }
    BIStream& operator>>(int64_t& v) {
        v = int64_t(get<uint64_t>());
        return *this;
    }
    BIStream& operator>>(uint64_t& v) {
        v = get<uint64_t>();
        return *this;
    }
    BIStream& operator>>(float& v);
    BIStream& operator>>(double& v);
    // Stored as 8-byte doubles.
    BIStream& operator>>(long double& v);
    // Lengths of 65536 or more set failBit and leave s as it was; any other
    // failure leaves s empty.
    BIStream& operator>>(String& s);
    // Copies the rest of this stream into another file; failed bytes set
    // failBit and the copy goes on.
    BIStream& operator>>(File* target);

    static constexpr uint32_t maxStringLength = 65535;

private:
    bool inputPrefix(bool reset);
    // A field the file holds ahead is taken inline by a plain load; any
    // other case (a failed stream, a refill, the end) goes through getSlow.
    template <class U>
    U get() {
        if (state_ == 0) {
            if (const uint8_t* p = buffer_->takeHeld(int32_t(sizeof(U)))) {
                gcount_ = int32_t(sizeof(U));
                return fromLittleEndian<U>(p);
            }
        }
        return getSlow<U>();
    }
    template <class U>
    U getSlow();
    template <class U>
    static U fromLittleEndian(const uint8_t* p) {
        if constexpr (std::endian::native == std::endian::little) {
            U v;
            std::memcpy(&v, p, sizeof(U));
            return v;
        } else {
            U v = 0;
            for (size_t i = 0; i < sizeof(U); ++i) v = U(v | U(p[i]) << (8 * i));
            return v;
        }
    }

    int32_t gcount_ = 0;
};

// The tagged record header: the tag's characters, a 0, the version in decimal
// and a 0. Readers compare tag and version with what they accept.
struct TagHeader {
    String tag;
    int32_t version = 0;

    TagHeader() = default;
    TagHeader(const String& t, int32_t v) : tag(t), version(v) {}

    void write(BOStream& out) const;
    // An unterminated tag (500 characters without a 0) reads as empty; a
    // version of 4 or more characters as 0. At the end of the data the tag
    // read so far is kept and the stream carries eofBit and failBit.
    void read(BIStream& in);

    static constexpr int32_t maxTag = 500;
    static constexpr int32_t maxVersion = 4;
};
