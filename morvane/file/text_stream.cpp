/*
 * Reads and writes text over a File, one character or token at a time. Input operations begin with
 * inputPrefix, which tests the state and, for formatted reads, skips white space; numbers are then
 * scanned into a small local token and converted by the C library. Output operators build their
 * text first and hand it to writePadded, which places the fill, between outputPrefix and
 * outputSuffix. Errors travel only as state bits, and an input that merely touched the end leaves
 * eofBit set, so the next read fails. The string streams at the end run the same code over a
 * StringFile.
 */
#include "morvane/file/text_stream.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "morvane/core/log.h"
#include "morvane/file/string_file.h"

namespace {

bool isSpace(int32_t c) { return c >= 0 && std::isspace(c); }

// A String of exactly n bytes (NUL bytes included).
String makeString(const char* chars, size_t n) {
    // Sized first and then copied into, so the length comes from n and not from a terminator.
    String s;
    if (n > 0) {
        s.resize(uint32_t(n), 0);
        std::memcpy(s.writableData(), chars, n);
    }
    return s;
}

bool fitsBase(int32_t c, int base) {
    if (base == 16) return c >= 0 && std::isxdigit(c);
    if (base == 8) return c >= '0' && c <= '7';
    // Base 0, meaning not yet decided, also lands here and takes decimal digits.
    return c >= '0' && c <= '9';
}

}  // namespace

// --- TIStream -------------------------------------------------------------

TIStream::TIStream(File* file, Attach how) {
    init(file, how);
    // Must follow init, which resets the flags to 0.
    flags_ |= skipWs;
    getlineFlag_ = false;
    gcount_ = 0;
}

bool TIStream::inputPrefix(bool unformatted) {
    // Only unformatted reads reset the count; a formatted read leaves gcount_ from the one before.
    if (unformatted) gcount_ = 0;
    if (state_ != 0) {
        setState(failBit);
        return false;
    }
    if (!unformatted && (flags_ & skipWs)) {
        skipWhitespace();
        // Blanks up to the end leave eofBit, which becomes a failure here because no value can
        // follow.
        if (state_ != 0) {
            setState(failBit);
            return false;
        }
    }
    return true;
}

void TIStream::skipWhitespace() {
    int32_t c = buffer_->peekc();
    while (isSpace(c)) c = buffer_->nextc();
    if (c == -1) setState(eofBit);
}

int32_t TIStream::get() {
    if (!inputPrefix(true)) return -1;
    int32_t c = buffer_->getc();
    if (c == -1) {
        // The end sets eofBit alone, so fail() is still false after the first -1; the next call
        // adds failBit. get(char&) sets both at once.
        setState(eofBit);
        return -1;
    }
    gcount_ = 1;
    return c;
}

TIStream& TIStream::get(char& c) {
    if (!inputPrefix(true)) return *this;
    int32_t r = buffer_->getc();
    if (r == -1)
        setState(eofBit | failBit);
    else
        gcount_ = 1;
    // At the end c is overwritten with char(-1); it keeps its value only when inputPrefix refuses
    // the read.
    c = char(r);
    return *this;
}

TIStream& TIStream::get(File* target, char delimiter) {
    if (!inputPrefix(true)) return *this;
    for (;;) {
        int32_t c = buffer_->peekc();
        if (c == -1) {
            setState(eofBit);
            break;
        }
        // The delimiter stays in the stream for the caller to take. It is compared as uint8_t
        // because the file returns bytes as 0 to 255, while a plain char may be negative.
        if (c == uint8_t(delimiter)) break;
        buffer_->skipc();
        ++gcount_;
        // A refused byte sets failBit but does not end the loop, so the source still advances to
        // the delimiter. A null target skips the text the same way.
        if (!target || target->putc(c) != 0) setState(failBit);
    }
    return *this;
}

int32_t TIStream::peek() {
    if (!inputPrefix(true)) return -1;
    // Meeting the end here returns -1 without setting eofBit.
    return buffer_->peekc();
}

TIStream& TIStream::read(void* buffer, int32_t n) {
    if (!inputPrefix(true)) return *this;
    gcount_ = buffer_->readn(buffer, n);
    // A short read counts as failure, but the bytes that did arrive are in the buffer and gcount_
    // tells how many.
    if (gcount_ < n) setState(eofBit | failBit);
    return *this;
}

