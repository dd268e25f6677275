/*
 * Implements a copy-on-write string whose single pointer leads to its characters, with a header
 * holding the reference count, capacity and length just before them. Copies share a block and
 * raise its count. Most edits go through replace, which works in place when the block is private
 * and large enough, and otherwise fills a new block before dropping the old one. Positions past
 * the end are clamped rather than rejected, and searches report -1 when nothing is found.
 * Comparisons follow a per-thread case setting, while searches match bytes exactly.
 */
#include "morvane/string/string.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "morvane/core/log.h"
#include "morvane/string/heap.h"

// Comparisons on this thread ignore case while this is zero or below; starting at 1 makes them
// exact by default.
thread_local int32_t String::noCaseDepth = 1;

namespace {

// Same layout as a heap block, characters right after the header, so stepping back one Header from
// the characters works for both kinds.
struct EmptyBlock {
    String::Header header;
    char chars[4];
};
// Never counted: every thread's empty strings share it (the data generator's
// pool makes them on several at once), and a count no one changes needs no
// lock. It stays at 1, the static's own reference, so no edit takes the
// buffer for private.
constinit EmptyBlock emptyBlock = {{1, 0, 0}, {0, 0, 0, 0}};

// One more reference to a block; the empty buffer's count stays as it is.
inline void share(char* chars) {
    if (chars != emptyBlock.chars) ++(reinterpret_cast<String::Header*>(chars) - 1)->refCount;
}

constexpr uint32_t formatBufferSize = 4096;

// Allocated on first use and kept for later calls, so a result has to be copied out before the
// next call overwrites it.
char* sharedBuffer(char*& buffer) {
    if (!buffer) buffer = static_cast<char*>(std::calloc(formatBufferSize, 1));
    return buffer;
}
char* formatBuffer = nullptr;
char* formatStringBuffer = nullptr;

// The bounded formatter's rule: at most limit characters; a negative result
// when the text did not fit.
int boundedFormat(char* buffer, uint32_t limit, const char* fmt, va_list args) {
    // vsnprintf counts the terminator in its size, hence limit + 1. With limit 4095, a text of
    // 4095 characters fits; one of 4096 returns -1 and leaves its first 4095 in the buffer.
    int r = std::vsnprintf(buffer, limit + 1, fmt, args);
    if (r < 0) {
        buffer[0] = 0;
        return r;
    }
    if (static_cast<uint32_t>(r) > limit) return -1;
    return r;
}

// Callers clamp first so that the following length - pos cannot wrap around.
inline uint32_t clampPos(uint32_t pos, uint32_t length) { return pos > length ? length : pos; }

}  // namespace

char* String::emptyChars() { return emptyBlock.chars; }

// Returns a block with one reference, owned by the caller, and the terminator already in place.
// The characters before it are uninitialised. A capacity below length is raised to length, and the
// extra byte for the terminator is not part of the capacity.
char* String::allocate(uint32_t capacity, uint32_t length) {
    if (capacity == 0 && length == 0) return emptyChars();
    capacity = std::max(capacity, length);
    auto* h = static_cast<Header*>(memoryAlloc(sizeof(Header) + size_t(capacity) + 1));
    if (!h) {
        MV_FATAL("Out of memory allocating a string of %u characters", capacity);
        return emptyChars();
    }
    h->refCount = 1;
    h->capacity = capacity;
    h->length = length;
    char* chars = reinterpret_cast<char*>(h + 1);
    chars[length] = 0;
    return chars;
}

char* String::allocateCopy(uint32_t capacity, uint32_t length, const char* source) {
    char* chars = allocate(capacity, length);
    if (length && source) std::memcpy(chars, source, length);
    return chars;
}

char* String::allocateFill(uint32_t capacity, uint32_t length, char fill) {
    char* chars = allocate(capacity, length);
    if (length) std::memset(chars, fill, length);
    return chars;
}

void String::releaseChars(char* chars) {
    if (chars == emptyBlock.chars) return;
    Header* h = reinterpret_cast<Header*>(chars) - 1;
    if (--h->refCount == 0) memoryFree(h);
}

String::String() : chars_(emptyChars()) {}

String::String(const char* text) {
    uint32_t n = text ? uint32_t(std::strlen(text)) : 0;
    chars_ = allocateCopy(n, n, text);
}

// count is an upper bound: reading stops at the first NUL, so the four bytes a, b, NUL, c give
// "ab".
String::String(const char* text, uint32_t count) {
    uint32_t n = text ? uint32_t(strnlen(text, count)) : 0;
    chars_ = allocateCopy(n, n, text);
}

