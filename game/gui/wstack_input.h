#pragma once
// The count dialog: how many items of a stack to move, take, drop, steal or
// plant. Its static open builds it on a parent, runs it modally and answers
// the count; the caller sends its own order and sends nothing for 0.
#include <array>
#include <cstdint>

#include "game/world/entity_handle.h"
#include "morvane/gui/wpicture.h"

class WMoveStackInput : public WPicture {
public:
    static constexpr const char* imageName = "gui/back/multi-take";

    // The available count of the item (its count less the part that cannot
    // be moved, at least 0); at most 1 is answered without a dialog. A
    // stale handle answers 0.
    static int32_t open(WWindow* parent, EntityHandle item);

    // How many of the item may be moved: count − not-loose count, at least 0.
    static int32_t availableCount(EntityHandle item);
};
