#pragma once
// What the Direct3D renderer's drawing shares: the three vertex layouts, the
// render items (one drawing request each: geometry draws itself when it is
// made and waits for the end of the frame to be freed; text is queued and
// drawn at the end of the frame on top of everything), the per-display list
// that holds them, the program-wide record of the kind drawn last (so that
// runs of one kind skip choosing their render state again) and the clipping
// of triangles to a rectangle.
#include <cstdint>
#include <initializer_list>

#include "morvane/core/rect.h"
#include "morvane/map/projection.h"
#include "morvane/sprite/sprite_data.h"
#include "morvane/string/string.h"
#include "platform/d3d7.h"

class DD7Direct3D;
class DD7Font;
class DD7Texture;
class RectList;
struct CornerLights;

// ---- Vertex layouts (pre-transformed screen space; colours 0xAARRGGBB)

struct TexturedVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 0.0f;
    uint32_t colour = 0;
    float u = 0.0f, v = 0.0f;
};
struct FlatVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 0.0f;
    uint32_t colour = 0;
};
struct DualTexturedVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 0.0f;
    uint32_t colour = 0;
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
};
static_assert(sizeof(TexturedVertex) == 28 && sizeof(FlatVertex) == 20 && sizeof(DualTexturedVertex) == 36);
constexpr uint32_t texturedVertexFormat = 0x144, flatVertexFormat = 0x44, dualTexturedVertexFormat = 0x244;

// ---- Program-wide drawing memory

// The kind drawn last: 0 scene start, 1 tile, 2 sprite, 3 highlight box,
// 4 3D box, 5 texture rectangle, 6 flat rectangle, 7 texture triangle,
// 8 flat triangle, 9 line, 10 text.
extern int32_t lastDrawKind;

// Bounds of the triangle clipping; a clip rectangle given to clipTriangles
// becomes its x and y bounds. The z bounds are never used.
struct ClipBox {
    float minX = 0.0f, minY = 0.0f, minZ = 0.0f;
    float maxX = 300.0f, maxY = 700.0f, maxZ = 1.0f;
};
extern ClipBox clipBox;

// The vertex where edge a-b meets the plane coordinate = bound, for the x,
// y and z planes, indexed by plane.
using IntersectTexturedEdge = void (*)(TexturedVertex& out, const TexturedVertex& a, const TexturedVertex& b,
                                       float bound);
using IntersectFlatEdge = void (*)(FlatVertex& out, const FlatVertex& a, const FlatVertex& b, float bound);
extern const IntersectTexturedEdge intersectTexturedEdge[3];
extern const IntersectFlatEdge intersectFlatEdge[3];

// Draws the triangles of a strip of n vertices, each clipped on its own to
// the clip box (set from `clip` when given), as triangle fans.
void clipTriangles(platform::Direct3DDevice* device, const TexturedVertex* v, int32_t n, const Rect* clip);
void clipTriangles(platform::Direct3DDevice* device, const FlatVertex* v, int32_t n, const Rect* clip);
// The same against bounds of the caller's own, leaving the clip box alone.
void clipTriangles(platform::Direct3DDevice* device, const TexturedVertex* v, int32_t n, const ClipBox& bounds);

// Selects the first state of the chain the display's device allows; the
// state chosen, or 0 when it allows none of them (the callers warn).
int32_t selectRenderState(DD7Direct3D* display, std::initializer_list<int32_t> chain);

// ---- Render items

class RenderItem {
public:
    virtual ~RenderItem() = default;
    RenderItem(const RenderItem&) = delete;
    RenderItem& operator=(const RenderItem&) = delete;

    virtual const char* kindName() const = 0;
    virtual void draw(DD7Direct3D* display, platform::Direct3DDevice* device) = 0;

    // The link of whichever list of the RenderList holds the item.
    RenderItem* next = nullptr;

protected:
    RenderItem() = default;
    // Construction protocol: geometry goes onto the display's drawn stack
    // and draws at once; text joins the queue.
    void drawNow(DD7Direct3D* display);
    void queue(DD7Direct3D* display);
};

class RenderItem_Sprite : public RenderItem {
public:
    // `layerLights` (four, or null for none) and the top corner light are
    // copied; the animation gains a reference.
    RenderItem_Sprite(DD7Direct3D* display, const Point& position, SpriteAnimation* animation, SpriteFrame* frame,
                      const LayerLight* layerLights, float alpha, bool ghost, const CornerLights* cornerLights,
                      const Rect& clip);
    ~RenderItem_Sprite() override;
    const char* kindName() const override { return "Sprite"; }
    void draw(DD7Direct3D* display, platform::Direct3DDevice* device) override;

    int32_t x, y;
    SpriteAnimation* animation;
    SpriteFrame* frame;
    LayerLight lights[SpriteFrame::layerCount];
    float alpha;
    uint8_t ghost;
    float light[3];
    Rect clip;
};

