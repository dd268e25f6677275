#pragma once
// One of the six squad buttons along the top of the game bar: the member of
// its slot with a three-line health bar and its name, selected or not, and
// the two short colour flashes through which the World's notifications
// draw attention to that member. A left click selects the member or makes
// it the target of a pending skill or item use; a right click centres the
// view on it and tells the mission script.
#include <cstdint>

#include "model/world/entity_handle.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"
#include "morvane/time/time_manager.h"

class ImageZAR;
class WMapWindow;

class WSquadMember : public WWindow {
public:
    static constexpr int32_t barPixels = 67;
    static constexpr int32_t flashMs = 150;
    // Toggles of one flash: three lit phases.
    static constexpr int32_t flashToggles = 6;
    static constexpr int32_t alertQuietMs = 20000;
    static constexpr int32_t noticeQuietMs = 10000;
    static constexpr uint8_t lineAlpha = 170;
    static inline const Rect barRect{7, 20, 75, 24};
    static inline const Vec3 alertColour{2.0f, 0.5f, 0.5f};
    static inline const Vec3 noticeColour{1.5f, 2.0f, 1.5f};
    static inline const Vec3 overHealedColour{100.0f / 255.0f, 250.0f / 255.0f, 100.0f / 255.0f};

    WSquadMember(WWindow* parent, const Rect& rect, int32_t slot, WMapWindow* mapView);
    // Takes its timers out of the time manager.
    ~WSquadMember() override;

    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }
    void onTick() override;
    bool onMousePress(const Point& p, uint8_t button, uint16_t modifiers) override;

    // The red flash: the member was hurt. It stops a green flash and keeps
    // green ones away for 20 s.
    void flashAlert();
    // The green flash: something about the member changed; nothing while a
    // red flash or a quiet time runs, and 10 s of quiet after it.
    void flashNotice();

    // The game bar stores the player's member of this slot on every tick.
    EntityHandle member;

    int32_t slot() const { return slot_; }
    WMapWindow* mapView() const { return mapView_; }
    bool alertOn() const { return flash1On_ != 0; }
    bool noticeOn() const { return flash2On_ != 0; }
    int32_t alertCount() const { return flash1Count_; }
    int32_t noticeCount() const { return flash2Count_; }
    bool alertRunning() const { return flash1Timer_.isArmed(); }
    bool noticeRunning() const { return flash2Timer_.isArmed(); }
    bool quietRunning() const { return quietTimer_.isArmed(); }
    int32_t barLength() const { return barLength_; }
    const Vec3& barColour() const { return barColour_; }
    bool isSelected() const { return selected_ != 0; }
    bool isDead() const { return dead_ != 0; }
    const String& shownName() const { return shownName_; }

private:
    void flash1Tick(Event* event);
    void flash2Tick(Event* event);

    RefPtr<ImageZAR> upImage_;
    RefPtr<ImageZAR> downImage_;
    WMapWindow* mapView_ = nullptr;
    String name_;
    String shownName_;
    uint8_t selected_ = 0;
    uint8_t dead_ = 0;
    int32_t barLength_ = -1;
    int32_t slot_ = 0;
    Vec3 barColour_{0.0f, 1.0f, 0.0f};
    uint8_t flash1On_ = 0;
    int32_t flash1Count_ = 0;
    PeriodicTimer flash1Timer_;
    uint8_t flash2On_ = 0;
    int32_t flash2Count_ = 0;
    PeriodicTimer flash2Timer_;
    PeriodicTimer quietTimer_;
    uint8_t rebuildTooltip_ = 1;
};
