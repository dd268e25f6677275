#pragma once
// File: the one byte source and sink, seekable and reference-counted, with a
// one-character look-ahead. Positions and counts are 32-bit signed.
#include <cstdint>
#include <cstring>

#include "morvane/core/refcount.h"

class Streambuf : public Object {
public:
    Streambuf() = default;
    explicit Streambuf(int32_t initialCount) : Object(initialCount) {}

protected:
    // -1: empty; otherwise a byte value 0..255.
    int32_t lookahead_ = -1;
};

class File : public Streambuf {
public:
    File() = default;
    explicit File(int32_t initialCount) : Streambuf(initialCount) {}
    ~File() override { lookahead_ = -1; }

    String className() const override { return String("File"); }

    virtual int32_t seek(int32_t position) {
        (void)position;
        return -1;
    }
    virtual int32_t seekCur(int32_t delta) { return seek(tell() + delta); }
    virtual int32_t seekEnd(int32_t delta) { return seek(size() + delta); }
    virtual int32_t read(void* buffer, int32_t count) = 0;
    virtual int32_t write(const void* buffer, int32_t count) = 0;
    virtual int32_t size() = 0;
    virtual int32_t tell() = 0;
    virtual int32_t flush() { return 0; }
    // Ends a written file and reports whether its bytes reached the store:
    // pending bytes are written, a native file is synced to disk and its
    // handle closed. 0, or -1 when any step failed; reads and writes fail
    // afterwards. A saver calls it before renaming its temporary file into
    // place, as a file's release alone closes it unreported. Here: flush.
    virtual int32_t finish() { return flush() < 0 ? -1 : 0; }

    int32_t readc();
    int32_t getc();
    int32_t peekc();
    int32_t nextc();
    void skipc();
    int32_t putc(int32_t c);
    // n bytes, or fewer at the end or on a failure. Taken straight from the
    // bytes the file holds read ahead when they have them all, so that
    // readers of small fields pay a copy rather than a call.
    int32_t readn(void* buffer, int32_t n) {
        if (n > 0 && heldEnd_ - heldAt_ >= n && lookahead_ == -1) {
            std::memcpy(buffer, heldAt_, size_t(n));
            heldAt_ += n;
            return n;
        }
        return readnThroughRead(buffer, n);
    }
    // The next n held bytes, consumed, or null when fewer are held (the
    // caller then reads through readn): the field readers' inline path.
    const uint8_t* takeHeld(int32_t n) {
        if (heldEnd_ - heldAt_ < n || lookahead_ != -1) return nullptr;
        const uint8_t* at = heldAt_;
        heldAt_ += n;
        return at;
    }
    // The next n held bytes without consuming them, or null as takeHeld.
    const uint8_t* peekHeld(int32_t n) const {
        return heldEnd_ - heldAt_ < n || lookahead_ != -1 ? nullptr : heldAt_;
    }
    bool hasLookahead() const { return lookahead_ != -1; }
    // Forgets the held character. The file's own position stays one past it,
    // so callers that care about the logical position account for that.
    void dropLookahead() { lookahead_ = -1; }

    // Formats at most 2047 characters and writes them; returns what write did.
    int32_t printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

protected:
    // Bytes a file has read ahead of its position into its own memory:
    // [heldAt_, heldEnd_), which readn takes from directly. A file that
    // sets them keeps its position as heldAt_ within them; others leave
    // them empty.
    const uint8_t* heldAt_ = nullptr;
    const uint8_t* heldEnd_ = nullptr;

private:
    int32_t readnThroughRead(void* buffer, int32_t n);
};