String::String(const char* text, uint32_t pos, uint32_t n) {
    uint32_t len = text ? uint32_t(std::strlen(text)) : 0;
    // For "hello" with pos 3 and n 10, two characters remain after pos, so n becomes 2 and the
    // result is "lo".
    pos = clampPos(pos, len);
    n = std::min(n, len - pos);
    chars_ = allocateCopy(n, n, text ? text + pos : nullptr);
}

String::String(const String& other, uint32_t pos, uint32_t n) {
    uint32_t len = other.length();
    pos = clampPos(pos, len);
    n = std::min(n, len - pos);
    // The whole text needs no copy, so the block is shared; a true part gets a block of its own.
    if (pos == 0 && n == len) {
        chars_ = other.chars_;
        share(chars_);
    } else {
        chars_ = allocateCopy(n, n, other.chars_ + pos);
    }
}

String::String(const String& other) : chars_(other.chars_) { share(chars_); }

String::String(String&& other) noexcept : chars_(other.chars_) { other.chars_ = emptyChars(); }

String::~String() { releaseChars(chars_); }

String& String::operator=(const String& other) {
    char* old = chars_;
    chars_ = other.chars_;
    // The new block is counted before the old one is dropped. On self-assignment with a single
    // reference, the opposite order would free the text still in use.
    share(chars_);
    releaseChars(old);
    return *this;
}

String& String::operator=(String&& other) noexcept {
    // The old text moves into other and is released when other is destroyed or reassigned.
    if (this != &other) std::swap(chars_, other.chars_);
    return *this;
}

String& String::operator=(const char* text) { return *this = String(text); }

void String::release() {
    char* old = chars_;
    chars_ = emptyChars();
    releaseChars(old);
}

char* String::writableData() {
    // The returned characters are private only until this string is next copied; a write through
    // the pointer after that would show in the copy too.
    if (refCount() > 1) detach();
    return chars_;
}

// A new block doubles only when the text outgrows the old one. A copy made
// because the block is shared keeps its capacity: `s = s + x` shares s
// before appending, and doubling there grew s exponentially.
uint32_t String::grownCapacity(uint32_t newLen) const {
    const uint32_t cap = capacity();
    if (cap >= newLen) return cap;
    // Capacity 10 grows to 20 for a length of 11, and to 50 for a length of 50. Above half the
    // 32-bit range doubling would overflow, so the needed length is used.
    return cap > UINT32_MAX / 2 ? std::max(cap, newLen) : std::max(2 * cap, newLen);
}

// Replaces n characters at pos by m characters of source starting at from, and returns a pointer
// to where the new characters begin. Replacing 3 characters at 2 in "abcdef" by "XY" leaves a tail
// of 1 and a new length of 5: "abXYf". The pointer is valid until the string changes again.
char* String::replace(uint32_t pos, uint32_t n, const String& source, uint32_t from, uint32_t m) {
    const uint32_t len = length();
    pos = clampPos(pos, len);
    n = std::min(n, len - pos);
    const uint32_t srcLen = source.length();
    from = clampPos(from, srcLen);
    m = std::min(m, srcLen - from);
    const uint32_t newLen = len - n + m;
    if (newLen == 0) {
        release();
        return chars_;
    }
    const char* src = source.chars_ + from;
    const uint32_t tail = len - pos - n;
    // When source is this very string, shifting the tail in place could overwrite characters not
    // yet copied, so that case takes the new-block path.
    const bool srcInside = src >= chars_ && src < chars_ + len;
    if (refCount() == 1 && capacity() >= newLen && !srcInside) {
        // The tail moves first, since a longer replacement would overwrite it, and with memmove
        // because its old and new places can overlap.
        std::memmove(chars_ + pos + m, chars_ + pos + n, tail);
        std::memcpy(chars_ + pos, src, m);
        header()->length = newLen;
        chars_[newLen] = 0;
    } else {
        char* block = allocate(grownCapacity(newLen), newLen);
        std::memcpy(block, chars_, pos);
        std::memcpy(block + pos, src, m);
        std::memcpy(block + pos + m, chars_ + pos + n, tail);
        // Released only after the three copies, because src may point into this block.
        releaseChars(chars_);
        chars_ = block;
    }
    return chars_ + pos;
}

String& String::append(const String& source, uint32_t from, uint32_t m) {
    replace(length(), 0, source, from, m);
    return *this;
}

