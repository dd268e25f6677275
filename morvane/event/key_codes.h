#pragma once
// The engine's own key codes (independent of the platform's), the modifier
// word carried by every key and mouse event, the table of keys held down and
// the translation of a key into the character it types on a United States
// layout.
#include <cstdint>

#include "morvane/string/string.h"

// Valid key codes are 0 to keyCodeCount - 1. Letters, digits and most
// punctuation keep their ASCII codes; mouse buttons 1 to 3 use codes 1 to 3.
constexpr uint32_t keyCodeCount = 160;

namespace key {
constexpr uint8_t null = 0, lbutton = 1, rbutton = 2, mbutton = 3, apps = 4, scroll = 5, printscr = 6, pause = 7,
                  back = 8, tab = 9, ret = 10, escape = 11, caps = 12, insert = 13, del = 14, clear = 15;
constexpr uint8_t lshift = 16, rshift = 17, lcontrol = 18, rcontrol = 19, lalt = 20, ralt = 21, lwin = 22, rwin = 23;
constexpr uint8_t left = 24, right = 25, up = 26, down = 27, pgup = 28, pgdn = 29, home = 30, end = 31, space = 32,
                  numlock = 33;
constexpr uint8_t apostrophe = 39, comma = 44, minus = 45, period = 46, slash = 47, digit0 = 48, semicolon = 59,
                  equals = 61;
constexpr uint8_t letterA = 65, letterZ = 90;
constexpr uint8_t lbracket = 91, backslash = 92, rbracket = 93, grave = 96;
constexpr uint8_t f1 = 129, f12 = 140;
constexpr uint8_t numpad0 = 144, numpad9 = 153, decimal = 154, npenter = 155, divide = 156, multiply = 157,
                  subtract = 158, add = 159;
}  // namespace key

// Bits of the 16-bit modifier word.
namespace modifier {
constexpr uint16_t shift = 0x0001;     // either shift key
constexpr uint16_t lshift = 0x0002;
constexpr uint16_t rshift = 0x0004;
constexpr uint16_t control = 0x0008;   // either control key
constexpr uint16_t lcontrol = 0x0010;
constexpr uint16_t rcontrol = 0x0020;
constexpr uint16_t alt = 0x0040;       // either alt key
constexpr uint16_t lalt = 0x0080;
constexpr uint16_t ralt = 0x0100;
constexpr uint16_t capsLock = 0x0200;
constexpr uint16_t numLock = 0x0400;
constexpr uint16_t extended = 0x1000;  // set and cleared by the window
constexpr uint16_t repeated = 0x2000;  // set and cleared by the window
}  // namespace modifier

// 1 while the key or mouse button of that code is down. Read directly by
// index; translateKey writes the keys, the window framework the buttons.
extern uint8_t keysDown[keyCodeCount];

// Marks every key and button as up and, when a modifier word is given, clears
// its held-key bits (shift, control and alt; the locks stay). For when the
// window loses the keyboard and will not see the releases.
void clearKeysDown(uint16_t* modifiers = nullptr);

// The name of a code ("lshift", "A", "F1"...); empty for codes without a key
// and for codes out of range.
const char* keyCodeName(uint32_t code);

// Records a press (pressed = 1) or release (0) in the held-down table,
// updates the modifier word for modifier and lock keys, and returns the
// character the key types, or 0. Codes out of range change nothing and
// type nothing.
uint8_t translateKey(uint32_t code, uint8_t pressed, uint16_t& modifiers);

// "<shift>", "<ctrl>" and "<alt>" for the held modifiers, then the code's
// name (none for code 0), joined without separators.
String keyName(uint32_t code, uint16_t modifiers);
