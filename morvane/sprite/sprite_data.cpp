/*
 * Loads, saves, edits and draws sprites. A read first builds the sequences and the frame
 * rectangles of each set; the image blocks then fill those frames, so a set must have its frames
 * before readImages is called on it. Errors travel through the stream's failBit: the helpers set
 * it, the loops stop on it, and Sprite's readers clear the sprite when they find it at the end.
 * Each write method mirrors its reader field by field, so the two must change together. Sequences
 * name their set by index, which ties every removal of a set to a renumbering of sequences.
 */
#include "morvane/sprite/sprite_data.h"

#include <algorithm>
#include <utility>

#include "morvane/core/log.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/binary_stream.h"
#include "morvane/image/image_zar.h"

namespace {

// Smallest stored sizes, by which counts read from a file are checked
// against the data left before anything is made for them.
constexpr uint64_t minSequenceBytes = 4 + 4 + 2;     // k, an empty name, the set
constexpr uint64_t stepBytes = 2 + 4;                // one step and its value
constexpr uint64_t minAnimationBytes = 10 + 2 + 12;  // "<spranim>" tag, version, offset, name, F
constexpr uint64_t extentsBytes = 16;

// Bytes between the stream's position and the end of its data; -1 when the
// stream cannot tell or is no longer good.
int64_t bytesLeft(BIStream& in) { return in.good() ? in.bytesLeft() : -1; }

// Reads a record's header; false, with failBit set, unless it is `tag` at
// `version`.
bool readHeader(BIStream& in, const char* tag, int32_t version) {
    TagHeader header;
    header.read(in);
    // The stream is tested first, so the fields of a header that was not fully read decide
    // nothing.
    if (in.fail() || header.tag != tag || header.version != version) {
        in.setState(Stream::failBit);
        return false;
    }
    return true;
}

// True when `count` items of at least `each` bytes can still follow;
// otherwise warns, naming `what`, and sets failBit. A stream that cannot
// tell its length passes. Either way callers grow their containers only as
// items actually arrive: the length may be only what an archive declared.
bool fits(BIStream& in, uint64_t count, uint64_t each, const char* what) {
    const int64_t left = bytesLeft(in);
    // Dividing the bytes left, rather than multiplying count by each, cannot overflow however
    // large the count. With 100 bytes left and items of 16, 100 / 16 is 6, so 6 items pass and 7
    // fail.
    if (left < 0 || count <= uint64_t(left) / each) return true;
    MV_WARNING("Sprite file: %llu %s do not fit in the %lld bytes left", static_cast<unsigned long long>(count), what,
               static_cast<long long>(left));
    in.setState(Stream::failBit);
    return false;
}

// noCase must be made before compare runs and live until it returns; sortSequences calls the same
// compare without it.
bool sameNoCase(const String& a, const String& b) {
    StringNoCase noCase;
    return a.compare(b) == 0;
}

String nameOrEmpty(const String& name) { return name.isEmpty() ? String("empty") : name; }

// The position in this table is the layer number used for a frame's layers, a set's palettes and
// the lights of drawFrame. Image blocks store layers by position, without names, so a new order
// would change the meaning of existing files.
const char* const layerNames[SpriteFrame::layerCount] = {"base", "skin", "hair", "tcol"};

}  // namespace

// AnimationRecord

void AnimationRecord::write(BOStream& out) const { writeFields(out); }

void AnimationRecord::read(BIStream& in) {
    uint32_t k = 0;
    in >> k;
    // Emptied before the count is tested, so a record that is read again does not keep old steps
    // when the count is missing or too large.
    steps.clear();
    values.clear();
    if (in.fail()) return;
    if (!fits(in, k, stepBytes, "sequence steps")) return;
    for (uint32_t i = 0; i < k && in.good(); ++i) {
        uint16_t s = 0;
        in >> s;
        // Steps are stored unsigned and cast back here, which keeps the negative event codes: -2
        // is written as 65534 and comes back as -2.
        steps.push_back(int16_t(s));
    }
    for (uint32_t i = 0; i < k && in.good(); ++i) {
        float v = 0.0f;
        in >> v;
        values.push_back(v);
    }
    in >> name >> animationSet;
    // Both lists go together, so a record cut off in the middle does not leave steps without their
    // values.
    if (in.fail()) {
        steps.clear();
        values.clear();
    }
}

