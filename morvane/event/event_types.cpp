#include "morvane/event/event_types.h"

#include "morvane/event/event.h"

namespace {
// Constant-initialised so the ids stay readable during static destruction.
constinit EventTypeIds ids;
}  // namespace

void registerProgramEventTypes(int32_t (*registerOne)(const char* name)) {
    // Inventory item widgets.
    ids.iiMouse = registerOne("IIMouse");
    ids.iiDragDrop = registerOne("IIDragDrop");
    // Mission editor and its tool bar.
    ids.playerChange = registerOne("player change");
    ids.numberChange = registerOne("number change");
    ids.randomChange = registerOne("random change");
    ids.modifierChange = registerOne("modifier change");
    ids.typeChange = registerOne("type change");
    ids.toolbarParamChanged = registerOne("toolbar param changed");
    // Window framework.
    ids.windowEvent = registerOne("window event");
    ids.buttonPress = registerOne("button press");
    ids.checkboxChange = registerOne("checkbox change");
    // Keyboard.
    ids.keyPress = registerOne("key press");
    ids.keyRelease = registerOne("key release");
    // Window framework widgets.
    ids.groupboxChange = registerOne("groupbox change");
    ids.scroll = registerOne("scroll");
    ids.textChange = registerOne("text change");
    ids.sliderChanged = registerOne("slider changed");
    ids.colorChanged = registerOne("color changed");
    // Timers.
    ids.timerTick = registerOne("timer tick");
    // Undo history.
    ids.dirtyChanged = registerOne("dirty changed");
    // Displays and the window.
    ids.displayChange = registerOne("display change");
    ids.displayClose = registerOne("display close");
    // Mouse.
    ids.mouseMove = registerOne("mouse move");
    ids.mousePress = registerOne("mouse press");
    ids.mouseRelease = registerOne("mouse release");
    ids.mouseDouble = registerOne("mouse double");
    ids.mouseWheel = registerOne("mouse wheel");
}

const EventTypeIds& eventTypes() {
    // Creating the registry registers the program's types first.
    if (ids.mouseWheel < 0) Event::typeCount();
    return ids;
}
