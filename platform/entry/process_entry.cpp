// Process entry on Linux: the arguments are joined with single blanks into
// one command line and split again the way the Windows entry point does.
#include <string>

#include "platform/win_main.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(nullptr, nullptr, commandLine.c_str(), 1);
}
