#pragma once
// Ambient: a looping positioned sound a mission places (wind, a generator's
// hum). On loading it hands its sound to the sound manager under its table
// index and stops it at once: the manager's listener update starts a looping
// positioned sound whenever the listener comes within its far radius, so
// only the nearest few ever play.
#include "model/entity/entity.h"

class Ambient : public Entity {
public:
    class ClassTypeAmbient : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Ambient"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeAmbient classType;

    // The sound manager's type of a positioned sound that outlives its sample.
    static constexpr int32_t soundType = 5;

    String soundFile;        // "Sound File"
    float minRadius = 0.0f;  // "Min Radius": full volume within
    float maxRadius = 0.0f;  // "Max Radius": silent beyond

    Ambient();
    // In the World's table, reset; null when the table takes no more.
    static Ambient* create();

    void stream(EntityStream& s) override;
    void reset() override;
    // Registers the sound, stopped.
    void postLoad() override;
    // Drops the sound's record.
    void destroy() override;
    const ClassType& getClassType() const override { return classType; }
};
