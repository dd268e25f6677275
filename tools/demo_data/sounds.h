#pragma once
// The "sounds" family: the wave files the game plays, under "sound/",
// synthesised in integers (oscillators, noise and envelopes) as 22050 Hz
// 16-bit mono WAV, the voices as IMA ADPCM.
#include <cstdint>
#include <string>
#include <vector>

namespace demo_data {

namespace sounds {

// What a sound is made of.
enum class Voice : uint8_t {
    chime,     // a rising two-note signal: a turn or combat starts
    fall,      // a falling two-note signal: a turn or combat ends
    fanfare,   // three rising notes: a level gained
    step,      // a short thud
    hit,       // a short falling cry over a thump
    death,     // a long falling cry
    attack,    // a short rising shout
    gore,      // a wet burst of noise with a falling rumble
    shot,      // a bright noise burst with a pitch drop
    click,     // two short clicks: reloads, empty guns, locks
    blast,     // a long rumble under noise: explosions
    impact,    // a short click over a thump: hits
    creak,     // a sliding tone with a scrape: doors and lids
    hum,       // a loop of low tones and hiss: ambient sounds
};

struct SoundSpec {
    std::string name;  // under "sound/", without ".wav"
    Voice voice;
    // Pitch in Hz of the voice's first tone.
    int32_t pitch;
    bool adpcm;
};

constexpr uint32_t rate = 22050;

// Every sound of the set. Body and death names come from the actor's own
// functions over the set's race table and races, weapon names from
// WeaponClass::attackClass over the entity tables' weapons, impacts from
// the modes' and ammunition's names WeaponMode::impactSoundNames allows.
std::vector<SoundSpec> soundSpecs();
// The race names of the set's characters.
const std::vector<std::string>& characterRaces();

// The 16-bit mono samples of a sound; seed varies its noise.
std::vector<int16_t> samples(const SoundSpec& s, uint32_t seed);

}  // namespace sounds

}  // namespace demo_data
