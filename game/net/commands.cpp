/*
 * Streams an order and maps its type to the handle field that holds each role. Two tables answer
 * with a pointer to a member, or null when the type lacks the role; a role's getter and setter
 * share one table, so reading and writing cannot disagree.
 */
#include "game/net/commands.h"

#include "morvane/file/binary_stream.h"

// The order is the format, and read must match it: 2 bytes of type, 4 for each of three handles,
// 12 of point and 4 of flags make 30.
void CommandRecord::write(BOStream& out) const {
    out << type << actor.stamp << actor.index << second.stamp << second.index << point.x << point.y << point.z
        << target.stamp << target.index << flags;
}

void CommandRecord::read(BIStream& in) {
    in >> type >> actor.stamp >> actor.index >> second.stamp >> second.index >> point.x >> point.y >> point.z >>
        target.stamp >> target.index >> flags;
}

namespace {

// Which field carries the item / the subject of a type; null when none.
EntityHandle CommandRecord::*itemField(uint16_t type) {
    switch (type) {
        case CommandRecord::PickUp:
        case CommandRecord::Drop:
        case CommandRecord::Equip:
        case CommandRecord::Unequip:
        case CommandRecord::Reload:
        case CommandRecord::UseSkill: return &CommandRecord::target;
        case CommandRecord::Use:
        case CommandRecord::MoveItem:
        case CommandRecord::TakeItem:
        case CommandRecord::Steal:
        case CommandRecord::Plant: return &CommandRecord::second;
        default: return nullptr;
    }
}

// A type found in both tables has a different field in each, or setting one role would overwrite
// the other: UseSkill keeps its item in target and its subject in second, Use the reverse.
EntityHandle CommandRecord::*subjectField(uint16_t type) {
    switch (type) {
        case CommandRecord::Attack:
        case CommandRecord::TakeAll:
        case CommandRecord::UseSkill:
        case CommandRecord::Talk: return &CommandRecord::second;
        case CommandRecord::Use:
        case CommandRecord::MoveItem:
        case CommandRecord::TakeItem:
        case CommandRecord::Steal:
        case CommandRecord::Plant:
        case CommandRecord::SetTimer:
        case CommandRecord::SetCounter: return &CommandRecord::target;
        default: return nullptr;
    }
}

}  // namespace

EntityHandle CommandRecord::item() const {
    auto field = itemField(type);
    return field ? this->*field : EntityHandle();
}

void CommandRecord::setItem(EntityHandle h) {
    // The type must be set first: on a default record, whose type 0 is Move, the handle is
    // silently dropped.
    if (auto field = itemField(type)) this->*field = h;
}

EntityHandle CommandRecord::subject() const {
    auto field = subjectField(type);
    return field ? this->*field : EntityHandle();
}

void CommandRecord::setSubject(EntityHandle h) {
    if (auto field = subjectField(type)) this->*field = h;
}

CommandRecord CommandRecord::make(uint16_t type, EntityHandle actor) {
    CommandRecord r;
    r.type = type;
    r.actor = actor;
    return r;
}