// Stores at most length - 1 characters and then the terminator: length 4 over "abcdef" gives "abc"
// and leaves the stream at "d". A line cut this way sets no bit, and neither does an empty line
// before its delimiter.
TIStream& TIStream::getline(char* buffer, int32_t length, char delimiter) {
    if (!inputPrefix(true)) {
        if (length > 0) buffer[0] = 0;
        return *this;
    }
    int32_t stored = 0;
    bool atEnd = false;
    while (stored < length - 1) {
        int32_t c = buffer_->peekc();
        if (c == -1) {
            atEnd = true;
            break;
        }
        if (c == uint8_t(delimiter)) break;
        buffer_->skipc();
        buffer[stored++] = char(c);
    }
    gcount_ = stored;
    // The delimiter is consumed, and counted in gcount_, only when getlineFlag_ is set. The flag
    // serves one call and is cleared below.
    if (!atEnd && getlineFlag_ && buffer_->peekc() == uint8_t(delimiter)) {
        buffer_->skipc();
        ++gcount_;
    }
    getlineFlag_ = false;
    // Text that ends without a delimiter is still a good last line, with eofBit alone; failBit is
    // added only if nothing was stored.
    if (atEnd) setState(stored == 0 ? eofBit | failBit : eofBit);
    if (length > 0) buffer[stored] = 0;
    return *this;
}

TIStream& TIStream::putback(int32_t c) {
    if (!inputPrefix(true)) return *this;
    // Nothing is written back: the file steps back one character, whatever c is. The step comes
    // first, so passing -1 still moves and then sets failBit.
    if (!stepBack() || c == -1) setState(failBit);
    return *this;
}

TIStream& TIStream::operator>>(char& c) {
    // Remembered so that only the read that first meets the end gains badBit, not one on a stream
    // that had already failed.
    const bool wasGood = state_ == 0;
    if (!inputPrefix(false)) {
        // The end met while skipping white space is the end for this read too.
        if (wasGood && (state_ & eofBit)) setState(badBit);
        return *this;
    }
    int32_t r = buffer_->getc();
    if (r == -1)
        setState(eofBit | badBit);
    else
        c = char(r);
    return *this;
}

// Collects sign, base prefix and digits into token, which needs room for 16 characters. With no
// base flag the text decides: "0x1F" is read in base 16, "017" in base 8 as 15, and "42" leaves
// base at 0, which strtoll reads as decimal. Digits beyond 15 characters stay in the stream.
bool TIStream::scanInteger(char* token, int& base) {
    base = (flags_ & dec) ? 10 : (flags_ & hex) ? 16 : (flags_ & oct) ? 8 : 0;
    constexpr int32_t maxLength = 15;
    int32_t n = 0;
    bool digit = false;
    int32_t c = buffer_->peekc();
    auto take = [&] {
        token[n++] = char(c);
        c = buffer_->nextc();
    };
    if (c == '-' || c == '+') take();
    if (c == '0') {
        take();
        // The zero counts as a digit, so a lone "0" is a whole number even though base becomes 8.
        digit = true;
        if ((c == 'x' || c == 'X') && (base == 0 || base == 16)) {
            take();
            base = 16;
        } else if (base == 0) {
            base = 8;
        }
    }
    while (n < maxLength && fitsBase(c, base)) {
        take();
        digit = true;
    }
    if (c == -1) setState(eofBit);
    token[n] = 0;
    if (digit) return true;
    setState(failBit);
    // Only a sign can have been taken; it goes back so the text stays whole.
    while (n-- > 0) {
        if (!stepBack()) {
            setState(badBit);
            break;
        }
        // Scanning a lone "-" at the end set eofBit; once the sign is back there is text to read
        // again, so the bit no longer holds. failBit stays.
        clearState(eofBit);
    }
    token[0] = 0;
    return false;
}

