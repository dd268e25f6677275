// The bodies, items, effects and objects of the build's set, read back
// through the engine's sprite reader: each body's box and postures follow
// the rules and its weapon sequences are exactly those the rules allow;
// item pictures fit the widgets; projectiles fly, impacts hit and miss,
// doors swing both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/core/character_sprite.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image_zar.h"
#include "morvane/sprite/sprite_data.h"
#include "support/demo_data.h"
#include "tools/demo_data/body.h"
#include "tools/demo_data/sprite_names.h"
#include "tools/demo_data/world_sprites.h"

namespace {

namespace names = demo_data::sprite_names;
using demo_data::world_sprites::Kind;
using demo_data::world_sprites::WorldSprite;

RefPtr<Sprite> readSprite(const std::string& file) {
    const std::string bytes = demo_data_test::readText(demo_data_test::coreFolder() + "/" + file);
    if (bytes.empty()) return RefPtr<Sprite>();
    RefPtr<StringFile> data(new StringFile);
    data->write(bytes.data(), int32_t(bytes.size()));
    data->seek(0);
    BIStream in(data.get());
    RefPtr<Sprite> sprite(new Sprite(String(file.c_str())));
    sprite->readWithImages(in);
    if (in.fail()) return RefPtr<Sprite>();
    return sprite;
}

bool has(const Sprite& s, const std::string& name) { return s.findAnimation(String(name.c_str())) >= 0; }

class SpriteFamilies : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(demo_data_test::haveSet()) << demo_data_test::missingSet(); }
};

// Humans stand under the doorways' lintel (18), Skarn fill it, rats come
// to the knee; the file is the one the rules give the body's words.
TEST_F(SpriteFamilies, BodiesAreTheRulesFilesWithTheirStandingHeights) {
    for (const names::Body& b : names::bodies()) {
        SCOPED_TRACE(b.file);
        EXPECT_EQ(std::string(CharacterSprite::fileName(String(b.sex), String(b.race), String(b.armour)).c_str()), b.file);
        RefPtr<Sprite> s = readSprite(b.file);
        ASSERT_TRUE(s);
        const int32_t height = s->bound()[1];
        const std::string file = b.file;
        if (file.find("Rat") != std::string::npos) { EXPECT_LE(height, 4); }
        else if (file.find("Skarn") != std::string::npos) { EXPECT_EQ(height, 17); }
        else { EXPECT_TRUE(height >= 13 && height < 17) << height; }
        EXPECT_TRUE(has(*s, "default"));
        // Every picture of every frame inside its frame's rectangle.
        for (int32_t set = 0; set < s->animationSetCount(); ++set) {
            const SpriteAnimation* a = s->animationSet(set);
            ASSERT_EQ(a->directionCount(), 8);
            for (int32_t f = 0; f < a->frameCount(); ++f)
                for (int32_t d = 0; d < 8; ++d) {
                    const SpriteFrame* frame = a->frame(f, d);
                    bool any = false;
                    for (const SpriteLayer& l : frame->layers) {
                        if (!l.image) continue;
                        any = true;
                        EXPECT_LE(l.x + l.image->width(), frame->extents.width());
                        EXPECT_LE(l.y + l.image->height(), frame->extents.height());
                    }
                    EXPECT_TRUE(any) << "set " << set << " frame " << f << " direction " << d;
                }
        }
    }
}

// The art follows the rules both ways: a weapon type the rules refuse in a
// posture has no sequence there, a posture the body cannot take has none
// at all, and the frames stay near 150 a direction for a humanoid.
// A body on the ground lies on the screen, whichever way it faced: every
// death and every knocked-down hold ends on a picture wider than tall in
// each of the eight directions (one falling along the line of sight would
// look like a man standing with his arms raised).
TEST_F(SpriteFamilies, EveryDeathAndFallEndsOnTheGround) {
    for (const names::Body& b : names::bodies()) {
        const std::string file = b.file;
        if (file.find("Rat") != std::string::npos) continue;  // a rat is long, not tall
        SCOPED_TRACE(file);
        RefPtr<Sprite> s = readSprite(file);
        ASSERT_TRUE(s);
        int32_t ends = 0;
        for (int32_t i = 0; i < s->animationCount(); ++i) {
            const std::string name = s->animationName(i).c_str();
            if (name.rfind("Death", 0) != 0 && name.find("Fallen") == std::string::npos) continue;
            const AnimationRecord& r = s->getAnimation(uint16_t(i));
            ASSERT_FALSE(r.steps.empty()) << name;
            const int32_t last = r.steps.back();
            ASSERT_GE(last, 0) << name << " ends on a code, not a picture";
            const SpriteAnimation* set = s->animationSet(r.animationSet);
            ASSERT_TRUE(set && last < set->frameCount()) << name;
            for (int32_t d = 0; d < 8; ++d) {
                const Rect e = set->frame(last, d)->extents;
                EXPECT_GT(e.width(), e.height()) << name << " direction " << d << ": " << e.width() << " by "
                                                 << e.height();
            }
            ++ends;
        }
        EXPECT_GE(ends, 8) << "the deaths and the two falls";
    }
}

