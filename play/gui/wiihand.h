#pragma once
// The weapon hands of the game bar. Each WIIHand mirrors, every frame, the
// item in one hand of the selected character: its picture, fire mode,
// action-point cost, magazine gauge, whether it can be used, whether this
// is the active hand, and an invisible aimed-shot toggle over the mark in
// the slot's corner. Clicks arrive on the release, with the released
// button; a drag posts only the drop, even back onto the slot itself. The
// game bar receives both and sends the orders; the slot itself sends only
// the aimed-shot switch.
#include <array>
#include <cstdint>

#include "play/gui/wiibase.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wcheck_box.h"

class Client;
class ImageZAR;

// A label-less check box that draws nothing, lets what lies under it show
// and takes its plain rectangle.
class WCheck : public WCheckBox {
public:
    WCheck(WWindow* parent, const Rect& rect, const Callback& onChange);
    ~WCheck() override;

    void draw(DrawContext&) override {}
    bool isTransparent() override { return true; }
    bool hitTest(const Point& p) override { return p.x >= 0 && p.x < width() && p.y >= 0 && p.y < height(); }
};

class WIIHand : public WIIBase {
public:
    // Images in field order.
    enum Image : int32_t { down, up, downGauge, upGauge, downMarkOff, upMarkOff, downMarkOn, upMarkOn, imageCount };
    static inline const Rect toggleRect{117, 47, 138, 66};
    // The count of a stack ("x 3"): left in the fire-mode line, since the
    // item widget's line under the picture ends below the slot.
    static inline const Rect countRect{6, 8, 66, 20};
    // The item picture's band: between the fire-mode line and the cost
    // line, left of the aimed-shot mark. The picture stands pictureInset in
    // from the slot's left edge, so the 3-pixel shift of a lowered slot
    // keeps it inside the band.
    static inline const Rect pictureBand{0, 22, 117, 52};
    static constexpr int32_t pictureInset = 5;
    static constexpr int32_t gaugeLines = 38;
    static inline const Vec3 inactiveColour{0.5f, 0.5f, 0.5f};

    // The slot of hand 0 (left images) or of the other hand (right
    // images), sized to its down image; the hand index is also the window's
    // id, which the game bar reads.
    WIIHand(WWindow* parent, Client* client, const Rect& rect, const Callback& onMouse, const Callback& onDrop,
            int32_t hand);
    ~WIIHand() override;

    // Marks the texts dirty when the actor changed.
    void setActor(EntityHandle actor);
    // The toggle's change: the aimed-shot switch for a weapon whose current
    // fire mode allows aimed shots.
    void onAimedShot(Event* event);
    // The help lines after the item's name.
    void updateHelpText();

    void draw(DrawContext& dc) override;
    Rect pictureBox() const override { return pictureBand; }
    void onTick() override;
    bool onMouseMove(const Point& p, uint16_t modifiers) override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;
    bool onMouseRelease(const Point& p, uint8_t button, uint16_t modifiers) override;

    EntityHandle actor() const { return actor_; }
    const String& modeLabel() const { return modeLabel_; }
    int32_t actionCost() const { return actionCost_; }
    float magazineFraction() const { return fraction_; }
    bool isActive() const { return active_ != 0; }
    bool aimedShot() const { return aimedShot_ != 0; }
    bool isPressed() const { return pressed_ != 0; }
    bool isUsable() const { return usable_ != 0; }
    bool isBroken() const { return broken_ != 0; }
    bool outOfAmmo() const { return outOfAmmo_ != 0; }
    int32_t capacity() const { return capacity_; }
    int32_t modeCount() const { return modeCount_; }
    int32_t hand() const { return hand_; }
    ImageZAR* image(int32_t which) const { return images_[size_t(which)].get(); }
    WCheck* toggle() const { return toggle_; }
    // The image names of a hand, in field order.
    static String imageName(int32_t hand, int32_t which);

protected:
    Rect countBox() const override;
    int32_t countAlignment() const override { return 0; }

private:
    Client* client_ = nullptr;
    String modeLabel_;
    int32_t actionCost_ = 0;
    float fraction_ = -1.0f;
    EntityHandle actor_;
    uint8_t active_ = 0;
    uint8_t aimedShot_ = 0;
    uint8_t pressed_ = 0;
    uint8_t usable_ = 0;
    uint8_t broken_ = 0;
    uint8_t outOfAmmo_ = 0;
    int32_t capacity_ = 0;
    int32_t modeCount_ = 0;
    int32_t hand_ = 0;
    std::array<RefPtr<ImageZAR>, imageCount> images_;
    WCheck* toggle_ = nullptr;
};