String& String::append(const char* text) { return append(String(text)); }

String& String::append(char c) {
    const uint32_t len = length();
    // The empty block has capacity 0, so appending to an empty string allocates instead of writing
    // into the shared static.
    if (refCount() == 1 && capacity() > len) {
        chars_[len] = c;
        chars_[len + 1] = 0;
        header()->length = len + 1;
        return *this;
    }
    char* block = allocate(grownCapacity(len + 1), len + 1);
    std::memcpy(block, chars_, len);
    block[len] = c;
    releaseChars(chars_);
    chars_ = block;
    return *this;
}

String& String::insert(uint32_t pos, const String& source, uint32_t from, uint32_t m) {
    replace(pos, 0, source, from, m);
    return *this;
}

String& String::assign(const String& source, uint32_t from, uint32_t m) {
    const uint32_t srcLen = source.length();
    from = clampPos(from, srcLen);
    if (from == 0 && m >= srcLen) return *this = source;
    replace(0, length(), source, from, std::min(m, srcLen - from));
    return *this;
}

String& String::eraseAt(uint32_t pos, uint32_t n) {
    pos = clampPos(pos, length());
    replace(pos, std::min(n, length() - pos), String());
    return *this;
}

String& String::appendFill(uint32_t n, char c) {
    if (n == 0) return *this;
    String fill(allocateFill(n, n, c), Adopt{});
    return append(fill);
}

String& String::resize(uint32_t n, char fill) {
    const uint32_t len = length();
    if (n < len) return eraseAt(n);
    if (n == len) return *this;
    // Growing is one block at most: readers size a String before filling it.
    if (refCount() == 1 && capacity() >= n) {
        std::memset(chars_ + len, fill, n - len);
        header()->length = n;
        chars_[n] = 0;
        return *this;
    }
    // Capacity 10 becomes 20 for a length of 12 and 30 for a length of 30.
    char* block = allocate(std::max(2 * capacity(), n), n);
    std::memcpy(block, chars_, len);
    std::memset(block + len, fill, n - len);
    releaseChars(chars_);
    chars_ = block;
    return *this;
}

String& String::reserve(uint32_t n) {
    // Makes the capacity exactly n, so an n below the current length cuts the text. The result is
    // a private block, or the shared empty one when n is 0.
    uint32_t keep = std::min(length(), n);
    char* block = allocateCopy(n, keep, chars_);
    releaseChars(chars_);
    chars_ = block;
    return *this;
}

String& String::setLength(uint32_t n) {
    // Lengthening exposes whatever the block already holds, without filling it, so the caller must
    // have written those characters. It never allocates more room: n is capped at the capacity.
    n = std::min(n, capacity());
    if (n == length()) return *this;
    if (refCount() > 1) {
        // A private copy has no room past the length.
        detach();
        // Detaching trims the capacity to the old length, so a shared string can be shortened here
        // but not lengthened.
        n = std::min(n, capacity());
    }
    header()->length = n;
    chars_[n] = 0;
    return *this;
}

void String::detach() {
    char* block = allocateCopy(length(), length(), chars_);
    releaseChars(chars_);
    chars_ = block;
}

String& String::replaceAll(const String& pattern, const String& replacement) {
    if (pattern.isEmpty()) return *this;
    uint32_t pos = 0;
    for (;;) {
        int32_t at = find(pattern, pos);
        if (at < 0) break;
        replace(uint32_t(at), pattern.length(), replacement);
        // Resuming after the inserted text keeps a replacement that contains the pattern from
        // looping forever: "aba" with "a" replaced by "aa" ends as "aabaa".
        pos = uint32_t(at) + replacement.length();
    }
    return *this;
}

String& String::toLower() {
    if (isEmpty()) return *this;
    if (refCount() > 1) detach();
    // tolower is defined only for unsigned char values and EOF, so a byte above 127 must not reach
    // it as a negative char.
    for (uint32_t i = 0; i < length(); ++i) chars_[i] = char(std::tolower(static_cast<unsigned char>(chars_[i])));
    return *this;
}

String& String::toUpper() {
    if (isEmpty()) return *this;
    if (refCount() > 1) detach();
    for (uint32_t i = 0; i < length(); ++i) chars_[i] = char(std::toupper(static_cast<unsigned char>(chars_[i])));
    return *this;
}

String operator+(const String& a, const String& b) {
    // r shares a's block at first; the append then sees the extra reference and builds a new
    // block, leaving a unchanged.
    String r(a);
    r.append(b);
    return r;
}
String operator+(const String& a, const char* b) { return a + String(b); }
String operator+(const char* a, const String& b) { return String(a) + b; }

