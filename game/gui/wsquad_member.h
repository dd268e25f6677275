#pragma once
// One of the six squad buttons along the top of the game bar: the member of
// its slot, and the two short colour flashes through which the World's
// notifications draw attention to that member.
#include <cstdint>

#include "game/world/entity_handle.h"
#include "morvane/gui/wwindow.h"

class WMapWindow;

class WSquadMember : public WWindow {
public:
    WSquadMember(WWindow* parent, const Rect& rect, int32_t slot, WMapWindow* mapView);
    ~WSquadMember() override;

    bool isTransparent() override { return true; }

    // The red flash: the member was hurt.
    void flashAlert();
    // The green flash: something about the member changed.
    void flashNotice();

    // The game bar stores the player's member of this slot on every tick.
    EntityHandle member;

    int32_t slot() const { return slot_; }
    WMapWindow* mapView() const { return mapView_; }
    bool alertOn() const { return flash1On_ != 0; }
    bool noticeOn() const { return flash2On_ != 0; }
    int32_t alertCount() const { return flash1Count_; }
    int32_t noticeCount() const { return flash2Count_; }

private:
    WMapWindow* mapView_ = nullptr;
    int32_t slot_ = 0;
    uint8_t flash1On_ = 0;
    int32_t flash1Count_ = 0;
    uint8_t flash2On_ = 0;
    int32_t flash2Count_ = 0;
};