// Two pulsing corner brackets on opposite corners of a box.
class RenderItem_HiliteBox : public RenderItem {
public:
    RenderItem_HiliteBox(DD7Direct3D* display, float size, const float box[6], uint32_t colour, const Point& offset,
                         const Projection& projection, const Rect& clip);
    const char* kindName() const override { return "HiliteBox"; }
    void draw(DD7Direct3D* display, platform::Direct3DDevice* device) override;
    // The pulse phase shared by every highlight box.
    static double phase;

    float size;
    float box[6];
    uint32_t colour;
    float offsetX, offsetY;
    Projection projection;
    Rect clip;
};

// The twelve edges of a box's projection.
class RenderItem_Box3D : public RenderItem {
public:
    RenderItem_Box3D(DD7Direct3D* display, const float box[6], uint32_t colour, const Point& offset,
                     const Projection& projection, const Rect& clip);
    const char* kindName() const override { return "Box3D"; }
    void draw(DD7Direct3D* display, platform::Direct3DDevice* device) override;

    float box[6];
    uint32_t colour;
    float offsetX, offsetY;
    Projection projection;
    Rect clip;
};

class RenderItem_TextureRect : public RenderItem {
public:
    // `source` in texture pixels, or null for the whole image.
    RenderItem_TextureRect(DD7Direct3D* display, const Rect& target, uint32_t colour, DD7Texture* texture,
                           const Rect* source, int32_t flags, const Rect& clip);
    const char* kindName() const override { return "TextureRect"; }
    void draw(DD7Direct3D* display, platform::Direct3DDevice* device) override;

    Rect target;
    uint32_t colour;
    DD7Texture* texture;
    float scale[4];
    int32_t flags;
    Rect clip;
};

class RenderItem_FlatRect : public RenderItem {
public:
    // Flags: bit 0 translucent, bit 1 additive.
    RenderItem_FlatRect(DD7Direct3D* display, const Rect& rect, uint32_t colour, int32_t flags, const Rect& clip);
    const char* kindName() const override { return "FlatRect"; }
    void draw(DD7Direct3D* display, platform::Direct3DDevice* device) override;

    Rect rect;
    uint32_t colour;
    int32_t flags;
    Rect clip;
};

class RenderItem_TextureTrig : public RenderItem {
public:
    // `texels`: six texture pixel coordinates (x, y per corner) or null.
    RenderItem_TextureTrig(DD7Direct3D* display, const float points[3][3], const uint32_t colours[3],
                           DD7Texture* texture, const float* texels, int32_t flags, const Rect& clip);
    const char* kindName() const override { return "TextureTrig"; }
    void draw(DD7Direct3D* display, platform::Direct3DDevice* device) override;

    float points[3][3];
    uint32_t colours[3];
    DD7Texture* texture;
    float uv[3][2];
    int32_t flags;
    Rect clip;
};

class RenderItem_FlatTrig : public RenderItem {
public:
    RenderItem_FlatTrig(DD7Direct3D* display, const float points[3][3], const uint32_t colours[3], int32_t flags,
                        const Rect& clip);
    const char* kindName() const override { return "FlatTrig"; }
    void draw(DD7Direct3D* display, platform::Direct3DDevice* device) override;

    float points[3][3];
    uint32_t colours[3];
    int32_t flags;
    Rect clip;
};

class RenderItem_FlatLine : public RenderItem {
public:
    RenderItem_FlatLine(DD7Direct3D* display, const Point& from, const Point& to, uint32_t colour, int32_t flags,
                        const Rect& clip);
    const char* kindName() const override { return "FlatLine"; }
    void draw(DD7Direct3D* display, platform::Direct3DDevice* device) override;

    int32_t fromX, fromY, toX, toY;
    uint32_t colour;
    int32_t flags;
    Rect clip;
};

// Text, drawn at the end of the frame.
class RenderItem_String : public RenderItem {
public:
    static constexpr int32_t maxCharacters = 5450;

    RenderItem_String(DD7Direct3D* display, DD7Font* font, const Point& position, uint32_t colour, const String& text,
                      const Rect& clip);
    const char* kindName() const override { return "String"; }
    void draw(DD7Direct3D* display, platform::Direct3DDevice* device) override;

    DD7Font* font;
    int32_t x, y;
    uint32_t colour;
    String text;
    Rect clip;
};

// ---- The list

class RenderList {
public:
    RenderList() = default;
    // Frees every item.
    ~RenderList();
    RenderList(const RenderList&) = delete;
    RenderList& operator=(const RenderList&) = delete;

    // Starts the depth state of a frame and clears its rectangles; forgets
    // the kind drawn last and the current render state.
    void beginFrame(DD7Direct3D* display, const RectList& rects);
    // Frees the drawn items, then draws and frees the queued text. False
    // when the display is the primary one and nothing was queued.
    bool flush(DD7Direct3D* display);
    // A small white arrow at the display's cursor position.
    void drawCursorMark(DD7Direct3D* display);
    // Frees every item without drawing.
    void clear();

    void pushDrawn(RenderItem* item);
    void enqueue(RenderItem* item);

    // First and last queued text items, the drawn stack (newest first) and
    // the number of text items queued this frame.
    RenderItem* first = nullptr;
    RenderItem* drawn = nullptr;
    RenderItem* last = nullptr;
    int32_t count = 0;
};
