// Process entry on Linux: each argument reaches the program whole. Joining
// them into one command line and splitting it at blanks again, as the
// Windows entry point would, cut an argument holding a blank in two.
#include <csignal>

#include "platform/win_main.h"

int main(int argc, char** argv) {
    // A write the system refuses fails that write: past a file-size limit
    // the default action of SIGXFSZ, and on a pipe nobody reads that of
    // SIGPIPE, would end the program with the game unsaved. Ignored, the
    // write answers EFBIG or EPIPE and the writer says so.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    return programMain(argc, argv);
}
