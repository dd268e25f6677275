#pragma once
// GenericItem: an item with no behaviour of its own (quest objects, junk);
// it is carried, stacked, traded and tested for by its Tag Name. Keys: a
// generic item used on a door or container. It only passes the use on to
// the target with itself as the way in: the lock's own key test looks at
// the user's hands, so a key opens only while it is held.
#include <cstdint>

#include "model/entity/usable/collectable.h"

class GenericItem : public Collectable {
public:
    class ClassTypeGenericItem : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("GenericItem"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeGenericItem classType;

    GenericItem();
    static GenericItem* create();

    ItemCategory itemCategory() override { return ItemCategory::Miscellaneous; }
    const ClassType& getClassType() const override { return classType; }
};

class Keys : public GenericItem {
public:
    class ClassTypeKeys : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Keys"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeKeys classType;

    Keys();
    static Keys* create();

    String useVerb() override { return String("useOn"); }
    bool isUsedOnTarget() override { return true; }
    bool isUsableObject() override { return true; }
    // The target's own use by the same user, through this key; its result
    // unchanged.
    ActionResult use(EntityHandle user, EntityHandle target) override;
    const ClassType& getClassType() const override { return classType; }
};
