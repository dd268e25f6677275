/*
 * Holds a stream's counted reference to its File and translates between the file's position and
 * the one the caller sees. The two differ by one while the file holds a look-ahead character, so
 * the moves here correct for it and drop it once they succeed. Output operations run between
 * outputPrefix, which refuses a stream with any state bit set, and outputSuffix.
 */
#include "morvane/file/stream.h"

Stream::Stream(const Stream& other)
    : buffer_(other.buffer_),
      state_(other.state_),
      flags_(other.flags_),
      precision_(other.precision_),
      fill_(other.fill_),
      width_(other.width_) {
    if (buffer_) buffer_->addRef();
}

Stream& Stream::operator=(const Stream& other) {
    if (this == &other) return *this;
    if (other.buffer_) other.buffer_->addRef();
    if (buffer_) buffer_->release();
    buffer_ = other.buffer_;
    state_ = other.state_;
    flags_ = other.flags_;
    precision_ = other.precision_;
    fill_ = other.fill_;
    width_ = other.width_;
    return *this;
}

Stream::~Stream() {
    if (buffer_) buffer_->release();
}

void Stream::init(File* file, Attach how) {
    // The new reference is taken before the old one is released; otherwise sharing the file
    // already attached could destroy it in between.
    if (file && how == Attach::share) file->addRef();
    if (buffer_) buffer_->release();
    buffer_ = file;
    flags_ = 0;
    precision_ = 6;
    fill_ = ' ';
    width_ = 0;
    state_ = file ? 0 : badBit;
}

// A held look-ahead character is forgotten once the file has moved; a
// refused move keeps it, since the file still stands where it did.
Stream& Stream::seek(int32_t position) {
    if (!buffer_ || buffer_->seek(position) == -1)
        setState(failBit);
    else
        buffer_->dropLookahead();
    return *this;
}

// With the file at 10 and a character held, the caller stands at 9; a delta of 3 becomes 2 and
// lands on 12. The INT32_MIN test catches the one delta that this correction pushes out of range.
Stream& Stream::seekCur(int32_t delta) {
    // The file already stands past a held character.
    int64_t d = int64_t(delta) - (buffer_ && buffer_->hasLookahead() ? 1 : 0);
    if (!buffer_ || d < INT32_MIN || buffer_->seekCur(int32_t(d)) == -1)
        setState(failBit);
    else
        buffer_->dropLookahead();
    return *this;
}

Stream& Stream::seekEnd(int32_t delta) {
    if (!buffer_ || buffer_->seekEnd(delta) == -1)
        setState(failBit);
    else
        buffer_->dropLookahead();
    return *this;
}

int32_t Stream::tell() {
    if (!buffer_) {
        setState(failBit);
        return -1;
    }
    // The state is not tested, so a failed stream can still tell its position.
    int32_t p = buffer_->seekCur(0);
    if (p == -1) {
        setState(failBit);
        return -1;
    }
    return buffer_->hasLookahead() ? p - 1 : p;
}

bool Stream::stepBack() {
    if (!buffer_) return false;
    // The file is already one past a held character, so reaching the one before it takes two
    // steps. No state bit is set here; callers decide what a refusal means.
    if (buffer_->seekCur(buffer_->hasLookahead() ? -2 : -1) == -1) return false;
    buffer_->dropLookahead();
    return true;
}

void Stream::copyFrom(File* source) {
    if (!outputPrefix()) return;
    if (source) {
        for (int32_t c; (c = source->getc()) != -1;) {
            if (buffer_->putc(c) != 0) {
                setState(failBit);
                break;
            }
        }
    }
    outputSuffix();
}

bool Stream::outputPrefix() {
    if (state_ != 0) {
        setState(failBit);
        return false;
    }
    return true;
}

void Stream::outputSuffix() {
    width_ = 0;
    if ((flags_ & unitBuf) && buffer_) buffer_->dropLookahead();
}
