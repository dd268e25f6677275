// The "sounds" family. Every sample is made with integer oscillators
// (32-bit phase accumulators), a xorshift noise source and linear
// envelopes, so the bytes depend only on the sound's recipe and its seed.
#include "tools/demo_data/sounds.h"

#include <algorithm>
#include <memory>

#include "model/core/game_data.h"
#include "model/core/tables.h"
#include "model/entity/actor/actor.h"
#include "model/entity/usable/weapon_mode.h"
#include "morvane/string/dictionary.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/families.h"
#include "tools/demo_data/synth.h"
#include "tools/demo_data/tables.h"
#include "tools/sound/sound_fixtures.h"

namespace demo_data {

namespace sounds {

namespace {

// A triangle of the phase's top bits, -32768..32766.
int32_t triangle(uint32_t phase) {
    // One wrap of the 32-bit phase is one cycle. The top 16 bits give -32768 at 0, 0 at 16384 and
    // 32766 at both 32767 and 32768, then fall back to -32768 at 65535.
    const int32_t p = int32_t(phase >> 16);
    return p < 32768 ? p * 2 - 32768 : (65535 - p) * 2 - 32768;
}

// The phase step of a frequency given in 1/256 Hz.
uint32_t stepOf(int64_t hz256) { return uint32_t((uint64_t(hz256) << 24) / rate); }

class Noise {
public:
    // A xorshift state of zero would stay zero for ever, so a zero seed becomes 1. From a nonzero
    // state the steps never reach zero.
    explicit Noise(uint32_t seed) : s_(seed ? seed : 1u) {}
    // -32768..32767.
    int32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return int32_t(s_ >> 16) - 32768;
    }

private:
    uint32_t s_;
};

// Linear rise over `attack` frames to full, then a linear fall to zero at
// `frames`; 0..32767.
int32_t envelope(uint32_t i, uint32_t frames, uint32_t attack) {
    // The order of the tests keeps both divisions valid: an attack of 0 skips the rise, and an
    // attack as long as the sound or longer never gets to the fall. With 1000 frames and an attack
    // of 100, frame 50 gives 16383, frame 100 the full 32767 and frame 550 again 16383.
    if (i >= frames) return 0;
    if (i < attack) return int32_t(int64_t(32767) * i / attack);
    return int32_t(int64_t(32767) * (frames - i) / (frames - attack));
}

// Limited evenly on both sides, so -32768 is never produced.
int16_t clip(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32767, 32767)); }

uint32_t ms(uint32_t m) { return rate * m / 1000; }

// Notes one after another, each with its own envelope.
void notes(std::vector<int16_t>& out, const std::vector<int32_t>& hz, uint32_t each, uint32_t last) {
    for (size_t n = 0; n < hz.size(); ++n) {
        const uint32_t frames = n + 1 == hz.size() ? last : each;
        // stepOf turns 1/256 Hz into a step that wraps the phase that many times a second. The
        // factor 512 instead of 256 doubles the frequency, so the overtone lies an octave above
        // the note.
        const uint32_t step = stepOf(int64_t(hz[n]) * 256), overtone = stepOf(int64_t(hz[n]) * 512);
        uint32_t a = 0, b = 0;
        for (uint32_t i = 0; i < frames; ++i) {
            const int64_t tone = triangle(a) + triangle(b) / 3;
            // The tone and a third of its overtone reach about 43,690, and the 3/5 brings the peak
            // down to about 26,200, so notes do not clip. Each envelope starts at zero, which lets
            // the phases restart for every note without a jump.
            out.push_back(clip(tone * envelope(i, frames, ms(8)) / 32768 * 3 / 5));
            a += step;
            b += overtone;
        }
    }
}

