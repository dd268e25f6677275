#pragma once
// Overlay: a one-shot animation played over another entity (a muzzle flash,
// a hit spark, a puff of smoke) and removed when its sequence ends. It is
// made only by the entity it belongs to (Entity::attachOverlay), rides on it
// through its "Attached" link, and is skipped by the map's searches, so it
// never blocks, is never picked and never counts as a thing in the way.
#include <cstdint>

#include "model/entity/entity.h"

class Overlay : public Entity {
public:
    class ClassTypeOverlay : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Overlay"); }
        // Made only by its owner and stored inside it.
        int32_t flags() const override { return 2; }
    };
    static ClassTypeOverlay classType;

    uint8_t isCurrent = 0;  // "isCurrent": playing

    Overlay();

    // An Overlay made in the World's table, reset and with its parts made;
    // null when the table takes no more.
    static Overlay* create();

    void stream(EntityStream& s) override;
    void reset() override;
    // The animation is over: the overlay removes itself.
    void onSequenceEnd() override;
    void think() override;
    // Sound events of the overlay's sequence are ignored.
    void playSoundEvent(int32_t) override {}
    bool isEffect() override { return true; }
    bool isOverlayPlaying() override { return isCurrent != 0; }
    // Starts the overlay at the frame with the sprite's sequence named
    // sequenceName + "Overlay"; without it the overlay ends at once.
    void attachOverlay(const String& sprite, const String& sequenceName, const Matrix3& frame) override;
    const ClassType& getClassType() const override { return classType; }

private:
    void start(const String& sprite, const String& sequenceName, const Matrix3& frame);

    // Set while the overlay starts: a sprite whose "default" program begins
    // with the attach code would otherwise restart it without end.
    uint8_t starting_ = 0;
};