TEST_F(SpriteFamilies, WeaponSequencesAreExactlyThoseTheRulesAllow) {
    for (const names::Body& b : names::bodies()) {
        SCOPED_TRACE(b.file);
        RefPtr<Sprite> s = readSprite(b.file);
        ASSERT_TRUE(s);
        for (const char* posture : {"Stand", "Crouch", "Prone"}) {
            const bool stance = std::string(posture) == "Stand" || CharacterSprite::hasStance(String(b.race), String(posture));
            EXPECT_EQ(has(*s, posture), stance) << posture;
            for (const names::WeaponArt& art : names::weaponArt()) {
                const bool allowed = stance && CharacterSprite::hasArt(String(b.race), String(art.itemType), String(posture));
                const std::string p = posture, type = art.itemType;
                EXPECT_EQ(has(*s, p + type), allowed) << p + type;
                EXPECT_EQ(has(*s, p + "Walk" + type), allowed) << p + "Walk" + type;
                for (const char* anim : art.animations)
                    EXPECT_EQ(has(*s, p + "Attack" + type + anim), allowed) << p + "Attack" + type + anim;
            }
        }
        int32_t frames = 0;
        for (int32_t set = 0; set < s->animationSetCount(); ++set) frames += s->frameCount(set);
        EXPECT_LE(frames, std::string(b.file).find("Rat") != std::string::npos ? 40 : 180);
        std::printf("%s: %d frames a direction, %d sequences\n", b.file, frames, s->animationCount());
    }
}

// Items: "default", "guibig" and "guismall", each frame 0 of its own set,
// the pictures within the item widgets' areas.
TEST_F(SpriteFamilies, ItemPicturesFitTheWidgets) {
    namespace ws = demo_data::world_sprites;
    int32_t items = 0;
    for (const WorldSprite& w : ws::worldSprites()) {
        if (w.kind != Kind::item) continue;
        ++items;
        SCOPED_TRACE(w.file);
        RefPtr<Sprite> s = readSprite(w.file);
        ASSERT_TRUE(s);
        const struct {
            const char* name;
            int32_t w, h;
        } pictures[] = {{"default", 64, 40}, {"guibig", ws::guiBigWidth, ws::guiBigHeight},
                        {"guismall", ws::guiSmallWidth, ws::guiSmallHeight}};
        for (const auto& p : pictures) {
            const int32_t q = s->findAnimation(String(p.name));
            ASSERT_GE(q, 0) << p.name;
            const SpriteAnimation* set = s->animationSet(s->sequenceSet(q));
            ASSERT_TRUE(set && set->hasFrame(0, 0));
            const Rect& e = set->frame(0, 0)->extents;
            EXPECT_TRUE(e.width() > 0 && e.width() <= p.w && e.height() > 0 && e.height() <= p.h)
                << p.name << " " << e.width() << " x " << e.height();
        }
    }
    // Every weapon of the set has its picture.
    for (const char* f : {names::pistol, names::smg, names::rifle, names::heavyGun, names::knife, names::club,
                          names::spear, names::fragGrenade, names::fireGrenade, names::rocketLauncher})
        EXPECT_TRUE(readSprite(f)) << f;
    EXPECT_GE(items, 30);
}

// Effects and objects: the sequences their classes select.
TEST_F(SpriteFamilies, EffectsAndObjectsHaveTheSequencesTheirClassesPlay) {
    for (const WorldSprite& w : demo_data::world_sprites::worldSprites()) {
        SCOPED_TRACE(w.file);
        RefPtr<Sprite> s = readSprite(w.file);
        ASSERT_TRUE(s);
        EXPECT_TRUE(has(*s, "default"));
        std::vector<std::string> wanted;
        switch (w.kind) {
        case Kind::projectile: {
            // Every step of the flight moves the shot on.
            const int32_t q = s->findAnimation(String("default"));
            for (int32_t i = 0; i < s->stepCount(q); ++i) EXPECT_GT(s->value(q, i), 0.0f) << i;
            EXPECT_EQ(s->directionCount(0), 8);
            break;
        }
        case Kind::impact:
            wanted = {"floor"};
            EXPECT_GE(s->animationCount(), 3);
            break;
        case Kind::explosion: wanted = {"floor"}; break;
        case Kind::door:
            wanted = {"Closed", "Death"};
            for (const char* state : {"Opening", "Opened", "Closing"})
                for (const char* side : {"In", "Out"}) wanted.push_back(std::string(state) + side);
            break;
        case Kind::container:
        case Kind::toggle: wanted = {"Closed", "Opening", "Opened", "Closing"}; break;
        case Kind::breakable: wanted = {"Death"}; break;
        default: break;
        }
        for (const std::string& n : wanted) EXPECT_TRUE(has(*s, n)) << n;
        // An effect played once (an impact, a blast, a burning) ends with
        // its sequence: none of its sequences loops back, which would keep
        // the effect and the light riding on it for ever.
        if (w.kind == Kind::impact || w.kind == Kind::explosion || w.kind == Kind::fire || w.kind == Kind::muzzle) {
            for (int32_t q = 0; q < s->animationCount(); ++q) {
                SCOPED_TRACE(s->animationName(q).c_str());
                const int32_t n = s->stepCount(q);
                for (int32_t i = 0; i < n; ++i) {
                    EXPECT_NE(s->step(q, i), -4) << "a restart at step " << i;
                    if (s->step(q, i) == -5 && i + 1 < n) {
                        EXPECT_GT(s->step(q, i + 1), i) << "a jump back at step " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
