/*
 * Stores, copies and polls the conditions and actions of triggers. A registry is filled with one
 * prototype per class on first use; reading a property looks up its key there, clones the match
 * and fills the clone from the record that follows. Copying sends a property through the same
 * write and read in memory. An action's update starts it on the first call and then asks isDone
 * again once its poll interval has passed, measured in the World's tick time.
 */
#include "model/script/trigger_property.h"

#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "model/script/trigger_action.h"
#include "model/script/trigger_condition.h"

float scriptNow() { return theWorld ? theWorld->tickTime : 0.0f; }

bool editingStream(const EntityStream& s) {
    return s.mode == EntityStream::Exchange || s.mode == EntityStream::Describe;
}

// All four strings are handed over whatever the format uses, so fmt may hold at most four %s and
// no other conversions.
String formatted(const char* fmt, const char* a, const char* b, const char* c, const char* d) {
    String text;
    text.format(fmt, a, b, c, d);
    return text;
}

// Reckoned in 64 bits so that a long list meets the cap instead of overflowing. Three entries give
// 3 * 18 + 5 = 59, or 50 under a cap of 50; an empty list gives 5.
int32_t choiceListHeight(size_t count, int32_t cap) {
    const int64_t height = int64_t(count) * 18 + 5;
    return height < cap ? int32_t(height) : cap;
}

// Only what stream() declares is carried over: any other member has its constructor value in the
// copy. A class that does not override clone gives null here.
std::unique_ptr<TriggerProperty> TriggerProperty::copy() {
    auto* file = new StringFile;
    std::unique_ptr<TriggerProperty> made;
    bool written = false;
    {
        // The inner scope ends the output stream before the file is rewound and read.
        BOStream out(file);
        written = EntityStream::writeBinary(*this, out, false);
    }
    if (written) {
        file->seek(0);
        BIStream in(file);
        made = clone();
        // A copy filled only in part is dropped, so the caller gets a full copy or null.
        if (made && !EntityStream::readBinary(*made, in, false)) made.reset();
    }
    // Reached on success and failure alike; a return added above this would leak the file.
    file->release();
    return made;
}

// A derived action with fields of its own has to call this from its override. Otherwise started
// would come back false from a saved game and the action would start a second time.
void TriggerAction::stream(EntityStream& s) {
    s.field("started", &started, false, KindBool, 0);
    s.field("finished", &finished, false, KindBool, 0);
    s.field("blocking", &blocking, false, KindBool, 0);
    s.field("nextTick", &nextTick, 0.0f, KindFloat, 0);
}

// With started false, the next update runs start again and sets nextTick afresh.
void TriggerAction::reset() {
    started = false;
    finished = false;
    nextTick = 0.0f;
}

// The first poll falls due in the same call as start, so an action that is done at once finishes
// there. With an interval of 0.5 and a first update at 10.0, nextTick becomes 10.5: an update at
// 10.3 answers false without polling, one at 10.5 polls again. An interval of 0 polls on every
// call until done.
bool TriggerAction::update() {
    const float now = scriptNow();
    if (!started) {
        start();
        started = true;
        // Set after start has run, so a nextTick written by start is overwritten; a delay has to
        // come from isDone.
        nextTick = now;
    }
    // Tested after start, so a start that sets finished itself ends the action without a poll.
    // Once finished, isDone is not asked again until a reset.
    if (finished) return true;
    if (nextTick > now) return false;
    finished = isDone();
    nextTick = now + pollInterval();
    return finished;
}

// Keys are not compared here. A second prototype with a key already present would be listed by
// editorNames but never returned by find.
int32_t TriggerPropertyRegistry::add(std::unique_ptr<TriggerProperty> prototype) {
    prototypes_.push_back(std::move(prototype));
    return int32_t(prototypes_.size());
}

// The pointer stays good when more prototypes are added: the vector then moves its owning
// pointers, not the objects.
const TriggerProperty* TriggerPropertyRegistry::find(const String& key) const {
    for (const auto& p : prototypes_)
        if (p->name() == key) return p.get();
    return nullptr;
}

// Null has two causes, which the caller tells apart by the stream: it has failed when the key
// could not be read, while after an unknown key the record has been read past and reading can go
// on.
std::unique_ptr<TriggerProperty> TriggerPropertyRegistry::read(BIStream& in, const String& triggerName) const {
    String key;
    in >> key;
    if (in.fail()) return nullptr;
    const TriggerProperty* prototype = find(key);
    // The fields go into a clone because the prototype must keep its constructor values for the
    // next property of its class.
    std::unique_ptr<TriggerProperty> made = prototype ? prototype->clone() : nullptr;
    if (made) {
        // A record cut short still gives the instance: the caller of the
        // whole block checks the stream.
        EntityStream::readBinary(*made, in, false);
        return made;
    }
    MV_WARNING("unknown trigger property '%s' in trigger '%s' skipped", key.c_str(), triggerName.c_str());
    // A record with no schema reads past the fields and keeps none.
    EntityStreamStruct scratch;
    EntityStream::readBinary(scratch, in, false);
    return nullptr;
}