int32_t String::find(const String& pattern, uint32_t pos) const {
    const uint32_t len = length(), n = pattern.length();
    // An empty pattern is never found. pos is tested before the subtraction so that len - pos
    // cannot wrap.
    if (n == 0 || pos >= len || n > len - pos) return -1;
    const char* hay = chars_ + pos;
    const void* hit = memmem(hay, len - pos, pattern.chars_, n);
    return hit ? int32_t(static_cast<const char*>(hit) - chars_) : -1;
}

int32_t String::rfind(const String& pattern, uint32_t pos) const {
    const uint32_t n = pattern.length();
    if (n == 0) return 0;
    // A match must end at or before pos: in "abcabc", "bc" searched from 5 is found at 1, because
    // the one at 4 ends at 6.
    pos = clampPos(pos, length());
    if (pos < n) return -1;
    // Rolling hash over the windows, from the rightmost one leftwards. The
    // leftmost character of a window carries the lowest power, so moving one
    // step left needs no division.
    constexpr int64_t mod = 33554393, base = 32;
    auto ch = [](char c) { return int64_t(static_cast<unsigned char>(c)); };
    int64_t target = 0, window = 0, power = 1, topPower = 1;
    for (uint32_t i = 0; i < n; ++i) {
        target = (target + ch(pattern.chars_[i]) * power) % mod;
        window = (window + ch(chars_[pos - n + i]) * power) % mod;
        // Ends up as the weight of a window's last character, base to the power n - 1. "ab" hashes
        // to 97 + 98 * 32 = 3233.
        topPower = power;
        power = power * base % mod;
    }
    for (uint32_t start = pos - n;; --start) {
        // Different texts can share a hash, so the bytes decide.
        if (window == target && std::memcmp(chars_ + start, pattern.chars_, n) == 0) return int32_t(start);
        if (start == 0) break;
        // Drops the rightmost character, then shifts the rest up and adds the new left one. From
        // "ab" to "xa": 3233 - 98 * 32 = 97, then 97 * 32 + 120 = 3224. Adding mod keeps the
        // difference from going negative, as % keeps the sign.
        window = (window - ch(chars_[start + n - 1]) * topPower % mod + mod) % mod;
        window = (window * base + ch(chars_[start - 1])) % mod;
    }
    return -1;
}

int32_t String::findFirstOf(const char* set, uint32_t pos) const {
    if (!set) return -1;
    // strchr also finds the set's own terminator, so a NUL in the text is excluded explicitly.
    for (uint32_t i = pos; i < length(); ++i)
        if (std::strchr(set, chars_[i]) && chars_[i]) return int32_t(i);
    return -1;
}

int32_t String::findFirstNotOf(const char* set, uint32_t pos) const {
    if (!set) set = "";
    for (uint32_t i = pos; i < length(); ++i)
        if (!chars_[i] || !std::strchr(set, chars_[i])) return int32_t(i);
    return -1;
}

int32_t String::findLastOf(const char* set, uint32_t pos) const {
    if (!set || isEmpty()) return -1;
    // The signed 64-bit index can fall below zero and end the loop; an unsigned one would wrap.
    for (int64_t i = std::min<uint32_t>(pos, length() - 1); i >= 0; --i)
        if (chars_[i] && std::strchr(set, chars_[i])) return int32_t(i);
    return -1;
}

int32_t String::findLastNotOf(const char* set, uint32_t pos) const {
    if (!set) set = "";
    if (isEmpty()) return -1;
    for (int64_t i = std::min<uint32_t>(pos, length() - 1); i >= 0; --i)
        if (!chars_[i] || !std::strchr(set, chars_[i])) return int32_t(i);
    return -1;
}

String String::substr(uint32_t pos, uint32_t n) const { return String(*this, pos, n); }

uint32_t String::copyTo(char* buffer, uint32_t n, uint32_t pos) const {
    pos = clampPos(pos, length());
    n = std::min(n, length() - pos);
    // No terminator is added; the caller uses the returned count.
    if (n) std::memcpy(buffer, chars_ + pos, n);
    return n;
}

