#pragma once
// The procedural body: a skeleton of rigid parts (head, torso, pelvis, arms,
// legs, hands, feet and a held item; a four-legged one for critters) posed
// by keyframes per motion, turned to eight directions, projected with the
// map's isometric projection and filled back to front in fixed-point
// arithmetic. Every frame has the four layers "base", "skin", "hair" and
// "tcol", each drawn in a 16-shade palette lit from the left.
//
// The sequences a body has follow the rules: for every posture the body can
// take (CharacterSprite::hasStance) and every weapon type of
// sprite_names::weaponArt the body has art for in it (CharacterSprite::hasArt),
// the holding, walking and attack sequences; the rest as the actor asks.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo_data/sprite_names.h"

class SpriteAnimation;

namespace demo_data {

struct Job;

namespace body {

// A human body's box across, on x and on z, in quarter map units: its
// entity stands centred on half of it back from its position.
inline constexpr uint8_t humanFootprint = 4;

// One sequence as written: its name and its program.
struct SequenceInfo {
    std::string name;
    std::vector<int16_t> program;
};

// The postures the body has: "Stand" always, then "Crouch" and "Prone"
// where CharacterSprite::hasStance allows them.
std::vector<std::string> posturesOf(const sprite_names::Body& b);

// Every sequence of the body, in the order written.
std::vector<SequenceInfo> sequencesOf(const sprite_names::Body& b);

// The body's sprite file. With flat, every frame's layers are plain
// ellipses instead of the posed skeleton (the benchmark's baseline: the same
// frames through the same writer).
std::string bodyBytes(const sprite_names::Body& b, bool flat = false);

// Puts a drawn frame into the set: a width x height canvas whose top-left
// pixel is (left, top) from the entity's foot, each pixel's layer + 1 (0 for
// none) and shade (0 to 15). The frame's rectangle is what the layers
// cover; each layer's picture is cropped to its own pixels.
void putFrame(SpriteAnimation& set, int32_t frame, int32_t dir, int32_t left, int32_t top, int32_t width,
              int32_t height, const std::vector<uint8_t>& layers, const std::vector<uint8_t>& shades);

}  // namespace body

// The "characters" family: one job per body.
void characterJobs(std::vector<Job>& jobs);
// The "portraits" family: each named character's pictures.
void portraitJobs(std::vector<Job>& jobs);

}  // namespace demo_data
