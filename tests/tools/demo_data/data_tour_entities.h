#pragma once
// The tour's steps over the entity files and the sounds: every entity file
// of the set loaded into a World over the set, asked its class and written
// again (the same bytes as its file), with every name its data gives asked
// for; the sounds the entities' own code plays, named by that code under
// the device-less sound manager; every wave and the music decoded to the
// length it was made with.
#include <memory>
#include <string>
#include <vector>

#include "model/text/language.h"
#include "tests/tools/demo_data/data_tour_bodies.h"
#include "tests/tools/demo_data/data_tour_step.h"
#include "model/core/character_sprite.h"
#include "model/core/game_data.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/ambient.h"
#include "model/entity/usable/ammo.h"
#include "model/entity/usable/container.h"
#include "model/entity/usable/door.h"
#include "model/entity/usable/trap.h"
#include "model/entity/usable/weapon.h"
#include "model/entity/usable/weapon_light.h"
#include "model/world/world.h"
#include "tests/model/world/world_test_kit.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file.h"
#include "morvane/file/file_device.h"
#include "morvane/file/file_manager.h"
#include "morvane/file/string_file.h"
#include "morvane/sprite/sprite_data.h"
#include "platform/sound/sound_library.h"
#include "support/deviceless_sound.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/families.h"
#include "tools/demo_data/sounds.h"
#include "tools/demo_data/title_media.h"

