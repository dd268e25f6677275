#pragma once
// The game bar: the 128-pixel strip along the bottom of the window of play.
// The root window creates it and gives it the full width; its picture, 800
// pixels wide, stands centred in the strip.
#include <cstdint>

#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"

class Client;
class ImageZAR;
class WGameWorld;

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

    int32_t pictureLeft() const { return (width() - pictureWidth) / 2; }
    ImageZAR* background() const { return background_.get(); }
    Client* client() const { return client_; }
    WGameWorld* mapView() const { return mapView_; }

private:
    RefPtr<ImageZAR> background_;
    Client* client_ = nullptr;
    WGameWorld* mapView_ = nullptr;
};