// SpriteFrame

SpriteFrame::SpriteFrame(const SpriteFrame& other) : extents(other.extents) {
    for (int32_t i = 0; i < layerCount; ++i) {
        // The layer is copied with its raw pointers, so the image needs a reference of its own
        // here; the destructors of both frames will release it.
        layers[i] = other.layers[i];
        if (layers[i].image) layers[i].image->addRef();
    }
}

// This frame starts with empty layers and trades them for the other's. The source is left holding
// null images, so its destructor releases nothing and no count changes.
SpriteFrame::SpriteFrame(SpriteFrame&& other) noexcept { swap(other); }

// The argument is already a copy or a moved frame, so swapping is enough: the old images leave in
// the parameter and are released when it is destroyed. Assigning a frame to itself works, as the
// copy took its references first.
SpriteFrame& SpriteFrame::operator=(SpriteFrame other) noexcept {
    swap(other);
    return *this;
}

SpriteFrame::~SpriteFrame() { clearImages(); }

void SpriteFrame::swap(SpriteFrame& other) noexcept {
    std::swap(extents, other.extents);
    for (int32_t i = 0; i < layerCount; ++i) std::swap(layers[i], other.layers[i]);
}

void SpriteFrame::setLayer(int32_t layer, ImageZAR* image, int32_t x, int32_t y) {
    if (layer < 0 || layer >= layerCount) return;
    // The new image is referenced before the old one is released, so setting the image the layer
    // already holds cannot destroy it in between.
    if (image) image->addRef();
    SpriteLayer& l = layers[layer];
    if (l.image) l.image->release();
    l.image = image;
    l.x = x;
    l.y = y;
}

void SpriteFrame::clearImages() {
    for (SpriteLayer& l : layers) {
        if (l.image) l.image->release();
        // Nulled so that a later setLayer, clearImages or the destructor does not release the same
        // image twice.
        l.image = nullptr;
    }
}

// SpriteAnimation

SpriteAnimation::SpriteAnimation() : memoryUsage_(uint32_t(sizeof(SpriteAnimation))) {
    // The palettes are made once and not replaced afterwards: readImages reads into these same
    // objects, so images that already share them see the new colours.
    for (RefPtr<Palette>& p : palettes_) p.reset(new Palette);
}

// Frames go first: their images hold the palettes too.
SpriteAnimation::~SpriteAnimation() { frames_.clear(); }

int32_t SpriteAnimation::layerIndex(const String& name) {
    for (int32_t i = 0; i < layerCount; ++i)
        if (name == layerNames[i]) return i;
    return -1;
}

void SpriteAnimation::setFrameCount(uint32_t frames, uint32_t directions) {
    // Clearing first means no rectangle or image of the old frames survives the resize, even when
    // the new size is the same.
    frames_.clear();
    frames_.resize(frames);
    for (std::vector<SpriteFrame>& f : frames_) f.resize(directions);
}

SpriteFrame* SpriteAnimation::frame(int32_t f, int32_t d) {
    if (f < 0 || f >= frameCount()) return nullptr;
    std::vector<SpriteFrame>& directions = frames_[size_t(f)];
    // Tested against this frame's own row, not against directionCount, which looks only at frame
    // 0.
    if (d < 0 || d >= int32_t(directions.size())) return nullptr;
    return &directions[size_t(d)];
}

