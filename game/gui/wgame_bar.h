#pragma once
// The game bar: the 128-pixel strip along the bottom of the window of play.
// The root window creates it and gives it the full width; its picture, 800
// pixels wide, stands centred in the strip.
#include <array>
#include <cstdint>
#include <vector>

#include "game/world/entity_handle.h"
#include "morvane/core/geometry.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"

class Client;
class ImageZAR;
class WGameWorld;
class WSquadMember;

// A map point in the minimap's units (world units × 4, truncated).
struct MinimapPoint {
    int32_t x = 0, y = 0, z = 0;
    bool operator==(const MinimapPoint&) const = default;
};

class WGameBar : public WWindow {
public:
    static constexpr int32_t barHeight = 128;
    static constexpr int32_t pictureWidth = 800;
    static constexpr const char* backgroundName = "gui/back/game_bar_long";

    WGameBar(WWindow* parent, Client* client, const Rect& rect, WGameWorld* mapView);
    ~WGameBar() override;

    // The picture at a = (width - 800) / 2; black left and right of it.
    void draw(DrawContext& dc) override;
    // Every click on the bar stays there, never reaching the map.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;

    // Switches the small panel between the minimap and the text log.
    void toggleMapText();
    // "* " + text as a new line of the text log; with the show-box flag
    // also a message box with the text.
    void addLogLine(const String& text, bool showBox);
    // As addLogLine, only while the bar's current actor is the local
    // player's; the entity is not consulted.
    void addEntityLogLine(EntityHandle entity, const String& text, bool showBox);
    // Marks the point on the minimap in the colour.
    void markMinimap(const MinimapPoint& point, const Vec3& colour);

    // The six squad member buttons, null until made.
    std::array<WSquadMember*, 6>& squadMembers() { return squadMembers_; }
    bool textLogShown() const { return textLogShown_ != 0; }
    const std::vector<String>& logLines() const { return logLines_; }
    struct Mark {
        MinimapPoint point;
        Vec3 colour;
    };
    const std::vector<Mark>& marks() const { return marks_; }

    int32_t pictureLeft() const { return (width() - pictureWidth) / 2; }
    ImageZAR* background() const { return background_.get(); }
    Client* client() const { return client_; }
    WGameWorld* mapView() const { return mapView_; }

private:
    RefPtr<ImageZAR> background_;
    Client* client_ = nullptr;
    WGameWorld* mapView_ = nullptr;
    std::array<WSquadMember*, 6> squadMembers_{};
    uint8_t textLogShown_ = 0;
    std::vector<String> logLines_;
    std::vector<Mark> marks_;
};
