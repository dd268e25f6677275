#pragma once
// The render record of a map object in the current view. Its first field
// links back to the object; the object clears that link when it goes, so the
// render pass never reaches a freed object.
class MapObjectCore;

struct MapRenderInfo {
    MapObjectCore* object = nullptr;
};
