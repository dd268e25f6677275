#include "model/entity/entity.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <iterator>
#include <numbers>
#include <type_traits>

#include "model/core/attributes.h"
#include "model/options/options.h"
#include "model/entity/entity_registry.h"
#include "model/entity/usable/overlay.h"
#include "model/entity/usable/weapon_mode.h"
#include "model/world/world-file.h"
#include "model/world/world.h"
#include "morvane/core/det_math.h"
#include "morvane/core/log.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/field_checksum.h"
#include "morvane/file/string_file.h"
#include "morvane/map/map_render_info.h"
#include "morvane/map/map_search.h"
#include "morvane/sprite/sprite_data.h"

namespace {

// The colour of entity texts, (0.0, 1.0, 1.0) as bytes.
constexpr Color entityTextColour{255, 255, 0, 255};

// The entity a handle names, or null while no World exists. A copy is
// resolved, so the caller's handle is never cleared.
Entity* resolve(EntityHandle h) { return h.getEntity(); }

// A handle that names a live table entry (not index 0, stamp current).
Entity* live(EntityHandle h) {
    if (h.index == 0) return nullptr;
    Entity* e = h.getEntity();
    return h.index == 0 ? nullptr : e;
}

bool changesRecord(const EntityStream& s) { return s.mode == EntityStream::Read || s.mode == EntityStream::Exchange; }

// Texts every entity uses: shared, so that making, resetting and reading an
// entity copies a pointer instead of allocating them again.
const String& text(int which) {
    static const String texts[] = {String("Entity"), String("Object"), String("No Name"), String("None"),
                                   String("default")};
    return texts[which];
}
enum { textEntity, textObject, textNoName, textNone, textDefault };

}  // namespace

// ---------------------------------------------------------------------------
// Class descriptor, construction

Entity::ClassType Entity::classType;

Entity* Entity::ClassType::create(bool addToWorld) { return addToWorld ? constructInWorld() : construct(); }
String Entity::ClassType::name() const { return text(textEntity); }
int32_t Entity::ClassType::flags() const { return 0; }

Entity::Entity() : className(text(textEntity)) {}

Entity::~Entity() = default;

Entity* Entity::construct() {
    auto* e = new Entity();
    e->reset();
    return e;
}

Entity* Entity::constructInWorld() {
    Entity* e = construct();
    if (!theWorld || !theWorld->addEntity(e)) {
        delete e;
        return nullptr;
    }
    // The handle of the new slot: without it the entity could never be deleted.
    e->selfHandle = theWorld->handleOf(e->tileIndex);
    return e;
}

const Entity::ClassType& Entity::getClassType() const { return classType; }

// ---------------------------------------------------------------------------
// Schema