// A cry sliding from `from` to `to` Hz with a slow vibrato; `thump` frames
// of low noise at its start.
void cry(std::vector<int16_t>& out, uint32_t frames, int32_t from, int32_t to, uint32_t thump, Noise& noise) {
    uint32_t a = 0, b = 0, wobble = 0;
    int32_t low = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        // A straight line between the two pitches in 1/256 Hz, worked out in 64 bits so that a
        // falling slide, where to is below from, stays signed.
        const int64_t hz256 = int64_t(from) * 256 + (int64_t(to) - from) * 256 * i / frames;
        // The wobble moves the pitch by up to 1/24 either way, six times a second: a 240 Hz cry
        // swings by about 10 Hz.
        const int64_t vibrato = hz256 * triangle(wobble) / 32768 / 24;
        a += stepOf(hz256 + vibrato);
        b += stepOf((hz256 + vibrato) * 3);
        wobble += stepOf(6 * 256);
        // A voiced buzz: the fundamental and a third of its third harmonic.
        int64_t v = (int64_t(triangle(a)) + triangle(b) / 3) * envelope(i, frames, ms(20)) / 32768 / 2;
        if (i < thump) {
            // A simple low-pass filter: low moves an eighth of the way towards each new noise
            // value.
            low += (noise.next() - low) / 8;
            // Starts at twice the filtered noise and fades in a straight line to nothing at frame
            // thump. A thump of 0 never gets here, so there is no division by zero.
            v += int64_t(low) * 2 * int32_t(thump - i) / int32_t(thump);
        }
        out.push_back(clip(v));
    }
}

// Low-passed noise over a falling rumble.
void burst(std::vector<int16_t>& out, uint32_t frames, int32_t rumbleFrom, int32_t rumbleTo, int32_t smooth,
           Noise& noise) {
    uint32_t a = 0;
    int32_t low = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        // The larger smooth is, the duller the noise; 1 passes it through unfiltered and 0 is not
        // allowed.
        low += (noise.next() - low) / smooth;
        const int64_t hz256 = int64_t(rumbleFrom) * 256 + (int64_t(rumbleTo) - rumbleFrom) * 256 * i / frames;
        a += stepOf(hz256);
        // The noise and rumble together can pass the 16-bit range, so clip() is needed here and
        // shapes the loudest peaks.
        const int64_t v = (int64_t(low) * 3 / 2 + triangle(a) / 2) * envelope(i, frames, ms(3)) / 32768;
        out.push_back(clip(v));
    }
}

// Pitches picked from this value depend on the name alone, so adding or moving entries does not
// change the other sounds.
uint32_t fnv(const std::string& s) { return seedOf(s); }

std::string str(const String& s) { return std::string(s.c_str(), s.length()); }

// Two short clicks a little apart.
void clicks(std::vector<int16_t>& out, int32_t pitch, Noise& noise) {
    // Each click is 25 ms long, followed by 70 ms and then 30 ms of silence, 150 ms in all. The
    // noise source runs on between them, so the two are not identical.
    for (int32_t n = 0; n < 2; ++n) {
        burst(out, ms(25), pitch, pitch / 2, 1, noise);
        out.insert(out.end(), ms(n == 0 ? 70 : 30), int16_t(0));
    }
}

// A seamless loop: low tones and a quiet hiss, wrapped round its end.
std::vector<int16_t> hum(int32_t pitch, uint32_t seed) {
    synth::Mix mix(ms(2000), rate);
    mix.tone(0, mix.frames(), uint32_t(pitch) * 1000, 9000, 0, 0, 3, true);
    // Half as high again as the first tone. It starts 500 ms in and is as long as the whole loop,
    // so it runs past the end and relies on the wrap to stay seamless.
    mix.tone(ms(500), mix.frames(), uint32_t(pitch) * 1500, 5000, ms(200), ms(200), 2, true);
    mix.noise(0, mix.frames(), 2500, seed, true);
    return mix.mono();
}

// A body's voice pitch: sexed bodies by sex, others spread by name.
int32_t voicePitch(const std::string& body) {
    // rfind with position 0 tests only the start of the name. The ranges are 300 to 339 for
    // Female, 160 to 189 for Male and 120 to 519 for other bodies.
    if (body.rfind("Female", 0) == 0) return 300 + int32_t(fnv(body) % 40);
    if (body.rfind("Male", 0) == 0) return 160 + int32_t(fnv(body) % 30);
    return 120 + int32_t(fnv(body) % 400);
}

}  // namespace

// soundSpecs looks these names up in the race table, so they must be spelled as they are there.
const std::vector<std::string>& characterRaces() {
    static const std::vector<std::string> list = {"ZEM", "Tribal", "Raider", "Skarn", "Rat"};
    return list;
}

