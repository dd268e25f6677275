#pragma once
// Scenary: plain animated scenery a mission places (a flickering sign, a
// turning fan). It has no fields of its own; it only steps its sprite's
// sequence and is drawn always lit.
#include "model/entity/entity.h"

class Scenary : public Entity {
public:
    class ClassTypeScenary : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Scenary"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeScenary classType;

    // Bit of renderFlags the lighting pass reads as always lit.
    static constexpr uint8_t alwaysLit = 0x8;

    Scenary();
    // In the World's table, reset; null when the table takes no more.
    static Scenary* create();

    void reset() override;
    void think() override { stepSequence(); }
    const ClassType& getClassType() const override { return classType; }
};