void Entity::stream(EntityStream& s) {
    const bool changes = changesRecord(s);

    s.fieldRect("ImageRect", &spriteExtent, Rect(), 0);
    // The fix-ups below pick the picture afresh from a sequence they choose.
    const Rect shownExtent = spriteExtent;
    int32_t motileFlags = tileFlags;
    s.field("motileflags", &motileFlags, 0, KindInt, 0);
    if (changes) tileFlags = uint16_t(motileFlags);

    // Declared on copies: a record written off the map reads back without
    // moving the entity; one written on it moves the entity through the map.
    bool bound = isRegistered();
    s.field("bound", &bound, false, KindBool, 0);
    Matrix3 placed = frame();
    s.fieldFrame("frame", &placed, Matrix3(), 0);
    if (s.mode == EntityStream::Read && !s.skipInstance && bound) {
        // The facing is rebuilt from "animationRotation" below.
        position = placed.translation;
        updateMapBounds();
    }

    s.beginGroup("Name");
    s.fieldText("Display Name", &displayName, text(textObject), ClassField);
    s.fieldText("Internal Name", &name, text(textNoName), 0);
    s.fieldText("Item Type", &itemType, text(textNone), 0);
    s.fieldText("Tag Name", &tagName, String(), InstanceField | ClassField);
    bool isBrokenFlag = broken != 0;
    s.field("Broken", &isBrokenFlag, false, KindBool, InstanceField | ClassField);
    if (changes) broken = isBrokenFlag ? 1 : 0;
    s.field("Player Index", &playerIndex, 0, KindInt, InstanceField | ClassField);

    s.beginGroup("Image");
    s.fieldString("Sprite", &spriteName, String(), KindSprite, {}, 0, ClassField);
    int32_t values[5] = {sequenceIndex, sequenceFrame, sequenceDelay, animationFrame, animationRotation};
    s.field("sequenceIndex", &values[0], 0, KindInt, 0);
    s.field("sequenceFrame", &values[1], 0, KindInt, 0);
    s.field("sequenceDelay", &values[2], defaultSequenceDelay, KindInt, 0);
    s.field("animationFrame", &values[3], 0, KindInt, 0);
    s.field("animationRotation", &values[4], 0, KindInt, InstanceField | ClassField);
    if (changes) {
        sequenceIndex = uint16_t(values[0]);
        sequenceFrame = uint16_t(values[1]);
        sequenceDelay = uint16_t(values[2]);
        animationFrame = uint16_t(values[3]);
        animationRotation = int8_t(values[4]);
    }
    const int32_t layerFlags = isCollectable() ? ClassField : InstanceField | ClassField;
    static const char* const layerNames[4] = {"Base", "Skin", "Hair", "Team"};
    for (int i = 0; i < 4; ++i) s.fieldColourLayer(layerNames[i], &colourLayers[i], ColourLayer(), layerFlags);
    s.field("Next Engine Think", &nextEngineThink, 0.0f, KindFloat, 0);
    int32_t thinkLo = int32_t(uint32_t(nextGameThink)), thinkHi = int32_t(uint32_t(nextGameThink >> 32));
    s.field("NextGameThinkLo", &thinkLo, 0, KindInt, 0);
    s.field("NextGameThinkHi", &thinkHi, 0, KindInt, 0);
    if (changes) nextGameThink = uint64_t(uint32_t(thinkHi)) << 32 | uint32_t(thinkLo);
    // A saved game keeps whose turn it is in turn-based combat, and the
    // sequence shown: the fix-ups after loading choose one afresh, so the
    // name and the fields above are put back once they ran.
    bool keepUnselected = false;
    if (worldSavedGame && (s.mode == EntityStream::Read || s.mode == EntityStream::Write)) {
        bool turn = turnFlag != 0;
        s.field("Turn Flag", &turn, false, KindBool, 0);
        String shown = sequenceName;
        s.fieldText("Sequence Name", &shown, String(), 0);
        // A sprite named and never selected (the trail a shot remembers)
        // stays unselected: selecting it would choose a sequence the game
        // saved never showed.
        bool unselected = spriteIndex == 0 && !spriteName.isEmpty();
        s.field("Sprite Unselected", &unselected, false, KindBool, 0);
        if (changes) keepUnselected = unselected;
        bool none = sequence.steps.empty() && sequence.name.isEmpty();
        s.field("No Sequence", &none, false, KindBool, 0);
        if (changes) {
            turnFlag = turn ? 1 : 0;
            // The facing too: the fix-ups round it to a shown direction.
            savedSequence_ = SavedSequence{shown,         none,           sequenceIndex,   sequenceFrame, sequenceDelay,
                                           animationFrame, nextEngineThink, placed,          shownExtent,   1};
            // An entity off the map (a shot in flight, a carried item) is
            // where it was all the same: its place is game state.
            if (s.mode == EntityStream::Read && !bound && !s.skipInstance && std::isfinite(placed.translation.x) &&
                std::isfinite(placed.translation.y) && std::isfinite(placed.translation.z))
                position = placed.translation;
        }
    }
    // An entity file applied over a loaded entity keeps the entity's path.
    if (!EntityStream::worldLoading || duplicating) s.fieldText("EntPath", &entPath, String(), 0);

    // A pair attached to each other stays a pair whatever "Attached" now
    // names. Only a real partner counts: the null entity names nobody.
    bool mutual = false;
    if (changes && !selfHandle.isNull()) {
        Entity* partner = live(attached);
        mutual = partner && partner != this && partner->attached == selfHandle;
    }
    s.fieldEntityLink("Attached", &attached, false);
    if (mutual) {
        if (Entity* partner = live(attached); partner && partner != this) partner->attached = selfHandle;
    }

    if (changes && theWorld && !keepUnselected) {
        const uint16_t index = theWorld->map.getSpriteIndex(spriteName);
        if (Sprite* found = index ? theWorld->map.sprite(index) : nullptr) {
            const int32_t d = found->directionCount(found->getAnimation(sequenceIndex).animationSet);
            if (animationRotation >= d) animationRotation = int8_t(animationRotation - d);
            if (animationRotation < 0 || animationRotation >= d) animationRotation = 0;
            if (d > 0)
                orientation.setRotationY(float(animationRotation) * 2.0f * std::numbers::pi_v<float> / float(d));
            setSprite(spriteName);
        }
    }
    // Placed again with the sprite's size: the box placed above has none,
    // and at the map's origin an empty box reads as off the map, which
    // setSprite then leaves it.
    if (s.mode == EntityStream::Read && !s.skipInstance && bound) updateMapBounds();
    // A saved game keeps the exact facing: the direction index is only the
    // sprite's nearest direction, and a facing rebuilt from it differs in
    // its bits even at angle 0 (a negative zero).
    if (s.mode == EntityStream::Read && worldSavedGame && bound && !s.skipInstance) {
        placed.translation = orientation.translation;
        orientation = placed;
    }

    s.fieldOwnedEntity("Trap", &trap, InstanceField);
}

bool Entity::writeStream(BOStream& out) { return EntityStream::writeBinary(*this, out, false); }

