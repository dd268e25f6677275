#pragma once
// World: the single game world. The entity model reports its messages
// through the World's message output, so that output comes first; the
// World's tables, clocks and files join this class as they are built.
class World {
public:
    // Formats a printf-style message and reports it as a warning from the
    // World; once the World shows world text, the message is shown there too.
    static void print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
};