const SpriteFrame* SpriteAnimation::frame(int32_t f, int32_t d) const {
    // The cast is sound because the other overload only looks the frame up and changes nothing.
    return const_cast<SpriteAnimation*>(this)->frame(f, d);
}

Palette* SpriteAnimation::palette(int32_t layer) const {
    if (layer < 0 || layer >= layerCount) return nullptr;
    return palettes_[layer].get();
}

void SpriteAnimation::read(BIStream& in) {
    if (!readHeader(in, "<spranim>", recordVersion)) return;
    uint32_t frames = 0;
    in >> imageOffset_ >> name_ >> frames;
    if (in.fail()) return;
    frames_.clear();
    // A set without frames has no direction count in the file; write leaves it out under the same
    // condition.
    if (frames == 0) return;
    uint32_t directions = 0;
    in >> directions;
    if (in.fail()) return;
    // Refused before the product below is formed. With at most 32768 frames and a 32-bit direction
    // count, the 64-bit product cannot overflow.
    if (frames > maxFrames) {
        MV_WARNING("Sprite file: %u frames in a set, more than %d", unsigned(frames), int(maxFrames));
        in.setState(Stream::failBit);
        return;
    }
    if (!fits(in, uint64_t(frames) * directions, extentsBytes, "frame directions")) return;
    // Frames grow one by one as their extents arrive; a read that ends
    // early clears them all, so no frame is left short of directions.
    frames_.reserve(std::min<uint32_t>(frames, 256));
    for (uint32_t f = 0; f < frames && in.good(); ++f) {
        if (f >= frames_.size()) frames_.emplace_back();
        std::vector<SpriteFrame>& row = frames_[f];
        for (uint32_t d = 0; d < directions && in.good(); ++d) {
            if (d >= row.size()) row.emplace_back();
            Rect& r = row[d].extents;
            in >> r.left >> r.top >> r.right >> r.bottom;
            if (in.fail()) break;
            // A reversed rectangle is only reported and reading goes on; writeExtents zeroes it
            // when the set is next saved.
            if (r.right < r.left || r.bottom < r.top)
                Log::reportTo(warningLog, "sprite_data", 73, "Sprite with bad screen extents");
        }
    }
    if (in.fail()) frames_.clear();
}

void SpriteAnimation::writeExtents(BOStream& out) {
    const uint32_t directions = uint32_t(directionCount());
    out << uint32_t(directions);
    for (std::vector<SpriteFrame>& row : frames_) {
        for (uint32_t d = 0; d < directions; ++d) {
            Rect zero;
            // The reference reaches the frame's own rectangle, so zeroing it also changes the set
            // in memory. A row shorter than frame 0's is filled up with zero rectangles, because
            // the reader expects frames times directions of them.
            Rect& r = d < row.size() ? row[d].extents : zero;
            if (r.left >= r.right || r.top >= r.bottom) r = Rect{};
            out << r.left << r.top << r.right << r.bottom;
        }
    }
}

void SpriteAnimation::write(BOStream& out) {
    TagHeader("<spranim>", recordVersion).write(out);
    out << imageOffset_ << name_ << uint32_t(frames_.size());
    if (!frames_.empty()) writeExtents(out);
}

void SpriteAnimation::readImages(BIStream& in) {
    if (!readHeader(in, "<spranim_img>", recordVersion)) return;
    for (RefPtr<Palette>& p : palettes_) p->read(in);
    // The block holds no counts of its own. Its entries are matched to frames purely by order, so
    // the set must have the same frames and directions as when the block was written.
    for (std::vector<SpriteFrame>& row : frames_) {
        for (SpriteFrame& frame : row) {
            for (int32_t layer = 0; layer < layerCount; ++layer) {
                if (in.fail()) return;
                uint8_t present = 0;
                in >> present;
                if (!present) continue;
                int32_t x = 0;
                int32_t y = 0;
                in >> x >> y;
                // The RefPtr holds the image's first reference and setLayer adds the frame's. An
                // early return therefore frees a half-read image, and a finished one ends up owned
                // by the frame alone.
                RefPtr<ImageZAR> image(new ImageZAR);
                image->read(in);
                if (in.fail()) return;
                image->setPalette(palettes_[layer].get());
                frame.setLayer(layer, image.get(), x, y);
            }
        }
    }
}

