#pragma once
// Gives every DirectDraw 7 display its Direct3D side (DD7Direct3D): the
// display's Direct3D hooks are pointed at it, so that the display's
// capabilities fill its render-state block, the display's textures are
// built by it, its render list draws at each flush, and the renderer's and
// the fonts' textures are dropped and rebuilt around a loss of the display.
class DD7Direct3D;
class DD7Display;

// Installs the hooks (once; later calls do nothing).
void installDD7Direct3D();
// The Direct3D side of the display, made on first use.
DD7Direct3D* dd7Direct3DOf(DD7Display& display);
