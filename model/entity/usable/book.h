#pragma once
// Book: read once to raise one skill of the reader. The gain shrinks as the
// skill grows (a third of what is left to 100, at most 15), readers with
// the "comprehension" perk get half as much again of the whole new value,
// and reading uses up one book of the stack.
#include <cstdint>

#include "model/entity/usable/collectable.h"

class Book : public Collectable {
public:
    class ClassTypeBook : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Book"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeBook classType;

    static constexpr int32_t maxGain = 15;

    String skillEffected{"smallGuns"};  // "Skill Effected": a skill name

    Book();
    static Book* create();

    void stream(EntityStream& s) override;
    void reset() override;

    String useVerb() override { return String("read"); }
    bool isConsumedOnUse() override { return true; }
    bool isUsableObject() override { return true; }
    ItemCategory itemCategory() override { return ItemCategory::Consumables; }
    // Teaches the living actor that reads it (0x80 for any other user) and
    // uses up one book; the target is not read.
    ActionResult use(EntityHandle user, EntityHandle target) override;
    const ClassType& getClassType() const override { return classType; }

    // The skill's new value after reading at value s.
    static int32_t taughtValue(int32_t s, bool comprehension);
};
