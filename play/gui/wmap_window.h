#pragma once
// The window that shows the World's map and knows which player looks at
// it: the selection queries every window of play asks, the camera (clamped
// to the map, with the sound listener behind it), scrolling by keys and at
// the screen edges in 67 ms steps that move the pixels already on screen,
// and the rubber-band selection. Selecting writes the local members'
// selected flags on this peer only: interface state, never a record.
#include <array>
#include <cstdint>

#include "model/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/gui/wwindow.h"
#include "morvane/image/color.h"
#include "morvane/time/time_manager.h"

class Client;
class Cursor;
class Entity;
class Player;
class World;

class WMapWindow : public WWindow {
public:
    enum Direction { Up, Down, Left, Right };
    static constexpr int32_t scrollIntervalMs = 67;
    static constexpr float scrollStep = 2.0f;
    // A band wider or higher than this is a selection, not a click.
    static constexpr int32_t clickSize = 15;
    // The listener sits 5 units behind the camera along the view axis.
    static inline const Vec3 viewAxis{0.57735026f, -0.57735026f, 0.57735026f};
    static inline const Color bandColour{0, 255, 0, 255};

    // Adds itself to the root window and gives the map's view its rectangle.
    WMapWindow(WWindow* root, Client* client, const Rect& rect);
    ~WMapWindow() override;

    // The World's player whose id is the client's player id, cached; null
    // without a World or a client.
    Player* getPlayer();
    // Replaces the cached player; null looks it up again next time.
    void setPlayer(Player* player) { player_ = player; }
    // The first selected living member; null handle when none.
    EntityHandle getCurrentActor();
    // The selected living member when there is exactly one.
    EntityHandle getSingleSelected();
    bool hasSeveralSelected();
    // In real time and for a valid handle with index != 0: flips the
    // entity's selected flag (toggle) or makes it the only one selected.
    virtual void selectEntity(EntityHandle entity, bool toggle);
    // Order 15 to each selected living member, in real time only.
    void setAccuracy(uint32_t value);

    void setKeyScroll(Direction d, bool on);
    void setEdgeScroll(Direction d, bool on);
    void stopKeyScroll();
    // Arms the 67 ms timer while a latched key or edge flag is set,
    // disarms it otherwise.
    void updateScrollTimer();
    // One scroll step (the timer's callback).
    void scrollTick(Event* event);
    // The edge scroll cursor of the game cursor set, or null.
    Cursor* scrollCursor() const;

    // Moves the camera (x and z clamped so that the view stays over the
    // map, y kept); see the pixel move in the source.
    void setCamera(const Vec3& position);
    // The camera nearest the position whose view of the ground plane lies
    // within the map's bounds: the window's corners, projected onto the
    // ground, stay inside them (the map's middle on an axis where the map
    // is narrower than the view).
    Vec3 clampedCamera(const Vec3& position) const;
    // World units to window pixels.
    Point worldToScreen(const Vec3& world) const;
    // Invalidates the band's four one-pixel edges.
    void drawBand();
    bool bandIsLarge() const { return band_.right - band_.left > clickSize || band_.bottom - band_.top > clickSize; }
    bool bandExists() const { return band_.left < band_.right && band_.top < band_.bottom; }
    const Rect& band() const { return band_; }
    bool isDragging() const { return dragging_ != 0; }
    const PeriodicTimer& scrollTimer() const { return scrollTimer_; }
    const Vec3& direction(Direction d) const { return directions_[size_t(d)]; }
    uint8_t keyFlag(Direction d) const { return keyScroll_[size_t(d)]; }
    uint8_t latchedFlag(Direction d) const { return latched_[size_t(d)]; }
    uint8_t edgeFlag(Direction d) const { return edgeScroll_[size_t(d)]; }
    Client* client() const { return client_; }

    void draw(DrawContext& dc) override;
    void onTick() override;
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;
    void onResized() override;

protected:
    // The World whose map this window shows, or null.
    static World* world();
    // The World's map is there and loaded.
    static bool mapLoaded();
    // Whether the view's renderer redraws whole frames.
    static bool wholeFrames();
    void setViewRect();
    // Redraws the player's members (and `also`), whose selection markers
    // may have come or gone.
    void redrawSelection(Entity* also = nullptr);
    // Whether the map's render can draw this frame (true without one).
    static bool canDraw();

    Client* client_ = nullptr;
    Player* player_ = nullptr;
    std::array<uint8_t, 4> keyScroll_{};
    std::array<uint8_t, 4> edgeScroll_{};
    std::array<uint8_t, 4> latched_{};
    PeriodicTimer scrollTimer_;
    std::array<Vec3, 4> directions_;
    uint8_t dragging_ = 0;
    Point press_{0, 0};
    Rect band_{-1, -1, -1, -1};
    Point lastMouse_{0, 0};
};