// Collects one recipe for each sound name. Apart from the fixed cues, names are built by asking
// the game's own naming rules or from the entity data, so the files match what those rules ask
// for.
std::vector<SoundSpec> soundSpecs() {
    std::vector<SoundSpec> out = {
        {"combatStart", Voice::chime, 440, false}, {"combatEnd", Voice::fall, 440, false},
        {"yourTurn", Voice::chime, 660, false},    {"endTurn", Voice::fall, 660, false},
        {"levelup", Voice::fanfare, 523, false},   {"FootLeft", Voice::step, 70, false},
        {"FootRight", Voice::step, 64, false},
    };
    // The first recipe for a name wins and later ones are dropped without a word. The code below
    // counts on this wherever several types lead to the same sound, so the order of the calls
    // decides voice and pitch.
    auto add = [&out](const std::string& name, Voice v, int32_t pitch, bool adpcm) {
        for (const SoundSpec& s : out)
            if (s.name == name) return;
        out.push_back({name, v, pitch, adpcm});
    };
    // The actor's own naming over the set's race table: the global rule
    // data is borrowed and put back.
    const GameData saved = gameData;
    {
        const std::string text = tables::raceTableText();
        Dictionary table;
        table.parse(text.data(), uint32_t(text.size()), "races.txt");
        gameData.readRaceTable(table);
    }
    std::vector<std::string> variants;
    // Asks the actor's rule about six damage types at 1 and at 4 rounds and keeps each distinct
    // answer once; empty answers are skipped.
    for (const char* type : {"normal", "explode", "energy", "electric", "plasma", "fire"})
        for (int32_t rounds : {1, 4}) {
            const String v = Actor::chooseDeathType(rounds, 50, String(type), true);
            if (v.empty()) continue;
            if (std::find(variants.begin(), variants.end(), v.c_str()) == variants.end()) variants.push_back(v.c_str());
        }
    for (const std::string& race : characterRaces()) {
        // The index is valid only for the race table read above, so this loop has to finish before
        // gameData is put back.
        const int32_t index = gameData.getRaceIndex(String(race.c_str()));
        for (int32_t sex : {0, 1}) {
            const std::unique_ptr<Actor> actor(new Actor);
            // Race and sex are set before the actor is asked for its body name and sound kind.
            actor->attributes.current.traits[Traits::race] = index;
            actor->attributes.current.traits[Traits::sex] = sex;
            const std::string body = actor->bodySoundName().c_str();
            const int32_t pitch = voicePitch(body);
            add(body + "Hit", Voice::hit, pitch, false);
            add(body + "Death", Voice::death, pitch, true);
            add(body + "Attack1", Voice::attack, pitch, false);
            // A quarter higher than the first attack, so the two can be told apart: 160 becomes
            // 200.
            add(body + "Attack2", Voice::attack, pitch * 5 / 4, false);
            const std::string kind = actor->raceSoundKind().c_str();
            // Where both sexes give the same kind, add() drops the second one.
            add(kind + "Death", Voice::gore, 90, false);
            for (const std::string& v : variants) add(kind + v, Voice::gore, 60 + int32_t(fnv(v) % 60), false);
        }
    }
    // Nothing between the borrowing and this line may return early, or the demo race table would
    // stay in the global data.
    gameData = saved;

    const entities::SoundData data = entities::soundData();
    for (const auto& [type, modes] : data.weaponModes) {
        if (type == "None") continue;
        // Taken from the type alone, from 200 to 799, so a weapon type's modes share one pitch.
        const int32_t pitch = 200 + int32_t(fnv(type) % 600);
        for (const std::string& mode : modes) {
            const std::string attack = str(WeaponClass::attackClass(String(type.c_str()), String(mode.c_str())));
            add(attack, attack.find("HtH") != std::string::npos ? Voice::impact : Voice::shot, pitch, false);
        }
    }
    for (const std::string& type : data.reloadingTypes) {
        // The actor's reload rule: any SMG reloads with the one SMG sound.
        const std::string reload = type + "Reload";
        add(reload.find("SMG") != std::string::npos ? "SMGReload" : reload, Voice::click, 900, false);
        // Unlike the reload sound, this one keeps the type's own name, SMGs included.
        add(type + "OutofAmmo", Voice::click, 1400, false);
    }
    std::vector<String> known;
    WeaponMode::impactSoundNames(known);
    for (const std::string& impact : data.impactSounds) {
        // Only impacts that WeaponMode itself lists get a sound; other names in the data are
        // passed over.
        const bool listed = std::any_of(known.begin(), known.end(), [&](const String& k) { return str(k) == impact; });
        if (!listed || impact == "none") continue;
        add(impact, impact.find("Explode") != std::string::npos ? Voice::blast : Voice::impact,
            60 + int32_t(fnv(impact) % 120), false);
    }
    for (const std::string& type : data.doorTypes) {
        add(type + "Open", Voice::creak, 180 + int32_t(fnv(type) % 200), false);
        add(type + "Shut", Voice::impact, 90 + int32_t(fnv(type) % 60), false);
        add(type + "Destroy", Voice::blast, 70, false);
    }
    // Doors were added first, so a container type with the same name as a door type keeps the
    // door's open and shut sounds.
    for (const std::string& type : data.containerTypes) {
        add(type + "Open", Voice::creak, 300 + int32_t(fnv(type) % 200), false);
        add(type + "Shut", Voice::impact, 120 + int32_t(fnv(type) % 60), false);
    }
    for (const char* lock : {"lockRattle", "lockUnlocked", "lockPick", "lockElectronicPick", "electronicLockRattle",
                             "electronicLockUnlocked", "electronicLockPick", "Search"})
        add(lock, Voice::click, 700 + int32_t(fnv(lock) % 1500), false);
    // The ambient loops are stored as ADPCM, at pitches from 55 to 114.
    for (const std::string& ambient : entities::ambientSounds()) add(ambient, Voice::hum, 55 + int32_t(fnv(ambient) % 60), true);
    return out;
}

