#pragma once
// The render passes of the map view. Each frame the view runs preRender
// (gather what is in view, hide what roofs and named groups hide, light
// every visible object at the four corners of its face, fade entities in
// and out of the viewer's sight, collect what lies under the pick point,
// mark the changed screen rectangles) and then render (draw the dirty part
// of the view in depth order through the renderer). Only what changed is
// redrawn: lighting is cached per object and recomputed on light changes,
// shadow rays per tile corner and recast when the sun moves, and the tile
// list of the view is rebuilt only when the view moves.
//
// The passes are MapManager operations (MapManager derives from
// MapRenderer); everything kept from frame to frame lives in the map's one
// MapRenderState, so a map has one view. The game reaches in only through
// MapEntity's hooks, MapLightManager and MapWorld: the map library knows no
// game type.
#include <cstdint>
#include <vector>

#include "morvane/core/geometry.h"
#include "morvane/core/rect.h"
#include "morvane/map/map_units.h"

class MapEntity;
class MapLightManager;
class MapManager;
class MapObjectCore;
class Render;
class Status;
struct MapRenderInfo;

// Whose sight decides which entities are shown: the game's player derives
// from it, and the World (as MapWorld) takes it back.
class MapViewer {
protected:
    MapViewer() = default;
    ~MapViewer() = default;
};

// The World as the render passes see it; the World implements it and hands
// it to its map (MapManager::world).
class MapWorld {
public:
    virtual ~MapWorld() = default;
    // The World's frame count: an entity whose changed frame equals it is
    // redrawn.
    virtual int32_t frameCount() const = 0;
    // How the viewer sees the entity: 0 not at all, 1 fully, 2 dimly.
    virtual int32_t canSeeEntity(MapViewer* viewer, MapEntity& entity) = 0;
};

// What the passes keep from one frame to the next. Made when the map is
// reset, destroyed with its regions.
struct MapRenderState {
    MapViewer* viewer = nullptr;  // null: every entity is seen
    float time = 0.0f;            // seconds of the clock at the last frame
    float frameTime = 0.0f;       // seconds between the last two frames
    uint32_t frameCount = 0;      // frames prepared; the stamp of this frame's records
    uint64_t frameClock = 0;      // clock (ms) at the start of the frame
    uint64_t nextAnimTick = 0;    // the next animation tick falls after it
    uint32_t appliedLightVersion = 0;
    uint32_t requestedLightVersion = 0;
    uint8_t lightVersionChanged = 0;
    uint8_t animTick = 0;
    uint8_t relightAll = 0;  // every visible object is relit this frame
    uint8_t tint = 0;
    // The first frame always gathers.
    Vec3 lastViewOrigin{-900.0f, -900.0f, -900.0f};
    // The placed tiles in view, rebuilt when the view moves.
    std::vector<MapObjectCore*> tileObjects;
    // This frame's objects: the tiles, then the entities in view; render
    // reuses it for what it draws.
    std::vector<MapObjectCore*> frameObjects;
    Integer3 focus;     // the map's focus in map units
    Integer3 popFocus;  // as roof popping took it
    Point focusScreen;
    float fadeBounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x0, z0, x1, z1, world units
    Vec3 baseColour;
    Vec3 sunColour;
    Vec3 sunDirection;
    uint8_t sunChanged = 0;
    MapLightManager* lights = nullptr;
    std::vector<MapEntity*> frameLights;
    // Render records of this frame and of the one before (owned).
    std::vector<MapRenderInfo*> current;
    std::vector<MapRenderInfo*> previous;
    Render* render = nullptr;
};

class MapRenderer {
public:
    // Animation ticks come this often (ms).
    static constexpr uint64_t animationStep = 166;
    // A point pick hits a tile or a large entity where its alpha is above this.
    static constexpr float pickAlpha = 0.3f;
    // An entity of at most this many pixels is hit anywhere in its rectangle.
    static constexpr int64_t smallEntityArea = 225;
    // A selected entity's marker reaches this far beyond its rectangle.
    static constexpr int32_t selectionMargin = 10;

    // Prepares one frame for the render: viewer null shows every entity;
    // lightVersion changes whenever the World has advanced, and relights;
    // lights (may be null) supplies the light entities; progress (may be
    // null) hears of every second object. Nothing without a render state.
    void preRender(Render* render, MapViewer* viewer, int32_t lightVersion, MapLightManager* lights,
                   Status* progress);
    // Lists the objects under the pick rectangle again from the prepared
    // frame, as its own pick did: a pointer that moved since that frame is
    // answered from what the screen shows, without preparing another.
    void repick();
    // Draws the prepared objects that meet the render's draw clip (all of
    // them when the render redraws the whole view) in depth order, entity
    // outlines last. The caller has set the render's draw context and begun
    // its map frame.
    void render(Render* render, Status* progress);
    // A fresh state (the old one destroyed first) and none.
    void createState();
    void destroyState();
    // Adds a rectangle of view coordinates, moved by the render's view
    // offset and clipped to the view, to the map's dirty rectangles.
    void addDirtyRect(const Rect& rect);
    // The whole view is dirty.
    void invalidateView();

    // The four lit points of a box (world units) for its slope class, and
    // whether they form a top face; entities take the last row.
    static void tileCorners(const Vec3& low, const Vec3& high, int32_t slopeClass, Vec3 corners[4], uint8_t& flat);

protected:
    MapRenderer() = default;
    ~MapRenderer() = default;

private:
    MapManager& map();
    void beginFrame();
    void roofPopping();
    void getLights();
    void pass1(Status* progress);
    bool cullObject(MapRenderInfo& info);
    void pass2(Status* progress);
    bool lighting(MapRenderInfo& info);
    void updateEntityFade(MapRenderInfo& info, MapEntity& entity);
    void pickObject(MapRenderInfo& info);
    void drawObject(MapRenderInfo& info);
    void drawOutline(MapRenderInfo& info);
    // The colour of one corner, and whether it changed.
    void lightCorner(MapRenderInfo& info, int32_t k, bool shadowTest);
    bool shadowRay(MapObjectCore& object, const Vec3& corner);
};
