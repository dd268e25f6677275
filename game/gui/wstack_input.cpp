// The count dialog.
#include "game/gui/wstack_input.h"

#include <algorithm>

#include "game/world/world.h"

int32_t WMoveStackInput::availableCount(EntityHandle item) {
    if (!theWorld) return 0;
    Entity* e = theWorld->entityFromHandle(item);
    if (!e || e == theWorld->nullEntity) return 0;
    return std::max<int32_t>(0, int32_t(e->quantity()) - int32_t(e->nlCount()));
}

int32_t WMoveStackInput::open(WWindow* /*parent*/, EntityHandle item) {
    // The keypad dialog for a stack of more than one comes with the item
    // widgets; until then the whole available count is answered.
    return availableCount(item);
}
