/*
 * Builds single-character reading and writing on the virtual read and write, with at most one byte
 * held in lookahead_. A peek fills that byte, and the next getc or readn takes it before reading
 * on, so bytes keep their order.
 */
#include "morvane/file/file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int32_t File::readc() {
    lookahead_ = -1;
    unsigned char c;
    return read(&c, 1) == 1 ? int32_t(c) : -1;
}

int32_t File::getc() {
    if (lookahead_ != -1) {
        int32_t c = lookahead_;
        lookahead_ = -1;
        return c;
    }
    return readc();
}

int32_t File::peekc() {
    // -1 means both an empty look-ahead and the end, so a peek at the end reads again each time.
    if (lookahead_ == -1) lookahead_ = readc();
    return lookahead_;
}

int32_t File::nextc() {
    if (lookahead_ != -1)
        lookahead_ = -1;
    else
        readc();
    lookahead_ = readc();
    return lookahead_;
}

void File::skipc() {
    if (lookahead_ != -1)
        lookahead_ = -1;
    else
        readc();
}

int32_t File::putc(int32_t c) {
    lookahead_ = -1;
    if (c == -1) return 0;
    unsigned char b = static_cast<unsigned char>(c);
    return write(&b, 1) == 1 ? 0 : -1;
}

int32_t File::readnThroughRead(void* buffer, int32_t n) {
    if (n <= 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    int32_t delivered = 0;
    if (lookahead_ != -1) {
        out[0] = static_cast<unsigned char>(lookahead_);
        lookahead_ = -1;
        delivered = 1;
    }
    if (delivered < n) {
        // One read call only: a short read is returned as it is, and a failure after a held
        // character still returns 1.
        int32_t r = read(out + delivered, n - delivered);
        if (r > 0) delivered += r;
    }
    return delivered;
}

int32_t File::printf(const char* fmt, ...) {
    char buf[2048];
    va_list args;
    va_start(args, fmt);
    int r = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (r < 0) return -1;
    int32_t n = r > 2047 ? 2047 : r;
    return write(buf, n);
}
