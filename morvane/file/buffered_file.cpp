/*
 * Serves reads and writes from one buffer that covers the positions [bufferStart_, bufferEnd_) and
 * holds either bytes read ahead or, when dirty_ is set, bytes still to be written. Seeking changes
 * only position_; the next read or write compares it with that range and then uses the buffer,
 * writes it out, or moves the inner file. Any new path must write dirty bytes out before it
 * replaces the buffer or moves the inner file.
 */
#include "morvane/file/buffered_file.h"

#include <algorithm>
#include <cstring>

// The flush result is lost here; a writer that needs it calls close or finish first.
BufferedFile::~BufferedFile() { close(); }

bool BufferedFile::open(File* inner, int32_t capacity, int32_t startPosition) {
    close();
    if (!inner || capacity < 1 || startPosition < 0) return false;
    int32_t base = inner->tell();
    if (base < 0) return false;
    inner->addRef();
    inner_ = inner;
    lookahead_ = -1;
    position_ = startPosition;
    base_ = base;
    buffer_.assign(size_t(capacity), 0);
    // The empty buffer at 0 matches the inner file's present place, so with a startPosition of 0
    // the first transfer needs no seek.
    bufferStart_ = bufferEnd_ = 0;
    dirty_ = false;
    return true;
}

int32_t BufferedFile::close() {
    if (!inner_) return 0;
    // Must precede the release, as it writes through inner_. The file closes even when this fails,
    // and a second close returns 0.
    int32_t result = flush();
    inner_->release();
    inner_ = nullptr;
    bufferStart_ = bufferEnd_ = position_ = base_ = 0;
    dirty_ = false;
    return result;
}

int32_t BufferedFile::finish() {
    if (!inner_) return -1;
    const bool flushed = flush() == 0;
    // Runs even after a failed flush, so the inner file is finished in either case.
    const bool finished = inner_->finish() == 0;
    close();
    return flushed && finished ? 0 : -1;
}

int32_t BufferedFile::seek(int32_t position) {
    if (!inner_ || position < 0) return -1;
    position_ = position;
    return position_;
}

int32_t BufferedFile::seekCur(int32_t delta) {
    if (!inner_) return -1;
    // The sum is taken in 64 bits so that it cannot overflow; a negative one is refused by seek.
    int64_t p = int64_t(position_) + delta;
    return p > INT32_MAX ? -1 : seek(int32_t(p));
}

int32_t BufferedFile::seekEnd(int32_t delta) {
    if (!inner_) return -1;
    int64_t p = int64_t(inner_->size()) + delta;
    return p > INT32_MAX ? -1 : seek(int32_t(p));
}

int32_t BufferedFile::size() { return inner_ ? inner_->size() : -1; }

// Hands the unwritten bytes [bufferStart, bufferEnd) to the inner file. On a
// short write the bytes that did go out are dropped from the buffer, so the
// inner file's place still matches base + bufferStart.
bool BufferedFile::writeBuffer() {
    const int32_t n = bufferEnd_ - bufferStart_;
    if (n > 0) {
        int32_t w = inner_->write(buffer_.data(), n);
        if (w != n) {
            if (w > 0) {
                // With [100, 108) held and 3 bytes accepted, the last 5 move to the front and
                // bufferStart_ becomes 103. dirty_ stays set, so a later flush tries them again.
                std::memmove(buffer_.data(), buffer_.data() + w, size_t(n - w));
                bufferStart_ += w;
            }
            return false;
        }
    }
    bufferStart_ = bufferEnd_;
    dirty_ = false;
    return true;
}

// Drops whatever the buffer holds, so callers come here only with dirty_ clear. With base_ 4,
// position 10 asks the inner file for 14.
bool BufferedFile::seekInner(int32_t position) {
    int64_t p = int64_t(base_) + position;
    if (p > INT32_MAX || inner_->seek(int32_t(p)) != p) return false;
    bufferStart_ = bufferEnd_ = position;
    return true;
}

int32_t BufferedFile::read(void* buffer, int32_t count) {
    if (!inner_) return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t copied = 0;
    while (copied < count) {
        if (position_ >= bufferStart_ && position_ < bufferEnd_) {
            int32_t n = std::min(bufferEnd_ - position_, count - copied);
            std::memcpy(out + copied, buffer_.data() + (position_ - bufferStart_), size_t(n));
            position_ += n;
            copied += n;
            continue;
        }
        // The buffer is about to be replaced: bytes written into it go out first.
        if (dirty_ && !writeBuffer()) return -1;
        // The inner file already stands at bufferEnd_, so reading straight on refills without a
        // seek. A short refill is not the end; only one of 0 bytes is.
        if (position_ == bufferEnd_) {
            bufferStart_ = position_;
            int32_t r = inner_->read(buffer_.data(), int32_t(buffer_.size()));
            if (r < 0) {
                bufferEnd_ = bufferStart_;
                return -1;
            }
            bufferEnd_ = position_ + r;
            if (r == 0) break;
        } else if (!seekInner(position_)) {
            return copied > 0 ? copied : -1;
        }
    }
    return copied;
}

int32_t BufferedFile::write(const void* buffer, int32_t count) {
    if (!inner_) return -1;
    if (count <= 0) return 0;
    if (int64_t(position_) + count > INT32_MAX) return -1;
    const int32_t capacity = int32_t(buffer_.size());
    const auto* in = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    // Bytes held from reading are not ours to write back: start afresh.
    if (!dirty_ && bufferStart_ != bufferEnd_ && !seekInner(position_)) return -1;
    while (done < count) {
        // A position equal to bufferEnd_ appends, but one beyond it would leave a gap in the
        // buffer. When dirty bytes go out first, the next pass finds the buffer clean and seeks if
        // the position is still outside.
        if (position_ < bufferStart_ || position_ > bufferEnd_) {
            if (dirty_) {
                if (!writeBuffer()) return -1;
            } else if (!seekInner(position_)) {
                return -1;
            }
            continue;
        }
        // With capacity 8, bufferStart_ 100 and position_ 106, a write of 5 puts in 2 bytes, sends
        // the full buffer out, and starts the next one at 108 with the other 3.
        int32_t n = std::min(count - done, bufferStart_ + capacity - position_);
        std::memcpy(buffer_.data() + (position_ - bufferStart_), in + done, size_t(n));
        dirty_ = true;
        position_ += n;
        done += n;
        // Overwriting bytes in the middle must not shorten the range.
        if (position_ > bufferEnd_) bufferEnd_ = position_;
        if (bufferEnd_ - bufferStart_ == capacity && !writeBuffer()) return -1;
    }
    return count;
}

// Passes the pending bytes on with write but does not call the inner file's own flush.
int32_t BufferedFile::flush() {
    if (!inner_) return -1;
    if (!dirty_ || bufferStart_ == bufferEnd_) return 0;
    return writeBuffer() ? 0 : -1;
}
