#pragma once

#include <cstdint>

// The numbers mouse events give the buttons: the widgets press, drag and
// release with the left one; the edit box opens its menu with the right.
inline constexpr uint8_t leftButton = 1;
inline constexpr uint8_t rightButton = 2;
