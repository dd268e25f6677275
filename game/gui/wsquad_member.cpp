// The squad member button.
#include "game/gui/wsquad_member.h"

WSquadMember::WSquadMember(WWindow* parent, const Rect& rect, int32_t slot, WMapWindow* mapView)
    : WWindow(parent, rect), mapView_(mapView), slot_(slot) {}

WSquadMember::~WSquadMember() = default;

// The flash restarts from its first phase.
void WSquadMember::flashAlert() {
    flash1On_ = 1;
    flash1Count_ = 0;
}

void WSquadMember::flashNotice() {
    flash2On_ = 1;
    flash2Count_ = 0;
}
