// The contact sheet of every screen: the data tour run over a written set
// at 800 x 600, each drawn screen kept as a PNG picture under
// "sheets/screens/" and listed with its step in "sheets/screens.html". The
// normal build's data step runs it after the generator (ZEM_DEMO_DATA_SHEETS).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/demo_data/data_check.h"
#include "tests/tools/demo_data/data_tour.h"
#include "morvane/image/image.h"
#include "tools/demo_data/png_out.h"

namespace {

// Works character by character, so the ampersand of a replacement is never escaped a second time.
// The double quote is replaced too because the result also goes inside a quoted alt attribute.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SET_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path set(argv[1]);
    const std::filesystem::path sheets = set / "sheets", pictures = sheets / "screens";
    std::error_code error;
    // Pictures are numbered by position, so a run with fewer shots would otherwise leave higher
    // numbers from an earlier one behind.
    std::filesystem::remove_all(pictures, error);
    // Makes "sheets" as well when it is missing. The call sets the error code afresh, so the test
    // below judges this step alone.
    std::filesystem::create_directories(pictures, error);
    if (error) {
        std::fprintf(stderr, "cannot make %s: %s\n", pictures.c_str(), error.message().c_str());
        return 1;
    }
    struct Shot {
        std::string step, file;
    };
    std::vector<Shot> shots;
    std::string step, last;
    bool failed = false;
    data_tour::tourScreenSize() = Size{800, 600};
    // Runs during the steps below and reads the step name current at that moment, as it captures
    // main's locals by reference.
    data_tour::afterTourDraw() = [&](WWindow&, Image* drawn) {
        // Only the picture kept just before is compared, and it carries over between steps:
        // screens A, A, B, A give three pictures.
        const std::string png = demo_data::encodePng(drawn);
        // A screen drawn again unchanged is shown once.
        if (png.empty() || png == last) return;
        last = png;
        char name[32];
        // The count before the shot is added is its number, so the first is 000.png.
        std::snprintf(name, sizeof name, "%03zu.png", shots.size());
        std::ofstream out(pictures / name, std::ios::binary | std::ios::trunc);
        out << png;
        failed = failed || !out;
        // The path is relative to "sheets", where the page linking to it lies.
        shots.push_back({step, std::string("screens/") + name});
    };
    {
        demo_data_test::MountedSet mounted({}, (set / "core").string());
        data_check::Check check(mounted);
        for (const data_tour::Step& s : data_tour::steps()) {
            // The fight draws no window.
            if (s.name.rfind("skirmish", 0) == 0) continue;
            // Set before the run, since the draw callback files each picture under this name.
            step = s.name;
            check.run(s.name, s.run);
        }
    }
    // The callback refers to locals of main, so it must not outlive them.
    data_tour::afterTourDraw() = nullptr;
    std::ofstream html(sheets / "screens.html", std::ios::binary | std::ios::trunc);
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Every screen</title>\n"
            "<style>body{background:#222;color:#ddd;font-family:sans-serif}figure{display:inline-block;"
            "margin:6px;width:400px;vertical-align:top}img{width:400px;border:1px solid #555}"
            "figcaption{font-size:11px}</style></head><body>\n<h1>Every screen of the data tour, 800 x 600</h1>\n";
    for (const Shot& s : shots)
        html << "<figure><a href=\"" << s.file << "\"><img src=\"" << s.file << "\" alt=\"" << escaped(s.step)
             << "\"></a><figcaption>" << escaped(s.step) << "</figcaption></figure>\n";
    html << "</body></html>\n";
    // Closing flushes the page, so a late write error shows in the stream state tested next.
    html.close();
    if (failed || !html || shots.empty()) {
        std::fprintf(stderr, "the screens' contact sheet could not be written in %s\n", sheets.c_str());
        return 1;
    }
    std::printf("screens: %zu pictures in %s\n", shots.size(), pictures.c_str());
    return 0;
}
