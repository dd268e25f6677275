// zem_data --out DIR [--jobs N] [--only FAMILY,...] [--no-sheets]
// Writes the demo data set into DIR/core (with DIR/manifest.txt,
// DIR/report.txt and DIR/sheets/). Exits 0 on success, 1 on a failure
// (named on the standard error), 2 on bad arguments.
#include <cstdlib>
#include <algorithm>
#include <iostream>
#include <string>

#include "tools/demo_data/generator.h"

namespace {

int usage() {
    std::cerr << "usage: zem_data --out DIR [--jobs N] [--only FAMILY,...] [--no-sheets]\nfamilies:";
    for (const demo_data::Family& f : demo_data::families()) std::cerr << " " << f.name;
    std::cerr << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    demo_data::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--out" && hasValue) {
            options.out = argv[++i];
        } else if (a == "--jobs" && hasValue) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end != '\0' || n < 1 || n > 1024) return usage();
            options.jobs = int32_t(n);
        } else if (a == "--only" && hasValue) {
            const std::string list = argv[++i];
            size_t from = 0;
            while (from <= list.size()) {
                const size_t comma = std::min(list.find(',', from), list.size());
                if (comma > from) options.only.push_back(list.substr(from, comma - from));
                from = comma + 1;
            }
        } else if (a == "--no-sheets") {
            options.sheets = false;
        } else {
            return usage();
        }
    }
    if (options.out.empty()) return usage();
    const demo_data::RunReport report = demo_data::generate(options, std::cout);
    if (!report.ok) {
        std::cerr << "zem_data: failed: " << report.error << "\n";
        return 1;
    }
    return 0;
}
