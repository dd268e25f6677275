#pragma once
// The tour's steps over the GUI art, fonts, cursors and the title screen's
// media. Each window or loader that reads this art adds its line here.
#include <vector>

#include "data/data_tour_step.h"

namespace data_tour {

// Start-up's loaders between the options and the game data, in start-up
// order: the style with its eight fonts, the image format manager, the
// cursors ("gui/cursors.cfg" entry by entry, each picture loaded).
inline std::vector<Step> startupArtSteps() { return {}; }

// Every program artwork through the picture cache by the name its window
// uses; the engine's own windows opened and drawn once headless.
inline std::vector<Step> artSteps() { return {}; }

// The music folder through the device-less sound manager; the intro
// through the movie player to its last frame; the interface click.
inline std::vector<Step> mediaSteps() { return {}; }

}  // namespace data_tour
