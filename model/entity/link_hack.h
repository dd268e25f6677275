#pragma once
// LinkHack: an entity class whose record declares one field of nearly every
// kind (and a nested record), so that writing, reading, describing and
// dumping one exercises the whole entity stream. It is a registered class
// like any other, the last one, and its schema replaces the entity schema
// entirely: a LinkHack streams only its own fields.
#include <cstdint>
#include <vector>

#include "model/entity/entity.h"

// The nested record of LinkHack: one int under its own heading.
class TestClass : public EntityStreamStruct {
public:
    int32_t test = 3089;
    void stream(EntityStream& s) override;
};

class LinkHack : public Entity {
public:
    class ClassTypeLinkHack : public Entity::ClassType {
    public:
        // With addToWorld: in the World's table, reset, parts made.
        Entity* create(bool addToWorld) override;
        String name() const override { return String("LinkHack"); }
        int32_t flags() const override { return 0; }
    };
    static ClassTypeLinkHack classType;

    int32_t test = 0;
    bool btest = false;
    float rtest = 0.0f;
    Vec3 ctest;
    ColourLayer sgtest;
    String sttest;
    String sprtest;
    std::vector<StreamChoice> invtest;
    String lsttest;
    TestClass structTest;
    Rect r2Test;
    Matrix3 frameTest = zeroFrame();
    QualifiedNumber qualifiedNumber{0, 1, 1};
    StreamPlayer player{1, 0};

    LinkHack();

    void reset() override;
    const ClassType& getClassType() const override { return classType; }
    void stream(EntityStream& s) override;

    // The declared default of "frameTest": every value zero.
    static Matrix3 zeroFrame();
};
