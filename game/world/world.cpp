#include "game/world/world.h"

#include <cstdarg>
#include <ctime>

#include "morvane/core/log.h"
#include "morvane/string/string.h"

World* theWorld = nullptr;

World::World() : randomState(uint32_t(std::time(nullptr)) * 214013u + 2531011u) {}

void World::print(const char* fmt, ...) {
    String text;
    va_list args;
    va_start(args, fmt);
    text.vformat(fmt, args);
    va_end(args);
    MV_WARNING("%s", text.c_str());
}
