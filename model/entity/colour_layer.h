#pragma once
// ColourLayer: the colour one of an entity's four sprite colour layers
// ("Base", "Skin", "Hair", "Team") is drawn with. It is the sprite engine's
// own layer light (red, green, blue, then the strength and desaturation the
// sprite drawing applies), so an entity hands its layers to the renderer as
// they are. Streams store it as those five floats in this order; the default
// (1, 1, 1, 0, 0) draws the sprite's own colours.
#include "morvane/sprite/sprite_data.h"

using ColourLayer = LayerLight;