template <class Out>
void Entity::syncFields(Out& out) {
    out << position.x << position.y << position.z << displayName << name << spriteName;
    sequence.writeFields(out);
    out << sequenceIndex << sequenceFrame << sequenceDelay << animationFrame << animationRotation;
    // The four layers' five floats each in one write where memory holds
    // them as the stream writes them (little-endian, unpadded).
    static_assert(sizeof(ColourLayer) == 5 * sizeof(float) && std::is_trivially_copyable_v<ColourLayer>);
    if constexpr (std::endian::native == std::endian::little)
        out.write(colourLayers, int32_t(sizeof colourLayers));
    else
        for (const ColourLayer& l : colourLayers) out << l.red << l.green << l.blue << l.strength << l.desaturation;
    // The low word first, then the high one: the bytes of the u64.
    out << nextEngineThink << nextGameThink << playerIndex;
}

bool Entity::writeSyncState(BOStream& out) {
    syncFields(out);
    return !out.fail();
}

bool Entity::sumSyncState(FieldChecksum& out) {
    syncFields(out);
    return true;
}

// ---------------------------------------------------------------------------
// Life cycle

void Entity::reset() {
    selfHandle = theWorld ? theWorld->handleOf(tileIndex) : EntityHandle();
    fromFile = deleted = selected = noLabel = broken = turnFlag = 0;
    // A registered entity leaves the map's cells before its footprint is
    // zeroed, or they would go on pointing at it.
    if (isRegistered() && theWorld) theWorld->map.removeEntity(this);
    footprint[0] = footprint[1] = footprint[2] = footprint[3] = 0;
    spriteExtent = Rect();
    bounds = MapBox();
    updateScreenBox();
    changedFrame = 0;
    visitStamp = 0;
    tileFlags = 0;
    group = 0;
    flags = 0;
    clearLink();
    hidden = 0;
    visibleStamp = 0xFFFFFFFF;
    orientation.setIdentity();
    position = Vec3();
    centreOffset = Vec3();
    playerIndex = 0;
    nextEngineThink = 0.0f;
    nextGameThink = 0;
    spriteIndex = sequenceIndex = sequenceFrame = animationFrame = 0;
    sequenceDelay = defaultSequenceDelay;
    animationRotation = 0;
    for (ColourLayer& l : colourLayers) l = ColourLayer();
    renderFlags &= uint8_t(~RENDER_FADE_IN);
    name = text(textNoName);
    overlay.clear();
    vehicle.clear();
}

void Entity::postLoad() {
    if (!deleted && !tagName.isEmpty() && theWorld) theWorld->addEntityName(tagName, selfHandle);
    if (Entity* t = live(trap)) t->arm(EntityHandle(), selfHandle);
}

void Entity::destroy() {
    if (deleted || destroying_) return;
    // Marked before it recurses: an ownership cycle from a damaged file ends.
    destroying_ = 1;
    std::vector<EntityHandle> owned;
    collectHandles(owned);
    for (EntityHandle h : owned)
        if (Entity* e = resolve(h)) e->destroy();
    if (theWorld) {
        theWorld->eraseName(tagName, selfHandle);
        // The area it was last drawn in is redrawn without it.
        if (renderInfo) theWorld->map.invalidateEntity(this);
        theWorld->map.removeEntity(this);
        EntityHandle self = selfHandle;
        theWorld->deleteEntity(self);
    }
    destroying_ = 0;
}

void Entity::destroyWithReason(const String&) { destroy(); }

void Entity::collide() {
    if (deleted || !theWorld) return;
    ListCollision search;
    search.includeKindA = 0;
    search.includeKindB = 1;
    search.boxMode = 1;
    search.entitiesOnly = 1;
    search.box = bounds;
    visitStamp = search.begin();
    theWorld->map.search(search);
    // Handles, not pointers: a destruction may take others with it.
    std::vector<EntityHandle> hits;
    for (MapObjectCore* hit : search.hits) hits.push_back(EntityHandle(static_cast<Entity*>(static_cast<MapEntity*>(hit))));
    for (EntityHandle h : hits)
        if (Entity* e = live(h)) e->destroyWithReason(String("explode"));
}

void Entity::collectHandles(std::vector<EntityHandle>& out) {
    if (live(trap)) out.push_back(trap);
}

EntityHandle Entity::duplicate() {
    if (deleted || !theWorld) return EntityHandle();
    ScopedFlag copying(duplicating, true);
    auto* file = new StringFile;
    bool written;
    {
        BOStream out(file);
        written = EntityStream::writeBinary(*this, out, true);
    }
    const String bytes = file->str();
    file->release();
    if (!written) return EntityHandle();
    EntityRegistry::LoadScope scope;
    // Descriptors are static objects; the const is only the query's.
    Entity* copy = const_cast<ClassType&>(getClassType()).create(true);
    if (!copy) return EntityHandle();
    EntityRegistry::noteCreated(copy->selfHandle);
    BIStream in(new StringFile(bytes), Stream::Attach::adopt);
    if (!EntityStream::readBinary(*copy, in, true) || copy->deleted) return EntityHandle();
    copy->id = MapObjectCore::newId();
    copy->fromFile = fromFile;
    if (!tagName.isEmpty()) theWorld->addEntityName(tagName, copy->selfHandle);
    scope.commit();
    return copy->selfHandle;
}

