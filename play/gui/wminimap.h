#pragma once
// The minimap of the game bar: the floor the map view looks at, seen from
// above. Its picture is rendered off-screen by a map search (BuildMiniMap)
// when the bar rebuilds it (every 300 ms), on a zoom and on a click, never
// while the window draws; drawing copies the picture and adds the rings of
// the marks, which grow with the World's game time and so stand still while
// it is paused.
//
// A map point (x, z) in map units lies at pixel ((x - x0) x scale,
// height - (z - z0) x scale) of the picture, (x0, z0) being the view box's
// lower corner: rows run against z, so north is up. Footprints, the view
// outline, the marks' rings and clicks all use that one mapping.
//
// Moving the map view's camera is interface state: the minimap never sends
// an order and never changes the game.
#include <cstdint>
#include <vector>

#include "model/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"
#include "morvane/image/color.h"
#include "morvane/map/map_search.h"
#include "morvane/map/map_units.h"

class Image32;
class ImageZAR;
class MapManager;
class WButton;
class WMapWindow;
class World;

// The picture and the part of the map it shows.
struct MinimapModel {
    static constexpr float minScale = 0.5f;
    static constexpr float maxScale = 2.0f;
    static constexpr float scaleStep = 0.5f;
    static constexpr const char* onFloorName = "gui/misc/mmap/circle1";
    static constexpr const char* spareName = "gui/misc/mmap/circle2";
    static constexpr const char* offFloorName = "gui/misc/mmap/circle5";

    // Opaque pixels of the window's size (channel masks 0xff0000, 0xff00,
    // 0xff); null only when the size is not a valid image size.
    RefPtr<Image32> picture;
    // The markers: objects on the viewed floor, one loaded and not drawn,
    // objects off it. Null when the picture cache has none.
    RefPtr<ImageZAR> onFloor;
    RefPtr<ImageZAR> spare;
    RefPtr<ImageZAR> offFloor;
    float scale = minScale;  // pixels per map unit
    Integer3 centre;         // map units
    MapBox view;             // map units

    // The view box around the centre: half the picture over the scale on x
    // and z (truncated), and from 1 below to 5 above the centre's height,
    // which picks the floor at the camera's height.
    void setCentre(const Integer3& c);
};

// The footprints of the viewed floor, kept between rebuilds: the picture
// before its markers, and what it was drawn from. The footprints are a
// function of the view box, the scale, the picture's size and the list of
// tiles drawn (their boxes and kinds, in visiting order), so a rebuild that
// finds the same list copies the layer instead of filling every footprint
// again; any change to a tile the search meets (moved, added, removed,
// another kind) changes the list.
struct MinimapFloorLayer {
    // One drawn tile: its box on the ground, its top and its kind.
    struct Tile {
        int32_t x0, z0, x1, z1, top, kind;
        friend bool operator==(const Tile&, const Tile&) = default;
    };
    bool valid = false;
    MapBox view;
    float scale = 0.0f;
    Size size;
    std::vector<Tile> tiles;
    std::vector<uint32_t> pixels;  // rows of the picture's width
    uint32_t reused = 0;           // rebuilds that copied the layer
    // Scratch of a run, kept for its capacity.
    std::vector<Tile> found;
    std::vector<int32_t> tops;
};

// The search that renders the picture: each object of the regions under the
// view box once, tiles of the viewed floor as coloured footprints and living
// actors as tinted markers, coloured by what the reference actor's side
// knows of them. The markers are drawn after every footprint, in visiting
// order, so that no floor tile met later covers an actor.
//
// Footprints go down from the lowest top to the highest, in visiting order
// among equal tops: seen from above the taller tile shows. At small scales
// a one-unit wall shares its pixel with the floor tile beside it, and in
// visiting order alone the floor of a later cell would cover the wall
// wherever the view box's corner puts the two in one pixel.
class BuildMiniMap : public MapSearch {
public:
    // Footprint colours by tile kind (the tile record's byteA); kind 1 is
    // not drawn.
    // (Color is blue, green, red, alpha.)
    static inline const Color floorColour{0, 255, 0, 255};   // kind 0: green
    static inline const Color raisedColour{0, 255, 255, 255}; // kind 3: yellow
    static inline const Color otherColour{0, 100, 0, 255};   // any other: dark green
    static inline const Vec3 white{1.0f, 1.0f, 1.0f};
    static inline const Vec3 red{1.0f, 0.0f, 0.0f};
    static inline const Vec3 grey{0.5f, 0.5f, 0.5f};

