/*
 * Gives the shared fallback corner lights their one definition and storage.
 */
#include "morvane/render/render.h"

CornerLights defaultCornerLights;
