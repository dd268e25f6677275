#pragma once
// Light: a point light placed on the map or riding on another entity (a
// muzzle flash on a shooter, a glow on a projectile). The World keeps every
// light in its list and, each time the map renderer asks which lights touch
// the view, follows riding lights along with their carriers, finishes the
// ones whose carrier is gone and culls the rest by their bounds.
//
// Only what that light pass reads is here: the switches, the radius, the
// alive and attached flags, the carrier's remembered sprite and the attach
// frame. The light's record, its colour at a point and its flicker belong
// to the full light class and are added with it.
#include <cstdint>

#include "game/entity/entity.h"

class Light : public Entity {
public:
    // The frame relative to the carrier; identity at position 0.
    Matrix3 attachFrame;
    uint8_t onOff = 1;         // "On/Off switch": lit (ignored while nightOnly)
    uint8_t nightOnly = 0;     // "Night Only": lit exactly while the World is darker than 0.8
    float radius = 2.0f;       // "Radius (meters)": reach in world units
    uint8_t alive = 1;         // cleared when the carrier is gone; the World then destroys the light
    uint8_t attachedFlag = 0;  // rides on the entity of the "Attached" link
    // The carrier's sprite when the light was attached: a carrier that
    // changes into something else (a projectile into its impact) puts it out.
    String attachedSprite;

    Light();

    // Box of the light's reach: position minus and plus the radius.
    void getBounds(Vec3& low, Vec3& high) const;
    // Moves the light with its carrier (the attach frame taken through the
    // carrier's frame); a carrier that is gone, off the map or showing
    // another sprite puts the light out (goOut).
    void updateAttachment();
    // Switch, night-only and alive flags all cleared.
    void goOut();

    void setAttachFrame(const Matrix3& frame) override { attachFrame = frame; }
    // Rides on the entity from now on and remembers its sprite.
    void setLinkedHandle(EntityHandle handle) override;
    bool isLight() override { return true; }
    float lightRadiusSquared() const override { return radius * radius; }
};
