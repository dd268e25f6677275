#pragma once
// Text streams: white-space-separated tokens, numbers, booleans and lines in;
// printf-style numbers with field padding out. Like the binary streams they
// never throw: failures set state bits and later operations do nothing.
#include <cstdint>

#include "morvane/file/stream.h"

class StringFile;

class TIStream : public virtual Stream {
public:
    TIStream() { flags_ |= skipWs; }
    explicit TIStream(File* file, Attach how = Attach::share);

    // Characters the last unformatted read delivered.
    int32_t gcount() const { return gcount_; }

    // Unformatted: no white space is skipped.
    // The next character 0..255; -1 and eofBit at the end.
    int32_t get();
    // At the end: eofBit and failBit, and c receives the low byte of -1.
    TIStream& get(char& c);
    // Copies characters into target until the delimiter (left in place) or
    // the end (eofBit).
    TIStream& get(File* target, char delimiter = '\n');
    int32_t peek();
    // Fewer than n characters: eofBit and failBit.
    TIStream& read(void* buffer, int32_t n);
    // At most length - 1 characters up to the delimiter, which stays in the
    // file; the buffer is always terminated when length is above 0.
    TIStream& getline(char* buffer, int32_t length, char delimiter = '\n');
    // Steps the file back one character; c of -1 or a refused step set failBit.
    TIStream& putback(int32_t c);

    // Formatted: leading white space is skipped while skipWs is set.
    // At the end: eofBit and badBit, c unchanged.
    TIStream& operator>>(char& c);
    // Integers in the base the flags or the token's prefix choose; out of
    // range sets failBit (int16_t, uint16_t and uint32_t store their limit).
    TIStream& operator>>(int16_t& v);
    TIStream& operator>>(uint16_t& v);
    TIStream& operator>>(int32_t& v);
    TIStream& operator>>(uint32_t& v);
    // A failed token leaves the target unchanged; floats clamp to their range.
    TIStream& operator>>(float& v);
    TIStream& operator>>(double& v);
    TIStream& operator>>(long double& v);
    TIStream& operator>>(String& s) { return readToken(s); }
    // "true" or "false" in any letter case; any other token leaves v as it was.
    TIStream& operator>>(bool& v);
    // Copies the rest into another file; failed characters set failBit.
    TIStream& operator>>(File* target);

    // A word up to white space, or a double-quoted text with blanks inside
    // (no escapes). A width above 1 limits it to width - 1 characters. A
    // token longer than maxTokenLength is refused: failBit, a warning, s
    // empty and the rest of the token left in the file.
    TIStream& readToken(String& s);
    static constexpr int32_t maxTokenLength = 1 << 20;
    // Consumes white space; sets eofBit at the end.
    void skipWhitespace();

protected:
    bool inputPrefix(bool unformatted);

private:
    // An integer token of at most 15 characters into token[16]; false (and
    // failBit, the characters given back) when no digit came.
    bool scanInteger(char* token, int& base);
    // A floating-point token of at most size - 1 characters; false (and
    // failBit) when it holds no digit before the exponent or did not fit.
    bool scanNumber(char* token, int32_t size);
    // Integer extraction as a 32-bit strtol would do it.
    bool extractSigned(int32_t& v, bool& inRange);
    // Integer extraction as a 32-bit strtoul would do it.
    bool extractUnsigned(uint32_t& v, bool& inRange);
    bool extractFloat(double& v, int32_t tokenSize);

    bool getlineFlag_ = false;
    int32_t gcount_ = 0;
};

class TOStream : public virtual Stream {
public:
    TOStream() = default;
    explicit TOStream(File* file, Attach how = Attach::share) { init(file, how); }

    // A short write sets failBit and badBit.
    TOStream& put(char c);
    TOStream& write(const void* chars, int32_t n);

    TOStream& operator<<(const char* text);
    TOStream& operator<<(const String& text);
    TOStream& operator<<(char c);
    // "%d"-style; hex/oct flags switch the conversion, showBase adds its
    // prefix, showPos a "+" on positive decimals.
    TOStream& operator<<(int32_t v);
    TOStream& operator<<(uint32_t v);
    TOStream& operator<<(const void* p);
    // "%g"-style with the precision (at most 15); fixed gives "%f",
    // scientific "%e". Its sign is the padding prefix.
    TOStream& operator<<(double v);
    // Copies what remains of another file; a failed write stops the copy.
    TOStream& operator<<(File* source);

protected:
    // Fill, prefix, fill, text, fill as the justification flags say.
    void writePadded(const char* prefix, int32_t prefixLength, const char* text, int32_t textLength);

private:
    void writeRaw(const void* bytes, int32_t n);
    void writeFill(int32_t n);
};

class TIStringStream : public TIStream {
public:
    explicit TIStringStream(const String& text);
};

class TOStringStream : public TOStream {
public:
    explicit TOStringStream(const String& text = String());
    // Everything written so far.
    String str() const;
};
