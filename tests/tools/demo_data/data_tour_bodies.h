#pragma once
// The tour's sequence step: every body of the set worn by a real Actor,
// which plays every action the actor code asks for in every posture the
// rules give the body, unarmed and holding each weapon type the rules give
// it art for, in each of the type's modes. What the actor selects must be
// posture + action (+ the item type where one is held); a sequence the
// actor cannot set, a sprite that does not load, a program without the
// events the entity layer acts on, or a frame missing in a direction is a
// warning the check records.
#include <memory>
#include <string>
#include <vector>

#include "tests/tools/demo_data/data_tour_step.h"
#include "model/core/character_sprite.h"
#include "model/entity/actor/actor.h"
#include "model/entity/usable/armour.h"
#include "model/entity/usable/weapon.h"
#include "model/world/world.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/core/log.h"
#include "morvane/file/file_device.h"
#include "morvane/file/file_manager.h"
#include "morvane/sprite/sprite_data.h"
#include "tools/demo_data/body.h"
#include "tools/demo_data/sprite_names.h"

namespace data_tour {

// A World whose file search is the set's own (with the check's watcher and
// recorder): the kit's scratch folder is taken out again.
class SetWorld {
public:
    SetWorld() {
        std::vector<FileDevice*> devices;
        fileManager.getDevices(devices);
        for (FileDevice* d : devices) d->addRef();
        kit_ = std::make_unique<world_test::WorldKit>();
        std::vector<FileDevice*> scratch;
        fileManager.getDevices(scratch);
        for (FileDevice* d : scratch) fileManager.removeDevice(d);
        for (FileDevice* d : devices) {
            fileManager.addDevice(d);
            d->release();
        }
        kit_->world->resetRandom();
    }
    World& world() { return *kit_->world; }

private:
    std::unique_ptr<world_test::WorldKit> kit_;
};

inline void tourWarning(const std::string& text) { Log::reportTo(warningLog, "data tour", 0, "%s", text.c_str()); }

inline bool startsWith(const String& s, const std::string& prefix) {
    const std::string text(s.c_str());
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(uint8_t(text[i])) != std::tolower(uint8_t(prefix[i]))) return false;
    return true;
}

// The program checks of a sequence by what it is for: an attack holds a
// release and a hit, a walk or run both footfalls and its step values, a
// pickup the grab; every frame exists in all eight directions.
inline void checkProgram(const Sprite& s, int32_t index, const std::string& body) {
    const std::string name = s.animationName(index).c_str();
    const int32_t set = s.sequenceSet(index);
    const SpriteAnimation* frames = s.animationSet(set);
    auto has = [&](int16_t code) {
        for (int32_t i = 0; i < s.stepCount(index); ++i)
            if (s.step(index, i) == code) return true;
        return false;
    };
    auto say = [&](const std::string& what) { tourWarning(body + ": " + name + ": " + what); };
    if (!frames || frames->directionCount() != 8) say("not in eight directions");
    for (int32_t i = 0; i < s.stepCount(index); ++i) {
        const int32_t step = s.step(index, i);
        if (step == -2 || step == -3 || step == -5) ++i;
        else if (step == -43) i += 3;
        else if (step >= 0 && (!frames || !frames->hasFrame(step, 7))) say("frame " + std::to_string(step) + " missing");
    }
    auto contains = [&](const char* word) { return name.find(word) != std::string::npos; };
    if (contains("Attack")) {
        if (!has(-42) && !has(-43)) say("an attack without a release");
        if (!has(-44)) say("an attack without a hit");
    }
    if (contains("Walk") || contains("Run")) {
        if (!has(-40) || !has(-41)) say("a walk without both footfalls");
        for (int32_t i = 0; i < s.stepCount(index); ++i)
            if (s.step(index, i) >= 0 && !(s.value(index, i) > 0.0f)) {
                say("a walk step without a distance");
                break;
            }
    }
    if (contains("Pickup") && !has(-45)) say("a pickup without the grab");
    if ((contains("Recoil") || contains("Death")) && !has(-44)) say("without a hit");
}