void SpriteAnimation::writeImages(BOStream& out) {
    TagHeader("<spranim_img>", recordVersion).write(out);
    for (RefPtr<Palette>& p : palettes_) p->write(out);
    const int32_t directions = directionCount();
    for (std::vector<SpriteFrame>& row : frames_) {
        for (int32_t d = 0; d < directions; ++d) {
            for (int32_t layer = 0; layer < layerCount; ++layer) {
                SpriteLayer* l = d < int32_t(row.size()) ? &row[size_t(d)].layers[layer] : nullptr;
                ImageZAR* image = l ? l->image : nullptr;
                // A layer image without pixels has no valid record.
                if (image && (image->width() < 1 || image->height() < 1)) {
                    image->release();
                    l->image = nullptr;
                    image = nullptr;
                }
                // A flag is written for every layer, even in a direction the row lacks, to keep
                // the reader in step: 2 frames of 3 directions always give 2 * 3 * 4 = 24 flags.
                out << uint8_t(image ? 1 : 0);
                if (!image) continue;
                out << l->x << l->y;
                // The set's palette is stored once, above; the record goes without one.
                RefPtr<Palette> palette = RefPtr<Palette>::share(image->palette());
                // The local reference keeps the palette alive while the image is without it. It is
                // put back right after the write, so the set can still be drawn once saved.
                image->setPalette(nullptr);
                image->write(out);
                image->setPalette(palette.get());
            }
        }
    }
}

SpriteAnimation* SpriteAnimation::build() const {
    auto* copy = new SpriteAnimation;
    copy->frames_.resize(frames_.size());
    for (size_t f = 0; f < frames_.size(); ++f) {
        copy->frames_[f].resize(frames_[f].size());
        // Only the rectangle is taken, since assigning the whole frame would share its images. The
        // copy also has fresh palettes, so loading images into it or lighting it leaves this set
        // alone.
        for (size_t d = 0; d < frames_[f].size(); ++d) copy->frames_[f][d].extents = frames_[f][d].extents;
    }
    return copy;
}

// Sprite

Sprite::Sprite(const String& name) : name_(name) {}

Sprite::~Sprite() { clear(); }

// Name, bound, origin and the two numeric values are kept; only sets and sequences go.
void Sprite::clear() {
    for (SpriteAnimation* a : animations_)
        if (a) a->release();
    animations_.clear();
    sequences_.clear();
}

void Sprite::setBound(uint8_t x, uint8_t y, uint8_t z) {
    bound_[0] = x;
    bound_[1] = y;
    bound_[2] = z;
}

void Sprite::read(BIStream& in) {
    clear();
    if (!readHeader(in, "<sprite>", recordVersion)) return;
    in >> bound_[0] >> bound_[1] >> bound_[2] >> originX_ >> originY_ >> value16_ >> value8_;
    uint32_t n = 0;
    in >> n;
    // The result can be ignored because a refusal sets failBit, which stops the loops below and
    // leads to the clear at the end.
    if (in.good()) fits(in, n, minSequenceBytes, "sequences");
    for (uint32_t i = 0; i < n && in.good(); ++i) {
        sequences_.emplace_back();
        sequences_.back().read(in);
    }
    uint32_t m = 0;
    in >> m;
    if (in.good()) fits(in, m, minAnimationBytes, "animation sets");
    for (uint32_t i = 0; i < m && in.good(); ++i) {
        auto* set = new SpriteAnimation;
        // Stored before it is read, so the sprite already owns the creation reference and clear
        // releases the set if its record fails.
        animations_.push_back(set);
        set->read(in);
    }
    if (in.fail()) clear();
}

