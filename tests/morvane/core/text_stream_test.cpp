/*
 * Checks text input against tables whose rows give the value stored, the state bits left behind
 * and the next character still in the file. That last item matters because finding the end of a
 * number means looking one character ahead, and that character must not be lost. The output cases
 * compare the produced text under different widths, flags and precisions. The closing cases feed
 * written text back to the reader and mix look-ahead with putback.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "file_fixtures.h"
#include "morvane/file/ram_file.h"
#include "morvane/file/string_file.h"
#include "morvane/file/text_stream.h"
#include "support/allocation_probe.h"
#include "support/warning_capture.h"

namespace {

constexpr uint32_t kEof = Stream::eofBit, kFail = Stream::failBit, kBad = Stream::badBit;

// The next character still in the file, read past the stream's state.
int32_t nextInFile(TIStream& in) { return in.buffer()->getc(); }

template <class T>
struct IntCase {
    const char* text;
    uint32_t flags;
    T value;
    uint32_t state;
    int32_t next;  // next character left in the file, -1 for none
};

template <class T>
void runIntCases(std::initializer_list<IntCase<T>> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TIStringStream in{String(c.text)};
        // Zero keeps the stream's own flags, under which a prefix picks the base: "0x1F" is 31 and
        // "017" is 1 * 8 + 7 = 15.
        if (c.flags) in.setf(c.flags);
        // 99 is a marker: a target still holding it was left alone, as with "abc". An overflow
        // stores the nearest limit instead.
        T v = T(99);
        in >> v;
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(in.state(), c.state);
        EXPECT_EQ(nextInFile(in), c.next);
    }
}

TEST(TextStreamIn, SignedIntegers) {
    // A number stops at the first character that cannot extend it. With dec set, "0x1F" gives 0
    // and leaves the x. The long run of digits is taken up to its fifteenth character, so
    // 123456789012345 overflows and the 6 stays in the file.
    runIntCases<int32_t>({
        {"  42abc", 0, 42, 0, 'a'},
        {"0x1F ", 0, 31, 0, ' '},
        {"017 ", 0, 15, 0, ' '},
        {"0x1F", Stream::dec, 0, 0, 'x'},
        {"1F", Stream::hex, 31, kEof, -1},
        {"079", 0, 7, 0, '9'},  // a leading 0 means octal
        {"-12,", 0, -12, 0, ','},
        {"+7", 0, 7, kEof, -1},
        {"abc", 0, 99, kFail, 'a'},
        {"-abc", 0, 99, kFail, '-'},  // the sign goes back too
        {"", 0, 99, kEof | kFail, -1},
        {"3000000000 ", 0, INT32_MAX, kFail, ' '},
        {"-3000000000 ", 0, INT32_MIN, kFail, ' '},
        {"1234567890123456789", 0, INT32_MAX, kFail, '6'},  // 15 characters at most
    });
}

TEST(TextStreamIn, NarrowAndUnsignedIntegers) {
    runIntCases<int16_t>({
        {"40000 ", 0, 32767, kFail, ' '},
        {"-40000 ", 0, -32768, kFail, ' '},
        {"-32768 ", 0, -32768, 0, ' '},
    });
    // A minus sign wraps an unsigned value without failing: -1 becomes 4294967295. A magnitude
    // beyond the type stores its maximum and sets the fail bit.
    runIntCases<uint32_t>({
        {"4294967295 ", 0, 4294967295u, 0, ' '},
        {"-1 ", 0, 4294967295u, 0, ' '},
        {"99999999999 ", 0, 4294967295u, kFail, ' '},
        {"ff ", Stream::hex, 255u, 0, ' '},
    });
    // -32768 becomes 65536 - 32768 = 32768, while -40000 is out of range and gives 65535 with the
    // fail bit.
    runIntCases<uint16_t>({
        {"65535 ", 0, 65535, 0, ' '},
        {"-1 ", 0, 65535, 0, ' '},
        {"-32768 ", 0, 32768, 0, ' '},
        {"70000 ", 0, 65535, kFail, ' '},
        {"-40000 ", 0, 65535, kFail, ' '},
    });
}

TEST(TextStreamIn, FloatingPoint) {
    // A failed read leaves the target as it was, unlike an integer overflow. In "-.x" the sign and
    // the point are used up and x is next, whereas the integer reader gives back a lone sign.
    struct Case {
        const char* text;
        double value;  // NAN: target unchanged
        uint32_t state;
        int32_t next;
    } cases[] = {
        {"1.5 ", 1.5, 0, ' '},
        {"  -2.5e3x", -2500, 0, 'x'},
        {".25", 0.25, kEof, -1},
        {"2ex", 2, 0, 'e'},     // an exponent letter without digits stays in the file
        {"2e+x", 2, 0, 'e'},
        {"abc", NAN, kFail, 'a'},
        {"-.x", NAN, kFail, 'x'},
        {"1.2.3", 1.2, 0, '.'},
        {"123456789012345678901234567", 123456789012345678901234567.0, kEof, -1},  // 27 fit
        {"1234567890123456789012345678", NAN, kFail, '8'},                         // 28 do not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TIStringStream in{String(c.text)};
        double v = -1;
        in >> v;
        if (std::isnan(c.value))
            EXPECT_EQ(v, -1);
        else
            EXPECT_DOUBLE_EQ(v, c.value);
        EXPECT_EQ(in.state(), c.state);
        EXPECT_EQ(nextInFile(in), c.next);
    }
}

TEST(TextStreamIn, FloatsClampToTheirRange) {
    // 1e40 exceeds the float range and becomes its largest value. 1e-50 becomes the smallest
    // normal value and keeps its sign, but an exact zero stays zero.
    TIStringStream in{String("1e40 -1e40 1e-50 -1e-50 0 0.5")};
    float a, b, c, d, e, f;
    in >> a >> b >> c >> d >> e >> f;
    EXPECT_EQ(a, 3.4028235e38f);
    EXPECT_EQ(b, -3.4028235e38f);
    EXPECT_EQ(c, 1.1754944e-38f);
    EXPECT_EQ(d, -1.1754944e-38f);
    EXPECT_EQ(e, 0.0f);
    EXPECT_EQ(f, 0.5f);
    long double g = 0;
    TIStringStream ld{String("-0.125")};
    ld >> g;
    EXPECT_EQ(g, -0.125L);
}

TEST(TextStreamIn, StringTokens) {
    // Quotes keep "two words" together and are dropped. The third token runs into the end of the
    // text and sets the end bit, so the fourth read fails and leaves its target.
    TIStringStream in{String("  \"two words\" third\tfourth")};
    String a, b, c;
    in >> a >> b >> c;
    EXPECT_EQ(a, "two words");
    EXPECT_EQ(b, "third");
    EXPECT_EQ(c, "fourth");
    EXPECT_EQ(in.state(), kEof);
    String d("keep");
    in >> d;
    EXPECT_EQ(d, "keep");
    EXPECT_EQ(in.state(), kEof | kFail);

    // A width of n allows n - 1 characters, so 4 yields "abc", while 1 allows none: the read fails
    // and the text stays in the file. An empty pair of quotes also sets the fail bit, though it is
    // consumed.
    struct Case {
        const char* text;
        int32_t width;
        const char* token;
        uint32_t state;
        int32_t next;
    } cases[] = {
        {"\"\" x", 0, "", kFail, ' '},
        {"\"open", 0, "open", kEof, -1},
        {"\"", 0, "", kEof | kFail | kBad, -1},
        {"abcdef", 4, "abc", 0, 'd'},
        {"\"abcdef\"", 4, "abc", 0, 'd'},
        {"abcdef", 1, "", kFail, 'a'},
        {"ab cd", 0, "ab", 0, 'c'},  // the closing blank is consumed
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        TIStringStream s{String(k.text)};
        s.setWidth(k.width);
        String t("stale");
        s.readToken(t);
        EXPECT_EQ(t, k.token);
        EXPECT_EQ(s.state(), k.state);
        EXPECT_EQ(s.width(), 0);
        EXPECT_EQ(nextInFile(s), k.next);
    }
}

TEST(TextStreamIn, OverlongTokensAreRefused) {
    WarningCapture warnings;
    for (bool quoted : {false, true}) {
        SCOPED_TRACE(quoted ? "quoted" : "bare");
        const std::string q = quoted ? "\"" : "";
        const std::string longest(size_t(TIStream::maxTokenLength), 'w');
        TIStringStream fits{stringOf(q + longest + q + " next")};
        String t;
        fits >> t;
        EXPECT_EQ(t.length(), uint32_t(TIStream::maxTokenLength));
        EXPECT_EQ(fits.state(), 0u);
        EXPECT_EQ(warnings.count(), 0u);

        // One character over the limit refuses the token: the target is emptied instead of keeping
        // a cut text, and the end bit stays clear because " next" follows.
        TIStringStream over{stringOf(q + longest + "w" + q + " next")};
        String u("stale");
        // Started after the input text exists, so the budget of 8 * 1048576 bytes covers the read
        // alone.
        AllocationProbe probe;
        over >> u;
        EXPECT_LT(probe.total(), size_t(8) << 20);
        EXPECT_EQ(u, "");
        EXPECT_EQ(over.state(), kFail);
        EXPECT_TRUE(warnings.saw("Text token longer than 1048576 characters refused"));
        warnings.clear();
    }
}

TEST(TextStreamIn, Booleans) {
    TIStringStream in{String("true FALSE TrUe yes")};
    bool a = false, b = true, c = false, d = true;
    in >> a >> b >> c >> d;
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(c);
    EXPECT_TRUE(d);  // any other word leaves it
    EXPECT_EQ(in.state(), kEof);
}

TEST(TextStreamIn, CharactersAtTheEnd) {
    TIStringStream in{String(" x ")};
    char c = 0;
    in >> c;
    EXPECT_EQ(c, 'x');
    char d = '?';
    in >> d;  // the end found while skipping white space
    EXPECT_EQ(d, '?');
    EXPECT_EQ(in.state(), kEof | kFail | kBad);

    TIStringStream raw{String("")};
    // With skipping off, meeting the end sets the end and bad bits but not the fail bit.
    raw.unsetf(Stream::skipWs);
    raw >> d;
    EXPECT_EQ(d, '?');
    EXPECT_EQ(raw.state(), kEof | kBad);
}

TEST(TextStreamIn, UnformattedReads) {
    TIStringStream in{String("ab\ncd\n\nrest")};
    EXPECT_EQ(in.get(), 'a');
    EXPECT_EQ(in.gcount(), 1);
    char c;
    in.get(c);
    EXPECT_EQ(c, 'b');
    char line[16];
    in.getline(line, sizeof line, '\n');
    EXPECT_STREQ(line, "");  // the delimiter stays in the file
    EXPECT_EQ(in.peek(), '\n');
    // Steps over the newline that getline() left; without this the next call would stop on it
    // again and give an empty line.
    in.get();
    in.getline(line, 2, '\n');
    EXPECT_STREQ(line, "c");  // length - 1 characters at most
    EXPECT_EQ(in.gcount(), 1);
    in.getline(line, sizeof line, '\n');
    EXPECT_STREQ(line, "d");
    in.putback('d');
    EXPECT_EQ(in.get(), 'd');
    char buf[8];
    in.read(buf, 2);
    EXPECT_EQ(std::string(buf, 2), "\n\n");
    in.read(buf, 8);
    EXPECT_EQ(in.gcount(), 4);
    EXPECT_EQ(in.state(), kEof | kFail);
    EXPECT_EQ(in.get(), -1);

    TIStringStream end{String("")};
    EXPECT_EQ(end.get(), -1);
    EXPECT_EQ(end.state(), kEof);
    TIStringStream empty{String("")};
    empty.getline(line, sizeof line);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(empty.state(), kEof | kFail);
    TIStringStream last{String("tail")};
    last.getline(line, sizeof line);
    EXPECT_STREQ(line, "tail");
    EXPECT_EQ(last.state(), kEof);
}

TEST(TextStreamIn, CopiesIntoAnotherFile) {
    TIStringStream in{String("key: value\nnext")};
    String key;
    in >> key;
    auto* target = new StringFile;
    RefPtr<StringFile> hold(target);
    // Reading the key consumed the blank after it, so the copy begins at "value"; the newline that
    // ends it stays in the file.
    in.get(target, '\n');
    EXPECT_EQ(target->str(), "value");
    EXPECT_EQ(in.get(), '\n');
    auto* rest = new StringFile;
    RefPtr<StringFile> rh(rest);
    in >> static_cast<File*>(rest);
    EXPECT_EQ(rest->str(), "next");
}

std::string written(const std::function<void(TOStringStream&)>& fill) {
    TOStringStream out;
    fill(out);
    return bytesOf(out.str());
}

TEST(TextStreamOut, PaddingAndJustification) {
    // Fill goes in front by default and behind with left. With internal it goes after the sign of
    // a double or after a 0x prefix, but in front of a negative integer: "-  5" against "  -5".
    EXPECT_EQ(written([](auto& o) { o.setWidth(6); o.setFill('0'); o << 42; }), "000042");
    EXPECT_EQ(written([](auto& o) { o.setWidth(6); o.setFill('0'); o.setf(Stream::left); o << 42; }), "420000");
    EXPECT_EQ(written([](auto& o) { o.setWidth(4); o.setf(Stream::internal); o << -5.0; }), "-  5");
    EXPECT_EQ(written([](auto& o) { o.setWidth(4); o.setf(Stream::internal); o << -5; }), "  -5");
    EXPECT_EQ(written([](auto& o) { o.setWidth(6); o.setf(Stream::internal | Stream::hex | Stream::showBase); o << 255; }),
              "0x  ff");
    TOStringStream out;
    out.setWidth(5);
    out << "ab";
    EXPECT_EQ(out.width(), 0);
    out << "cd";
    EXPECT_EQ(out.str(), "   abcd");
}

TEST(TextStreamOut, Numbers) {
    // Zero gets neither a base prefix nor a plus sign, and -1 in hex shows its 32 bits. Setting
    // fixed and scientific together acts like neither: 0.0001 would otherwise be 0.000100 or
    // 1.000000e-04. The precision of 40 is cut to 15, since 17 digits would print
    // 0.10000000000000001.
    struct Case {
        uint32_t flags;
        std::function<void(TOStream&)> put;
        const char* text;
    } cases[] = {
        {Stream::hex | Stream::showBase, [](TOStream& o) { o << 255; }, "0xff"},
        {Stream::hex | Stream::showBase | Stream::upperCase, [](TOStream& o) { o << 255; }, "0XFF"},
        {Stream::hex | Stream::showBase, [](TOStream& o) { o << 0; }, "0"},
        {Stream::hex, [](TOStream& o) { o << -1; }, "ffffffff"},
        {Stream::oct | Stream::showBase, [](TOStream& o) { o << 8; }, "010"},
        {Stream::showPos, [](TOStream& o) { o << 5 << ' ' << -5 << ' ' << 0; }, "+5 -5 0"},
        {Stream::showPos, [](TOStream& o) { o << 7u; }, "+7"},
        {0, [](TOStream& o) { o << 4294967295u; }, "4294967295"},
        {0, [](TOStream& o) { o << 1.5; }, "1.5"},
        {Stream::fixed, [](TOStream& o) { o << 1.5; }, "1.500000"},
        {Stream::scientific | Stream::upperCase, [](TOStream& o) { o << 1.5; }, "1.500000E+00"},
        {Stream::fixed | Stream::scientific, [](TOStream& o) { o << 0.0001; }, "0.0001"},
        {Stream::showPos | Stream::showPoint, [](TOStream& o) { o << 2.0; }, "+2.00000"},
        {0, [](TOStream& o) { o.setPrecision(40); o << 0.1; }, "0.1"},  // at most 15 digits
        {0, [](TOStream& o) { o << 'x' << String("yz") << "!"; }, "xyz!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TOStringStream out;
        out.setFlags(c.flags);
        c.put(out);
        EXPECT_EQ(out.str(), c.text);
        EXPECT_TRUE(out.good());
    }
    TOStringStream p;
    int x = 0;
    p << static_cast<const void*>(&x);
    EXPECT_EQ(p.str().substr(0, 2), "0x");
    EXPECT_EQ(p.str().length(), 2 + 2 * sizeof(void*));
}

TEST(TextStreamOut, FailuresStopTheStream) {
    char block[4];
    auto* ram = new RamFile;
    ASSERT_TRUE(ram->openWritable(block, 4));
    TOStream out(ram, Stream::Attach::adopt);
    out << "abc";
    EXPECT_TRUE(out.good());
    // The block has room for one more character, so the 1 is stored, the 2 fails, and the later
    // "z" is dropped with the position still at 4.
    out << 12;
    EXPECT_EQ(out.state(), kFail | kBad);
    out << "z";
    EXPECT_EQ(ram->tell(), 4);
    EXPECT_EQ(std::string(block, 4), "abc1");

    TOStream none;
    none.put('x');
    EXPECT_EQ(none.state(), kBad | kFail);
}

TEST(TextStream, WrittenValuesReadBack) {
    TOStringStream out;
    // The separating blanks and the quotes are written by hand; without the quotes, "a b" would
    // come back as two tokens.
    out << "name" << ' ' << "\"a b\"" << ' ' << -17 << ' ' << 3.25 << ' ' << "true" << '\n';
    TIStringStream in(out.str());
    String name, quoted;
    int32_t i = 0;
    double d = 0;
    bool b = false;
    in >> name >> quoted >> i >> d >> b;
    EXPECT_EQ(name, "name");
    EXPECT_EQ(quoted, "a b");
    EXPECT_EQ(i, -17);
    EXPECT_EQ(d, 3.25);
    EXPECT_TRUE(b);
    EXPECT_FALSE(in.fail());
}

TEST(TextStream, PutbackAndPositionsKeepAPeekedCharacter) {
    TIStringStream in{String("12 ab")};
    int32_t v;
    in >> v;  // leaves the blank held as look-ahead
    EXPECT_EQ(in.tell(), 2);
    EXPECT_EQ(in.get(), ' ');
    EXPECT_EQ(in.peek(), 'a');
    // At this point 'a' is held as look-ahead, so the returned blank has to come before it.
    in.putback(' ');
    EXPECT_EQ(in.get(), ' ');
    EXPECT_EQ(in.get(), 'a');
    in.putback(-1);
    EXPECT_EQ(in.state(), kFail);
}

}  // namespace