namespace data_tour {

// The live entity of a handle in the World, or null.
inline Entity* liveIn(World& world, EntityHandle h) {
    Entity* e = world.entityFromHandle(h);
    return h.isNull() || !e || e->deleted ? nullptr : e;
}

inline std::string text(const String& s) { return std::string(s.c_str(), s.length()); }

// Opens a file by name (a missing one is recorded by the check).
inline void askFile(const String& name) {
    if (name.isEmpty()) return;
    if (File* f = fileManager.open(name, FILE_READ)) f->release();
}

// A sprite the entity's data names, with the sequences its class selects.
inline void askSprite(World& world, const String& name, const std::vector<const char*>& sequences) {
    if (name.isEmpty()) return;
    const Sprite* s = world.map.sprite(world.map.getSpriteIndex(name));
    if (!s) return;  // the check has the file, or the sprite's loader warned
    for (const char* q : sequences)
        if (s->findAnimation(String(q)) < 0) tourWarning(text(name) + " has no sequence " + q);
}

// The sequences a class selects from its sprite (doors and containers are
// asked through their own state code, in askStates).
inline std::vector<const char*> classSequences(Entity& e) {
    if (e.isDoor() || e.className == "Container") return {};
    if (e.isSwitch() || e.isAlarm()) return {"Closed", "Opening", "Opened", "Closing"};
    if (e.className == "Breakable") return {"default", "Death"};
    if (e.isCollectable()) return {"default", "guibig", "guismall"};
    return {"default"};
}

// The light files of a weapon light table row.
inline void askWeaponLight(const String& name) {
    const int32_t row = WeaponLightFX::find(name);
    if (row < 0) {
        tourWarning("light effect " + text(name) + " is not in the weapon light table");
        return;
    }
    const WeaponLightFX::Row& r = WeaponLightFX::rows[row];
    for (const char* file : {r.muzzle, r.projectile, r.impact})
        if (*file) askFile(String(WeaponLightFX::folder) + file);
}

// Each state of a door (opening either way) and of a container selects a
// sequence of its sprite.
inline void askStates(Entity& e) {
    const char* states[] = {Usable::closed, Usable::opening, Usable::opened, Usable::closing, "Death"};
    if (auto* d = dynamic_cast<Door*>(&e)) {
        for (uint8_t outwards : {0, 1})
            for (const char* state : states) {
                d->openOutwards = outwards;
                d->sequenceName = String();
                d->setState(String(state));
                if (d->sequenceName.isEmpty())
                    tourWarning(text(d->spriteName) + " has no sequence for a door " + state +
                                (outwards ? " outwards" : " inwards"));
            }
    }
    if (auto* c = dynamic_cast<Container*>(&e))
        for (const char* state : states)
            if (std::string(state) != "Death" && !c->setState(String(state)))
                tourWarning(text(c->spriteName) + " has no sequence for a container " + state);
}

// The names an entity's data gives that are files of the set.
inline void askNames(World& world, Entity& e) {
    if (e.sprite()) {
        askSprite(world, e.spriteName, classSequences(e));
        askStates(e);
    }
    if (auto* w = dynamic_cast<Weapon*>(&e)) {
        askSprite(world, w->projectileSprite, {"default"});
        if (w->magazineCapacity > 0) language.ammoText.Find(String("name_") + w->calibreName);
        for (const WeaponMode& m : w->modes) {
            if (!m.enable) continue;
            language.weaponText.Find(String("mode_") + m.displayName);
            askSprite(world, m.impactFx, {"default"});
            askWeaponLight(m.lightFx);
        }
    }
    if (auto* a = dynamic_cast<Ammo*>(&e)) {
        askSprite(world, a->impactFx, {"default"});
        language.ammoText.Find(String("name_") + a->calibreName);
    }
    if (auto* t = dynamic_cast<Trap*>(&e)) {
        askSprite(world, t->impactFx, {"default"});
        askFile(String(Trap::blastLight));
    }
    if (auto* a = dynamic_cast<Ambient*>(&e)) askFile(a->soundFile);
}

inline std::string bytesWritten(EntityHandle h, bool& ok) {
    auto* file = new StringFile;
    {
        BOStream out(file);
        ok = EntityRegistry::saveEntityFile(out, h) && !out.fail();
    }
    std::string bytes(file->str().data(), file->str().length());
    file->release();
    return bytes;
}

// Every entity file: loads, answers its class, writes its own bytes again.
inline void entityFiles() {
    SetWorld set;
    for (const demo_data::entities::FileRow& row : demo_data::entities::files()) {
        const String path(row.file.c_str());
        if (!FileManager::isDataName(path)) tourWarning(row.file + " is not a data name");
        Entity* e = liveIn(set.world(), EntityRegistry::loadEntityFile(path));
        if (!e) continue;  // the check has the file, or the load warned
        if (text(e->getClassType().name()) != row.className)
            tourWarning(row.file + " loads as a " + text(e->getClassType().name()));
        String file;
        bool ok = false;
        const std::string again = bytesWritten(e->selfHandle, ok);
        if (!ok || !EntityRegistry::readFile(path, file) || again != text(file))
            tourWarning(row.file + " written again differs from its file");
        askNames(set.world(), *e);
        // Its name and description, from the table its kind's texts are in.
        if (e->isActor()) {
            language.getName(e->displayName);
            language.getDesc(e->displayName);
        } else {
            language.itemText.Find(String("name_") + e->displayName);
            language.itemText.Find(String("desc_") + e->displayName);
        }
        e->destroy();
        set.world().flushDeletes();
    }
}

inline void askSoundFile(const String& name) {
    if (!name.isEmpty() && name != "none") askFile(String("sound/") + name + ".wav");
}

// The sounds the set's entities play, through their own code: a squad
// member attacking, reloading and running dry with every weapon; the doors'
// and containers' motions and locks; the impacts the weapons and rounds
// name; the ambient loops.
inline void entitySounds() {
    SetWorld set;
    DevicelessSound sound;
    Actor* actor = Actor::create();
    if (!actor) return;
    actor->attributes.initForRace(String("ZEM"));
    actor->attributes.update();
    actor->itemType = "ZEM";
    actor->setSprite(CharacterSprite::fileName(actor->genderName(), actor->itemType, String("None")));
    // Unarmed attacks cry with the body's voice: without the race table
    // (reported by its own step) there is no body to name.
    const bool bodies = gameData.getRaceIndex(String("ZEM")) >= 0;
    for (const demo_data::entities::FileRow& row : demo_data::entities::files()) {
        Entity* e = liveIn(set.world(), EntityRegistry::loadEntityFile(String(row.file.c_str())));
        if (!e) continue;
        if (auto* w = dynamic_cast<Weapon*>(e); w && (bodies || !w->isUnarmed())) {
            EntityHandle displaced;
            actor->equip(w->selfHandle, displaced, Actor::Hand1);
            actor->currentHand = Actor::Hand1;
            for (int32_t i = 0; i < Weapon::maxModes; ++i) {
                if (!w->modes[i].enable) continue;
                w->mode = i;
                actor->currentAction = "Attack";
                actor->outgoingMessage.weapon = w->selfHandle;
                actor->playSoundEvent(-44);
                askSoundFile(w->modes[i].impactSoundFx);
            }
            actor->currentAction = String();
            if (w->magazineCapacity > 0) {
                actor->playSoundEvent(1);
                actor->playSoundEvent(2);
            }
            if (Entity* ammo = liveIn(set.world(), w->magazine)) askSoundFile(ammo->impactSound());
            actor->unequip(Actor::Hand1, displaced);
        }
        if (auto* a = dynamic_cast<Ammo*>(e)) askSoundFile(a->impactSoundFx);
        if (auto* d = dynamic_cast<Door*>(e)) {
            for (const char* state : {Usable::opening, Usable::closing, "Death"}) {
                d->stateName = state;
                d->playSoundEvent(Usable::sequenceSoundEvent);
            }
            for (int32_t event : {Door::rattleSound, Door::unlockedSound, Door::pickSound, Door::electronicPickSound})
                d->playSoundEvent(event);
        }
        if (auto* c = dynamic_cast<Container*>(e)) {
            for (const char* state : {Usable::opening, Usable::closing}) {
                c->stateName = state;
                c->playSoundEvent(Usable::sequenceSoundEvent);
            }
            for (int32_t event : {Container::searchSound, Container::rattleSound, Container::unlockedSound,
                                  Container::pickSound, Container::electronicPickSound})
                c->playSoundEvent(event);
        }
        e->destroy();
        set.world().flushDeletes();
    }
}

// The whole file through the file manager; empty when it is missing.
inline std::string fileBytes(const String& name) {
    File* f = fileManager.open(name, FILE_READ);
    if (!f) return std::string();
    std::string bytes(size_t(f->size()), '\0');
    f->read(bytes.data(), f->size());
    f->release();
    return bytes;
}

// The frames of a WAV image (an ADPCM one expanded); -1 when it does not decode.
inline int64_t waveFrames(const void* data, uint32_t size) {
    platform::SoundFileInfo info;
    if (platform::AIL_WAV_info(data, size, &info) != 1) return -1;
    if (info.format == 1) return info.samples;
    void* pcm = nullptr;
    uint32_t pcmSize = 0;
    if (!platform::AIL_decompress_ADPCM(&info, &pcm, &pcmSize)) return -1;
    platform::SoundFileInfo expanded;
    const int64_t frames = platform::AIL_WAV_info(pcm, pcmSize, &expanded) == 1 ? int64_t(expanded.samples) : -1;
    platform::AIL_mem_free_lock(pcm);
    return frames;
}

// Every wave of the sounds family and the music loop decode through the
// sound library stand-in to the frames they were made with.
inline void soundFiles() {
    for (const demo_data::sounds::SoundSpec& s : demo_data::sounds::soundSpecs()) {
        const std::string bytes = fileBytes(String(("sound/" + s.name + ".wav").c_str()));
        if (bytes.empty()) continue;  // the check has the file
        const size_t frames = demo_data::sounds::samples(s, demo_data::seedOf("sound/" + s.name)).size();
        if (waveFrames(bytes.data(), uint32_t(bytes.size())) != int64_t(frames))
            tourWarning("sound/" + s.name + ".wav does not decode to its " + std::to_string(frames) + " frames");
    }
    const std::string mp3 = fileBytes(String(demo_data::musicLoopName));
    if (mp3.empty()) return;
    void* pcm = nullptr;
    uint32_t size = 0;
    if (!platform::AIL_decompress_ASI(mp3.data(), uint32_t(mp3.size()), demo_data::musicLoopName, &pcm, &size,
                                      nullptr)) {
        tourWarning(std::string(demo_data::musicLoopName) + " does not decode");
        return;
    }
    platform::SoundFileInfo info;
    const bool read = platform::AIL_WAV_info(pcm, size, &info) == 1;
    platform::AIL_mem_free_lock(pcm);
    // The encoder's delay and the padding of its last frame come on top:
    // the loop is whole and at most two frames of 1152 samples longer.
    if (!read || info.samples < demo_data::musicFrames || info.samples > demo_data::musicFrames + 2 * 1152)
        tourWarning(std::string(demo_data::musicLoopName) + " decodes to " + std::to_string(info.samples) +
                    " frames, not " + std::to_string(demo_data::musicFrames));
}

inline std::vector<Step> entitySteps() {
    return {{"entities (every file loaded and written again)", entityFiles},
            {"entity sounds (weapons, impacts, doors, containers)", entitySounds},
            {"sound files (every wave and the music decoded)", soundFiles}};
}

}  // namespace data_tour
