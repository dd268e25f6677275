/*
 * Pins down how key codes become names, typed characters and modifier bits, and how key events
 * pass through the queue. translateKey records held keys in the shared keysDown table, updates the
 * caller's modifier word and returns the character typed. The table outlives a single test, so the
 * fixture empties it before and after each of its tests, while the word belongs to the fixture and
 * starts at 0. The last test sends events through the event manager, where they wait until
 * processEvents runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "event_test_util.h"
#include "morvane/event/event_types.h"
#include "morvane/event/key_codes.h"
#include "morvane/event/key_events.h"

namespace {

class KeyTest : public ::testing::Test {
protected:
    void SetUp() override { clearKeysDown(); }
    void TearDown() override { clearKeysDown(); }
    // translateKey changes mods in place, so one press affects the calls after it: once left shift
    // is down, code 65 types 'A'.
    uint8_t press(uint32_t code) { return translateKey(code, 1, mods); }
    uint8_t release(uint32_t code) { return translateKey(code, 0, mods); }
    uint16_t mods = 0;
};

TEST(KeyNames, EveryCodeHasItsNameAndTheGapsAreEmpty) {
    // Entries not assigned below stay empty, so the loop also checks that gaps such as 34 to 38
    // have no name.
    std::string expected[keyCodeCount];
    const char* low[] = {"null", "lbutton", "rbutton", "mbutton", "apps",     "scroll",   "printscr", "pause",
                         "back", "tab",     "return",  "escape",  "caps",     "insert",   "delete",   "clear",
                         "lshift", "rshift", "lcontrol", "rcontrol", "lalt", "ralt", "lwin", "rwin",
                         "left", "right", "up", "down", "pgup", "pgdn", "home", "end", "space", "numlock"};
    for (uint32_t i = 0; i < 34; ++i) expected[i] = low[i];
    expected[39] = "apostrophe";
    expected[44] = "comma";
    expected[45] = "minus";
    expected[46] = "period";
    expected[47] = "slash";
    for (int i = 0; i < 10; ++i) expected[48 + i] = std::string(1, char('0' + i));
    expected[59] = "semicolon";
    expected[61] = "equals";
    for (int i = 0; i < 26; ++i) expected[65 + i] = std::string(1, char('A' + i));
    expected[91] = "lbracket";
    expected[92] = "backslash";
    expected[93] = "bracket";
    expected[96] = "grave";
    for (int i = 0; i < 12; ++i) expected[129 + i] = "F" + std::to_string(i + 1);
    for (int i = 0; i < 10; ++i) expected[144 + i] = "numpad" + std::to_string(i);
    expected[154] = "decimal";
    expected[155] = "npenter";
    expected[156] = "divide";
    expected[157] = "multiply";
    expected[158] = "subtract";
    expected[159] = "add";
    int named = 0;
    for (uint32_t code = 0; code < keyCodeCount; ++code) {
        EXPECT_EQ(keyCodeName(code), expected[code]) << code;
        named += expected[code].empty() ? 0 : 1;
    }
    // The terms follow the blocks above: low codes, punctuation from 39 to 47, digits, 59 and 61,
    // letters, 91 to 96, function keys and numeric pad, 109 in all. An entry left out of both
    // tables by mistake would show here.
    EXPECT_EQ(named, 34 + 5 + 10 + 2 + 26 + 4 + 12 + 16);
    EXPECT_STREQ(keyCodeName(160), "");
    EXPECT_STREQ(keyCodeName(0xFFFFFFFFu), "");
}

TEST(KeyNames, KeyNameJoinsModifiersAndTheName) {
    struct Case {
        uint32_t code;
        uint16_t mods;
        const char* name;
    };
    // Prefixes come in the order shift, ctrl, alt, and either side gives the same one. Code 0 adds
    // no name, although keyCodeName calls it null, and a code beyond the table still keeps its
    // prefix.
    const Case cases[] = {
        {65, modifier::lshift | modifier::rcontrol, "<shift><ctrl>A"},
        {0, 0, ""},
        {0, modifier::ralt, "<alt>"},
        {129, modifier::rshift | modifier::lalt | modifier::lcontrol, "<shift><ctrl><alt>F1"},
        // Only the side bits count, not the summary bits or the locks.
        {32, modifier::shift | modifier::control | modifier::alt | modifier::capsLock, "space"},
        {200, modifier::lshift, "<shift>"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(keyName(c.code, c.mods).c_str()), c.name) << c.code;
}

TEST_F(KeyTest, TypedCharactersWithAndWithoutShift) {
    struct Case {
        uint32_t code;
        char plain;
        char shifted;
    };
    const Case cases[] = {
        {32, ' ', ' '},   {39, '\'', '"'}, {44, ',', '<'},  {45, '-', '_'},  {46, '.', '>'},  {47, '/', '?'},
        {48, '0', ')'},   {49, '1', '!'},  {50, '2', '@'},  {51, '3', '#'},  {52, '4', '$'},  {53, '5', '%'},
        {54, '6', '^'},   {55, '7', '&'},  {56, '8', '*'},  {57, '9', '('},  {59, ';', ':'},  {61, '=', '+'},
        {65, 'a', 'A'},   {77, 'm', 'M'},  {90, 'z', 'Z'},  {91, '[', '{'},  {92, '\\', '|'}, {93, ']', '}'},
        {96, '`', '~'},   {144, '0', '0'}, {151, '7', '7'}, {153, '9', '9'}, {154, '.', '.'}, {156, '/', '/'},
        {157, '*', '*'},  {158, '-', '-'}, {159, '+', '+'}, {8, 0, 0},       {9, 0, 0},       {10, 0, 0},
        {11, 0, 0},       {24, 0, 0},      {129, 0, 0},     {155, 0, 0},     {34, 0, 0},      {1, 0, 0},
    };
    for (const Case& c : cases) {
        mods = 0;
        EXPECT_EQ(press(c.code), uint8_t(c.plain)) << c.code;
        EXPECT_EQ(release(c.code), uint8_t(c.plain)) << c.code;  // a release types like a press
        // The same word that holding left shift produces. Numeric pad keys such as 151 ignore it,
        // and keys such as back and return give 0 either way.
        mods = modifier::shift | modifier::lshift;
        EXPECT_EQ(press(c.code), uint8_t(c.shifted)) << c.code;
        EXPECT_EQ(mods, modifier::shift | modifier::lshift) << c.code;  // ordinary keys leave the word alone
    }
}

TEST_F(KeyTest, ShiftControlAndAltTrackEachSide) {
    EXPECT_EQ(press(key::lshift), 0);
    EXPECT_EQ(press(65), 'A');
    // The summary shift bit and the left side bit together.
    EXPECT_EQ(mods, 0x0003);
    EXPECT_EQ(keysDown[key::lshift], 1);
    EXPECT_EQ(release(key::lshift), 0);
    EXPECT_EQ(mods, 0);
    EXPECT_EQ(keysDown[key::lshift], 0);
    // No release of 65 was sent, so its entry stays set after shift has gone up.
    EXPECT_EQ(keysDown[65], 1);

    press(key::lcontrol);
    press(key::rcontrol);
    release(key::lcontrol);
    // The summary bit has to survive while either side is held; only the release of the second
    // control key clears it.
    EXPECT_EQ(mods, modifier::control | modifier::rcontrol);
    release(key::rcontrol);
    EXPECT_EQ(mods, 0);

    press(key::ralt);
    press(key::rshift);
    EXPECT_EQ(mods, modifier::alt | modifier::ralt | modifier::shift | modifier::rshift);
    release(key::ralt);
    release(key::rshift);
    EXPECT_EQ(mods, 0);
}

TEST_F(KeyTest, LocksToggleOnEveryPressSeenAndDoNotChangeCharacters) {
    press(key::caps);
    EXPECT_EQ(mods, modifier::capsLock);
    release(key::caps);
    EXPECT_EQ(mods, modifier::capsLock);
    EXPECT_EQ(press(65), 'a');
    // Held until the keyboard repeats it: each repeated press toggles again.
    press(key::caps);
    EXPECT_EQ(mods, 0);
    press(key::caps);
    // This pair switches the lock on and off again, and the single press after it leaves the lock
    // on.
    press(key::caps);
    EXPECT_EQ(mods, 0);
    press(key::caps);
    EXPECT_EQ(mods, modifier::capsLock);
    // Removes the caps lock bit so that the num lock checks can compare the whole word.
    mods = 0;

    press(key::numlock);
    EXPECT_EQ(mods, modifier::numLock);
    EXPECT_EQ(press(151), '7');
    press(key::numlock);
    EXPECT_EQ(mods, 0);
}

TEST_F(KeyTest, CodesOutOfRangeChangeNothing) {
    uint8_t before[keyCodeCount];
    mods = modifier::lshift | modifier::shift;
    std::memcpy(before, keysDown, sizeof(before));
    // 256 + 16 has the low byte 16, the code of left shift, so cutting codes to 8 bits before the
    // range check would act on shift. Shift is already set in the word, which makes a wrong
    // release visible.
    for (uint32_t code : {160u, 200u, 255u, 256u + 16u, 0xFFFFFFFFu}) {
        EXPECT_EQ(press(code), 0) << code;
        EXPECT_EQ(release(code), 0) << code;
    }
    EXPECT_EQ(std::memcmp(before, keysDown, sizeof(before)), 0);
    EXPECT_EQ(mods, modifier::lshift | modifier::shift);
}

TEST_F(KeyTest, ClearingHeldKeysAfterLosingFocusKeepsTheLocks) {
    press(key::lshift);
    press(key::ralt);
    press(key::caps);
    press(65);
    // Set without translateKey, to show that clearing covers the whole table and not just keys
    // pressed through it.
    keysDown[key::lbutton] = 1;
    clearKeysDown(&mods);
    for (uint32_t code = 0; code < keyCodeCount; ++code) EXPECT_EQ(keysDown[code], 0) << code;
    // Shift and alt lose their side bits and summary bits together. Caps lock is a toggle and not
    // a held key, so its bit stays.
    EXPECT_EQ(mods, modifier::capsLock);
    press(key::lshift);
    clearKeysDown();
    EXPECT_EQ(keysDown[key::lshift], 0);
    EXPECT_EQ(mods, modifier::lshift | modifier::shift | modifier::capsLock);  // no word given: untouched
}

// Receives key events and keeps copies of their fields and class.
struct KeyReceiver : EventHandler {
    void onKey(Event* e) {
        // The cast relies on this method being connected to key press and key release events only.
        auto* k = static_cast<KeyEvent*>(e);
        seen.push_back({e->typeId(), dynamic_cast<KeyReleaseEvent*>(e) != nullptr, k->time, k->character, k->keyCode,
                        k->modifiers});
    }
    // onKey fills this by position. character and key share a type, so swapping them would still
    // compile but mix up their values.
    struct Seen {
        int32_t type;
        bool isRelease;
        int64_t time;
        uint8_t character, key;
        uint16_t modifiers;
    };
    std::vector<Seen> seen;
};

TEST(KeyEvents, QueuedKeyEventsArriveUnchanged) {
    evtest::ManagerScope scope;
    KeyReceiver r;
    EventManager::connect(makeCallback(&r, &KeyReceiver::onKey), eventTypes().keyPress);
    EventManager::connect(makeCallback(&r, &KeyReceiver::onKey), eventTypes().keyRelease);
    // This time needs 47 bits, so passing it through a 32-bit field anywhere on the way would
    // change it.
    KeyPressEvent press('q', 81, 0x2001, 123456789012345);
    KeyReleaseEvent release('Q', 81, 0x1003, -5);
    EXPECT_FALSE(press.isImmediate());
    EXPECT_FALSE(release.isImmediate());
    eventManager.dispatch(press);
    eventManager.dispatch(release);
    // Neither event is immediate, so dispatch only queues them and the receiver has seen nothing
    // yet.
    EXPECT_TRUE(r.seen.empty());
    eventManager.processEvents();
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[0].type, 11);
    EXPECT_FALSE(r.seen[0].isRelease);
    EXPECT_EQ(r.seen[0].time, 123456789012345);
    EXPECT_EQ(r.seen[0].character, 'q');
    EXPECT_EQ(r.seen[0].key, 81);
    EXPECT_EQ(r.seen[0].modifiers, 0x2001);
    EXPECT_EQ(r.seen[1].type, 12);
    EXPECT_TRUE(r.seen[1].isRelease);
    EXPECT_EQ(r.seen[1].time, -5);
    EXPECT_EQ(r.seen[1].character, 'Q');
    EXPECT_EQ(r.seen[1].modifiers, 0x1003);
}

}  // namespace