// False means no number was found and v is untouched. True with inRange false means v holds the
// nearest limit, as 3000000000 gives INT32_MAX. Setting failBit for that is left to the operators,
// whose own ranges differ.
bool TIStream::extractSigned(int32_t& v, bool& inRange) {
    if (!inputPrefix(false)) return false;
    char token[16];
    int base = 0;
    if (!scanInteger(token, base)) return false;
    // A 15-character token cannot overflow 64 bits; the range check is the
    // one a 32-bit strtol makes.
    errno = 0;
    long long r = std::strtoll(token, nullptr, base);
    inRange = errno != ERANGE && r >= INT32_MIN && r <= INT32_MAX;
    v = r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : int32_t(r);
    return true;
}

bool TIStream::extractUnsigned(uint32_t& v, bool& inRange) {
    if (!inputPrefix(false)) return false;
    char token[16];
    int base = 0;
    if (!scanInteger(token, base)) return false;
    // The sign is taken off so that the range test sees the magnitude: "-1" passes with 1 and then
    // wraps to 4294967295.
    const bool negative = token[0] == '-';
    const char* digits = token + (token[0] == '-' || token[0] == '+');
    errno = 0;
    unsigned long long m = std::strtoull(digits, nullptr, base);
    inRange = errno != ERANGE && m <= UINT32_MAX;
    // Like strtoul: a negative number wraps, a magnitude too large saturates.
    v = !inRange ? UINT32_MAX : negative ? uint32_t(0u - uint32_t(m)) : uint32_t(m);
    return true;
}

TIStream& TIStream::operator>>(int32_t& v) {
    bool inRange = true;
    if (extractSigned(v, inRange) && !inRange) setState(failBit);
    return *this;
}

TIStream& TIStream::operator>>(int16_t& v) {
    int32_t r = 0;
    bool inRange = true;
    // Read into r, so v keeps its value when no number is found. An out-of-range one is still
    // stored, clamped: 40000 gives 32767 with failBit.
    if (!extractSigned(r, inRange)) return *this;
    if (!inRange || r < INT16_MIN || r > INT16_MAX) {
        setState(failBit);
        r = r < 0 ? INT16_MIN : INT16_MAX;
    }
    v = int16_t(r);
    return *this;
}

TIStream& TIStream::operator>>(uint32_t& v) {
    bool inRange = true;
    if (extractUnsigned(v, inRange) && !inRange) setState(failBit);
    return *this;
}

// The bound 4294934528 is 2^32 - 32768. "-1" arrives as 4294967295 and becomes 65535; "-40000"
// arrives as 4294927296, below the bound, and gives 65535 with failBit.
TIStream& TIStream::operator>>(uint16_t& v) {
    uint32_t r = 0;
    bool inRange = true;
    if (!extractUnsigned(r, inRange)) return *this;
    // -32768..-1 arrive wrapped to 32 bits and keep their low half.
    if (!inRange || (r > UINT16_MAX && r < 4294934528u)) {
        setState(failBit);
        r = UINT16_MAX;
    }
    v = uint16_t(r);
    return *this;
}

// Takes the longest run that can form a decimal number, then gives back an unfinished exponent. In
// "12em" it takes "12e", finds no exponent digit, steps back once and leaves "12" in token and "e"
// next in the stream.
bool TIStream::scanNumber(char* token, int32_t size) {
    const int32_t maxLength = size - 1;
    int32_t n = 0;
    bool digitBeforeExponent = false, point = false, exponent = false, exponentDigit = false;
    int32_t c = buffer_->peekc();
    auto fits = [&](int32_t ch) {
        // A sign fits only at the start or straight after the exponent letter.
        if (ch == '-' || ch == '+') return n == 0 || token[n - 1] == 'e' || token[n - 1] == 'E';
        if (ch >= '0' && ch <= '9') return true;
        if (ch == '.') return !point && !exponent;
        if (ch == 'e' || ch == 'E') return !exponent;
        return false;
    };
    while (n < maxLength && fits(c)) {
        if (c >= '0' && c <= '9') (exponent ? exponentDigit : digitBeforeExponent) = true;
        if (c == '.') point = true;
        if (c == 'e' || c == 'E') exponent = true;
        token[n++] = char(c);
        c = buffer_->nextc();
    }
    // Tested before any step back changes n. A number too long for the token is refused, as
    // converting its first part would give a wrong value.
    const bool full = n == maxLength && fits(c);
    if (c == -1) setState(eofBit);
    // An exponent letter (and its sign) with no digit after it belongs to
    // the text that follows, not to the number.
    if (exponent && !exponentDigit) {
        int32_t letter = n - 1;
        while (token[letter] != 'e' && token[letter] != 'E') --letter;
        const int32_t taken = n;
        while (n > letter && stepBack()) --n;
        if (n < taken) clearState(eofBit);
    }
    token[n] = 0;
    if (!digitBeforeExponent || full) {
        // Unlike scanInteger, the characters taken so far are not put back.
        setState(failBit);
        return false;
    }
    return true;
}

