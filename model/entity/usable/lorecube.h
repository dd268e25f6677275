#pragma once
// Lorecube: a recorded-message disk. Reading it uploads its text and title
// from the speech dictionary into the World's list of uploaded texts (what
// the wrist computer lists), once per title; it reports only through the
// result of the use and is not used up.
#include <cstdint>

#include "model/entity/usable/collectable.h"

class Lorecube : public Collectable {
public:
    class ClassTypeLorecube : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Lorecube"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeLorecube classType;

    String textLabel;  // "Text Label": key of the text in the speech dictionary

    Lorecube();
    static Lorecube* create();

    void stream(EntityStream& s) override;
    void reset() override;

    String useVerb() override { return String("read"); }
    bool isUsableObject() override { return true; }
    ItemCategory itemCategory() override { return ItemCategory::Miscellaneous; }
    // "InfoUploaded", "AlreadyUploaded" (a text of that title is listed) or
    // "NoInfo" (no text), all without flags; 0x80 for a user that is neither
    // an actor nor alive.
    ActionResult use(EntityHandle user, EntityHandle target) override;
    const ClassType& getClassType() const override { return classType; }
};
