#pragma once
// String: the engine's value-type text. One pointer wide; the characters live
// in a heap block behind a header {reference count, capacity, length}, shared
// copy-on-write between copies. Every empty String shares one static buffer,
// which is not counted, so threads may make and drop empty strings at once.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

class String {
public:
    // "All" for counts; results of -1 mean "none".
    static constexpr uint32_t all = 0xFFFFFFFFu;

    struct Header {
        int32_t refCount;
        uint32_t capacity;
        uint32_t length;
    };

    String();
    String(const char* text);
    String(const char* text, uint32_t count);
    String(const char* text, uint32_t pos, uint32_t n);
    String(const String& other, uint32_t pos, uint32_t n = all);
    String(const String& other);
    String(String&& other) noexcept;
    ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);

    // Drops this string's reference and shares the empty buffer.
    void release();

    const char* c_str() const { return chars_; }
    const char* data() const { return chars_; }
    uint32_t length() const { return header()->length; }
    uint32_t size() const { return header()->length; }
    uint32_t capacity() const { return header()->capacity; }
    int32_t refCount() const { return header()->refCount; }
    bool isEmpty() const { return header()->length == 0; }
    bool empty() const { return header()->length == 0; }
    bool sharesWith(const String& other) const { return chars_ == other.chars_; }
    // Whether the text equals the n == length() characters at b, with
    // compare's case rule; operator== has tested the length.
    bool equalsSameLength(const char* b) const;
    char operator[](uint32_t i) const { return chars_[i]; }

    // Writable access; detaches shared storage first.
    char* writableData();

    // The one editing primitive: replaces n characters at pos by m characters
    // of source starting at from. Start positions past the end are clamped.
    // Returns a pointer to the character at pos.
    char* replace(uint32_t pos, uint32_t n, const String& source, uint32_t from = 0, uint32_t m = all);
    String& append(const String& source, uint32_t from = 0, uint32_t m = all);
    String& append(const char* text);
    String& append(char c);
    String& insert(uint32_t pos, const String& source, uint32_t from = 0, uint32_t m = all);
    String& assign(const String& source, uint32_t from = 0, uint32_t m = all);
    String& eraseAt(uint32_t pos, uint32_t n = all);
    String& appendFill(uint32_t n, char c);
    String& resize(uint32_t n, char fill = 0);
    String& reserve(uint32_t n);
    // Sets the length to n (cut to the capacity) on private storage, with the
    // NUL after it: how characters written through writableData into room
    // that reserve made become part of the string, without filling the room
    // first. Characters past the old length are what the caller wrote there.
    // An unchanged length changes nothing; otherwise shared storage is
    // detached first, which leaves no room past the length.
    String& setLength(uint32_t n);
    void detach();
    String& replaceAll(const String& pattern, const String& replacement);
    String& toLower();
    String& toUpper();

    String& operator+=(const String& s) { return append(s); }
    String& operator+=(const char* s) { return append(s); }
    String& operator+=(char c) { return append(c); }

    int32_t find(const String& pattern, uint32_t pos = 0) const;
    int32_t rfind(const String& pattern, uint32_t pos = all) const;
    int32_t findFirstOf(const char* set, uint32_t pos = 0) const;
    int32_t findFirstNotOf(const char* set, uint32_t pos = 0) const;
    int32_t findLastOf(const char* set, uint32_t pos = all) const;
    int32_t findLastNotOf(const char* set, uint32_t pos = all) const;

    String substr(uint32_t pos, uint32_t n = all) const;
    uint32_t copyTo(char* buffer, uint32_t n, uint32_t pos = 0) const;
    int32_t split(const char* delimiters, std::vector<String>& parts) const;

    // Compares characters [pos, pos+n) of this string with [from, from+m) of
    // other; case-insensitive while the no-case depth is 0 or less.
    int compare(uint32_t pos, uint32_t n, const String& other, uint32_t from = 0, uint32_t m = all) const;
    int compare(const String& other) const { return compare(0, all, other, 0, all); }

    int32_t hash() const;
    uint32_t checksum() const;

    int format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    int vformat(const char* fmt, va_list args);
    int scan(const char* fmt, ...) const __attribute__((format(scanf, 2, 3)));
    int vscan(const char* fmt, va_list args) const;

    // Blocks: capacity max(capacity, length), count 1, NUL at length. Both 0
    // gives the shared empty buffer, whose count is never changed.
    static char* allocate(uint32_t capacity, uint32_t length);
    static char* allocateCopy(uint32_t capacity, uint32_t length, const char* source);
    static char* allocateFill(uint32_t capacity, uint32_t length, char fill);

    // While 0 or less every comparison ignores letter case. Starts at 1.
    // One per thread: a case-blind section of one thread (a data generator's
    // job) must not reorder another thread's sorted keys.
    static thread_local int32_t noCaseDepth;

private:
    // The capacity of a new block for a text of newLen.
    uint32_t grownCapacity(uint32_t newLen) const;
    struct Adopt {};
    String(char* adoptedChars, Adopt) : chars_(adoptedChars) {}
    Header* header() const { return reinterpret_cast<Header*>(chars_) - 1; }
    static void releaseChars(char* chars);
    static char* emptyChars();
    friend String operator+(const String&, const String&);
    friend String operator+(const String&, const char*);
    friend String operator+(const char*, const String&);

    char* chars_;
};

static_assert(sizeof(String) == sizeof(void*), "String is one pointer wide");

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);

bool operator==(const String& a, const String& b);
// Inline so that a literal's length is known where it is compared: most
// literals on hot paths (postures, actions, event names) differ in length.
inline bool operator==(const String& a, const char* b) {
    const size_t n = b ? std::strlen(b) : 0;
    return n == a.length() && (n == 0 || a.equalsSameLength(b));
}
inline bool operator==(const char* a, const String& b) { return b == a; }
inline bool operator!=(const String& a, const String& b) { return !(a == b); }
inline bool operator!=(const String& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const String& b) { return !(a == b); }
inline bool operator<(const String& a, const String& b) { return a.compare(b) < 0; }

// Formats into one static String and returns it; the next call overwrites it.
String& formatString(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Opens a case-insensitive comparison scope for its lifetime.
class StringNoCase {
public:
    StringNoCase() { --String::noCaseDepth; }
    ~StringNoCase() { ++String::noCaseDepth; }
    StringNoCase(const StringNoCase&) = delete;
    StringNoCase& operator=(const StringNoCase&) = delete;
};
