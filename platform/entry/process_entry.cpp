// Process entry on Linux: each argument reaches the program whole. Joining
// them into one command line and splitting it at blanks again, as the
// Windows entry point would, cut an argument holding a blank in two.
#include "platform/win_main.h"

int main(int argc, char** argv) { return programMain(argc, argv); }
