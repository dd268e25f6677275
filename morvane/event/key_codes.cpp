/*
 * Turns key presses and releases into held-key state, modifier bits and typed characters, and
 * gives key codes printable names. Two tables built at compile time, one of names and one of
 * characters, are indexed directly by key code. translateKey records each change in the shared
 * keysDown table and the caller's modifier word, then picks the character using that same word, so
 * a shift press must be translated before the key it affects. clearKeysDown resets both pieces of
 * state together.
 */
#include "morvane/event/key_codes.h"

#include <array>
#include <cstring>

uint8_t keysDown[keyCodeCount] = {};

namespace {

constexpr std::array<const char*, keyCodeCount> makeNames() {
    std::array<const char*, keyCodeCount> names{};
    // Codes without a key keep this empty string, so keyCodeName can return any entry without a
    // null check.
    for (auto& n : names) n = "";
    // Position is the key code here, 0 for null up to 33 for numlock, so inserting or reordering a
    // name shifts all those after it.
    const char* low[] = {"null",   "lbutton", "rbutton",  "mbutton",  "apps", "scroll", "printscr", "pause",
                         "back",   "tab",     "return",   "escape",   "caps", "insert", "delete",   "clear",
                         "lshift", "rshift",  "lcontrol", "rcontrol", "lalt", "ralt",   "lwin",     "rwin",
                         "left",   "right",   "up",       "down",     "pgup", "pgdn",   "home",     "end",
                         "space",  "numlock"};
    for (uint32_t i = 0; i < sizeof(low) / sizeof(low[0]); ++i) names[i] = low[i];
    names[39] = "apostrophe";
    names[44] = "comma";
    names[45] = "minus";
    names[46] = "period";
    names[47] = "slash";
    const char* digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (uint32_t i = 0; i < 10; ++i) names[48 + i] = digits[i];
    names[59] = "semicolon";
    names[61] = "equals";
    const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                             "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    for (uint32_t i = 0; i < 26; ++i) names[65 + i] = letters[i];
    names[91] = "lbracket";
    names[92] = "backslash";
    names[93] = "bracket";
    names[96] = "grave";
    const char* functions[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    for (uint32_t i = 0; i < 12; ++i) names[129 + i] = functions[i];
    const char* pad[] = {"numpad0", "numpad1", "numpad2", "numpad3", "numpad4", "numpad5", "numpad6", "numpad7",
                         "numpad8", "numpad9", "decimal", "npenter", "divide",  "multiply", "subtract", "add"};
    for (uint32_t i = 0; i < 16; ++i) names[144 + i] = pad[i];
    return names;
}

constexpr std::array<const char*, keyCodeCount> keyNames = makeNames();

// The character a key types, without and with shift; 0 for none.
struct Typed {
    char plain;
    char shifted;
};

constexpr std::array<Typed, keyCodeCount> makeTyped() {
    std::array<Typed, keyCodeCount> t{};
    t[32] = {' ', ' '};
    t[39] = {'\'', '"'};
    t[44] = {',', '<'};
    t[45] = {'-', '_'};
    t[46] = {'.', '>'};
    t[47] = {'/', '?'};
    // Indexed by digit, starting at 0: shift with code 50 (the 2 key) gives entry 2, '@'.
    const char shiftedDigits[] = ")!@#$%^&*(";
    for (int i = 0; i < 10; ++i) t[48 + i] = {char('0' + i), shiftedDigits[i]};
    t[59] = {';', ':'};
    t[61] = {'=', '+'};
    for (int i = 0; i < 26; ++i) t[65 + i] = {char('a' + i), char('A' + i)};
    t[91] = {'[', '{'};
    t[92] = {'\\', '|'};
    t[93] = {']', '}'};
    t[96] = {'`', '~'};
    // Both columns match on the numeric pad, so shift does not change what it types; npenter (155)
    // has no entry and types nothing.
    for (int i = 0; i < 10; ++i) t[144 + i] = {char('0' + i), char('0' + i)};
    t[154] = {'.', '.'};
    t[156] = {'/', '/'};
    t[157] = {'*', '*'};
    t[158] = {'-', '-'};
    t[159] = {'+', '+'};
    return t;
}

constexpr std::array<Typed, keyCodeCount> typedChars = makeTyped();

void setBit(uint16_t& word, uint16_t bit, bool on) { word = on ? uint16_t(word | bit) : uint16_t(word & ~bit); }

// The side bits are the source and the summary bits are derived from them. With both shifts down
// the word holds 0x0007; releasing the left one leaves 0x0005, so shift still counts as held.
void updateSummaryBits(uint16_t& m) {
    setBit(m, modifier::shift, (m & (modifier::lshift | modifier::rshift)) != 0);
    setBit(m, modifier::control, (m & (modifier::lcontrol | modifier::rcontrol)) != 0);
    setBit(m, modifier::alt, (m & (modifier::lalt | modifier::ralt)) != 0);
}

}  // namespace

// Side and summary bits are cleared together, since a leftover side bit would bring its summary
// bit back at the next modifier key.
void clearKeysDown(uint16_t* modifiers) {
    std::memset(keysDown, 0, sizeof(keysDown));
    if (modifiers) {
        *modifiers &= uint16_t(~(modifier::shift | modifier::lshift | modifier::rshift | modifier::control |
                                 modifier::lcontrol | modifier::rcontrol | modifier::alt | modifier::lalt |
                                 modifier::ralt));
    }
}

const char* keyCodeName(uint32_t code) { return code < keyCodeCount ? keyNames[code] : ""; }

uint8_t translateKey(uint32_t code, uint8_t pressed, uint16_t& modifiers) {
    // Must come before the write below, which indexes keysDown with the code.
    if (code >= keyCodeCount) return 0;
    keysDown[code] = pressed;
    const bool down = pressed != 0;
    uint16_t sideBit = 0;
    switch (code) {
        case key::lshift: sideBit = modifier::lshift; break;
        case key::rshift: sideBit = modifier::rshift; break;
        case key::lcontrol: sideBit = modifier::lcontrol; break;
        case key::rcontrol: sideBit = modifier::rcontrol; break;
        case key::lalt: sideBit = modifier::lalt; break;
        case key::ralt: sideBit = modifier::ralt; break;
        case key::caps:
        case key::numlock:
            // Toggled on every press seen, including the keyboard's repeats.
            if (down) modifiers ^= code == key::caps ? modifier::capsLock : modifier::numLock;
            updateSummaryBits(modifiers);
            return 0;
        default: {
            // Only the shift summary bit picks the column, and keys without an entry, such as tab
            // or the arrows, give 0.
            const Typed& t = typedChars[code];
            return uint8_t((modifiers & modifier::shift) ? t.shifted : t.plain);
        }
    }
    // Reached only by the six sided modifier keys, so sideBit is never 0 here.
    setBit(modifiers, sideBit, down);
    updateSummaryBits(modifiers);
    return 0;
}

String keyName(uint32_t code, uint16_t modifiers) {
    String name;
    if (modifiers & (modifier::lshift | modifier::rshift)) name += "<shift>";
    if (modifiers & (modifier::lcontrol | modifier::rcontrol)) name += "<ctrl>";
    if (modifiers & (modifier::lalt | modifier::ralt)) name += "<alt>";
    // Code 0 has the name "null", so it is skipped to leave only the modifiers. Code 65 with
    // lshift set gives "<shift>A".
    if (code != 0) name += keyCodeName(code);
    return name;
}
