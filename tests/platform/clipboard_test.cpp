// The clipboard stand-in: blocks, the open/empty/set/get/close protocol,
// the in-process text without video, SDL's clipboard (dummy driver) with
// the Latin-1 conversion, and the failures tests can force.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "platform/clipboard.h"

namespace {

using namespace platform;

// A block holding the text and its NUL.
HGLOBAL blockOf(const std::string& text) {
    // The extra byte holds the terminating NUL that c_str() supplies, and the copy below runs by
    // length, so a NUL inside the text is copied too: five characters such as "ab\0cd" make a
    // six-byte block.
    HGLOBAL b = globalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
    if (!b) return nullptr;
    char* p = static_cast<char*>(globalLock(b));
    if (!p) {
        globalFree(b);
        return nullptr;
    }
    std::memcpy(p, text.c_str(), text.size() + 1);
    globalUnlock(b);
    return b;
}

// Ownership of the block decides the clean-up. The clipboard keeps it when setClipboardData
// succeeds; on every other path it is still ours and is freed here. A null block stops the
// condition before openClipboard runs, so that early return has nothing to close.
bool put(const std::string& text, uint32_t format = CF_OEMTEXT) {
    HGLOBAL b = blockOf(text);
    if (!b || !openClipboard(nullptr)) {
        globalFree(b);
        return false;
    }
    emptyClipboard();
    const bool ok = setClipboardData(format, b) != nullptr;
    if (!ok) globalFree(b);
    closeClipboard();
    return ok;
}

// The text as a reader gets it; "<none>" when there is none.
std::string get(uint32_t format = CF_OEMTEXT) {
    // A refused open has its own text, so a failing test can tell it from an open clipboard that
    // holds nothing.
    if (!openClipboard(nullptr)) return "<cannot open>";
    std::string s = "<none>";
    if (HGLOBAL b = getClipboardData(format)) {
        if (const char* p = static_cast<const char*>(globalLock(b))) {
            // The length is bounded by the block's size, so a block without a NUL is not read past
            // its end. The copy is made while the block is locked and the clipboard still open.
            s.assign(p, strnlen(p, globalSize(b)));
            globalUnlock(b);
        }
    }
    closeClipboard();
    return s;
}

class ClipboardTest : public ::testing::Test {
protected:
    // The clipboard's state lives outside the fixture, so it is reset on both sides of a test;
    // Protocol, for one, starts by expecting no text.
    void SetUp() override { resetClipboard(); }
    void TearDown() override { resetClipboard(); }
};

TEST_F(ClipboardTest, Blocks) {
    HGLOBAL b = globalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(globalSize(b), 4u);
    char* p = static_cast<char*>(globalLock(b));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 4), std::string(4, '\0')) << "zero-filled";
    // The second lock returns the same address and raises the count to two. The first unlock
    // therefore reports true (still locked), the second false (count now zero), and the third
    // false because no lock is left.
    EXPECT_EQ(globalLock(b), p) << "locks nest";
    EXPECT_TRUE(globalUnlock(b));
    EXPECT_FALSE(globalUnlock(b));
    EXPECT_FALSE(globalUnlock(b)) << "not locked";
    EXPECT_EQ(globalFree(b), nullptr);
    EXPECT_EQ(globalLock(nullptr), nullptr);
    EXPECT_EQ(globalFree(nullptr), nullptr);
    // The handle itself is not checked; what counts is that a block of no bytes gives no pointer
    // to write through.
    HGLOBAL empty = globalAlloc(GMEM_MOVEABLE, 0);
    EXPECT_EQ(globalLock(empty), nullptr) << "nothing to lock";
    globalFree(empty);
}

