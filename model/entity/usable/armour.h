#pragma once
// Armour: an item worn in the armour place that changes how its wearer is
// drawn. Its kind is the entity's "Item Type" ("Leather", "Power" ...),
// which is also the armour part of the character sprite file names, so
// wearing it swaps the wearer's sprite for the one dressed in that kind and
// taking it off swaps back to the undressed one.
#include <cstdint>

#include "model/entity/usable/collectable.h"

class Armour : public Collectable {
public:
    class ClassTypeArmour : public Entity::ClassType {
    public:
        Entity* create(bool addToWorld) override;
        String name() const override { return String("Armour"); }
        int32_t flags() const override { return 1; }
    };
    static ClassTypeArmour classType;

    // The armour kinds the editor offers; the last three are worn by one
    // faction, one race and mutants.
    static constexpr const char* kinds[] = {"None", "Leather", "Metal", "Environmental", "Power",
                                            "Raider", "Zadide", "Skarn", "Mutant"};

    Armour();
    static Armour* create();

    // "Armour Type" (the Item Type) is offered to the editor only; files
    // keep it as "Item Type".
    void stream(EntityStream& s) override;

    bool isArmour() override { return true; }
    ItemCategory itemCategory() override { return ItemCategory::WeaponsAndGear; }
    // The effect (armour place only), then, once it is on, the wearer's
    // sprite dressed in this kind, its sequence restarted.
    void onEquip(EntityHandle wearer, int32_t place) override;
    // Only when the effect was on: takes it back and undresses the sprite.
    void onUnequip(EntityHandle wearer) override;
    const ClassType& getClassType() const override { return classType; }

private:
    // The wearer's sprite for the armour kind, its sequence kept.
    static void dress(Entity& wearer, const String& kind);
};