void Sprite::readWithImages(BIStream& in) {
    read(in);
    // The blocks are read one after another from where the geometry ended, without using the
    // stored offsets. This relies on write placing them there in set order.
    for (SpriteAnimation* a : animations_) {
        if (!in.good()) break;
        a->readImages(in);
    }
    if (in.fail()) clear();
}

void Sprite::write(BOStream& out) {
    TagHeader("<sprite>", recordVersion).write(out);
    out << bound_[0] << bound_[1] << bound_[2] << originX_ << originY_ << value16_ << value8_;
    out << uint32_t(sequences_.size());
    for (const AnimationRecord& r : sequences_) r.write(out);

    // Runs twice over the same place, so both passes must give the same number of bytes. They do:
    // only the fixed-size offsets change in between, and names and counts stay. If the sets start
    // at 200 and take 300 bytes, the first image block is at 500, and the second pass fills 200 to
    // 500 again with that offset in place.
    auto writeSets = [this, &out] {
        out << uint32_t(animations_.size());
        for (SpriteAnimation* a : animations_) a->write(out);
    };
    const int32_t setsAt = out.tell();
    writeSets();
    for (SpriteAnimation* a : animations_) {
        const int32_t at = out.tell();
        a->setImageOffset(uint32_t(at));
        a->writeImages(out);
    }
    const int32_t end = out.tell();
    // A negative position means the stream cannot tell where it is, so the offsets would be
    // meaningless and seeking back impossible.
    if (setsAt < 0 || end < 0) {
        out.setState(Stream::failBit);
        return;
    }
    // Again, now that every set knows where its images are.
    out.seek(setsAt);
    writeSets();
    // Returns behind the last image block, so whatever the caller writes next does not overwrite
    // the images.
    out.seek(end);
}

// Sequences

int32_t Sprite::findAnimation(const String& name) const {
    if (name.isEmpty()) return -1;
    return findSequenceExcept(name, -1);
}

int32_t Sprite::findSequenceExcept(const String& name, int32_t except) const {
    for (int32_t i = 0; i < animationCount(); ++i)
        if (i != except && sameNoCase(sequences_[size_t(i)].name, name)) return i;
    return -1;
}

const AnimationRecord& Sprite::getAnimation(uint16_t index) const {
    static const AnimationRecord empty;
    // The empty record is static, so the returned reference stays valid. A reference to a real
    // sequence lasts only until the sequences are next changed.
    if (index >= sequences_.size()) return empty;
    return sequences_[index];
}

String Sprite::animationName(int32_t index) const {
    if (index < 0) index = 0;
    if (index >= animationCount()) return String("empty");
    return nameOrEmpty(sequences_[size_t(index)].name);
}

int32_t Sprite::directionCount(int32_t set) const {
    SpriteAnimation* a = animationSet(set);
    return a ? a->directionCount() : 0;
}

void Sprite::setStep(const String& sequence, int32_t position, int16_t step, uint16_t animationSet) {
    if (position < 0) return;
    // The set argument counts only when the sequence is made here; one that is found keeps its own
    // set.
    int32_t i = findAnimation(sequence);
    if (i < 0) {
        AnimationRecord r;
        r.name = sequence;
        r.animationSet = animationSet;
        sequences_.push_back(std::move(r));
        i = animationCount() - 1;
    }
    AnimationRecord& r = sequences_[size_t(i)];
    if (size_t(position) < r.steps.size()) {
        r.steps[size_t(position)] = step;
    } else {
        // A position past the end does not leave a gap: with 3 steps, position 9 adds the new step
        // at index 3.
        r.steps.push_back(step);
        r.values.push_back(0.0f);
    }
}