void Entity::loadOverride() {
    if (entPath.isEmpty()) return;
    ScopedFlag loading(EntityStream::worldLoading, true);
    fromFile = 1;
    const String given = entPath;
    if (EntityRegistry::stripCorePath(entPath)) say("entPath being stripped: %s", given.c_str());
    // The path comes from data: one that leaves "entities" is not opened.
    if (!EntityRegistry::isEntityPath(entPath)) {
        say("Invalid entity path: %s", entPath.c_str());
        return;
    }
    EntityRegistry::ImageLevel level;
    if (!level.entered()) {
        say("entity file %s is nested deeper than %d images", entPath.c_str(), int(EntityRegistry::maxImageDepth));
        return;
    }
    // A file being applied already, further out, is not applied again.
    EntityRegistry::FileChain link(entPath);
    if (!link.entered()) return;
    String bytes;
    if (!EntityRegistry::readFile(entPath, bytes)) {
        say("File does not exist: %s", entPath.c_str());
        return;
    }
    BIStream in(new StringFile(bytes), Stream::Attach::adopt);
    TagHeader header;
    header.read(in);
    if (in.fail() || header.tag != "<entity>" || header.version < 1 || header.version > 2) {
        say("Invalid file format: %s", entPath.c_str());
        return;
    }
    String fileClass;
    in >> fileClass;
    EntityRegistry& registry = entityRegistry();
    const int32_t index = in.fail() ? -1 : registry.findTypeIndex(fileClass);
    if (index < 0 || registry.classTypes[size_t(index)] != &getClassType()) {
        Log::reportTo(warningLog, "game/entity/entity", 0, "entity '%s' should be type %s, exiting override",
                      displayName.c_str(), className.c_str());
        return;
    }
    ScopedFlag version1(EntityRegistry::readingVersion1, header.version == 1 ? true : EntityRegistry::readingVersion1);
    EntityStream s;
    s.readStruct(*this, in, true, true);
}

bool Entity::owns(EntityHandle handle) {
    if (!live(handle)) return false;
    std::vector<EntityHandle> owned;
    collectHandles(owned);
    for (EntityHandle h : owned)
        if (h == handle) return true;
    return false;
}

void Entity::markReachable() {
    reachable = 1;
    std::vector<EntityHandle> owned;
    collectHandles(owned);
    for (EntityHandle h : owned) {
        Entity* e = resolve(h);
        if (!e || e == theWorld->nullEntity || e->reachable) continue;
        e->markReachable();
    }
}

// ---------------------------------------------------------------------------
// Sprite and sequences

Sprite* Entity::sprite() const {
    if (spriteIndex == 0 || !theWorld) return nullptr;
    return theWorld->map.sprite(spriteIndex);
}

Matrix3 Entity::frame() const {
    Matrix3 m = orientation;
    m.translation = position;
    return m;
}

bool Entity::setSprite(const String& name) {
    spriteName = name;
    spriteIndex = theWorld ? theWorld->map.getSpriteIndex(name) : 0;
    const Sprite* s = sprite();
    if (!s) return false;
    const uint8_t* size = s->bound();
    centreOffset = Vec3(-0.5f * float(size[0]) * worldScale, 0.0f, -0.5f * float(size[2]) * worldScale);
    bounds.x1 = clampToInt32(int64_t(bounds.x0) + size[0]);
    bounds.y1 = clampToInt32(int64_t(bounds.y0) + size[1]);
    bounds.z1 = clampToInt32(int64_t(bounds.z0) + size[2]);
    if (isRegistered()) updateMapBounds();
    sequenceIndex = 0xFFFF;
    selectSequence(text(textDefault));
    return true;
}

bool Entity::selectSequence(const String& name) {
    sequenceDelay = defaultSequenceDelay;
    const Sprite* s = sprite();
    if (!s) return false;
    const int32_t g = s->findAnimation(name);
    if (g >= 0) {
        sequenceName = name;
        sequenceIndex = uint16_t(g);
        sequence = s->getAnimation(uint16_t(g));
        ++sequenceSerial_;
        if (nextEngineThink == 0.0f) nextEngineThink = theWorld->tickTime;
        sequenceFrame = 0xFFFF;
        stepSequence();
        return true;
    }
    if (name == "default") say("No default sequence for sprite: Entity:%s", displayName.c_str());
    return false;
}

