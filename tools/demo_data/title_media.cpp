#include "tools/demo_data/title_media.h"

#include "tools/demo_data/synth.h"
#include "tools/gui_data.h"
#include "tools/movie/movie_fixtures.h"
#include "tools/sound/sound_fixtures.h"

namespace demo_data {

namespace {

using synth::Mix;
using synth::noteMilliHertz;

// The title picture's skyline, as the intro's backdrop.
RefPtr<Image32> skylineBackdrop() {
    gui_data::Canvas c{int32_t(introWidth), int32_t(introHeight)};
    gui_data::skyline(c, gui_data::rgb(20, 26, 60), gui_data::rgb(200, 110, 60), gui_data::rgb(250, 200, 120), 11);
    return RefPtr<Image32>::share(c.image());
}

movie_fixtures::Picture pictureOf(Image32* image) {
    movie_fixtures::Picture p;
    p.width = uint32_t(image->width());
    p.height = uint32_t(image->height());
    p.pixels.resize(size_t(p.width) * p.height);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            p.pixels[size_t(y) * p.width + x] = image->word(int32_t(x), int32_t(y)) & 0xFFFFFFu;
    return p;
}

}  // namespace

std::vector<uint8_t> introMovie() {
    const RefPtr<Image32> backdrop = skylineBackdrop();
    movie_fixtures::Movie m;
    m.codec = movie_fixtures::Codec::lossy;
    m.rate = introRate;
    m.bitExact = true;
    // The three letters of the title drop in one after another, each in
    // eight frames, then the title holds; the whole screen fades in first.
    const std::string title = "ZEM";
    const int32_t scale = 16;
    const gui_data::FontSpec big{"", "", scale, scale, true, false};
    const int32_t left = std::max(270 - gui_data::textWidth(title, big) / 2, 24), top = 110;
    for (uint32_t f = 0; f < introFrames; ++f) {
        gui_data::Canvas c{int32_t(introWidth), int32_t(introHeight)};
        for (int32_t y = 0; y < c.height(); ++y)
            for (int32_t x = 0; x < c.width(); ++x) c.set(x, y, Color::fromWord(backdrop->word(x, y)));
        int32_t x = left;
        for (size_t i = 0; i < title.size(); ++i) {
            const int32_t start = 6 + int32_t(i) * 8, t = int32_t(f) - start;
            const std::string letter(1, title[i]);
            if (t >= 0) {
                const int32_t drop = t >= 8 ? 0 : (8 - t) * (8 - t) * 4;
                gui_data::drawText(c, x, top - drop, letter, big, gui_data::accent, scale / 2);
            }
            x += gui_data::textWidth(letter, big);
        }
        if (f < 6) {
            // Fade in from black.
            const int32_t keep = int32_t(f) * 256 / 6;
            for (int32_t y = 0; y < c.height(); ++y)
                for (int32_t xx = 0; xx < c.width(); ++xx)
                    c.set(xx, y, gui_data::mix(gui_data::rgb(0, 0, 0), c.get(xx, y), keep));
        }
        m.frames.push_back(pictureOf(c.image()));
    }
    // Sound: a low swell, a knock for every letter, a chord when the title
    // stands.
    const uint32_t rate = 22050, frames = rate * introFrames / introRate, perFrame = rate / introRate;
    Mix mix(frames, rate);
    mix.tone(0, frames, noteMilliHertz(33), 9000, rate, rate / 2, 3);
    for (uint32_t i = 0; i < title.size(); ++i) {
        const uint32_t at = (6 + i * 8 + 8) * perFrame;
        mix.noise(at, rate / 12, 9000, 77 + i);
        mix.tone(at, rate / 6, noteMilliHertz(45 + int32_t(i) * 5), 9000, 50, rate / 8, 2);
    }
    const uint32_t chord = (6 + 3 * 8 + 8) * perFrame;
    for (const int32_t note : {57, 60, 64, 69})
        mix.tone(chord, frames - chord, noteMilliHertz(note), 4500, rate / 20, rate / 3, 3);
    m.sound = mix.stereo(7);
    m.channels = 2;
    m.soundRate = rate;
    return movie_fixtures::encode(m);
}

std::vector<int16_t> musicSamples() {
    const uint32_t rate = musicRate, beat = rate / 2, bar = beat * 4;
    Mix mix(musicFrames, rate);
    // A minor, F, C, G; the last four bars climb to E for the turn.
    static const int32_t roots[16] = {57, 53, 48, 55, 57, 53, 48, 55, 50, 53, 57, 52, 57, 53, 55, 52};
    for (uint32_t b = 0; b < 16; ++b) {
        const int32_t root = roots[b];
        const bool minor = root == 57 || root == 50 || root == 52;
        const int32_t third = root + (minor ? 3 : 4), fifth = root + 7;
        const uint32_t at = b * bar;
        // Pad: the chord over the whole bar, soft, its tail into the next.
        for (const int32_t n : {root, third, fifth})
            mix.tone(at, bar + beat, noteMilliHertz(n), 1800, beat, beat, 2, true);
        // Bass on beats one and three.
        for (uint32_t k = 0; k < 2; ++k)
            mix.tone(at + k * 2 * beat, beat * 2, noteMilliHertz(root - 24), 6000, 200, beat, 3, true);
        // Arpeggio in eighths an octave up.
        const int32_t arp[8] = {root, third, fifth, root + 12, fifth, third, root + 12, fifth};
        for (uint32_t k = 0; k < 8; ++k)
            mix.tone(at + k * beat / 2, beat / 2, noteMilliHertz(arp[k] + 12), 2400, 60, beat / 3, 2, true);
        // A soft tick on the off-beats.
        for (uint32_t k = 0; k < 4; ++k) mix.noise(at + k * beat + beat / 2, rate / 40, 1600, 1000 + b * 4 + k, true);
    }
    return mix.stereo(rate / 100);
}

std::vector<uint8_t> musicLoop() { return sound_fixtures::mp3(musicSamples(), 2, musicRate, 96); }

std::vector<uint8_t> menuClick() {
    const uint32_t rate = 22050, frames = rate / 16;
    Mix mix(frames, rate);
    mix.tone(0, frames, 1800000, 12000, 20, frames - 20, 2);
    mix.tone(0, frames / 2, 900000, 8000, 10, frames / 2 - 10, 1);
    mix.noise(0, frames / 4, 6000, 4242);
    return sound_fixtures::wave16(mix.mono(), 1, rate);
}

}  // namespace demo_data
