/*
 * Turns one text label into an uploaded message. use looks up the text under the label and the
 * title under the label with "title_" in front, so "log1" reads "log1" and "title_log1", then
 * hands both to the World unless the title is already listed.
 */
#include "model/entity/usable/lorecube.h"

#include <algorithm>

#include "model/world/world.h"

Lorecube::ClassTypeLorecube Lorecube::classType;

Entity* Lorecube::ClassTypeLorecube::create(bool addToWorld) {
    if (addToWorld) return Lorecube::create();
    return new Lorecube();
}

Lorecube::Lorecube() { className = "Lorecube"; }

Lorecube* Lorecube::create() { return createInWorld<Lorecube>(); }

void Lorecube::stream(EntityStream& s) {
    s.beginClassGroup("Lorecube");
    s.beginGroup("Lorecube");
    s.fieldText("Text Label", &textLabel, String(), InstanceField | ClassField);
    Collectable::stream(s);
}

void Lorecube::reset() {
    Collectable::reset();
    textLabel = String();
}

ActionResult Lorecube::use(EntityHandle user, EntityHandle /*target*/) {
    ActionResult out;
    out.flags = 0;
    out.thing = selfHandle;
    Entity* reader = user.getEntity();
    // Refused only when both tests fail: a dead actor can still read the disk.
    if (!reader || (!reader->isActor() && !reader->isAlive())) {
        out.flags = ActionResult::invalidTarget;
        return out;
    }
    if (!theWorld) return out;
    const String title = theWorld->speechTexts.Find(String("title_") + textLabel);
    const String text = theWorld->speechTexts.Find(textLabel);
    // Tested before the title, so a label without text answers "NoInfo" even if its title is
    // listed.
    if (text.isEmpty()) {
        out.reasonKey = "NoInfo";
        return out;
    }
    const std::vector<String>& titles = theWorld->speechNames;
    // Titles are compared, not labels: two disks with different labels but one title upload once.
    if (std::find(titles.begin(), titles.end(), title) != titles.end()) {
        out.reasonKey = "AlreadyUploaded";
        return out;
    }
    theWorld->addSpeechList(title, text);
    out.reasonKey = "InfoUploaded";
    return out;
}
