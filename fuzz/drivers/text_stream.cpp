// Text streams: numbers, tokens, characters and lines. The input is text
// followed by a script: its last byte counts the op bytes in front of it.
// The script runs over three kinds of file holding the same text, and every
// run must give the same trace; each result must come from the text where
// the stream stood, numbers must read back from what the writer makes of
// them, and a failed stream must not move.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_driver.h"
#include "morvane/file/buffered_file.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/file/text_stream.h"

namespace fuzz_text_stream {

namespace {

// A script byte is decoded as b % opCount for the op and b / opCount for its parameter, so
// inserting or reordering ops changes what stored inputs do. With 24 ops a byte reaches parameter
// 10 just for the first sixteen; from opSkipWhitespace on, the highest is 9.
enum Op : uint8_t {
    opInt16, opUint16, opInt32, opUint32, opFloat, opDouble, opLongDouble, opToken,
    opBool, opChar, opGet, opGetChar, opPeek, opGetline, opRead, opPutback,
    opSkipWhitespace, opFlags, opCopyLine, opCopyRest, opSeek, opSeekBack, opTell, opWord,
    opCount
};

// The op byte: the op, and a parameter 0..10.
uint8_t opByte(uint8_t op, uint8_t param = 0) { return uint8_t(op + opCount * param); }

// Plays one script over one file and records, after each op, what it gave, the stream's state and
// its position. Because failures are recorded too, two runs can be compared by their traces alone.
class Run {
public:
    // The text is held by reference and must outlive the Run; it must also equal what the file
    // holds, since each result is checked against it.
    Run(File* file, const std::string& text) : in_(file), text_(text) {}

    // The script must not be empty, as its size is a divisor here; run() fills in a default one.
    std::string go(const std::string& script) {
        const int32_t length = int32_t(text_.size());
        // The script repeats until the stream stops being good, but ops such as opTell or
        // opSeekBack may never get it there, so the count is capped: a text of 10 bytes allows 104
        // ops.
        const int32_t maxOps = 4 * length + 64;
        for (int32_t i = 0; i < maxOps; ++i) {
            const uint8_t b = uint8_t(script[size_t(i) % script.size()]);
            const uint8_t op = b % opCount, param = uint8_t(b / opCount);
            const bool wasGood = in_.good();
            const int32_t before = in_.tell();
            step(op, param, before);
            const int32_t after = in_.tell();
            FUZZ_CHECK(after >= 0 && after <= length);
            trace_ += " s" + std::to_string(in_.state()) + "@" + std::to_string(after);
            // The first op that starts on a stream no longer good is checked for this and ends the
            // run, so the ops after it in the script are not reached.
            if (!wasGood) {
                // Only the positioning calls move a failed stream, and every
                // read on it fails again.
                const bool moves = op == opSeek || op == opSeekBack || op == opSkipWhitespace;
                const bool reads = !moves && op != opFlags && op != opTell;
                if (!moves) FUZZ_CHECK(after == before);
                if (reads) FUZZ_CHECK(in_.state() & Stream::failBit);
                break;
            }
        }
        return trace_;
    }

private:
    void note(const std::string& s) { trace_ += " " + s; }

    // The text the stream read last lies between the positions it stood at.
    bool within(const std::string& bytes, int32_t from, int32_t to) const {
        if (from < 0 || to < from) return false;
        return text_.substr(size_t(from), size_t(to - from)).find(bytes) != std::string::npos;
    }

    template <class T>
    void integer(T init) {
        T v = init;
        // The value is noted before the failure test, so what a failed read leaves in v must also
        // agree between the three files.
        in_ >> v;
        note(std::to_string(v));
        if (in_.fail()) return;
        // What the writer prints, the reader reads back.
        TOStringStream out;
        out.setf(Stream::dec);
        // The 16-bit types are widened so that they are written through the 32-bit overloads; the
        // value stays the same.
        if constexpr (std::is_signed_v<T>)
            out << int32_t(v);
        else
            out << uint32_t(v);
        TIStringStream again(out.str());
        // Starts at 8, not 7, so a second read that leaves w untouched does not pass for a v still
        // at its initial value.
        T w = T(init + 1);
        again >> w;
        FUZZ_CHECK(!again.fail() && w == v);
    }

