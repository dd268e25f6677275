#pragma once
// Gives every DirectDraw 7 display its Direct3D side (DD7Direct3D): the
// display's default Direct3D hooks lead to it, so that the display's
// capabilities fill its render-state block, the display's textures are
// built by it, its render list draws at each flush, and the renderer's and
// the fonts' textures are dropped and rebuilt around a loss of the display.
class DD7Direct3D;
class DD7Direct3DHooks;
class DD7Display;

// The hooks every display uses unless others are installed.
DD7Direct3DHooks& dd7Direct3DSideHooks();
// The Direct3D side of the display, made on first use.
DD7Direct3D* dd7Direct3DOf(DD7Display& display);
