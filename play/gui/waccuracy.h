#pragma once
// The accuracy popup of the game bar: four thresholds, each in the colour
// hit chances of that size are drawn in. A choice orders the selected
// members' sentry accuracy; any press closes the popup.
#include <cstdint>

#include "morvane/gui/wpicture.h"
#include "morvane/image/color.h"

class WMapWindow;

// The colour of a hit chance in percent, opaque, stored blue, green, red,
// alpha.
Color accuracyColour(int32_t percent);

class WAccuracy : public WPicture {
public:
    static constexpr const char* imageName = "gui/back/accuracy";
    struct Choice {
        const char* caption;
        Rect rect;
        int32_t threshold;
    };
    static constexpr Choice choices[4] = {{"95%", {6, 10, 38, 23}, 95},
                                          {"66%", {6, 24, 38, 37}, 66},
                                          {"33%", {6, 38, 38, 51}, 33},
                                          {"1%", {6, 52, 38, 65}, 1}};

    // Takes the mouse at once; the map view is not owned.
    WAccuracy(WWindow* parent, WMapWindow* mapView, const Point& position);
    ~WAccuracy() override;

    // Outside the buttons: closes (0x10), nothing sent.
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;

    WMapWindow* mapView() const { return mapView_; }

private:
    // A button's press: its threshold (the button's id) to the selection,
    // then closes.
    void choose(Event* event);

    WMapWindow* mapView_ = nullptr;
};