void Entity::restoreSavedState() {
    if (!savedSequence_.pending) return;
    SavedSequence saved = std::move(savedSequence_);
    savedSequence_ = SavedSequence();
    if (std::all_of(std::begin(saved.facing.m), std::end(saved.facing.m), [](float v) { return std::isfinite(v); }))
        for (int i = 0; i < 3; ++i) orientation.setRow(i, saved.facing.row(i));
    // The picture's rectangle as saved: the frame it belongs to may be one
    // the sequence has since moved past without a new facing.
    spriteExtent = saved.extent;
    updateScreenBox();
    if (saved.none) {
        // The name stays: an impact names the sequence its sprite shows.
        sequence = AnimationRecord();
        sequenceName = saved.name;
        ++sequenceSerial_;
        sequenceIndex = saved.index;
        sequenceFrame = saved.frame;
        sequenceDelay = saved.delay;
        animationFrame = saved.animationFrame;
        nextEngineThink = saved.nextEngineThink;
        return;
    }
    if (saved.name.isEmpty()) return;
    const Sprite* s = sprite();
    // Without a sprite there is no program to contradict the name.
    if (!s) sequenceName = saved.name;
    const int32_t g = s ? s->findAnimation(saved.name) : -1;
    if (g < 0) return;
    sequenceName = saved.name;
    sequenceIndex = uint16_t(g);
    sequence = s->getAnimation(uint16_t(g));
    ++sequenceSerial_;
    sequenceFrame = saved.frame;
    sequenceDelay = saved.delay;
    animationFrame = saved.animationFrame;
    nextEngineThink = saved.nextEngineThink;
}

bool Entity::setSequence(const String& base, const String& part, const String& suffix1, const String& suffix2) {
    const String stem = base + part;
    if (selectSequence(stem + suffix1 + suffix2) || selectSequence(stem + suffix1) ||
        selectSequence(stem + suffix2) || selectSequence(stem))
        return true;
    say("Sequence:%s%s%s%s could not be set for entity:%s", base.c_str(), part.c_str(), suffix1.c_str(),
        suffix2.c_str(), displayName.c_str());
    return false;
}

// The program comes from a sprite file. Positions are 16 bits, so at most
// the first 65535 codes are run. A step runs at most as many codes as the
// program holds before it reaches a frame, a wait or the end; past that the
// program is looping among its codes and ends, as does a code whose
// arguments run past the end.
void Entity::stepSequence() {
    const std::vector<int16_t>& program = sequence.steps;
    const uint32_t n = uint32_t(std::min<size_t>(program.size(), 0xFFFF));
    const float now = theWorld ? theWorld->tickTime : 0.0f;
    uint16_t& p = sequenceFrame;
    p = uint16_t(p + 1);
    if (p >= n) {
        onSequenceEnd();
        updateRotation();
        return;
    }
    Integer3 release{0, 0, 0};
    const uint32_t serial = sequenceSerial_;
    // The next argument, or false (the sequence ends) when none is left.
    auto argument = [&](int16_t& value) {
        if (p >= n) return false;
        value = program[p];
        return true;
    };
    for (uint32_t codes = 0; program[p] < 0; ++codes) {
        if (codes == n) {
            onSequenceEnd();
            return;
        }
        const int16_t code = program[p];
        p = uint16_t(p + 1);
        bool ended = false;
        switch (code) {
        case -2: {
            // Waits on its argument: the next step moves past it.
            int16_t wait = 0;
            if (!argument(wait)) {
                ended = true;
                break;
            }
            nextEngineThink = float(wait) * 0.001f + now;
            return;
        }
        case -3: {
            int16_t delay = 0;
            if (!(ended = !argument(delay))) {
                sequenceDelay = uint16_t(delay);
                p = uint16_t(p + 1);
            }
            break;
        }
        case -4:
            if (playsSequenceOnce())
                ended = true;
            else
                p = 0;
            break;
        case -5: {
            int16_t target = 0;
            if (!(ended = !argument(target))) {
                // p is past the code: a target at or before the code goes back.
                if (playsSequenceOnce() && uint16_t(target) < p)
                    ended = true;
                else
                    p = uint16_t(target);
            }
            break;
        }
        case -6: attachOverlay(spriteName, sequenceName, frame()); break;
        case -40:
        case -41:
        case -44: playSoundEvent(code); break;
        case -42: onSequenceRelease(release); break;
        case -43: {
            int16_t a = 0, b = 0, c = 0;
            if (!argument(a)) {
                ended = true;
                break;
            }
            p = uint16_t(p + 1);
            if (!argument(b)) {
                ended = true;
                break;
            }
            p = uint16_t(p + 1);
            if (!argument(c)) {
                ended = true;
                break;
            }
            p = uint16_t(p + 1);
            release = Integer3{a, b, c};
            onSequenceRelease(release);
            break;
        }
        case -45: onPickupFrame(); break;
        default: break;
        }
        // A callback that selected another sequence has stepped it already.
        if (serial != sequenceSerial_) return;
        if (ended || p >= n) {
            onSequenceEnd();
            return;
        }
    }
    animationFrame = uint16_t(program[p]);
    nextEngineThink = float(sequenceDelay) * 0.001f + now;
    updateRotation();
}

