/*
 * A book raises one named skill of a living actor and is used up by it. use reads the reader's
 * attributes, lets taughtValue work out the new skill, applies the changed set and then takes one
 * book off the stack.
 */
#include "model/entity/usable/book.h"

#include <algorithm>
#include <vector>

#include "model/world/world.h"

Book::ClassTypeBook Book::classType;

Entity* Book::ClassTypeBook::create(bool addToWorld) {
    if (addToWorld) return Book::create();
    return new Book();
}

Book::Book() { className = "Book"; }

Book* Book::create() { return createInWorld<Book>(); }

void Book::stream(EntityStream& s) {
    s.beginClassGroup("Book");
    s.beginGroup("Book");
    std::vector<String> skills;
    if (s.mode == EntityStream::Exchange || s.mode == EntityStream::Describe)
        skills.assign(std::begin(Skills::names), std::end(Skills::names));
    s.fieldChoice("Skill Effected", &skillEffected, String("smallGuns"), skills, 100, ClassField);
    Collectable::stream(s);
}

void Book::reset() {
    Collectable::reset();
    skillEffected = "smallGuns";
}

int32_t Book::taughtValue(int32_t s, bool comprehension) {
    // 64 bits: a skill from data may sit anywhere in the i32 range.
    const int64_t gain = std::clamp<int64_t>((100 - int64_t(s)) / 3, 0, maxGain);
    int64_t v = int64_t(s) + gain;
    // The perk scales the whole skill, not just the gain: at 98 the gain is 2 / 3 = 0, yet the
    // result is 98 * 3 / 2 = 147.
    if (comprehension) v = v * 3 / 2;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

ActionResult Book::use(EntityHandle user, EntityHandle /*target*/) {
    ActionResult out;
    out.flags = 0;
    out.thing = selfHandle;
    Entity* reader = user.getEntity();
    // Only a living actor has skills to raise.
    if (!reader || !reader->isActor() || !reader->isAlive()) {
        out.flags = ActionResult::invalidTarget;
        return out;
    }
    // The skill is read from and written back to the base set, so differences found just in the
    // current set are not made part of it. The perk is looked up in the current set.
    Attributes base = reader->baseAttributes();
    const bool comprehension = reader->currentAttributes().perks.value(String("comprehension")) != 0;
    base.skills.setValue(skillEffected, taughtValue(base.skills.value(skillEffected), comprehension));
    reader->applyAttributes(base);
    // One book is read; the rest of the stack stays with its holder.
    if (count > 1)
        --count;
    else
        destroy();
    return out;
}