    void step(uint8_t op, uint8_t param, int32_t before) {
        const int32_t length = int32_t(text_.size());
        switch (op) {
            case opInt16: integer<int16_t>(7); break;
            case opUint16: integer<uint16_t>(7); break;
            case opInt32: integer<int32_t>(7); break;
            case opUint32: integer<uint32_t>(7); break;
            case opFloat: {
                float v = 0.5f;
                in_ >> v;
                FUZZ_CHECK(std::isfinite(v));
                note(std::to_string(v));
                if (in_.fail()) break;
                TOStringStream out;
                // Nine significant digits tell any two float values apart, which is why the
                // comparison below can be exact.
                out.setPrecision(9);
                out << double(v);
                TIStringStream again(out.str());
                float w = 0;
                again >> w;
                FUZZ_CHECK(!again.fail() && w == v);
                break;
            }
            case opDouble: {
                // Unlike the float case, infinity is let through here; only NaN is refused.
                double v = 0.5;
                in_ >> v;
                FUZZ_CHECK(!std::isnan(v));
                note(std::to_string(v));
                break;
            }
            case opLongDouble: {
                long double v = 0.5;
                in_ >> v;
                FUZZ_CHECK(!std::isnan(v));
                note(std::to_string(double(v)));
                break;
            }
            case opToken:
            case opWord: {
                // A width counts one more than the characters allowed: parameter 3 sets width 4
                // and the token may hold 3. Parameter 0 and opWord set 0, which is checked against
                // no limit.
                const int32_t width = op == opWord || param == 0 ? 0 : param + 1;
                String s("unchanged");
                in_.setWidth(width);
                in_.readToken(s);
                if (!in_.fail()) {
                    if (width > 0) FUZZ_CHECK(int32_t(s.length()) <= width - 1);
                    FUZZ_CHECK(within(bytesOf(s), before, in_.tell()));
                }
                note("'" + bytesOf(s) + "'");
                break;
            }
            case opBool: {
                bool v = param & 1;
                in_ >> v;
                note(v ? "T" : "F");
                break;
            }
            case opChar: {
                char c = '#';
                in_ >> c;
                if (!in_.fail()) FUZZ_CHECK(within(std::string(1, c), before, in_.tell()));
                note(std::string(1, c));
                break;
            }
            case opGet: {
                const int32_t c = in_.get();
                // get() gives the byte as 0 to 255, leaving -1 for no character, so the text's
                // char is cast to match: a 0xFF byte is 255, not -1. The byte must be the one at
                // the old position, with nothing skipped.
                if (c != -1) FUZZ_CHECK(before < length && c == uint8_t(text_[size_t(before)]));
                note(std::to_string(c));
                break;
            }
            case opGetChar: {
                char c = '#';
                in_.get(c);
                if (!in_.fail()) FUZZ_CHECK(before < length && c == text_[size_t(before)]);
                note(std::to_string(int(c)));
                break;
            }
            case opPeek: {
                const int32_t c = in_.peek();
                if (c != -1) FUZZ_CHECK(before < length && c == uint8_t(text_[size_t(before)]));
                note(std::to_string(c));
                break;
            }
            case opGetline: {
                // At most 40, which leaves line[n] inside the 48 bytes. That byte must keep its
                // '#' filling, showing that nothing was written past n; with n 0 the buffer's
                // first byte must stay untouched.
                const int32_t n = param * 4;
                const char delimiter = (param & 1) ? ' ' : '\n';
                char line[48];
                std::memset(line, '#', sizeof line);
                const bool wasGood = in_.good();
                in_.getline(line, n, delimiter);
                if (n > 0) FUZZ_CHECK(std::memchr(line, 0, size_t(n)) != nullptr);
                FUZZ_CHECK(line[n] == '#' && in_.gcount() <= n);
                if (wasGood && n > 0) {
                    // One of the n bytes goes to the terminator, so no more than n - 1 characters
                    // are compared even if the count says n.
                    const int32_t stored = std::min(in_.gcount(), n - 1);
                    FUZZ_CHECK(text_.compare(size_t(before), size_t(stored), line, size_t(stored)) == 0);
                    note(std::string(line, size_t(stored)));
                }
                break;
            }
            case opRead: {
                // At most 30, within the buffer. Only the first gcount() bytes are looked at, as
                // the rest is never initialised.
                const int32_t n = param * 3;
                char bytes[31];
                in_.read(bytes, n);
                FUZZ_CHECK(in_.gcount() >= 0 && in_.gcount() <= n);
                FUZZ_CHECK(text_.compare(size_t(std::min(before, length)), size_t(in_.gcount()), bytes, size_t(in_.gcount())) == 0);
                note(std::string(bytes, size_t(in_.gcount())));
                break;
            }
            case opPutback: in_.putback(before > 0 ? uint8_t(text_[size_t(before - 1)]) : -1); break;
            case opSkipWhitespace: in_.skipWhitespace(); break;
            case opFlags: {
                static constexpr uint32_t bases[4] = {0, Stream::dec, Stream::hex, Stream::oct};
                // Bit 0 of the parameter turns on skipWs and the next two bits pick the base: 5 is
                // binary 101, so skipWs with bases[2], hex.
                in_.setFlags(((param & 1) ? Stream::skipWs : 0) | bases[(param >> 1) & 3]);
                break;
            }
            case opCopyLine:
            case opCopyRest: {
                auto* target = new StringFile;
                // The cast selects the overload that copies into a File. The copied text is taken
                // out before the target is released.
                if (op == opCopyLine)
                    in_.get(target, (param & 1) ? ' ' : '\n');
                else
                    in_ >> static_cast<File*>(target);
                const std::string copied = contents(target);
                target->release();
                FUZZ_CHECK(within(copied, before, in_.tell()));
                note(copied);
                break;
            }
            // Seeks to so many tenths of the text: parameter 5 in 40 bytes gives 20.
            case opSeek: in_.seek(int32_t(int64_t(param) * length / 10)); break;
            // Limited to the current position, so the seek never aims before the start.
            case opSeekBack: in_.seekCur(-std::min<int32_t>(param, before)); break;
            case opTell: note(std::to_string(in_.tell())); break;
        }
    }

