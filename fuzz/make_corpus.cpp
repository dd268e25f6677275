// Writes every fuzz driver's seeds, made by the project's own writers, as
// OUT/<driver>/seed-N; with --list prints the drivers' names.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/support/fuzz_driver.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const FuzzDriver& d : fuzzDrivers()) std::printf("%s\n", d.name);
        return 0;
    }
    // Any other option is a request for help, not a folder to fill.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_corpus OUT | --list\n");
        return argc == 2 && std::string(argv[1]) == "--help" ? 0 : 2;
    }
    QuietWarnings quiet;
    for (const FuzzDriver& d : fuzzDrivers()) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / d.name;
        std::filesystem::create_directories(folder);
        int n = 0;
        for (const std::string& seed : d.seeds()) {
            std::ofstream out(folder / ("seed-" + std::to_string(n++)), std::ios::binary);
            out.write(seed.data(), std::streamsize(seed.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", (folder / ("seed-" + std::to_string(n))).c_str());
                return 1;
            }
        }
    }
    return 0;
}