void Entity::updateRotation() {
    if (Sprite* s = sprite()) {
        const double m20 = orientation.m[6], m22 = orientation.m[8];
        constexpr double twoPi = 2.0 * std::numbers::pi;
        double a;
        if (m22 == 0.0)
            a = m20 > 0.0 ? std::numbers::pi / 2.0 : m20 < 0.0 ? 3.0 * std::numbers::pi / 2.0 : 0.0;
        else
            a = dmath::atan2(m20, m22);
        if (a < 0.0) a += twoPi;
        const int32_t d = s->directionCount(sequence.animationSet);
        int32_t rotation = truncToInt32(a * d / twoPi + 0.5);
        if (rotation >= d) rotation -= d;
        if (rotation >= d) rotation = 0;
        animationRotation = int8_t(rotation);
        const SpriteAnimation* set = s->animationSet(sequence.animationSet);
        if (const SpriteFrame* f = set ? set->frame(animationFrame, animationRotation) : nullptr) {
            const Point origin = s->origin();
            spriteExtent = Rect{f->extents.left - origin.x, f->extents.top - origin.y, f->extents.right - origin.x,
                                f->extents.bottom - origin.y};
            updateScreenBox();
        }
    } else {
        spriteExtent = Rect();
        updateScreenBox();
    }
    if (theWorld) changedFrame = theWorld->frames + 1;
}

void Entity::updateMapBounds() {
    if (deleted) return;
    const int32_t x0 = truncToInt32(double((position.x + centreOffset.x) * 4.0f));
    const int32_t y0 = truncToInt32(double((position.y + centreOffset.y) * 4.0f));
    const int32_t z0 = truncToInt32(double((position.z + centreOffset.z) * 4.0f));
    bounds.x1 = clampToInt32(int64_t(bounds.x1) - bounds.x0 + x0);
    bounds.y1 = clampToInt32(int64_t(bounds.y1) - bounds.y0 + y0);
    bounds.z1 = clampToInt32(int64_t(bounds.z1) - bounds.z0 + z0);
    bounds.x0 = x0;
    bounds.y0 = y0;
    bounds.z0 = z0;
    updateScreenBox();
    if (theWorld) {
        theWorld->map.setEntityFootprint(this, bounds);
        changedFrame = theWorld->frames + 1;
    }
}

// Drawing and picking

namespace {

// The layer sets a draw builds: program-wide and reused by every call, so
// drawing allocates nothing. A draw is done with them before it returns.
ColourLayer ghostLayers[4];
ColourLayer dimLayers[4];
ColourLayer blendLayers[4];

// Whether the sprite has the frame, so the renderer is never asked for one
// it lacks (a damaged entity file, a sprite changed under a saved game).
[[gnu::always_inline]] inline bool hasFrame(const Sprite* s, uint16_t set, uint16_t frame, uint16_t direction) {
    const SpriteAnimation* a = s ? s->animationSet(set) : nullptr;
    return a && a->hasFrame(frame, int16_t(direction));
}

}  // namespace

bool Entity::shownFrame(SpriteDrawRequest& request) const {
    const uint16_t direction = uint16_t(int16_t(animationRotation));
    if (!theWorld || !hasFrame(theWorld->map.sprite(spriteIndex), sequence.animationSet, animationFrame, direction))
        return false;
    request.sprite = spriteIndex;
    request.animation = sequence.animationSet;
    request.frame = animationFrame;
    request.direction = direction;
    return true;
}

