// What an actor sounds like: a wave file named from fixed parts (its body,
// its race's kind, its weapon's sound type, the event or the animation),
// played at its position. The sprite program raises the footstep and hit
// events at chosen frames; the actor's own code raises death (0), reload
// (1) and out of ammunition (2).
//
// Every sound but the first death cry plays under the actor's handle index,
// so a new one cuts off its last; all first death cries share key 0. Names
// built from a weapon's data must be plain data names before they are
// opened; a file that is not there plays nothing.
#include "model/core/messages.h"
#include "model/core/game_data.h"
#include "model/core/tables.h"
#include "model/entity/actor/actor.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/file_manager.h"
#include "morvane/sound/sound_manager.h"

namespace {

// Sound types of the sound manager: weapons and attacks, hits and deaths,
// footsteps.
constexpr int32_t weaponSound = 3;
constexpr int32_t bodySound = 4;
constexpr int32_t footSound = 8;
// The map flag under which a walking actor's steps are heard.
constexpr uint8_t audibleStepFlag = 0x10;
// Where the actor's warnings say they come from.
constexpr const char* source = "game/entity/actor/actor";

void play(const Actor& actor, int32_t key, const String& name, int32_t type) {
    const String file = String("sound/") + name + ".wav";
    if (!FileManager::isDataName(file)) return;
    soundManager.playSample3D(key, file, actor.position, Vec3(), 0.0f, 0.0f, false, type);
}

}  // namespace

String Actor::bodySoundName() {
    const int32_t race = attributes.current.traits[Traits::race];
    const bool known = race >= 0 && size_t(race) < gameData.bodyTypes.size();
    const String body = known ? gameData.bodyTypes[size_t(race)] : String();
    if (body == "Light" || body == "Normal" || body == "Heavy") return genderName() + body;
    return body;
}

String Actor::raceSoundKind() {
    const String kind = CombatMessage::physicalType(*this);
    if (kind == "Humanoid") return String("Human");
    if (kind.find(String("Secret")) >= 0) return String("Secret");
    return String("Critter");
}

void Actor::playSoundEvent(int32_t event) {
    if (!theWorld) return;
    const int32_t key = selfHandle.index;
    if (event == 1 || event == 2) {
        EntityHandle held = itemInSlot(currentHand);
        const String type = theWorld->entityFromHandle(held)->soundType();
        if (event == 2) {
            play(*this, key, type + "OutofAmmo", weaponSound);
        } else {
            const String name = type + "Reload";
            play(*this, key, name.find(String("SMG")) >= 0 ? String("SMGReload") : name, weaponSound);
        }
    }

    if (currentAction == "Recoil") {
        if (event == -44) play(*this, key, bodySoundName() + "Hit", bodySound);
        return;
    }
    if (posture == "Death" && !makeDead) {
        if (event == 0)
            play(*this, 0, bodySoundName() + "Death", bodySound);
        else
            play(*this, key, raceSoundKind() + (currentAction.empty() ? String("Death") : currentAction), bodySound);
        return;
    }
    if (currentAction == "Attack") {
        if (event != -44) return;
        Entity& weapon = *theWorld->entityFromHandle(outgoingMessage.weapon);
        const String type = weapon.soundType();
        if (type == "None") {
            // Weapons without a magazine (thrown, hand-to-hand) need no sound of their own.
            if (weapon.maxCharges() >= 0)
                Log::reportTo(warningLog, source, 0, "weapon: %s has no sound type", weapon.displayName.c_str());
            return;
        }
        const String mode = weapon.currentMode().animationName;
        const String name = weapon.isUnarmed() ? bodySoundName() + "Attack" + (mode == "One" ? "1" : "2")
                                               : WeaponClass::attackClass(type, mode);
        play(*this, key, name, weaponSound);
        // Without a sound device (a headless replay) nothing plays, rightly.
        if (soundManager.driver && !soundManager.isPlaying(key))
            Log::reportTo(warningLog, source, 0, "weapon attack: %s is not playing", weapon.displayName.c_str());
        return;
    }
    const bool walking = currentAction == "Walk";
    if (!walking && !(currentAction == "Run")) return;
    if (event == -44) return;
    const bool audibleSteps = (mapFlags & audibleStepFlag) != 0;
    if (walking && !audibleSteps) return;
    if (event == -41) play(*this, key, String("FootRight"), footSound);
    if (event == -40) play(*this, key, String("FootLeft"), footSound);
    if (walking)
        soundManager.setSampleVolume(key, 15);
    else if (audibleSteps && isConcealed())
        soundManager.setSampleVolume(key, 10);
}