void Sprite::insertStep(int32_t sequence, int32_t position, int16_t step) {
    if (!validSequence(sequence) || position < 0) return;
    AnimationRecord& r = sequences_[size_t(sequence)];
    const size_t at = std::min(size_t(position), r.steps.size());
    r.steps.insert(r.steps.begin() + ptrdiff_t(at), step);
    // Brings the values to the old number of steps, so that `at` is a valid place in them too.
    // With 3 steps, 1 value and at 2, the values grow to 3 and then to 4, matching the 4 steps.
    r.values.resize(r.steps.size() - 1);
    r.values.insert(r.values.begin() + ptrdiff_t(at), 0.0f);
}

void Sprite::removeStep(int32_t sequence, int32_t position) {
    if (!validSequence(sequence) || position < 0) return;
    AnimationRecord& r = sequences_[size_t(sequence)];
    if (size_t(position) >= r.steps.size()) return;
    r.steps.erase(r.steps.begin() + position);
    if (size_t(position) < r.values.size()) r.values.erase(r.values.begin() + position);
}

void Sprite::setValues(int32_t sequence, float value) {
    if (!validSequence(sequence)) return;
    AnimationRecord& r = sequences_[size_t(sequence)];
    r.values.assign(r.steps.size(), value);
}

void Sprite::setValue(int32_t sequence, int32_t position, float value) {
    if (!validSequence(sequence) || position < 0) return;
    AnimationRecord& r = sequences_[size_t(sequence)];
    if (size_t(position) >= r.steps.size()) return;
    // Missing values are filled with 0 before the write, so the index is in range.
    if (r.values.size() < r.steps.size()) r.values.resize(r.steps.size());
    r.values[size_t(position)] = value;
}

float Sprite::value(int32_t sequence, int32_t position) const {
    if (!validSequence(sequence) || position < 0) return 0.0f;
    const AnimationRecord& r = sequences_[size_t(sequence)];
    return size_t(position) < r.values.size() ? r.values[size_t(position)] : 0.0f;
}

void Sprite::removeSequence(int32_t sequence) {
    if (validSequence(sequence)) sequences_.erase(sequences_.begin() + sequence);
}

void Sprite::sortSequences() {
    // Sorting moves sequences, so indices obtained earlier no longer fit. Records with equal names
    // may end up in either order.
    std::sort(sequences_.begin(), sequences_.end(),
              [](const AnimationRecord& a, const AnimationRecord& b) { return a.name.compare(b.name) < 0; });
}

bool Sprite::renameSequence(int32_t sequence, const String& name) {
    // The sequence itself is left out of the search, so changing only the case of its name, "Walk"
    // to "walk", is allowed.
    if (!validSequence(sequence) || findSequenceExcept(name, sequence) >= 0) return false;
    sequences_[size_t(sequence)].name = name;
    return true;
}

int32_t Sprite::stepCount(int32_t sequence) const {
    return validSequence(sequence) ? int32_t(sequences_[size_t(sequence)].steps.size()) : 0;
}

int32_t Sprite::sequenceSet(int32_t sequence) const {
    return validSequence(sequence) ? int32_t(sequences_[size_t(sequence)].animationSet) : -1;
}

int32_t Sprite::step(int32_t sequence, int32_t position) const {
    if (!validSequence(sequence) || position < 0) return -1;
    const AnimationRecord& r = sequences_[size_t(sequence)];
    // A stored event code can itself be -1, so the result alone does not prove the position is out
    // of range; stepCount does.
    return size_t(position) < r.steps.size() ? r.steps[size_t(position)] : -1;
}

// Animation sets

int32_t Sprite::findAnimationSet(const String& name) const {
    for (int32_t i = 0; i < animationSetCount(); ++i)
        if (animations_[size_t(i)] && sameNoCase(animations_[size_t(i)]->name(), name)) return i;
    return -1;
}

String Sprite::animationSetName(int32_t set) const {
    SpriteAnimation* a = animationSet(set);
    return a ? nameOrEmpty(a->name()) : String("empty");
}