void Entity::draw(Render* render, EntityDrawRecord& record) {
    if (spriteIndex == 0 || !render || !theWorld) return;
    const uint16_t direction = uint16_t(int16_t(animationRotation));
    if (!hasFrame(theWorld->map.sprite(spriteIndex), sequence.animationSet, animationFrame, direction)) return;
    const int32_t x = record.x, y = record.y;
    const float alpha = record.alpha;

    // The marker under the selected one, in the entity's own layers with
    // the first tinted. An outlined entity (a character) has it drawn in
    // its second drawing, after every object, so that the legs of those
    // standing beside it do not cover it; that drawing draws nothing else
    // (the whole picture again put a character inside a building over the
    // wall in front of it). Others have it under their own picture.
    if (record.outlinePass && !(selected && isAlive())) return;
    if (selected && isAlive() && record.outlinePass == record.hasOutline) {
        const MapManager& map = theWorld->map;
        Point at = map.projection.worldToScreen(position + centreOffset);
        const Sprite* circle = theWorld->selectionRing();
        if (circle) at = Point{at.x - circle->origin().x, at.y - circle->origin().y};
        if (hasFrame(circle, 0, 0, 0)) {
            const ColourLayer kept = colourLayers[0];
            colourLayers[0] = ColourLayer{selectionColour.x, selectionColour.y, selectionColour.z, 1.0f, 0.0f};
            record.sprite = theWorld->circleSprite;
            record.animation = 0;
            record.frame = 0;
            record.direction = 0;
            record.layerLights = colourLayers;
            record.x = at.x;
            record.y = at.y;
            record.alpha = 0.5f;
            render->drawSprite(record);
            colourLayers[0] = kept;
        }
    }
    if (record.outlinePass) return;

    record.sprite = spriteIndex;
    record.animation = sequence.animationSet;
    record.frame = animationFrame;
    record.direction = direction;
    record.layerLights = colourLayers;
    record.x = x;
    record.y = y;
    record.alpha = alpha;

    // Hidden or coming out of hiding: each colour three quarters of the way
    // to white.
    const bool fading = renderFlags & RENDER_FADE_IN;
    if (fading || isConcealed()) {
        for (int i = 0; i < 4; ++i) {
            const ColourLayer& c = colourLayers[i];
            ghostLayers[i] = ColourLayer{c.red + (1.0f - c.red) * 0.75f, c.green + (1.0f - c.green) * 0.75f,
                                         c.blue + (1.0f - c.blue) * 0.75f, 1.0f, 1.0f};
        }
        if (!fading) {
            record.layerLights = ghostLayers;
            record.alpha = record.alpha * 0.5f;
        }
    }
    if (record.dim) {
        for (ColourLayer& d : dimLayers) d = ColourLayer{0.3f, 0.4f, 0.3f, 1.0f, 1.0f};
        record.layerLights = dimLayers;
    }
    if (fading) {
        const float t = alpha;
        for (int i = 0; i < 4; ++i) {
            const ColourLayer& g = ghostLayers[i];
            const ColourLayer& c = record.layerLights[i];
            blendLayers[i] = ColourLayer{g.red + (c.red - g.red) * t, g.green + (c.green - g.green) * t,
                                         g.blue + (c.blue - g.blue) * t, 1.0f, 1.0f};
        }
        record.layerLights = blendLayers;
        record.alpha = 1.0f;
    }
    if (alpha >= 1.0f) renderFlags &= uint8_t(~RENDER_FADE_IN);
    render->drawSprite(record);
}

float Entity::pickTest(Render* render, const Point& point) {
    SpriteDrawRequest request;
    if (spriteIndex == 0 || !render || !shownFrame(request)) return 0.0f;
    return render->spriteHitTest(request, point);
}

// Free spots

bool Entity::touchesOthers(const MapBox& box) {
    TouchSearch search;
    search.includeKindA = 0;
    search.includeKindB = 1;
    search.boxMode = 1;
    search.includeEntities = 1;
    search.box = box;
    visitStamp = search.begin();
    theWorld->map.search(search);
    return search.found != nullptr;
}

bool Entity::findFreeSpotNear(EntityHandle otherHandle, float distance, Vec3& out) {
    Entity* other = live(otherHandle);
    if (!theWorld || deleted || live(selfHandle) != this || !other || other->deleted) return false;
    const auto width = [](const MapBox& b) { return float(int64_t(b.x1) - b.x0 + (int64_t(b.z1) - b.z0)); };
    const float reach = distance - 0.25f;
    if (reach < width(bounds) * worldScale * 0.25f + width(other->bounds) * worldScale * 0.25f) return false;
    const Vec3 offset = (position - other->position).normalized() * reach;

    const Integer3 size{clampToInt32(int64_t(bounds.x1) - bounds.x0), clampToInt32(int64_t(bounds.y1) - bounds.y0),
                        clampToInt32(int64_t(bounds.z1) - bounds.z0)};
    // This entity's box standing at a world point.
    const auto boxAt = [&](const Vec3& p) {
        const int32_t x0 = truncToInt32(double((p.x - float(size.x) * worldScale * 0.5f) * 4.0f));
        const int32_t y0 = truncToInt32(double(p.y * 4.0f));
        const int32_t z0 = truncToInt32(double((p.z - float(size.z) * worldScale * 0.5f) * 4.0f));
        return MapBox{x0, y0, z0, clampToInt32(int64_t(x0) + size.x), clampToInt32(int64_t(y0) + size.y),
                      clampToInt32(int64_t(z0) + size.z)};
    };
    // Whether anything but this entity touches the box.
    const auto touches = [&](const MapBox& box) { return touchesOthers(box); };
    // Free where it would stand, and something under its feet.
    const auto tryAngle = [&](float t) {
        Matrix3 frame = other->frame();
        frame.lookAt(offset);
        frame.rotateY(t);
        out = frame.transform(offset);
        return !touches(boxAt(out)) && touches(boxAt(Vec3(out.x, out.y - 0.25f, out.z)));
    };
    constexpr float step = 0.62831855f;  // pi / 5
    constexpr float half = 3.1415927f;   // pi
    constexpr float full = 6.2831855f;   // 2 pi
    for (float a = 0.0f; a <= half; a += step) {
        if (tryAngle(a)) return true;
        if (a != 0.0f && a != half && tryAngle(full - a)) return true;
    }
    return false;
}