// The calls outside their order fail and leave the clipboard as it was.
TEST_F(ClipboardTest, Protocol) {
    // Once video is up the text goes through SDL's clipboard, as ThroughSdl shows, and this test
    // is about the text kept in the process.
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "for the process without video";
    EXPECT_FALSE(isClipboardFormatAvailable(CF_OEMTEXT));
    EXPECT_EQ(get(), "<none>");
    ASSERT_TRUE(put("first"));
    EXPECT_TRUE(isClipboardFormatAvailable(CF_OEMTEXT));
    // One put under CF_OEMTEXT answers for both text formats, and reading it as CF_TEXT gives the
    // same bytes.
    EXPECT_TRUE(isClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(isClipboardFormatAvailable(2));
    EXPECT_EQ(get(), "first");
    EXPECT_EQ(get(CF_TEXT), "first");

    // Closed: nothing can be set, emptied or read; the caller keeps its block.
    HGLOBAL b = blockOf("second");
    // A refused block stays with the caller, which is why the same b can be offered again below,
    // first with a wrong format and then with a right one.
    EXPECT_EQ(setClipboardData(CF_OEMTEXT, b), nullptr);
    EXPECT_FALSE(emptyClipboard());
    EXPECT_EQ(getClipboardData(CF_OEMTEXT), nullptr);
    EXPECT_FALSE(closeClipboard());
    // Open twice fails; a format that is not text is refused.
    ASSERT_TRUE(openClipboard(nullptr));
    EXPECT_FALSE(openClipboard(nullptr));
    EXPECT_EQ(setClipboardData(8, b), nullptr);
    // Given to the clipboard, the block is no longer the caller's to free.
    EXPECT_EQ(setClipboardData(CF_OEMTEXT, b), b);
    // globalFree returns null on success and the handle itself on refusal, so getting b back means
    // that the block was not freed.
    EXPECT_EQ(globalFree(b), b);
    EXPECT_EQ(setClipboardData(CF_OEMTEXT, b), nullptr) << "given once";
    EXPECT_TRUE(closeClipboard());
    EXPECT_EQ(get(), "second");

    // Emptied, and the text stops at the first NUL.
    ASSERT_TRUE(openClipboard(nullptr));
    EXPECT_TRUE(emptyClipboard());
    EXPECT_FALSE(isClipboardFormatAvailable(CF_OEMTEXT));
    closeClipboard();
    EXPECT_EQ(get(), "<none>");
    // The explicit length is needed, since building the string from the bare literal would stop at
    // the embedded NUL. All five characters reach the block, and the reader still gets only two.
    HGLOBAL cut = blockOf(std::string("ab\0cd", 5));
    ASSERT_TRUE(openClipboard(nullptr));
    setClipboardData(CF_OEMTEXT, cut);
    closeClipboard();
    EXPECT_EQ(get(), "ab");
}

TEST_F(ClipboardTest, Faults) {
    struct Case {
        const char* name;
        ClipboardFaults faults;
        bool opens, hasText, allocates, locks;
    } const cases[] = {
        {"cannot open", {true, false, false, false}, false, true, true, true},
        {"no text", {false, true, false, false}, true, false, true, true},
        {"allocation fails", {false, false, true, false}, true, true, false, true},
        {"lock fails", {false, false, false, true}, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text and the block named own are prepared before the faults are set, because put()
        // itself opens, allocates and locks. With own already there, locking can be checked even
        // in the case where allocation fails.
        ASSERT_TRUE(put("kept"));
        HGLOBAL own = globalAlloc(GMEM_MOVEABLE, 8);
        setClipboardFaults(c.faults);
        EXPECT_EQ(isClipboardFormatAvailable(CF_OEMTEXT), c.hasText);
        const bool opened = openClipboard(nullptr);
        EXPECT_EQ(opened, c.opens);
        if (opened) {
            HGLOBAL data = getClipboardData(CF_OEMTEXT);
            EXPECT_EQ(data != nullptr, c.hasText);
            if (data) {
                EXPECT_EQ(globalLock(data) != nullptr, c.locks);
            }
            closeClipboard();
        }
        HGLOBAL b = globalAlloc(GMEM_MOVEABLE, 8);
        EXPECT_EQ(b != nullptr, c.allocates);
        EXPECT_EQ(globalLock(own) != nullptr, c.locks);
        globalFree(b);
        globalFree(own);
        // The faults must go before get(), which opens and locks. Reading "kept" then shows that
        // the failures did not disturb the stored text.
        setClipboardFaults({});
        EXPECT_EQ(get(), "kept");
    }
}

TEST(ClipboardText, Latin1AndUtf8) {
    // A byte from 0x80 up becomes two: 0xE9 gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 &
    // 0x3F) = 0xA9.
    EXPECT_EQ(latin1ToUtf8("caf\xE9 \xFF!"), "caf\xC3\xA9 \xC3\xBF!");
    struct Case {
        const char* name;
        std::string utf8, latin1;
    } const cases[] = {
        {"ASCII", "plain text", "plain text"},
        {"Latin-1", "na\xC3\xAFve \xC2\xA0\xC3\xBF", "na\xEFve \xA0\xFF"},
        {"outside Latin-1 dropped", "snow\xE2\x98\x83man \xF0\x9F\x98\x80!", "snowman !"},
        {"cut short at the end", "ab\xC3", "ab"},
        {"a lead without its continuation", "a\xC3" "b", "ab"},
        {"stray continuation bytes", "a\x80\xBF" "b", "ab"},
        {"overlong forms", "a\xC0\xAF\xE0\x80\xAF" "b", "ab"},
        {"invalid leads", "a\xF8\x88\x80\x80\x80\xFF" "b", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToLatin1(c.utf8), c.latin1);
    }
}

// With video (SDL's dummy driver) the text goes through SDL's clipboard.
TEST_F(ClipboardTest, ThroughSdl) {
    // SDL chooses its video driver during initialisation, so the hint has to come first.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_TRUE(put("caf\xE9"));
    // SDL hands out an allocated copy, which has to be returned with SDL_free.
    char* shown = SDL_GetClipboardText();
    EXPECT_STREQ(shown, "caf\xC3\xA9");
    SDL_free(shown);
    // What another program put there, read as Latin-1.
    SDL_SetClipboardText("na\xC3\xAFve \xE2\x98\x83");
    EXPECT_TRUE(isClipboardFormatAvailable(CF_OEMTEXT));
    EXPECT_EQ(get(), "na\xEFve ");
    SDL_SetClipboardText("");
    EXPECT_FALSE(isClipboardFormatAvailable(CF_OEMTEXT));
    EXPECT_EQ(get(), "<none>");
    // This reset runs while video is still up; TearDown resets again after it has gone. Shutting
    // the subsystem down balances the init above and lets tests that need a process without video
    // run afterwards.
    resetClipboard();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
