#pragma once
// Stream: the state shared by the binary and text streams over a File. The
// streams never throw and never report: a failure sets state bits, every
// later operation on a failed stream does nothing but set the fail bit, and
// the caller tests the state once at the end of a record.
#include <cstdint>

#include "morvane/file/file.h"

class Stream {
public:
    // State bits.
    static constexpr uint32_t eofBit = 0x1;   // end of the data reached
    static constexpr uint32_t failBit = 0x2;  // an operation failed
    static constexpr uint32_t badBit = 0x4;   // no buffer, or output failed

    // Formatting flags, used by the text streams.
    static constexpr uint32_t skipWs = 0x1;
    static constexpr uint32_t left = 0x2;       // pad on the right
    static constexpr uint32_t internal = 0x8;   // pad between sign/base prefix and digits
    static constexpr uint32_t dec = 0x10;
    static constexpr uint32_t oct = 0x20;
    static constexpr uint32_t hex = 0x40;
    static constexpr uint32_t showBase = 0x80;
    static constexpr uint32_t showPoint = 0x100;
    static constexpr uint32_t upperCase = 0x200;
    static constexpr uint32_t showPos = 0x400;
    static constexpr uint32_t scientific = 0x800;
    static constexpr uint32_t fixed = 0x1000;
    static constexpr uint32_t unitBuf = 0x2000;  // drop the look-ahead after every output

    // How a stream takes the File it is given: adopting the caller's
    // reference, or adding one of its own.
    enum class Attach { adopt, share };

    Stream() = default;
    Stream(File* file, Attach how) { init(file, how); }
    Stream(const Stream& other);
    Stream& operator=(const Stream& other);
    virtual ~Stream();

    // Releases the old buffer, attaches the new one and resets the state and
    // formatting: state 0 over a file, badBit without one.
    void init(File* file, Attach how);
    File* buffer() const { return buffer_; }

    uint32_t state() const { return state_; }
    void setState(uint32_t bits) { state_ |= bits; }
    // Replaces the state: a reader that ran a bounded part of the data
    // takes back what that part's damage set.
    void restoreState(uint32_t state) { state_ = state; }
    bool good() const { return state_ == 0; }
    bool eof() const { return (state_ & eofBit) != 0; }
    // Failed or bad, as callers test after a record.
    bool fail() const { return (state_ & (failBit | badBit)) != 0; }
    bool bad() const { return (state_ & badBit) != 0; }

    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    void setf(uint32_t bits) { flags_ |= bits; }
    void unsetf(uint32_t bits) { flags_ &= ~bits; }
    int32_t precision() const { return precision_; }
    void setPrecision(int32_t precision) { precision_ = precision; }
    char fill() const { return fill_; }
    void setFill(char fill) { fill_ = fill; }
    int32_t width() const { return width_; }
    void setWidth(int32_t width) { width_ = width; }

    // Positions are those the caller sees: a character the buffer holds as
    // look-ahead counts as not yet read. A refused move sets failBit.
    Stream& seek(int32_t position);
    Stream& seekCur(int32_t delta);
    Stream& seekEnd(int32_t delta);
    // -1 and failBit without a buffer or when the file cannot tell.
    int32_t tell();

protected:
    // Around every output operation: a stream with any bit set only gains
    // failBit; afterwards the width is spent.
    bool outputPrefix();
    void outputSuffix();
    void clearState(uint32_t bits) { state_ &= ~bits; }
    // Steps the file back one character before the logical position.
    bool stepBack();
    // Writes every byte left in source (none for null) as one output
    // operation; a refused byte sets failBit and ends the copy.
    void copyFrom(File* source);

    File* buffer_ = nullptr;
    uint32_t state_ = badBit;
    uint32_t flags_ = 0;
    int32_t precision_ = 6;
    char fill_ = ' ';
    int32_t width_ = 0;
};