std::vector<int16_t> samples(const SoundSpec& s, uint32_t seed) {
    std::vector<int16_t> out;
    // Made anew for each call, so the samples depend only on the recipe and the seed, not on which
    // sounds were made before.
    Noise noise(seed);
    switch (s.voice) {
    case Voice::chime: notes(out, {s.pitch, s.pitch * 3 / 2}, ms(140), ms(260)); break;
    case Voice::fall: notes(out, {s.pitch * 3 / 2, s.pitch}, ms(140), ms(260)); break;
    // The three notes form a major chord: 523 gives 523, 653 and 784 after rounding down.
    case Voice::fanfare: notes(out, {s.pitch, s.pitch * 5 / 4, s.pitch * 3 / 2}, ms(120), ms(400)); break;
    case Voice::step: burst(out, ms(110), s.pitch, s.pitch / 2, 10, noise); break;
    case Voice::hit: cry(out, ms(260), s.pitch, s.pitch * 2 / 3, ms(40), noise); break;
    case Voice::death: cry(out, ms(800), s.pitch, s.pitch / 2, ms(30), noise); break;
    case Voice::attack: cry(out, ms(300), s.pitch, s.pitch * 3 / 2, 0, noise); break;
    case Voice::gore: burst(out, ms(600), s.pitch, s.pitch / 2, 4, noise); break;
    case Voice::shot: burst(out, ms(280), s.pitch, s.pitch / 4, 2, noise); break;
    case Voice::click: clicks(out, s.pitch, noise); break;
    case Voice::blast: burst(out, ms(1100), s.pitch, s.pitch / 3, 6, noise); break;
    case Voice::impact:
        // A 20 ms crack of unfiltered noise, then a 180 ms thud at the sound's own pitch; the
        // second burst is appended to the first.
        burst(out, ms(20), 2000, 1000, 1, noise);
        burst(out, ms(180), s.pitch, s.pitch / 2, 5, noise);
        break;
    case Voice::creak: cry(out, ms(500), s.pitch, s.pitch * 3 / 2, ms(80), noise); break;
    // The one voice that replaces the buffer instead of appending to it, and that takes the seed
    // itself rather than the shared noise source.
    case Voice::hum: out = hum(s.pitch, seed); break;
    }
    return out;
}

}  // namespace sounds

void soundJobs(std::vector<Job>& jobs) {
    for (const sounds::SoundSpec& s : sounds::soundSpecs()) {
        const std::string file = "sound/" + s.name + ".wav";
        // The recipe and file name are captured by value because the list from soundSpecs() is
        // gone by the time the jobs run.
        jobs.push_back({"sound/" + s.name, [s, file](JobContext& c) {
                            c.setCurrentFile(file);
                            // Seeded from the job's name, so the bytes do not depend on the order
                            // or the thread in which the jobs run.
                            const std::vector<int16_t> pcm = sounds::samples(s, seedOf(c.jobName()));
                            const std::vector<uint8_t> image = s.adpcm ? sound_fixtures::imaAdpcm(pcm, 1, sounds::rate)
                                                                       : sound_fixtures::wave16(pcm, 1, sounds::rate);
                            c.bytes(file, sound_fixtures::asString(image));
                        }});
    }
}

}  // namespace demo_data
