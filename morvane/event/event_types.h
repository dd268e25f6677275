#pragma once
// The program's event types, engine and game alike, registered in one fixed
// order so that their ids do not depend on the order in which the linker
// happens to run static initialisers. The first registration of any type
// registers all of these first; a subsystem that adds a type of its own adds
// it to registerProgramEventTypes, in its place in the order.
#include <cstdint>

struct EventTypeIds {
    int32_t iiMouse = -1;
    int32_t iiDragDrop = -1;
    int32_t playerChange = -1;
    int32_t numberChange = -1;
    int32_t randomChange = -1;
    int32_t modifierChange = -1;
    int32_t typeChange = -1;
    int32_t toolbarParamChanged = -1;
    int32_t windowEvent = -1;
    int32_t buttonPress = -1;
    int32_t checkboxChange = -1;
    int32_t keyPress = -1;
    int32_t keyRelease = -1;
    int32_t groupboxChange = -1;
    int32_t scroll = -1;
    int32_t textChange = -1;
    int32_t sliderChanged = -1;
    int32_t colorChanged = -1;
    int32_t timerTick = -1;
    int32_t dirtyChanged = -1;
    int32_t displayChange = -1;
    int32_t displayClose = -1;
    int32_t mouseMove = -1;
    int32_t mousePress = -1;
    int32_t mouseRelease = -1;
    int32_t mouseDouble = -1;
    int32_t mouseWheel = -1;
};

// The ids, registering the program's types on first use.
const EventTypeIds& eventTypes();

// Registers the program's types in their fixed order through the given
// registration function and stores the ids it answers. Called once, by the
// registry as it is created.
void registerProgramEventTypes(int32_t (*registerOne)(const char* name));
