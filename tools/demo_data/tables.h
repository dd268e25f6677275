#pragma once
// The rule tables of the set: what the "tables" family writes, shared with
// the tests that check them.
#include <string>
#include <vector>

namespace demo_data::tables {

// The AI table's lists, in the order written.
const std::vector<std::string>& natures();
const std::vector<std::string>& events();
const std::vector<std::string>& demeanours();
// The races the set's characters use: each has base statistics, hit
// locations and punch and kick rows.
const std::vector<std::string>& playableRaces();

// The files' text, as the family writes them.
std::string aiTableText();
std::string raceTableText();

}  // namespace demo_data::tables