void Entity::attachOverlay(const String& spriteFile, const String& sequenceFile, const Matrix3& at) {
    Overlay* made = Overlay::create();
    overlay = made ? made->selfHandle : EntityHandle();
    if (made) {
        made->setLinkedHandle(selfHandle);
        made->attachOverlay(spriteFile, sequenceFile, at);
    }
    // An overlay over a body stays visible whatever the viewer sees.
    if (Entity* e = live(overlay); e && !isAlive()) e->mapFlags |= 0x8;
}

// ---------------------------------------------------------------------------
// Small base operations

bool Entity::setBroken() {
    if (broken) return false;
    broken = 1;
    return true;
}

bool Entity::repair() {
    if (!broken) return false;
    broken = 0;
    return true;
}

bool Entity::suitsSkill(const String& skill) { return skill == "None"; }

const Attributes& Entity::currentAttributes() const { return Attributes::defaultRecord(); }
const Attributes& Entity::derivedBaseAttributes() const { return Attributes::defaultRecord(); }
const Attributes& Entity::modifierAttributes() const { return Attributes::defaultRecord(); }
const Attributes& Entity::baseAttributes() const { return Attributes::defaultRecord(); }
const ActorStatus& Entity::status() const { return ActorStatus::defaultRecord(); }
const WeaponMode& Entity::currentMode() { return WeaponMode::defaultRecord(); }

String Entity::genderName() {
    if (isMale()) return String("Male");
    if (isFemale()) return String("Female");
    return String("Thing");
}

String Entity::raceName() const { return text(textNone); }

bool Entity::hasTrap() {
    Entity* t = trap.getEntity();
    return t && t->isTrap();
}

bool Entity::setTrap(EntityHandle handle) {
    trap = handle;
    return true;
}

// ---------------------------------------------------------------------------
// Relations, sight, texts

int32_t Entity::relationTo(EntityHandle other) {
    if (!theWorld) return 0;
    EntityHandle self = selfHandle;
    Entity* me = theWorld->entityFromHandle(self);
    Entity* them = theWorld->entityFromHandle(other);
    if (self.index == 0 || other.index == 0 || me != this) return 0;
    const Player* mine = theWorld->player(playerIndex);
    const Player* theirs = theWorld->player(them->playerIndex);
    if (mine && theirs && mine->isSquadMode() && theirs->isControllerMode())
        return theWorld->teamRelation(them->playerIndex, playerIndex);
    return theWorld->teamRelation(playerIndex, them->playerIndex);
}

int32_t Entity::visibility(EntityHandle other, bool near, bool forView) {
    if (QueryLog::active)
        QueryLog::active->sights.push_back(
            {selfHandle, other, near ? QueryLog::SightKind::Near : QueryLog::SightKind::Far});
    // Nothing is seen of an entity that is not there.
    Entity* them = live(other);
    if (!them) return 0;
    if (them->isCorpse()) return 1;
    if (them->isConcealed() && !them->isAlliedTo(selfHandle)) return 0;
    int32_t nearResult = 0;
    if (near) {
        const int32_t r = currentAttributes().stats[Stats::perception];
        if (r >= 1) {
            const float dx = them->position.x - position.x, dy = them->position.y - position.y,
                        dz = them->position.z - position.z;
            const double reach = 1.2 * double(r);
            if (dy > -1.0f && dy < 2.5f && reach * reach > double(dx * dx + dy * dy + dz * dz)) nearResult = 2;
        }
    }
    // The cache directly: the question is already logged as this one.
    if (theWorld && (forView ? theWorld->checkSightForView(selfHandle, other) : theWorld->checkSight(selfHandle, other)))
        return 1;
    return nearResult;
}

bool Entity::checkSightCache(EntityHandle other) {
    if (QueryLog::active) QueryLog::active->sights.push_back({selfHandle, other, QueryLog::SightKind::CacheOnly});
    if (!theWorld) return false;
    return theWorld->checkSight(selfHandle, other);
}

void Entity::say(const char* fmt, ...) {
    String text;
    va_list args;
    va_start(args, fmt);
    text.vformat(fmt, args);
    va_end(args);
    showText(className + ": " + displayName + ": " + text);
}

void Entity::showText(const String& text) {
    Log::reportTo(warningLog, "game/entity/entity", 0, "%s", text.c_str());
    World::postEntityText(selfHandle, text, entityTextColour);
}

void Entity::message(const String& text, int32_t level, int32_t value, uint32_t colour) {
    if (level > options.game.messageFilter || !theWorld || !theWorld->handler) return;
    theWorld->handler->logEntityMessage(selfHandle, text, value, colour);
}

void Entity::notifyHandler(const String& text, uint32_t colour) {
    if (!theWorld || !theWorld->handler) return;
    theWorld->handler->entityNotice(selfHandle, text, colour);
}
