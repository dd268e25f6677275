#pragma once
// The item widgets of the inventory windows. For now only the process-wide
// item-drag flag: set while an inventory item is dragged, read by the root
// window, whose tick then lets the map view pick the pixel under the
// pointer at once so that a drop lands on what is there.
#include <cstdint>

// Non-zero while an inventory item is dragged.
uint8_t& itemDragFlag();