int32_t String::split(const char* delimiters, std::vector<String>& parts) const {
    parts.clear();
    if (isEmpty()) return 0;
    if (!delimiters) delimiters = "";
    uint32_t start = 0;
    for (uint32_t i = 0; i < length(); ++i) {
        // Each delimiter closes a part, even an empty one: "a,,b" gives "a", "" and "b", and a
        // trailing delimiter gives a final empty part.
        if (chars_[i] && std::strchr(delimiters, chars_[i])) {
            parts.emplace_back(*this, start, i - start);
            start = i + 1;
        }
    }
    parts.emplace_back(*this, start, length() - start);
    return int32_t(parts.size());
}

int String::compare(uint32_t pos, uint32_t n, const String& other, uint32_t from, uint32_t m) const {
    if (pos == from && chars_ == other.chars_) return 0;
    pos = clampPos(pos, length());
    from = clampPos(from, other.length());
    n = std::min(n, length() - pos);
    m = std::min(m, other.length() - from);
    // Only the common length is compared; if that ties, the shorter range sorts first, so "ab"
    // comes before "abc".
    const uint32_t k = std::min(n, m);
    int r = noCaseDepth <= 0 ? strncasecmp(chars_ + pos, other.chars_ + from, k)
                             : std::strncmp(chars_ + pos, other.chars_ + from, k);
    if (r != 0) return r;
    if (n < m) return -1;
    if (n > m) return 1;
    return 0;
}

bool operator==(const String& a, const String& b) { return a.sharesWith(b) || a.compare(b) == 0; }
// Compared in place, with compare's case rule: a literal on a hot path (a
// posture checked on every liveness query) must not cost an allocation.
bool String::equalsSameLength(const char* b) const {
    // Lengths are not compared here, so the caller must have done it: "ab" against "abc" would
    // pass.
    const size_t n = length();
    // Most literals differ from the text in their first letter (postures,
    // event and behaviour names): settle those without the library call.
    const char* t = chars_;
    const bool exact = noCaseDepth > 0;
    if (exact ? t[0] != b[0] : std::tolower((unsigned char)t[0]) != std::tolower((unsigned char)b[0])) return false;
    return (noCaseDepth <= 0 ? strncasecmp(t, b, n) : std::strncmp(t, b, n)) == 0;
}

int32_t String::hash() const {
    // The remainder stays below 33554393 in magnitude, so multiplying by 32 still fits in 32 bits.
    // "ab" gives 97 * 32 + 98 = 3202.
    int32_t h = 0;
    for (uint32_t i = 0; i < length(); ++i)
        h = (h * 32 + static_cast<signed char>(chars_[i])) % 33554393;
    return h;
}

uint32_t String::checksum() const {
    // Each sum adds up the one before it modulo 256, which makes the result depend on character
    // order. For "ab" they end at 195, 36, 133 and 230, packed from the lowest byte up.
    uint8_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (uint32_t i = 0; i < length(); ++i) {
        s0 = uint8_t(s0 + uint8_t(chars_[i]));
        s1 = uint8_t(s1 + s0);
        s2 = uint8_t(s2 + s1);
        s3 = uint8_t(s3 + s2);
    }
    return uint32_t(s0) | uint32_t(s1) << 8 | uint32_t(s2) << 16 | uint32_t(s3) << 24;
}

int String::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char* buf = sharedBuffer(formatBuffer);
    // Formatting goes to the buffer before this string changes, so an argument may point at its
    // own text. Text that does not fit is still stored, cut to 4095 characters, with a negative
    // result.
    int r = boundedFormat(buf, formatBufferSize - 1, fmt, args);
    buf[formatBufferSize - 1] = 0;
    *this = buf;
    va_end(args);
    return r;
}

int String::vformat(const char* fmt, va_list args) {
    // The buffer is on the stack, so text is cut at 2047 characters here.
    char buf[2048];
    int r = boundedFormat(buf, sizeof buf - 1, fmt, args);
    buf[sizeof buf - 1] = 0;
    *this = buf;
    return r;
}

int String::scan(const char* fmt, ...) const {
    va_list args;
    va_start(args, fmt);
    int r = vscan(fmt, args);
    va_end(args);
    return r;
}

int String::vscan(const char* fmt, va_list args) const { return std::vsscanf(chars_, fmt, args); }

String& formatString(const char* fmt, ...) {
    // One String serves every call, so the next call replaces the text behind a returned
    // reference; a caller that needs it longer must copy it.
    static String result;
    va_list args;
    va_start(args, fmt);
    char* buf = sharedBuffer(formatStringBuffer);
    boundedFormat(buf, formatBufferSize - 1, fmt, args);
    buf[formatBufferSize - 1] = 0;
    result = buf;
    va_end(args);
    return result;
}
