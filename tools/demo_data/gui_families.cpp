/*
 * Lists the pictures, fonts, cursors and media of the front end and turns them into jobs. Ids come
 * from the game's name tables through addNames, which drops repeats; vizLabels gives each a short
 * label, and setArtwork joins these with the fixed pictures. The job functions do little work
 * themselves: painting and encoding happen inside the jobs, when they are run. artJobs and
 * cursorJobs split the pictures by folder so that no cursor file is made twice.
 */
#include "tools/demo_data/gui_families.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

#include "model/core/attributes.h"
#include "model/core/game_data.h"
#include "tools/demo_data/descriptions.h"
#include "tools/demo_data/output.h"
#include "tools/demo_data/title_media.h"

namespace demo_data {

namespace {

// Changes A to Z alone, whatever the locale. The result is a key for comparing; the name itself
// keeps its spelling.
std::string folded(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Appends the names not seen before (case aside) and not the placeholder.
template <typename Names>
void addNames(std::vector<std::string>& out, std::set<std::string>& seen, const Names& names) {
    // seen may be carried over several calls, so a name from an earlier table keeps out a later
    // one that differs only in case, and the first spelling stays.
    for (const auto& n : names) {
        const std::string name(n);
        // rfind with position 0 tests the start of the name, so a placeholder with a number or
        // other ending is dropped as well.
        if (name.empty() || name == "Hullo" || name.rfind("HulloHacker", 0) == 0) continue;
        if (seen.insert(folded(name)).second) out.push_back(name);
    }
}

std::string asString(const String& s) { return std::string(s.c_str(), s.length()); }

// One picture: painted, then written by its name's format.
void writeArtwork(JobContext& job, const gui_data::Artwork& a) {
    const RefPtr<Image32> picture = gui_data::paint(a);
    // A name that already ends in ".zar" must not go through image, which would add a second
    // ".zar". The size test keeps size() - 4 from wrapping round on a short name.
    if (a.file.size() > 4 && a.file.compare(a.file.size() - 4, 4, ".zar") == 0)
        job.zar(a.file, picture.get());
    else
        job.image(a.file, picture.get());
}

}  // namespace

std::vector<std::string> vizIds() {
    std::vector<std::string> ids;
    std::set<std::string> seen;
    addNames(ids, seen, Stats::names);
    addNames(ids, seen, Derived::names);
    addNames(ids, seen, Skills::names);
    addNames(ids, seen, OTraits::names);
    addNames(ids, seen, Perks::names);
    addNames(ids, seen, Chems::names);
    // The character screen's own lines, which its description pane shows.
    const std::vector<std::string> screenLines = {
        "charPoints", "tagSkills",  "skills",     "otraits",    "perks",    "status",   "kills",
        "level",      "nextLevel",  "addict",     "poisoned",   "radiated", "unconcious", "blind",
        "immobile",   "concussed",  "encumbered", "winded",     "cripRArm", "cripLArm", "cripRLeg",
        "cripLLeg",   "addicted",   "overdosed",  "withdrawl",  "bandaged"};
    // Added after the tables, so a line that matches a table's name apart from case adds nothing.
    addNames(ids, seen, screenLines);
    GameData data;
    data.readBuiltInRaces();
    std::vector<std::string> races;
    for (const String& r : data.raceNames) races.push_back(asString(r));
    addNames(ids, seen, races);
    return ids;
}

namespace {

std::string upper(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return s;
}

// The labels a name may take, best first: its initials (a word's first
// letter, or a single word's first two), then its first letter with each
// later letter, then the initials with each letter after the second one.
// An id whose every candidate is taken falls back to its first letter and
// a number.
std::vector<std::string> labelCandidates(const std::string& name) {
    // For "Small Guns" this gives SG, then SM, SA, SL and so on, then SGU, SGN, SGS. A candidate
    // may appear twice, which does no harm since the caller takes the first free one.
    std::vector<std::string> out;
    std::string initials;
    // Where the second initial was found; the three-letter labels start after it. It stays at the
    // end of the name when there is none.
    size_t second = name.size();
    for (size_t i = 0; i < name.size() && initials.size() < 2; ++i)
        if (i == 0 || name[i - 1] == ' ') {
            initials += name[i];
            if (i > 0) second = i;
        }
    // A single word: "Luck" gets LU, and its three-letter labels LUC and LUK start from the third
    // letter. The comma puts both assignments under the if.
    if (initials.size() < 2 && name.size() > 1) initials = name.substr(0, 2), second = 1;
    out.push_back(upper(initials));
    const auto letter = [&name](size_t i) { return std::isalnum(static_cast<unsigned char>(name[i])) != 0; };
    for (size_t i = 1; i < name.size(); ++i)
        if (letter(i)) out.push_back(upper(std::string(1, name[0]) + name[i]));
    for (size_t i = second + 1; i < name.size(); ++i)
        if (letter(i) && upper(std::string(1, name[i])) != upper(initials.substr(1)))
            out.push_back(upper(initials + name[i]));
    return out;
}

}  // namespace

// Works with two orders: order decides who picks a label first, while the result follows vizIds.
std::vector<std::pair<std::string, std::string>> vizLabels() {
    // The creation's choices (statistics, skills, traits, races) take their
    // initials before the lines and perks of later screens.
    const std::vector<std::string> ids = vizIds();
    std::vector<std::string> order, races;
    std::set<std::string> first;
    addNames(order, first, Stats::names);
    addNames(order, first, Skills::names);
    addNames(order, first, OTraits::names);
    GameData data;
    data.readBuiltInRaces();
    for (const String& r : data.raceNames) races.push_back(asString(r));
    addNames(order, first, races);
    order.erase(std::remove_if(order.begin(), order.end(),
                               [&ids](const std::string& id) { return std::find(ids.begin(), ids.end(), id) == ids.end(); }),
                order.end());
    // The remaining ids queue up behind the creation's choices, in the order of vizIds.
    for (const std::string& id : ids)
        if (!first.count(folded(id))) order.push_back(id);
    std::map<std::string, std::string> labels;
    std::set<std::string> taken;
    for (const std::string& id : order) {
        const std::string name = descriptions::displayName(id);
        std::string label;
        for (const std::string& candidate : labelCandidates(name.empty() ? id : name))
            if (!taken.count(candidate)) {
                label = candidate;
                break;
            }
        // Reached when all candidates are taken: tries S2, S3 and so on for an id starting with s.
        // taken is finite, so a free number is found.
        for (int32_t n = 2; label.empty(); ++n)
            if (const std::string numbered = upper(id.substr(0, 1)) + std::to_string(n); !taken.count(numbered))
                label = numbered;
        taken.insert(label);
        labels[id] = label;
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& id : ids) out.emplace_back(id, labels[id]);
    return out;
}

std::vector<std::string> targetTypes() {
    GameData data;
    data.readBuiltInRaces();
    std::vector<std::string> types, list;
    for (const String& t : data.physicalTypes) types.push_back(asString(t));
    std::set<std::string> seen;
    addNames(list, seen, types);
    return list;
}

// The order matters beyond the jobs: the contact sheets list their screens by first appearance
// here.
std::vector<gui_data::Artwork> setArtwork() {
    std::vector<gui_data::Artwork> list;
    for (const gui_data::Artwork& a : gui_data::artwork())
        if (a.owner == gui_data::Owner::program) list.push_back(a);
    for (gui_data::Artwork& a : gui_data::programArtwork()) list.push_back(std::move(a));
    for (const auto& [id, label] : vizLabels()) list.push_back(gui_data::vizArtwork(id, label));
    for (const std::string& type : targetTypes()) list.push_back(gui_data::targetArtwork(type));
    list.push_back(gui_data::targetMarkerArtwork());
    for (gui_data::Artwork& a : gui_data::cursorArtwork()) list.push_back(std::move(a));
    return list;
}

RefPtr<Image32> d3dFontSheet() {
    RefPtr<Image32> sheet = gui_data::fontSheet(gui_data::font("font_consoleOutline"));
    // Goes along the top row alone. The mask ignores alpha, so a magenta pixel 0x00FF00FF becomes
    // 0xFFFF00FF and the glyph pixels below stay as they are.
    for (int32_t x = 0; x < sheet->width(); ++x)
        if ((sheet->word(x, 0) & 0xFFFFFFu) == 0xFF00FFu) sheet->setWord(x, 0, 0xFFFF00FFu);
    return sheet;
}

void artJobs(std::vector<Job>& jobs) {
    for (gui_data::Artwork& a : setArtwork()) {
        // cursorJobs writes these files; making them here too would write each one twice.
        if (a.file.rfind("gui/cursors/game/", 0) == 0) continue;
        // The picture's description is captured by value, since the list it comes from is gone
        // when the job runs.
        jobs.push_back({"art " + a.file, [a](JobContext& job) { writeArtwork(job, a); }});
    }
    for (const std::string& type : targetTypes()) {
        const std::string file = "gui/target/" + type + ".txt";
        jobs.push_back({"art " + file, [file, type](JobContext& job) { job.text(file, gui_data::targetMarkerText(type)); }});
    }
}

void fontJobs(std::vector<Job>& jobs) {
    // These jobs hold a reference to the font's entry, so the list fonts() returns must outlive
    // them.
    for (const gui_data::FontSpec& f : gui_data::fonts())
        jobs.push_back({std::string("font ") + f.file,
                        [&f](JobContext& job) { job.tga(f.file, gui_data::fontSheet(f).get(), true); }});
    jobs.push_back({std::string("font ") + d3dFontName, [](JobContext& job) { job.png(d3dFontName, d3dFontSheet().get()); }});
    jobs.push_back({std::string("style ") + gui_data::styleFile,
                    [](JobContext& job) { job.text(gui_data::styleFile, gui_data::styleText()); }});
}

void cursorJobs(std::vector<Job>& jobs) {
    for (gui_data::Artwork& a : gui_data::cursorArtwork())
        jobs.push_back({"cursor " + a.file, [a](JobContext& job) { writeArtwork(job, a); }});
    jobs.push_back({std::string("cursor ") + gui_data::cursorFile,
                    [](JobContext& job) { job.text(gui_data::cursorFile, gui_data::cursorText()); }});
}

void mediaJobs(std::vector<Job>& jobs) {
    // Takes the function, not its bytes, so the encoding runs inside the job and its time is
    // counted there. jobs is captured by the helper, not by the job it makes.
    auto bytesJob = [&jobs](const char* name, std::vector<uint8_t> (*make)()) {
        jobs.push_back({std::string("media ") + name, [name, make](JobContext& job) {
                            const std::vector<uint8_t> bytes = make();
                            // An empty result is how a maker reports failure; fail throws, and so
                            // ends the job before an empty file is written.
                            if (bytes.empty()) job.fail(std::string("could not encode ") + name);
                            job.bytes(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                        }});
    };
    bytesJob(introMovieName, &introMovie);
    bytesJob(musicLoopName, &musicLoop);
    bytesJob(menuClickName, &menuClick);
}

}  // namespace demo_data