bool TIStream::extractFloat(double& v, int32_t tokenSize) {
    if (!inputPrefix(false)) return false;
    char token[32];
    // tokenSize includes the terminator and must not exceed the 32 characters of token. strtod
    // expects the decimal point of the current C locale, while the scan accepts only ".".
    if (!scanNumber(token, tokenSize)) return false;
    v = std::strtod(token, nullptr);
    return true;
}

TIStream& TIStream::operator>>(double& v) {
    double r;
    if (extractFloat(r, 28)) v = r;
    return *this;
}

TIStream& TIStream::operator>>(long double& v) {
    // The value passes through a double, so long double gains a longer token but no extra
    // precision.
    double r;
    if (extractFloat(r, 32)) v = r;
    return *this;
}

TIStream& TIStream::operator>>(float& v) {
    double r;
    if (!extractFloat(r, 20)) return *this;
    constexpr double maxF = 3.4028235e38, minF = 1.1754944e-38;
    // Clamped before the cast, since converting a double beyond float's range is undefined. 1e39
    // becomes maxF and 1e-40 becomes minF, neither with failBit; zero stays zero.
    if (r > maxF)
        r = maxF;
    else if (r < -maxF)
        r = -maxF;
    else if (r > 0 && r < minF)
        r = minF;
    else if (r < 0 && r > -minF)
        r = -minF;
    v = float(r);
    return *this;
}

TIStream& TIStream::readToken(String& s) {
    if (!inputPrefix(false)) return *this;
    // The width counts a terminator, as a buffer size would: 4 over "abcdef" gives "abc" and
    // leaves "d" next. It is spent by this read; 0 sets no limit of its own, and 1 leaves no room
    // for a character.
    const int32_t limit = width_;
    width_ = 0;
    if (limit == 1) {
        s = String();
        setState(failBit);
        return *this;
    }
    int32_t c = buffer_->peekc();
    const bool quoted = c == '"';
    // The opening quote is dropped, and from here only a closing quote ends the token, so white
    // space inside is kept.
    if (quoted) c = buffer_->nextc();
    std::vector<char> chars;
    for (;;) {
        if (limit > 1 && int32_t(chars.size()) == limit - 1) break;
        // Tokens are words and short quoted texts; one without end in a
        // hostile file must not grow without bound.
        if (int32_t(chars.size()) == maxTokenLength && c != -1 && !(quoted ? c == '"' : isSpace(c))) {
            // Reached only when one more character belongs to the token; one of exactly
            // maxTokenLength followed by its end is accepted.
            MV_WARNING("Text token longer than %d characters refused", int(maxTokenLength));
            setState(failBit);
            s = String();
            return *this;
        }
        if (c == -1) {
            if (chars.empty()) {
                setState(eofBit | failBit | badBit);
                s = String();
                return *this;
            }
            // The end also closes a token, even a quoted one without its closing quote.
            setState(eofBit);
            break;
        }
        if (quoted ? c == '"' : isSpace(c)) {
            // The closing quote, or the one white-space character after a bare word, is consumed
            // with the token.
            buffer_->skipc();
            if (chars.empty()) {
                // An empty quoted text "" ends here, as a failure with an empty String.
                setState(failBit);
                s = String();
                return *this;
            }
            break;
        }
        chars.push_back(char(c));
        c = buffer_->nextc();
    }
    s = makeString(chars.data(), chars.size());
    return *this;
}

TIStream& TIStream::operator>>(bool& v) {
    String token;
    readToken(token);
    token.toUpper();
    // Case does not matter. Another word leaves v as it was and sets no bit, and so does a failed
    // read, whose token is empty.
    if (token == "TRUE")
        v = true;
    else if (token == "FALSE")
        v = false;
    return *this;
}