    // Include flags: kind A (tile flag 0x1) skipped, kind B (0x4) taken;
    // box mode (strict overlap).
    BuildMiniMap();

    // The footprint of a box in picture pixels, rows reversed; at least one
    // pixel wide and one row high.
    static Rect footprint(const MapBox& box, const Integer3& origin, float scale, int32_t pictureHeight);

    // Renders into the picture (cleared first) with the model's view box;
    // a null World or map leaves it black. With a layer, the footprints come
    // from it when they are the same, and go into it when drawn.
    void run(World* world, MinimapModel& model, EntityHandle referenceActor, MinimapFloorLayer* layer = nullptr);

    void visit(MapObjectCore* object) override;

    // Inputs of a run, set by run().
    EntityHandle reference;
    Image32* picture = nullptr;
    ImageZAR* onFloor = nullptr;
    ImageZAR* offFloor = nullptr;
    MapManager* map = nullptr;
    float scale = MinimapModel::minScale;
    Integer3 origin;  // the view box's lower corner

private:
    // The footprints of the tiles found, lowest top first.
    void drawTiles(const std::vector<MinimapFloorLayer::Tile>& tiles, std::vector<int32_t>& tops);
    void drawActor(MapObjectCore& object, const Rect& at, bool onFloorNow);

    // The entities met, in visiting order, drawn after the search.
    struct Found {
        MapObjectCore* object;
        Rect at;
        uint8_t onFloor;
    };
    std::vector<Found> actors_;
    std::vector<MinimapFloorLayer::Tile>* tiles_ = nullptr;
    World* world_ = nullptr;
    uint16_t skipFlags_ = 0;
};

class WMinimap : public WWindow {
public:
    // A mark's ring grows by this many pixels per second of game time and
    // lives this long.
    static constexpr float ringSpeed = 150.0f;
    static constexpr float markLife = 10.0f;
    static inline const Color outlineColour{255, 0, 0, 255};  // blue
    static inline const Color scanColour{0, 0, 0, 100};

    struct Mark {
        Integer3 position;  // map units
        float start = 0.0f; // the World's game time, seconds
        Vec3 colour;        // red, green, blue
    };

    // The picture at the window's size, black, then rebuilt once; the zoom
    // buttons "+" and "-" at the right-hand corners. The map view is not
    // owned and must outlive the minimap (its sibling under the root).
    WMinimap(WWindow* parent, const Rect& rect, WMapWindow* mapView);
    ~WMinimap() override;

    // Centres on the map view's camera and renders; redraws the window.
    void rebuild();
    // One step of scale up or down within 0.5..2.0, rendered around the
    // same centre; nothing at the limit.
    void zoomIn();
    void zoomOut();
    // A ring from the point (map units), from the World's game time now.
    void mark(const Integer3& position, const Vec3& colour);
    // Renders around the model's present centre and redraws.
    void render();

    // The pixel of a map point, and the map point (at the centre's height)
    // of a pixel.
    Point pixelOf(const Integer3& p) const;
    Integer3 pointAt(const Point& pixel) const;

    void draw(DrawContext& dc) override;
    // Any button, while the World runs: the map view's camera moves to the
    // point under the pixel and the minimap rebuilds around it.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;

    const std::vector<Mark>& marks() const { return marks_; }
    const MinimapModel& model() const { return model_; }
    const MinimapFloorLayer& floorLayer() const { return floor_; }
    WMapWindow* mapView() const { return mapView_; }
    WButton* zoomInButton() const { return zoomInButton_; }
    WButton* zoomOutButton() const { return zoomOutButton_; }

private:
    void zoomInPressed(Event* event);
    void zoomOutPressed(Event* event);
    // The outline of the map view's screen rectangle and the scan lines.
    void drawOverlay();

    std::vector<Mark> marks_;
    MinimapModel model_;
    MinimapFloorLayer floor_;
    WMapWindow* mapView_ = nullptr;
    WButton* zoomInButton_ = nullptr;
    WButton* zoomOutButton_ = nullptr;
};
