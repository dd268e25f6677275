#pragma once
// The render record of a map object in the current view, and the record an
// entity draws itself from.
//
// A render record is made the first time the render passes gather its
// object and lives while they gather it every frame. It keeps what lasts
// from frame to frame: the lit corners and their colours, the cached sun
// shadows, an entity's fade. Its first field links back to the object; the
// object clears that link when it goes, so the passes never reach a freed
// object.
#include <cstdint>

#include "morvane/core/geometry.h"
#include "morvane/core/rect.h"
#include "morvane/render/render.h"

class MapObjectCore;
class Tile;

struct MapRenderInfo {
    MapObjectCore* object = nullptr;
    // The lit box in world units, low corner then high corner; an entity's
    // is the single point it is projected from, twice.
    Vec3 low;
    Vec3 high;
    // In view coordinates: the projection's offset applied, the renderer's
    // view offset not.
    Rect screenRect;
    int32_t layer = 0;   // a tile's box y0, an entity's height x 4
    uint32_t stamp = 0;  // the frame that last gathered the object
    uint8_t dirty = 1;   // its screen rectangle must be redrawn
    uint8_t skip = 0;    // hidden this frame
    uint8_t pickable = 0; // offered to this frame's pick
    float alpha = -1.0f; // an entity's fade, 0..1; -1 until first seen
    uint8_t needCorners = 1;
    uint8_t flat = 0;        // the lit face is a top face
    uint8_t fixedColour = 0; // white corners, no lights
    // The lit points of the face, world units.
    Vec3 corners[4];
    // As bytes: alpha 255 in the top byte, then red, green, blue.
    uint32_t previousRGBA[4] = {0, 0, 0, 0};
    uint32_t currentRGBA[4] = {0, 0, 0, 0};
    // The same colours as floats (bytes / 255), in the renderers' corner
    // order: top, right, bottom, left.
    CornerLights colours;
    // An entity's rectangle last marked dirty, without the projection's
    // offset; all zero: none.
    Rect lastDrawnRect;
    uint8_t editorMark = 0;
    // A tile object's tile, looked up again every frame (the table may
    // reload a tile), and its slope class.
    Tile* tile = nullptr;
    int32_t slopeClass = 0;
    uint8_t litOnce = 0;
    uint8_t shadowed[4] = {0, 0, 0, 0}; // per corner: the sun ray hit something
};

// What an entity draws from: the sprite request (the entity fills the
// sprite, animation, frame, direction and layer lights; the map the
// position, the corner lights and the alpha) and the four bytes the map
// sets. The entity hands it to Render::drawSprite as it is.
struct EntityDrawRecord : SpriteDrawRequest {
    uint8_t hasOutline = 0;  // the entity is drawn again as its outline
    uint8_t outlinePass = 0; // this is that second drawing
    uint8_t highlight = 0;
    uint8_t dim = 0;         // the viewer sees it only dimly
};
