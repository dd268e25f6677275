// The character screen's editing operations: what its statistic, skill,
// trait, header, perk and level buttons change in the screen's copy of the
// character. Each describes the line it was called for; the rules of what
// may change come with the editing rules.
#include "game/core/attributes.h"
#include "wcharacter.h"

void WCharacter::changeStat(const String& key, int32_t delta) {
    (void)delta;
    describe(key);
}

void WCharacter::onTagSkill(const String& key) { describe(key); }

void WCharacter::onSkillLine(int32_t i) {
    if (i < 0 || i >= Skills::count) return;
    describe(String(Skills::names[i]));
}

void WCharacter::changeSkill(int32_t delta) {
    (void)delta;
    const int32_t i = selectedSkill();
    if (i < 0 || i >= Skills::count) return;
    describe(String(Skills::names[i]));
}

void WCharacter::onSkillUp(bool allPoints) {
    (void)allPoints;
    changeSkill(1);
}

void WCharacter::onSkillDown() { changeSkill(-1); }

void WCharacter::onTagTrait(int32_t index) {
    if (index < 0 || index >= OTraits::count) return;
    describe(String(OTraits::names[index]));
}

void WCharacter::onRace() { showActor(); }

void WCharacter::onName() { showActor(); }

void WCharacter::onSex() { showActor(); }

void WCharacter::onAgePlus() { refreshHeader(); }

void WCharacter::onAgeMinus() { refreshHeader(); }

bool WCharacter::grantPerks() { return true; }

void WCharacter::onLevelUp() { refreshAll(); }

void WCharacter::onLevelDown() { refreshAll(); }

bool WCharacter::validate() { return true; }