    TIStream in_;
    const std::string& text_;
    std::string trace_;
};

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return;
    // The input is text, then script, then the count byte. With 10 bytes ending in 3, the script
    // is 3 bytes and the text 6; a last byte of 200 counts as 200 % 64 = 8. The minimum keeps the
    // script inside short inputs.
    const size_t scriptLength = std::min<size_t>(data[size - 1] % 64, size - 1);
    const std::string text(reinterpret_cast<const char*>(data), size - 1 - scriptLength);
    std::string script(reinterpret_cast<const char*>(data + text.size()), scriptLength);
    if (script.empty())
        for (uint8_t op = 0; op < opCount; ++op) script += char(op);

    // The text in an exactly sized block of its own, so any read past it shows.
    auto* ram = new RamFile;
    ram->open(data, int32_t(text.size()));
    const std::string traceRam = Run(ram, text).go(script);

    // The first run left the file wherever its script ended, so it is rewound before the buffered
    // file reads through it.
    ram->seek(0);
    auto* buffered = new BufferedFile;
    // The buffer holds 1 to 13 bytes depending on the input's size, so that refills fall in the
    // middle of numbers and tokens.
    FUZZ_CHECK(buffered->open(ram, 1 + int32_t(size % 13)));
    const std::string traceBuffered = Run(buffered, text).go(script);
    buffered->release();
    ram->release();

    auto* string = new StringFile(stringOf(text));
    const std::string traceString = Run(string, text).go(script);
    string->release();

    FUZZ_CHECK(traceRam == traceBuffered);
    FUZZ_CHECK(traceRam == traceString);
}

std::vector<std::string> seeds() {
    // Builds the layout run() takes apart. The list must stay under 64 ops, because the count is
    // read modulo 64.
    auto seed = [](const std::string& text, const std::vector<uint8_t>& ops) {
        std::string s = text;
        for (uint8_t b : ops) s += char(b);
        s += char(ops.size());
        return s;
    };
    std::vector<std::string> seeds;
    // Numbers as the writer prints them, in every base and padding.
    TOStringStream out;
    out << int32_t(-42) << " " << uint32_t(4000000000u) << " " << 3.25 << " ";
    out.setf(Stream::hex | Stream::showBase);
    out << int32_t(255) << " ";
    out.setFlags(Stream::oct | Stream::showBase);
    out << int32_t(8) << " ";
    out.setFlags(Stream::scientific);
    out << -1.5e-30 << " ";
    out.setFlags(Stream::internal);
    out.setWidth(8);
    out.setFill('0');
    out << int32_t(-7) << " ";
    out.setFlags(0);
    out << 70000 << " " << -70000 << " 1e39 -1e-50 1e400\n";
    // One op for each number in order. The later ones leave their type's range: 70000 for int16_t,
    // -70000 for uint16_t, 1e39 for float.
    seeds.push_back(seed(bytesOf(out.str()), {opInt32, opUint32, opDouble, opInt32, opInt32, opFloat, opInt32,
                                              opInt16, opUint16, opFloat, opFloat, opLongDouble}));
    seeds.push_back(seed("  \"quoted words\" plain TRUE false maybe x\n",
                         {opToken, opWord, opBool, opBool, opBool, opChar, opGet, opGetChar, opPeek}));
    seeds.push_back(seed("first line\nsecond line with words\nthird\n",
                         {opByte(opGetline, 10), opByte(opGetline, 1), opByte(opToken, 3), opPutback, opCopyLine,
                          opByte(opSeek, 5), opByte(opRead, 4), opByte(opSeekBack, 6), opCopyRest, opTell}));
    // Flag parameters 5, 7, 3 and 1 choose hex, octal, decimal and no base, each with skipWs, for
    // "ff", "17", "10" and "0x1F" in turn.
    seeds.push_back(seed("ff 17 10 0x1F -0 +5 12e 1.e5 -.5", {opByte(opFlags, 5), opInt32, opByte(opFlags, 7),
                                                              opInt32, opByte(opFlags, 3), opInt32, opByte(opFlags, 1),
                                                              opInt32, opInt32, opInt32, opDouble, opDouble, opDouble}));
    // A single zero byte: empty text and no script, so run() plays each op once in enum order with
    // parameter 0, for as long as the stream lasts.
    seeds.push_back(seed("", {}));
    return seeds;
}

}  // namespace fuzz_text_stream