// The key goes first because read needs it to choose the class before it can take in the fields.
bool TriggerPropertyRegistry::write(BOStream& out, TriggerProperty& property) {
    out << property.name();
    return EntityStream::writeBinary(property, out, false) && !out.fail();
}

std::vector<String> TriggerPropertyRegistry::editorNames(bool actions) const {
    std::vector<String> names;
    for (const auto& p : prototypes_)
        if (p->isAction() == actions && !p->isHidden()) names.push_back(p->name());
    return names;
}

TriggerPropertyRegistry& triggerPropertyRegistry() {
    static TriggerPropertyRegistry registry;
    // A local static runs its initialiser once, so later calls skip the filling. No property
    // constructor may call triggerPropertyRegistry(), since entering this initialisation again
    // from within is undefined.
    static const bool filled = (registerTriggerProperties(registry), true);
    (void)filled;
    return registry;
}

// A class missing from this list cannot be loaded: read finds no prototype for its key, warns and
// passes over its fields.
void registerTriggerProperties(TriggerPropertyRegistry& registry) {
    // The order of the stored keys' table: the editor lists them so, and
    // position 0 reads past the fields of an unknown key.
    registry.add(std::make_unique<ActionCenterView>());
    registry.add(std::make_unique<ActionPlayerRetreatZone>());
    registry.add(std::make_unique<ActionPlayerMoveStateDeactivate>());
    registry.add(std::make_unique<ActionPlayerMoveStateStationary>());
    registry.add(std::make_unique<ActionPlayerMoveStatePerimeter>());
    registry.add(std::make_unique<ActionPlayerMoveStateWander>());
    registry.add(std::make_unique<ActionPlayerMoveStateFollow>());
    registry.add(std::make_unique<ActionPlayerMoveStateWayPoint>());
    registry.add(std::make_unique<ActionPlayerMoveStateFlee>());
    registry.add(std::make_unique<ActionPlayerPriorityMoveState>());
    registry.add(std::make_unique<ActionPlayerPriorityAggression>());
    registry.add(std::make_unique<ActionPlayerPriorityCommunication>());
    registry.add(std::make_unique<ActionPlayerPriorityMobility>());
    registry.add(std::make_unique<ActionPlayerPriorityKillPlayer>());
    registry.add(std::make_unique<ActionPlayerPriorityKillUnit>());
    registry.add(std::make_unique<ActionSetVariable>());
    registry.add(std::make_unique<ActionSetTimer>());
    registry.add(std::make_unique<ActionStopTimer>());
    registry.add(std::make_unique<ActionWait>());
    registry.add(std::make_unique<ActionEndMission>());
    registry.add(std::make_unique<ActionToggleExitGrids>());
    registry.add(std::make_unique<ActionSetSpeech>());
    registry.add(std::make_unique<ActionSetMissionState>());
    registry.add(std::make_unique<ActionPlayWav>());
    registry.add(std::make_unique<ActionKillEntity>());
    registry.add(std::make_unique<ActionObjectScriptState>());
    registry.add(std::make_unique<ActionSetTeamAlignment>());
    registry.add(std::make_unique<ActionDisplayWorldText>());
    registry.add(std::make_unique<ActionStartCombatMode>());
    registry.add(std::make_unique<ActionAddExperience>());
    registry.add(std::make_unique<ActionEntitySpeek>());
    registry.add(std::make_unique<ActionChangeTeam>());
    registry.add(std::make_unique<ActionEntityChat>());
    registry.add(std::make_unique<ActionGiveItemToNPC>());
    registry.add(std::make_unique<ActionGiveItemToHuman>());
    registry.add(std::make_unique<ActionPlayBink>());
    registry.add(std::make_unique<ConditionAlways>());
    registry.add(std::make_unique<ConditionNever>());
    registry.add(std::make_unique<ConditionSpeechOccured>());
    registry.add(std::make_unique<ConditionSkillUseOccured>());
    registry.add(std::make_unique<ConditionVariable>());
    registry.add(std::make_unique<ConditionTimer>());
    registry.add(std::make_unique<ConditionTheMost>());
    registry.add(std::make_unique<ConditionTheLeast>());
    registry.add(std::make_unique<ConditionQuantityCheckTeam>());
    registry.add(std::make_unique<ConditionQuantityCheckPlayer>());
    registry.add(std::make_unique<ConditionQuantityCheckUnit>());
    registry.add(std::make_unique<ConditionObjectScriptState>());
    registry.add(std::make_unique<ConditionWeaponModeEquals>());
    registry.add(std::make_unique<ConditionWorldPlayModeEquals>());
    registry.add(std::make_unique<ConditionGUIOpen>());
    registry.add(std::make_unique<ConditionRightClickOnTab>());
    registry.add(std::make_unique<ConditionAllAliveAtExitGrids>());
    registry.add(std::make_unique<ConditionCanSee>());
}
