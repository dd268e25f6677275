/*
 * Moves values between memory and a File as little-endian bytes. Typed output goes through put
 * into write; typed input takes the header's inline get, which falls back to getSlow when the
 * field is not held ahead or the stream has failed. Failure is sticky: later extractions yield 0
 * and take nothing from the file, so a caller can read several fields and test the state once.
 */
#include "morvane/file/binary_stream.h"

#include <algorithm>

#include <bit>
#include <cstdio>
#include <cstdlib>

// Shifting makes the layout independent of the host's byte order: 0x0102 as a uint16_t goes out as
// 02 01.
template <class U>
BOStream& BOStream::put(U v) {
    uint8_t bytes[sizeof(U)];
    for (size_t i = 0; i < sizeof(U); ++i) bytes[i] = uint8_t(v >> (8 * i));
    return write(bytes, int32_t(sizeof(U)));
}

// put is defined only here while the header's inline operators call it, so each width they use
// must be instantiated for them to link.
template BOStream& BOStream::put<uint8_t>(uint8_t);
template BOStream& BOStream::put<uint16_t>(uint16_t);
template BOStream& BOStream::put<uint32_t>(uint32_t);
template BOStream& BOStream::put<uint64_t>(uint64_t);

BOStream& BOStream::write(const void* bytes, int32_t count) {
    if (!outputPrefix()) return *this;
    if (buffer_->write(bytes, count) < count) setState(failBit | badBit);
    outputSuffix();
    return *this;
}

BOStream& BOStream::operator<<(float v) { return put(std::bit_cast<uint32_t>(v)); }
BOStream& BOStream::operator<<(double v) { return put(std::bit_cast<uint64_t>(v)); }

BOStream& BOStream::operator<<(const String& s) {
    put(uint32_t(s.length()));
    return write(s.data(), int32_t(s.length()));
}

BOStream& BOStream::operator<<(File* source) {
    copyFrom(source);
    return *this;
}

// Any state bit already set, eofBit included, turns the next read into a failure. The copy into a
// File passes false and so leaves gcount_ alone.
bool BIStream::inputPrefix(bool reset) {
    if (reset) gcount_ = 0;
    if (state_ != 0) {
        setState(failBit);
        return false;
    }
    return true;
}

BIStream& BIStream::read(void* bytes, int32_t count) {
    if (!inputPrefix(true)) return *this;
    gcount_ = buffer_->readn(bytes, count);
    if (gcount_ < count) setState(eofBit | failBit);
    return *this;
}

int32_t BIStream::peek() {
    if (!inputPrefix(true)) return -1;
    return buffer_->peekc();
}

template <class U>
U BIStream::getSlow() {
    // read's steps with the size known.
    uint8_t bytes[sizeof(U)] = {};
    if (!inputPrefix(true)) return 0;
    gcount_ = buffer_->readn(bytes, int32_t(sizeof(U)));
    // A field cut short yields 0, not the part that arrived; gcount_ tells how much did.
    if (gcount_ < int32_t(sizeof(U))) {
        setState(eofBit | failBit);
        return 0;
    }
    return fromLittleEndian<U>(bytes);
}

BIStream& BIStream::operator>>(bool& v) { v = get<uint8_t>() != 0; return *this; }
BIStream& BIStream::operator>>(char& v) { v = char(get<uint8_t>()); return *this; }
template uint8_t BIStream::getSlow<uint8_t>();
template uint16_t BIStream::getSlow<uint16_t>();
template uint32_t BIStream::getSlow<uint32_t>();
template uint64_t BIStream::getSlow<uint64_t>();

BIStream& BIStream::operator>>(float& v) { v = std::bit_cast<float>(get<uint32_t>()); return *this; }
BIStream& BIStream::operator>>(double& v) { v = std::bit_cast<double>(get<uint64_t>()); return *this; }
BIStream& BIStream::operator>>(long double& v) { v = std::bit_cast<double>(get<uint64_t>()); return *this; }

BIStream& BIStream::operator>>(String& s) {
    const uint32_t length = get<uint32_t>();
    if (length > maxStringLength) {
        setState(failBit);
        return *this;
    }
    String text;
    // The length is bounded above, so reserving it up front is safe.
    if (length > 0 && good()) {
        text.resize(length, 0);
        read(text.writableData(), int32_t(length));
    } else {
        // Resets gcount_, which would otherwise still count the 4 bytes of the length.
        read(nullptr, 0);
    }
    s = (state_ & (failBit | badBit)) ? String() : text;
    return *this;
}

BIStream& BIStream::operator>>(File* target) {
    if (!inputPrefix(false)) return *this;
    // The loop runs to the end even with a null target, so the rest of the stream is consumed
    // either way.
    for (int32_t c; (c = buffer_->getc()) != -1;) {
        if (!target || target->putc(c) != 0) setState(failBit);
    }
    return *this;
}

void TagHeader::write(BOStream& out) const {
    char digits[16];
    // The longest value, -2147483648, needs 11 characters and a 0, so the text is never cut and n
    // is its true length.
    int n = std::snprintf(digits, sizeof digits, "%d", int(version));
    out.write(tag.data(), int32_t(tag.length()));
    out << uint8_t(0);
    out.write(digits, n);
    out << uint8_t(0);
}

void TagHeader::read(BIStream& in) {
    tag = String();
    version = 0;
    char scratch[maxTag];
    for (int32_t i = 0; i < maxTag; ++i) {
        in >> scratch[i];
        // A failed stream extracts 0, so running out of data ends the tag just as a stored
        // terminator does.
        if (scratch[i] == 0) {
            tag = String(scratch);
            break;
        }
    }
    // Without a tag no version is consumed: the stream stays behind the 0 or the 500 characters.
    if (tag.isEmpty()) return;
    for (int32_t i = 0; i < maxVersion; ++i) {
        in >> scratch[i];
        if (scratch[i] == 0) {
            version = int32_t(std::atoi(scratch));
            break;
        }
    }
}

int64_t BIStream::bytesLeft() const {
    File* f = buffer();
    if (!f) return -1;
    // Asked of the file itself: a size of 0 may mean "unknown" for sinks.
    const int32_t size = f->size();
    int64_t position = f->tell();
    if (size <= 0 || position < 0) return -1;
    // A byte held as lookahead has not been delivered yet and still counts as left: size 100 and
    // position 40 give 61, not 60.
    if (f->hasLookahead()) --position;
    // A position beyond the size must give 0, because a negative result would read as unknown.
    return std::max<int64_t>(0, int64_t(size) - position);
}
