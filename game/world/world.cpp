#include "game/world/world.h"

#include <cstdarg>

#include "morvane/core/log.h"
#include "morvane/string/string.h"

void World::print(const char* fmt, ...) {
    String text;
    va_list args;
    va_start(args, fmt);
    text.vformat(fmt, args);
    va_end(args);
    MV_WARNING("%s", text.c_str());
}