// Every body on a real Actor, every action in every posture.
inline void bodySequences() {
    SetWorld scene;
    for (const demo_data::sprite_names::Body& body : demo_data::sprite_names::bodies()) {
        const std::string file = body.file;
        Actor* a = world_test::make<Actor>(body.file);
        if (!a) continue;
        a->itemType = body.race;
        a->attributes.current.traits[Traits::sex] = std::string(body.sex) == "Female" ? 1 : 0;
        a->canCrouch = CharacterSprite::hasStance(a->itemType, String("Crouch")) ? 1 : 0;
        a->canClimb = CharacterSprite::hasStance(a->itemType, String("Climb")) ? 1 : 0;
        if (std::string(body.armour) != "None") {
            Armour* armour = Armour::create();
            armour->itemType = body.armour;
            a->equipped[Actor::Armour] = armour->selfHandle;
        }
        // The rules choose the file from the body's words.
        if (!a->setSprite(String()) || std::string(a->spriteName.c_str()) != file) {
            tourWarning(file + ": the actor wears " + a->spriteName.c_str());
            a->destroy();
            continue;
        }
        const Sprite* sprite = a->sprite();
        for (int32_t q = 0; sprite && q < sprite->animationCount(); ++q) checkProgram(*sprite, q, file);

        auto play = [&](const std::string& posture, const char* action, const char* variant, Weapon* held,
                        const std::string& expected) {
            a->posture = posture.c_str();
            a->currentAction = String();
            a->equipped[Actor::Hand1] = held ? held->selfHandle : EntityHandle();
            a->currentHand = 0;
            a->playAnimation(String(action), String(variant));
            if (!startsWith(a->sequenceName, expected))
                tourWarning(file + ": " + posture + " " + action + variant + " plays " + a->sequenceName.c_str() +
                            ", not " + expected);
        };
        const char* const actions[] = {"Breathe",  "Fidget",      "Walk",          "Pickup",        "Recoil",
                                       "DodgeOne", "DodgeTwo",    "Fallback",      "Fallforward",   "Fallenback",
                                       "Fallenforward", "Getupback", "Getupforward"};
        for (const std::string& posture : demo_data::body::posturesOf(body)) {
            play(posture, "", "", nullptr, posture);
            for (const char* action : actions) play(posture, action, "", nullptr, posture + action);
            // Magic: a standing actor bends low or reaches high by its target.
            play(posture, "Magic", "", nullptr, posture == "Stand" ? "StandMagichigh" : posture + "Magic");
            if (posture == "Stand") {
                for (const char* action : {"Run", "Climb", "Climbup", "Climbdown"}) play(posture, action, "", nullptr, posture + action);
                if (a->canCrouch) play(posture, "Crouch", "", nullptr, "StandCrouch");
            }
            if (posture == "Crouch") {
                play(posture, "Stand", "", nullptr, "CrouchStand");
                if (CharacterSprite::hasStance(a->itemType, String("Prone"))) play(posture, "Prone", "", nullptr, "CrouchProne");
            }
            if (posture == "Prone") play(posture, "Crouch", "", nullptr, "ProneCrouch");
            for (const demo_data::sprite_names::WeaponArt& art : demo_data::sprite_names::weaponArt()) {
                if (!CharacterSprite::hasArt(a->itemType, String(art.itemType), String(posture.c_str()))) continue;
                for (const char* anim : art.animations) {
                    Weapon* w = Weapon::create();
                    w->itemType = art.itemType;
                    w->modes[0].enable = 1;
                    w->modes[0].animationName = anim;
                    w->mode = 0;
                    const std::string type = art.itemType;
                    play(posture, "", "", w, posture + type);
                    play(posture, "Walk", "", w, posture + "Walk" + type);
                    play(posture, "Attack", "", w, posture + "Attack" + type + anim);
                    a->equipped[Actor::Hand1] = EntityHandle();
                    w->destroy();
                }
            }
        }
        // Deaths last: a dead actor plays nothing more.
        for (const char* variant : {"", "Explode", "Cutinhalf", "Electrify", "Melt", "Fire", "Riddled", "Bighole"}) {
            a->posture = "Stand";
            a->currentAction = String();
            a->playAnimation(String("Death"), String(variant));
            if (!startsWith(a->sequenceName, std::string("Death") + variant))
                tourWarning(file + ": Death" + variant + " plays " + a->sequenceName.c_str());
        }
        // A body without stances stays standing when asked to crouch.
        if (!a->canCrouch) {
            a->posture = "Stand";
            a->currentAction = String();
            a->requestStance(String("Crouch"));
            if (a->posture != "Stand") tourWarning(file + ": a body without stances crouched");
        }
        a->destroy();
    }
}

inline std::vector<Step> bodySteps() {
    return {{"sequences (every body, posture, action, item type and mode)", bodySequences}};
}

}  // namespace data_tour
