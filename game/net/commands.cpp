#include "game/net/commands.h"

#include "morvane/file/binary_stream.h"

void CommandRecord::write(BOStream& out) const {
    out << type << actor.stamp << actor.index << second.stamp << second.index << point.x << point.y << point.z
        << target.stamp << target.index << flags;
}

void CommandRecord::read(BIStream& in) {
    in >> type >> actor.stamp >> actor.index >> second.stamp >> second.index >> point.x >> point.y >> point.z >>
        target.stamp >> target.index >> flags;
}
