#pragma once
// The title screen's media, synthesised here: the intro movie (the title
// assembling over the title picture's skyline, with its sound track), the
// menu music loop and the interface click.
#include <cstdint>
#include <string>
#include <vector>

namespace demo_data {

// "movie/intro.bik": MPEG-4 in AVI, written bit-exact.
inline const char* const introMovieName = "movie/intro.bik";
inline constexpr uint32_t introWidth = 800, introHeight = 600, introRate = 15, introFrames = 45;
// "music/…": a loop of sixteen bars at 120 beats a minute (32 s), MP3.
inline const char* const musicLoopName = "music/zem_theme.mp3";
inline constexpr uint32_t musicRate = 22050;
inline constexpr uint32_t musicFrames = musicRate * 32;
// "sound/menu.wav": the click of the menus' buttons.
inline const char* const menuClickName = "sound/menu.wav";

std::vector<uint8_t> introMovie();
// The loop's samples (stereo, musicRate) and its MP3.
std::vector<int16_t> musicSamples();
std::vector<uint8_t> musicLoop();
std::vector<uint8_t> menuClick();

}  // namespace demo_data
