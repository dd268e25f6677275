/*
 * Keeps the held-byte pointers of File in step with a String that can grow and move. Seeks, reads
 * and writes all finish in place, which points the held range into the text or, at or past its
 * end, empties it and leaves position_ to tell the place.
 */
#include "morvane/file/string_file.h"

#include <algorithm>
#include <cstring>

void StringFile::place(int32_t position) {
    position_ = position;
    // At the end itself the range is empty too: for 5 characters, place(5) leaves null pointers
    // and tell answers 5 from position_.
    if (uint32_t(position) < text_.length()) {
        heldAt_ = bytes() + position;
        heldEnd_ = bytes() + text_.length();
    } else {
        heldAt_ = heldEnd_ = nullptr;
    }
}

int32_t StringFile::seek(int32_t position) {
    if (position < 0) return -1;
    place(position);
    return position;
}

static int32_t sum(int32_t a, int32_t b) {
    int64_t p = int64_t(a) + b;
    return p < 0 || p > INT32_MAX ? -1 : int32_t(p);
}

int32_t StringFile::seekCur(int32_t delta) { return seek(sum(tell(), delta)); }

int32_t StringFile::seekEnd(int32_t delta) { return seek(sum(size(), delta)); }

int32_t StringFile::read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const int32_t at = tell();
    const int32_t n = std::min(count, size() - at);
    if (n <= 0) return 0;
    std::memcpy(buffer, text_.c_str() + at, size_t(n));
    place(at + n);
    return n;
}

int32_t StringFile::write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    // Taken before the text changes, because tell measures heldAt_ against the current characters.
    const int32_t at = tell();
    if (int64_t(at) + count > INT32_MAX) return -1;
    const uint32_t end = uint32_t(at) + uint32_t(count);
    // With 3 characters and the position at 5, writing 2 bytes grows the text to 7 and leaves
    // bytes 3 and 4 zero.
    if (text_.length() < end) text_.resize(end, 0);
    char* chars = text_.writableData();
    std::memcpy(chars + at, buffer, size_t(count));
    // The characters may have moved.
    place(int32_t(end));
    return count;
}
