/*
 * Pins down how String shares, grows, searches, compares and formats text. Copies share a counted
 * buffer until one owner edits, so many cases compare buffers or capacities as well as text.
 * Letter case is governed by a per-thread depth: 1 compares exactly and 0 ignores case. Cases that
 * change the depth or install the allocation watcher put them back before they end, because both
 * outlive a single test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "morvane/string/heap.h"
#include "morvane/string/string.h"

namespace {

TEST(String, EmptyStringsShareOneBufferAndNeverAllocate) {
    String a, b(""), c(nullptr);
    EXPECT_TRUE(a.sharesWith(b));
    EXPECT_TRUE(a.sharesWith(c));
    EXPECT_EQ(a.length(), 0u);
    EXPECT_STREQ(a.c_str(), "");
    // Not counted, so threads may share it: copies and drops leave it as it was.
    {
        String d = a, e(d);
        e = b;
    }
    EXPECT_EQ(a.refCount(), 1);
}

TEST(String, CopiesShareUntilEdited) {
    String a("hello");
    String b = a;
    EXPECT_TRUE(a.sharesWith(b));
    EXPECT_EQ(a.refCount(), 2);
    b.append("!");
    EXPECT_FALSE(a.sharesWith(b));
    EXPECT_EQ(a, "hello");
    EXPECT_EQ(b, "hello!");
    EXPECT_EQ(a.refCount(), 1);
}

TEST(String, GrowthDoublesCapacity) {
    String s("abcd");
    // Room matches the text exactly at first: 4 characters, capacity 4, so the fifth forces a new
    // block of 8.
    ASSERT_EQ(s.capacity(), 4u);
    s.append('e');
    EXPECT_EQ(s.capacity(), 8u);
    EXPECT_EQ(s, "abcde");

    String shared("wxyz");
    String other = shared;
    shared.append('!');
    EXPECT_EQ(shared.capacity(), 8u);
    EXPECT_EQ(other.capacity(), 4u);
    EXPECT_EQ(other, "wxyz");

    // Appending through a copy (s = s + x) grows like appending in place.
    String built("ab");
    // The length ends at 2 + 200 = 202. Doubling from 2 reaches 256, and the check allows up to
    // 512.
    for (int i = 0; i < 200; ++i) built = built + "x";
    EXPECT_EQ(built.length(), 202u);
    EXPECT_LE(built.capacity(), 2u * 256u);
    String grown("ab");
    grown.append(String("cd"));  // private and full: doubles
    EXPECT_EQ(grown.capacity(), 4u);

    // A private string with room is edited in place.
    const char* before = shared.c_str();
    // The string holds 5 characters of a possible 8, so a sixth fits without moving the buffer.
    shared.append('?');
    EXPECT_EQ(shared.c_str(), before);
}

TEST(String, SetLengthTakesCharactersWrittenIntoReservedRoom) {
    String s("abc");
    s.reserve(10);
    EXPECT_EQ(s.capacity(), 10u);
    // The five characters land past the current length of 3, which works because reserve() made
    // room for 10; they join the text when setLength(8) moves the end.
    std::memcpy(s.writableData() + 3, "defgh", 5);
    s.setLength(8);
    EXPECT_STREQ(s.c_str(), "abcdefgh");
    EXPECT_EQ(s.length(), 8u);
    // Past the capacity it is cut; shorter lengths end the text there.
    s.setLength(50);
    EXPECT_EQ(s.length(), 10u);
    EXPECT_EQ(s.c_str()[10], 0);
    s.setLength(2);
    EXPECT_STREQ(s.c_str(), "ab");
    // A shared string is detached first: the other owner keeps its text,
    // and the private copy has no room past its length.
    String shared("xyz");
    String other = shared;
    other.setLength(1);
    EXPECT_STREQ(shared.c_str(), "xyz");
    EXPECT_STREQ(other.c_str(), "x");
    String same = shared;
    // 5 is cut to 3, which is already the length, so no detach happens.
    same.setLength(5);
    EXPECT_EQ(same.length(), 3u);
    EXPECT_TRUE(same.sharesWith(shared)) << "an unchanged length changes nothing";
    // The empty string has no room at all.
    String empty;
    empty.setLength(4);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(String, ReplaceWithSubstringOfItself) {
    String s("abcdef");
    s.reserve(32);  // room enough that only the aliasing forces a new block
    const char* before = s.c_str();
    // The source "def" lies in the buffer being edited. Shifting "cdef" right by one in place
    // would leave "cde" at position 3 before it was read, so a new block is built from "def" and
    // "cdef".
    s.replace(0, 2, s, 3, 3);
    EXPECT_EQ(s, "defcdef");
    EXPECT_NE(s.c_str(), before);
}

TEST(String, RemovingEverythingSharesTheEmptyBuffer) {
    String s("abc");
    s.eraseAt(0);
    EXPECT_TRUE(s.sharesWith(String()));
}

TEST(String, StartPositionsPastTheEndAreClamped) {
    String s("abc");
    EXPECT_EQ(s.substr(10), "");
    char buf[4] = {'x', 'x', 'x', 'x'};
    // Start 7 is cut to the length 3, leaving nothing to copy, and the buffer is not touched, not
    // even with a terminator.
    EXPECT_EQ(s.copyTo(buf, 4, 7), 0u);
    EXPECT_EQ(buf[0], 'x');
    s.eraseAt(9, 2);
    EXPECT_EQ(s, "abc");
    s.insert(99, String("d"));
    EXPECT_EQ(s, "abcd");
    s.replace(50, 3, String("e"));
    EXPECT_EQ(s, "abcde");
}

TEST(String, EditingOperations) {
    String s("a-b-c");
    // The search resumes after the inserted text; otherwise a replacement that contains the
    // pattern would be found again without end.
    s.replaceAll(String("-"), String("--"));
    EXPECT_EQ(s, "a--b--c");
    s.replaceAll(String(""), String("x"));
    EXPECT_EQ(s, "a--b--c");
    String r("aaa");
    r.replaceAll(String("a"), String("aa"));
    EXPECT_EQ(r, "aaaaaa");

    String f("ab");
    f.appendFill(3, '.').resize(7, '#');
    EXPECT_EQ(f, "ab...##");
    f.resize(2);
    EXPECT_EQ(f, "ab");
    // Reserving less than the length cuts the text, so "ab" becomes "a".
    f.reserve(1);
    EXPECT_EQ(f, "a");
    EXPECT_EQ(f.capacity(), 1u);

    String up("MiXeD 1");
    String copy = up;
    up.toUpper();
    EXPECT_EQ(up, "MIXED 1");
    EXPECT_EQ(copy, "MiXeD 1");
    EXPECT_EQ(copy.toLower(), "mixed 1");

    String t;
    t.assign(String("hello"), 1, 3);
    EXPECT_EQ(t, "ell");
    EXPECT_EQ(String("ab") + "cd" + String("ef"), "abcdef");
    EXPECT_EQ("x" + String("y"), "xy");
}

TEST(String, Split) {
    struct Case {
        const char* text;
        std::vector<const char*> parts;
    };
    // Each separator character ends a part, so n separators give n + 1 parts, empty ones included;
    // "," gives two. Empty text is the exception and gives none.
    const Case cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"", {}},
        {"a;b,c", {"a", "b", "c"}},
        {",", {"", ""}},
    };
    for (const Case& c : cases) {
        // The old entry shows that split() replaces the vector's contents instead of adding to
        // them.
        std::vector<String> parts{String("stale")};
        int32_t n = String(c.text).split(",;", parts);
        ASSERT_EQ(n, int32_t(c.parts.size())) << c.text;
        ASSERT_EQ(parts.size(), c.parts.size());
        for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i], c.parts[i]) << c.text << " part " << i;
    }
}

// A case-blind section on one thread leaves another thread's comparisons
// exact: the data generator's jobs sort keys while others read files.
TEST(String, TheNoCaseDepthIsEachThreadsOwn) {
    StringNoCase scope;
    ASSERT_EQ(String("ABC"), String("abc"));
    bool exactThere = false;
    // The new thread starts at depth 1 although this one is at 0. Its result is read after join(),
    // so the two accesses to the variable are ordered.
    std::thread other([&] { exactThere = String::noCaseDepth == 1 && String("ABC") != String("abc"); });
    other.join();
    EXPECT_TRUE(exactThere);
}

TEST(String, CaseModesFollowTheNoCaseDepth) {
    ASSERT_EQ(String::noCaseDepth, 1);
    EXPECT_NE(String("ABC"), String("abc"));
    {
        StringNoCase scope;
        EXPECT_EQ(String::noCaseDepth, 0);
        EXPECT_EQ(String("ABC"), String("abc"));
        EXPECT_EQ(String("ABC"), "abc");
    }
    EXPECT_NE(String("ABC"), "abc");
    // Literals of the same length settled by the first letter or by the rest.
    EXPECT_NE(String("Stand"), "Death");
    EXPECT_NE(String("Death"), "Deatx");
    EXPECT_EQ(String("Death"), "Death");
    EXPECT_LT(String("ab").compare(String("abc")), 0);
    EXPECT_GT(String("abc").compare(String("ab")), 0);
    EXPECT_EQ(String("xabcx").compare(1, 3, String("abc")), 0);
}

TEST(String, Searching) {
    String s("abcabc");
    EXPECT_EQ(s.find(String("bc")), 1);
    EXPECT_EQ(s.find(String("bc"), 2), 4);
    EXPECT_EQ(s.find(String("")), -1);
    EXPECT_EQ(s.find(String("a"), 6), -1);
    EXPECT_EQ(s.find(String("abcabcd")), -1);

    EXPECT_EQ(s.rfind(String("")), 0);
    EXPECT_EQ(s.rfind(String("abc")), 3);
    // The second argument limits the search to the first 5 characters. The match at 3 would end at
    // 6, so the one at 0 is found; with a limit of 3, "bc" at 1 just fits.
    EXPECT_EQ(s.rfind(String("abc"), 5), 0);
    EXPECT_EQ(s.rfind(String("bc"), 3), 1);
    EXPECT_EQ(s.rfind(String("abc"), 2), -1);
    EXPECT_EQ(s.rfind(String("zz")), -1);
    String high("\xe9\xe9x\xe9\xe9");
    EXPECT_EQ(high.rfind(String("\xe9\xe9")), 3);

    EXPECT_EQ(s.findFirstOf("cb"), 1);
    EXPECT_EQ(s.findFirstOf("cb", 6), -1);
    EXPECT_EQ(s.findFirstNotOf("ab"), 2);
    EXPECT_EQ(s.findFirstNotOf("abc"), -1);
    EXPECT_EQ(s.findLastOf("a"), 3);
    EXPECT_EQ(s.findLastOf("a", 2), 0);  // position 0 is examined
    EXPECT_EQ(s.findLastNotOf("bc"), 3);
    EXPECT_EQ(String().findLastOf("a"), -1);
}

TEST(String, HashAndChecksum) {
    // With 97, 98 and 99 for the letters, ((97 * 32) + 98) * 32 + 99 = 102563.
    EXPECT_EQ(String("abc").hash(), 102563);
    EXPECT_EQ(String().hash(), 0);
    EXPECT_EQ(String("abc").checksum(), 0xB5CF4A26u);
    EXPECT_EQ(String().checksum(), 0u);
    // Bytes above 127 count as negative in the hash.
    EXPECT_EQ(String("\xff").hash(), -1);
}

TEST(String, FormattingAndScanning) {
    String s;
    EXPECT_EQ(s.format("%d-%s", 42, "x"), 4);
    EXPECT_EQ(s, "42-x");

    std::string big(5000, 'q');
    // The text needs 5000 characters: the call returns a negative value but keeps the first 4095.
    EXPECT_LT(s.format("%s", big.c_str()), 0);
    EXPECT_EQ(s.length(), 4095u);

    EXPECT_EQ(formatString("%03d", 7), "007");

    int a = 0, b = 0;
    EXPECT_EQ(String("12 34").scan("%d %d", &a, &b), 2);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 34);
}

TEST(String, ConstructorsClampTheirRanges) {
    EXPECT_EQ(String("abcdef", 2u, 3u), "cde");
    EXPECT_EQ(String("abc", 5u, 2u), "");
    EXPECT_EQ(String("abcdef", 3u), "abc");
    String whole("abc");
    EXPECT_TRUE(String(whole, 0).sharesWith(whole));
    EXPECT_EQ(String(whole, 1, 99), "bc");
}

int literalCompareAllocations = 0;
// The watcher is a plain function pointer with no context argument, so the count lives in a
// variable at namespace scope.
bool countLiteralCompareAllocation(size_t) {
    ++literalCompareAllocations;
    return true;
}

// Comparing with a literal sits on hot paths (an actor's posture on every
// liveness check): it must agree with comparing two Strings, in both case
// modes, and never touch the heap.
TEST(String, ComparingWithALiteralAgreesAndNeverAllocates) {
    struct Case {
        const char* text;
        const char* literal;
        bool noCase;
        bool equal;
    };
    const Case cases[] = {
        {"Death", "Death", false, true},   {"Death", "death", false, false}, {"Death", "death", true, true},
        {"Death", "Deat", false, false},   {"Deat", "Death", false, false},  {"", "", false, true},
        {"", "x", false, false},           {"x", "", true, false},           {"Stand", "Crouch", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " vs " + c.literal + (c.noCase ? " (no case)" : ""));
        const String text(c.text);
        const String literal(c.literal);
        // Lowering the depth from 1 to 0 makes this row ignore case; it is raised again after the
        // last comparison, or later rows would ignore case too.
        if (c.noCase) --String::noCaseDepth;
        literalCompareAllocations = 0;
        // Both strings are built before the watcher goes in, and only the three literal
        // comparisons run under it, so a nonzero count points at them.
        setAllocationWatcher(&countLiteralCompareAllocation);
        const bool left = text == c.literal, right = c.literal == text, differ = text != c.literal;
        setAllocationWatcher(nullptr);
        const bool asStrings = text == literal;
        if (c.noCase) ++String::noCaseDepth;
        EXPECT_EQ(literalCompareAllocations, 0);
        EXPECT_EQ(left, c.equal);
        EXPECT_EQ(right, c.equal);
        EXPECT_EQ(differ, !c.equal);
        EXPECT_EQ(asStrings, c.equal);
    }
}

}  // namespace