TIStream& TIStream::operator>>(File* target) {
    if (!inputPrefix(false)) return *this;
    for (int32_t c; (c = buffer_->getc()) != -1;) {
        // Refused bytes do not stop the loop, so the stream is read to its end either way.
        // Reaching the end sets no eofBit.
        if (!target || target->putc(c) != 0) setState(failBit);
    }
    return *this;
}

// --- TOStream -------------------------------------------------------------

void TOStream::writeRaw(const void* bytes, int32_t n) {
    // outputPrefix tests the state only once per operation; this test stops the later pieces of a
    // padded output after one has failed.
    if (n <= 0 || (state_ & badBit)) return;
    if (buffer_->write(bytes, n) < n) setState(failBit | badBit);
}

void TOStream::writeFill(int32_t n) {
    char block[64];
    std::memset(block, fill_, sizeof block);
    while (n > 0 && !(state_ & badBit)) {
        // A fill of 100 goes out as 64 and then 36.
        int32_t k = n < int32_t(sizeof block) ? n : int32_t(sizeof block);
        writeRaw(block, k);
        n -= k;
    }
}

// Exactly one place gets the fill: before the prefix by default, between prefix and text with
// internal, after the text with left. "0x" and "1F" in width 8 with fill "0" and internal give
// "0x00001F". At most one of the two flags may be set, since each writes the fill. Text wider than
// the width is written whole.
void TOStream::writePadded(const char* prefix, int32_t prefixLength, const char* text, int32_t textLength) {
    const int64_t length = int64_t(prefixLength) + textLength;
    const int32_t pad = width_ > length ? int32_t(width_ - length) : 0;
    if (!(flags_ & (left | internal))) writeFill(pad);
    writeRaw(prefix, prefixLength);
    if (flags_ & internal) writeFill(pad);
    writeRaw(text, textLength);
    if (flags_ & left) writeFill(pad);
}

TOStream& TOStream::put(char c) {
    if (!outputPrefix()) return *this;
    // The cast keeps bytes from 0x80 up positive. No fill is written, but the width is spent all
    // the same.
    if (buffer_->putc(uint8_t(c)) != 0) setState(failBit | badBit);
    outputSuffix();
    return *this;
}

TOStream& TOStream::write(const void* chars, int32_t n) {
    if (!outputPrefix()) return *this;
    if (n > 0 && buffer_->write(chars, n) < n) setState(failBit | badBit);
    outputSuffix();
    return *this;
}

TOStream& TOStream::operator<<(const char* text) {
    if (!outputPrefix()) return *this;
    // Null prints as an empty text, so a width still produces its fill.
    if (!text) text = "";
    writePadded("", 0, text, int32_t(std::strlen(text)));
    outputSuffix();
    return *this;
}

TOStream& TOStream::operator<<(const String& text) {
    if (!outputPrefix()) return *this;
    // The length comes from the String, so NUL bytes inside it are written too.
    writePadded("", 0, text.data(), int32_t(text.length()));
    outputSuffix();
    return *this;
}

TOStream& TOStream::operator<<(char c) {
    if (!outputPrefix()) return *this;
    writePadded("", 0, &c, 1);
    outputSuffix();
    return *this;
}

namespace {

// The text of an integer as the flags ask, into text; returns its prefix.
// Hex and octal show the value's 32 bits; decimals are signed or not as T.
template <class T>
const char* integerText(uint32_t flags, T v, char (&text)[16]) {
    // Zero takes the last branch in any base and prints as a plain "0", without prefix or plus. 16
    // characters are enough: the longest texts are 11 octal digits and "-2147483648".
    const char* prefix = "";
    if (v != 0 && (flags & Stream::hex)) {
        const bool upper = flags & Stream::upperCase;
        if (flags & Stream::showBase) prefix = upper ? "0X" : "0x";
        std::snprintf(text, sizeof text, upper ? "%X" : "%x", uint32_t(v));
    } else if (v != 0 && (flags & Stream::oct)) {
        if (flags & Stream::showBase) prefix = "0";
        std::snprintf(text, sizeof text, "%o", uint32_t(v));
    } else {
        if (v > 0 && (flags & Stream::showPos)) prefix = "+";
        if constexpr (std::is_signed_v<T>)
            std::snprintf(text, sizeof text, "%d", v);
        else
            std::snprintf(text, sizeof text, "%u", v);
    }
    return prefix;
}

}  // namespace

