// The one benchmark executable: started as bench_NAME (a link the build
// makes for every bench/NAME.cpp) it runs that program; started by its own
// name it takes the program's name as its first argument.
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_util.h"

int main(int argc, char** argv) {
    const char* slash = std::strrchr(argv[0], '/');
    std::string name = slash ? slash + 1 : argv[0];
    const std::string prefix = "bench_";
    if (name.compare(0, prefix.size(), prefix) == 0) {
        name.erase(0, prefix.size());
    } else if (argc > 1) {
        name = argv[1];
        argv[1] = argv[0];
        --argc;
        ++argv;
    } else {
        name.clear();
    }
    const auto program = bench::programs().find(name);
    if (program == bench::programs().end()) {
        std::fprintf(stderr, "usage: bench_NAME [options] or %s NAME [options]; NAME is one of:\n", argv[0]);
        for (const auto& [n, p] : bench::programs()) std::fprintf(stderr, "  %s\n", n.c_str());
        return 2;
    }
    return program->second(argc, argv);
}
