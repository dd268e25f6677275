/*
 * Ties the wearer's sprite to the armour worn. Both equip hooks let Collectable handle the effect
 * and use beenApplied to decide whether the picture changes too, then go through dress, which
 * picks the sprite file from the wearer's gender, its own item type and the armour kind.
 */
#include "model/entity/usable/armour.h"

#include <vector>

#include "model/core/character_sprite.h"
#include "model/world/world.h"

Armour::ClassTypeArmour Armour::classType;

Entity* Armour::ClassTypeArmour::create(bool addToWorld) {
    if (addToWorld) return Armour::create();
    return new Armour();
}

Armour::Armour() { className = "Armour"; }

Armour* Armour::create() { return createInWorld<Armour>(); }

void Armour::stream(EntityStream& s) {
    s.beginClassGroup("Armour");
    s.beginGroup("Armour");
    if (s.mode == EntityStream::Exchange || s.mode == EntityStream::Describe) {
        const std::vector<String> allowed(std::begin(kinds), std::end(kinds));
        s.fieldChoice("Armour Type", &itemType, String("Armour"), allowed, 100, ClassField);
    }
    Collectable::stream(s);
}

void Armour::dress(Entity& wearer, const String& kind) {
    // The sprite change selects the default sequence: what the wearer was
    // doing restarts in the new picture.
    const String shown = wearer.sequenceName;
    // The itemType here is the wearer's, while kind carries the armour's; an empty kind asks for
    // the undressed sprite.
    wearer.setSprite(CharacterSprite::fileName(wearer.genderName(), wearer.itemType, kind));
    wearer.selectSequence(shown);
}

void Armour::onEquip(EntityHandle wearer, int32_t place) {
    Collectable::onEquip(wearer, place);
    // Tested after the base call, which settles whether the effect is on.
    if (!beenApplied) return;
    if (Entity* actor = wearer.getEntity(); actor && actor->isActor()) dress(*actor, itemType);
}

void Armour::onUnequip(EntityHandle wearer) {
    // Tested before the base call, so armour that never took effect does not undress a wearer.
    if (!beenApplied) return;
    Collectable::onUnequip(wearer);
    if (Entity* actor = wearer.getEntity(); actor && actor->isActor()) dress(*actor, String());
}
