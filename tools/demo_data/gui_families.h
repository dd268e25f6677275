#pragma once
// The front end's families of the demo data set: the GUI's artwork, its
// fonts and style, the game cursors and the title screen's media.
#include <string>
#include <utility>
#include <vector>

#include "tools/demo_data/families.h"
#include "tools/gui_data.h"

namespace demo_data {

// The ids the description pane shows a picture for ("gui/viz/<id>"): every
// statistic, derived statistic, skill, optional trait, perk and race of the
// built-in tables, each once (names that differ only in case count once).
std::vector<std::string> vizIds();
// Each id of vizIds with the label its emblem shows, in the same order: the
// initials of the name players read ("Settler", not the race's key "ZEM"),
// unless an earlier id took them; no two ids share a label, so no two
// choices of the character screen wear one badge.
std::vector<std::pair<std::string, std::string>> vizLabels();
// The physical types of the race table, its placeholder rows left out.
std::vector<std::string> targetTypes();
// Every picture of the set the art and cursor families write, in the
// order they are written.
std::vector<gui_data::Artwork> setArtwork();
// The Direct3D renderer's font sheet "gui/font/zem_ui_black.png": the
// outlined console font with opaque cell markers.
inline const char* const d3dFontName = "gui/font/zem_ui_black.png";
RefPtr<Image32> d3dFontSheet();

void artJobs(std::vector<Job>& jobs);
void fontJobs(std::vector<Job>& jobs);
void cursorJobs(std::vector<Job>& jobs);
void mediaJobs(std::vector<Job>& jobs);

}  // namespace demo_data
