/*
 * Answers whether an actor may use an item, and gives the reason when it may not. The checks run
 * in order: art for the item in the current posture, requirements, then breakage; the first to
 * fail decides the answer. Passing them leaves flags 0 and no key.
 */
#include "game/core/character_sprite.h"
#include "game/entity/actor/actor.h"
#include "game/entity/usable/weapon_mode.h"

ActionResult Actor::canUseItem(EntityHandle item) {
    ActionResult out;
    out.flags = 0;
    out.thing = item;
    out.user = selfHandle;
    Entity* e = item.getEntity();
    if (!CharacterSprite::hasArt(itemType, e->itemType, posture)) {
        out.flags = ActionResult::refused;
        out.reasonKey = "itemNotAllowed";
        return out;
    }
    std::vector<NamedValue> unmet;
    if (e->isWeapon()) {
        // Bracing steadies a heavy weapon for a standing shooter: two
        // points of strength toward its requirement.
        const String& skill = e->currentMode().weaponSkill;
        const bool braced = isStanding() && attributes.current.perks[Perks::bracing] != 0 &&
                            (skill == "bigGuns" || skill == "energyWeapons");
        // The bonus goes on a copy, so a strength of 5 is tested as 7 while the actor's own block
        // stays at 5.
        Attributes tested = attributes.current;
        if (braced) tested.stats[Stats::strength] += 2;
        e->checkRequirements(tested, unmet);
    } else {
        e->checkRequirements(attributes.current, unmet);
    }
    if (!unmet.empty()) {
        out.flags = ActionResult::refused;
        out.reasonKey = "badRequirements";
        return out;
    }
    if (e->isBroken()) {
        out.flags = ActionResult::refused;
        out.reasonKey = "brokenItem";
    }
    return out;
}
