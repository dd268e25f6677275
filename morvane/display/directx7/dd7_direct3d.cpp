/*
 * Keeps a shared map from displays to their Direct3D sides, without owning either: registering a
 * display again replaces its entry, a null display is never entered, and an unknown one gives
 * null.
 */
#include "morvane/display/directx7/dd7_direct3d.h"

#include <map>

DD7Direct3D::DD7Direct3D(Host& host) : host_(host) {}

DD7Direct3D::~DD7Direct3D() { renderList.clear(); }

namespace {

std::map<const Display*, DD7Direct3D*>& registry() {
    static std::map<const Display*, DD7Direct3D*> r;
    return r;
}

}  // namespace

void registerDD7Direct3D(Display* display, DD7Direct3D* direct3D) {
    if (display) registry()[display] = direct3D;
}

void unregisterDD7Direct3D(Display* display) { registry().erase(display); }

DD7Direct3D* dd7Direct3DOf(const Display* display) {
    auto it = registry().find(display);
    return it == registry().end() ? nullptr : it->second;
}
