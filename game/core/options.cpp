#include "game/core/options.h"

Options options;

Options::Options() : name("Unnamed") {}