bool Sprite::renameAnimationSet(int32_t set, const String& name) {
    SpriteAnimation* a = animationSet(set);
    if (!a) return false;
    for (int32_t i = 0; i < animationSetCount(); ++i)
        if (i != set && animations_[size_t(i)] && sameNoCase(animations_[size_t(i)]->name(), name)) return false;
    a->setName(name);
    return true;
}

int32_t Sprite::frameCount(int32_t set) const {
    SpriteAnimation* a = animationSet(set);
    return a ? a->frameCount() : 0;
}

void Sprite::appendAnimationSet(SpriteAnimation* set) {
    if (!set) return;
    // The caller keeps its own reference. A set fresh from build has count 1, has 2 after this
    // call, and the caller still releases its one.
    set->addRef();
    animations_.push_back(set);
}

bool Sprite::setAnimationSet(int32_t index, SpriteAnimation* set) {
    if (!set || index < 0 || index > animationSetCount()) return false;
    if (index == animationSetCount()) {
        appendAnimationSet(set);
        return true;
    }
    // Referenced before the old set is released, so putting a set back into its own slot does not
    // destroy it.
    set->addRef();
    SpriteAnimation*& slot = animations_[size_t(index)];
    if (slot) slot->release();
    slot = set;
    return true;
}

void Sprite::removeAnimationSet(int32_t set) {
    if (set < 0 || set >= animationSetCount()) return;
    std::vector<AnimationRecord> kept;
    kept.reserve(sequences_.size());
    for (AnimationRecord& r : sequences_) {
        if (r.animationSet == set) continue;
        // Later sets move down one, and their sequences must follow. Removing set 1 from sequences
        // that play 0, 1 and 2 leaves two, playing 0 and 1.
        if (r.animationSet > set) --r.animationSet;
        kept.push_back(std::move(r));
    }
    sequences_ = std::move(kept);
    // The vector holds plain pointers, so erase alone would not give up the reference.
    if (animations_[size_t(set)]) animations_[size_t(set)]->release();
    animations_.erase(animations_.begin() + set);
}

void Sprite::removeUnusedAnimationSets() {
    // From the last down, so the renumbering of one removal leaves the
    // indices still to be tested where they were.
    for (int32_t set = animationSetCount() - 1; set >= 0; --set) {
        const bool used = std::any_of(sequences_.begin(), sequences_.end(),
                                      [set](const AnimationRecord& r) { return r.animationSet == set; });
        // With only sets 0 and 2 in use, 2 is kept, then 1 is removed and the sequence on 2
        // becomes one on 1, then 0 is kept. No sequence is lost, as a set removed here has none.
        if (!used) removeAnimationSet(set);
    }
}

void Sprite::drawFrame(DrawContext* context, const Point& at, int32_t set, int32_t frameIndex, int32_t direction,
                       const LayerLight* lights) {
    SpriteAnimation* a = animationSet(set);
    const SpriteFrame* f = a ? a->frame(frameIndex, direction) : nullptr;
    if (!context || !f) return;
    for (int32_t layer = 0; layer < SpriteFrame::layerCount; ++layer) {
        const SpriteLayer& l = f->layers[layer];
        if (!l.image) continue;
        if (Palette* p = l.image->palette()) {
            // The palette is shared by every frame of the set, so the light of the previous draw
            // is still in it. The reset also runs without lights, which makes the layer appear
            // unlit.
            p->resetAdjustments();
            if (lights) {
                const LayerLight& light = lights[layer];
                p->setLighting(Vec3(light.red, light.green, light.blue), light.strength, light.desaturation);
            }
        }
        // With at (100, 50), a frame whose top-left is (-10, -20) and a layer offset of (3, 4),
        // the layer lands at (93, 34).
        const Point to{at.x + f->extents.left + l.x, at.y + f->extents.top + l.y};
        context->copyFrom(l.image, to, nullptr, nullptr);
    }
}