TOStream& TOStream::operator<<(int32_t v) {
    if (!outputPrefix()) return *this;
    char text[16];
    // The prefix stays apart from the digits so that writePadded can put the fill between them:
    // 255 with hex, showBase, internal, width 8 and fill "0" gives "0x0000ff".
    const char* prefix = integerText(flags_, v, text);
    writePadded(prefix, int32_t(std::strlen(prefix)), text, int32_t(std::strlen(text)));
    outputSuffix();
    return *this;
}

TOStream& TOStream::operator<<(uint32_t v) {
    if (!outputPrefix()) return *this;
    char text[16];
    const char* prefix = integerText(flags_, v, text);
    writePadded(prefix, int32_t(std::strlen(prefix)), text, int32_t(std::strlen(text)));
    outputSuffix();
    return *this;
}

TOStream& TOStream::operator<<(const void* p) {
    if (!outputPrefix()) return *this;
    // The "0x" does not depend on showBase, and null prints as "0x" followed by zeros.
    const char* prefix = p && (flags_ & upperCase) ? "0X" : "0x";
    char text[32];
    // The digits of the address alone, upper case and zero-padded to the
    // pointer's width; the prefix supplies the "0x".
    std::snprintf(text, sizeof text, "%0*" PRIXPTR, int(2 * sizeof(void*)), uintptr_t(p));
    writePadded(prefix, 2, text, int32_t(std::strlen(text)));
    outputSuffix();
    return *this;
}

TOStream& TOStream::operator<<(double v) {
    if (!outputPrefix()) return *this;
    uint32_t precision = uint32_t(precision_);
    // Through the unsigned conversion a negative precision becomes huge and is also cut to 15.
    if (precision > 15) precision = 15;
    // "g" serves when neither notation flag is set, and also when both are.
    char conversion = 'g';
    const uint32_t notation = flags_ & (scientific | fixed);
    if (notation == fixed)
        conversion = 'f';
    else if (notation == scientific)
        conversion = 'e';
    if ((flags_ & upperCase) && conversion != 'f') conversion = char(std::toupper(conversion));
    char format[16];
    // Builds the conversion itself: fixed with precision 2 gives "%.2f", so 1234.5 prints as
    // 1234.50.
    std::snprintf(format, sizeof format, "%%%s%s.%u%c", (flags_ & showPos) ? "+" : "", (flags_ & showPoint) ? "#" : "",
                  precision, conversion);
    // "%f" of a large value runs to hundreds of digits.
    int n = std::snprintf(nullptr, 0, format, v);
    std::vector<char> text(size_t(n > 0 ? n : 0) + 1);
    std::snprintf(text.data(), text.size(), format, v);
    const char* digits = text.data();
    char sign[2] = {};
    // The sign becomes the prefix, so that internal fill goes after it: -2.5 in width 8 with fill
    // "0" gives "-00002.5".
    if (*digits == '+' || *digits == '-') sign[0] = *digits++;
    writePadded(sign, sign[0] ? 1 : 0, digits, int32_t(std::strlen(digits)));
    outputSuffix();
    return *this;
}

TOStream& TOStream::operator<<(File* source) {
    // The bytes go out unpadded; a width set before is merely spent.
    copyFrom(source);
    return *this;
}

// --- String streams --------------------------------------------------------

TIStringStream::TIStringStream(const String& text) : TIStream(new StringFile(text), Attach::adopt) {}

// A new StringFile stands at position 0, so output written from there overwrites the initial text:
// "XY" over "abcdef" leaves "XYcdef". The stream adopts the file and adds no reference of its own.
TOStringStream::TOStringStream(const String& text) : TOStream(new StringFile(text), Attach::adopt) {}

String TOStringStream::str() const {
    // The stream can be attached to another kind of File, or to none, through init; the cast then
    // gives null and the result is an empty String.
    auto* file = dynamic_cast<StringFile*>(buffer_);
    return file ? file->str() : String();
}
