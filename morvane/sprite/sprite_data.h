#pragma once
// Sprites: the pictures of map objects and characters. A Sprite holds named
// sequences and animation sets; a SpriteAnimation holds frames, each seen
// from several directions, each drawn as four layers ("base", "skin",
// "hair", "tcol") that share one palette per layer across the whole set, so
// one adjustment of a layer's palette changes that layer in every frame.
//
// The "<sprite>" file keeps the geometry first and the pixels of each set in
// its own "<spranim_img>" block; reading a sprite loads the geometry only and
// the renderers' sprite caches read the image blocks when they are needed.
//
// Sprite files come from outside: every count read from one is checked
// against the bytes left before anything is allocated, and a bad file fails
// its stream (the caller tests it once) without crashing.
#include <cstdint>
#include <vector>

#include "morvane/core/rect.h"
#include "morvane/core/refcount.h"
#include "morvane/image/palette.h"
#include "morvane/string/string.h"

class BIStream;
class BOStream;
class DD7Texture;
class DrawContext;
class ImageZAR;

// The lighting of one sprite layer: the arguments of Palette::setLighting.
// Renderers and callers of Sprite::drawFrame pass four, one per layer.
struct LayerLight {
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float strength = 0.0f;
    float desaturation = 0.0f;

    // Exact float comparison: a NaN differs from everything.
    friend bool operator==(const LayerLight&, const LayerLight&) = default;
};

// One named sequence: a program of frame numbers (0 and above) and event
// codes (negative, interpreted by the entity that plays it), with one value
// per step.
struct AnimationRecord {
    String name;
    uint16_t animationSet = 0;
    std::vector<int16_t> steps;
    std::vector<float> values;

    // k (u32), k steps (u16), k values (f32), the name, the set (u16).
    void write(BOStream& out) const;
    // The same fields into any output with BOStream's operators.
    template <class Out>
    void writeFields(Out& out) const {
        const uint32_t k = uint32_t(steps.size());
        out << k;
        for (int16_t s : steps) out << uint16_t(s);
        for (uint32_t i = 0; i < k; ++i) out << (i < values.size() ? values[i] : 0.0f);
        out << name << animationSet;
    }
    // The same; a count the data cannot hold fails the stream and leaves
    // the record empty.
    void read(BIStream& in);
};

// One layer of one frame: the image's offset within the frame, the image
// (one reference) and the hardware texture a Direct3D renderer made of it
// (owned by that renderer's cache).
struct SpriteLayer {
    int32_t x = 0;
    int32_t y = 0;
    ImageZAR* image = nullptr;
    DD7Texture* texture = nullptr;
};

// One frame seen from one direction. Copies share the layer images (one
// more reference each); destruction releases them.
struct SpriteFrame {
    static constexpr int32_t layerCount = 4;

    // The frame's rectangle in the sprite's picture coordinates.
    Rect extents;
    SpriteLayer layers[layerCount];

    SpriteFrame() = default;
    SpriteFrame(const SpriteFrame& other);
    SpriteFrame(SpriteFrame&& other) noexcept;
    SpriteFrame& operator=(SpriteFrame other) noexcept;
    ~SpriteFrame();

    void swap(SpriteFrame& other) noexcept;
    // Shares the image into the layer (null empties it), releasing the old one.
    void setLayer(int32_t layer, ImageZAR* image, int32_t x, int32_t y);
    // Releases every layer image.
    void clearImages();
};

class Sprite;

class SpriteAnimation : public Object {
public:
    static constexpr int32_t layerCount = SpriteFrame::layerCount;
    static constexpr int32_t recordVersion = 1;
    // Frame numbers are the non-negative 16-bit steps of a sequence, so no
    // sequence can name a frame past this count; the reader refuses more.
    static constexpr uint32_t maxFrames = 32768;

    SpriteAnimation();
    ~SpriteAnimation() override;
    SpriteAnimation(const SpriteAnimation&) = delete;
    SpriteAnimation& operator=(const SpriteAnimation&) = delete;

    // The record's own size, raised by a cache that counts the images it loaded.
    uint32_t memoryUsage() const override { return memoryUsage_; }
    void setMemoryUsage(uint32_t bytes) { memoryUsage_ = bytes; }

    // "base" 0, "skin" 1, "hair" 2, "tcol" 3; anything else -1.
    static int32_t layerIndex(const String& name);

    // One "<spranim>" record: the geometry.
    void read(BIStream& in);
    // Rectangles with left >= right or top >= bottom are zeroed, here and in
    // the file, before they are written.
    void write(BOStream& out);
    // One "<spranim_img>" record: the four palettes, then the layer images
    // of every frame and direction the set already has; each image takes the
    // set's palette of its layer.
    void readImages(BIStream& in);
    // Layer images without pixels (width or height below 1) are released
    // and written as absent; the "<zar>" records carry no palette.
    void writeImages(BOStream& out);
    // A new set (count 1, the caller's) with the same frames, directions and
    // extents and no name, images or offset: what a sprite cache reads the
    // images into.
    SpriteAnimation* build() const;

    // Makes `frames` empty frames of `directions` directions each (images of
    // the old frames are released).
    void setFrameCount(uint32_t frames, uint32_t directions);
    int32_t frameCount() const { return int32_t(frames_.size()); }
    // Every frame of a set has the same number: that of frame 0.
    int32_t directionCount() const { return frames_.empty() ? 0 : int32_t(frames_[0].size()); }
    // Frame f seen from direction d, or null when either is out of range.
    SpriteFrame* frame(int32_t f, int32_t d);
    const SpriteFrame* frame(int32_t f, int32_t d) const;
    // Whether frame f seen from direction d exists; inline for the draw of
    // every entity.
    bool hasFrame(int32_t f, int32_t d) const {
        return f >= 0 && f < frameCount() && d >= 0 && d < directionCount();
    }

    // The shared palette of a layer (0 to 3); null for any other index.
    Palette* palette(int32_t layer) const;

    uint32_t imageOffset() const { return imageOffset_; }
    void setImageOffset(uint32_t offset) { imageOffset_ = offset; }
    uint32_t cacheSlot() const { return cacheSlot_; }
    void setCacheSlot(uint32_t slot) { cacheSlot_ = slot; }
    const String& name() const { return name_; }
    void setName(const String& name) { name_ = name; }
    // The sprite whose file holds the images; set by the sprite caches.
    Sprite* owner() const { return owner_; }
    void setOwner(Sprite* owner) { owner_ = owner; }

private:
    // Writes frames x directions, directions being those of frame 0.
    void writeExtents(BOStream& out);

    std::vector<std::vector<SpriteFrame>> frames_;
    // Held by reference: the layer images share them and may outlive the set.
    RefPtr<Palette> palettes_[layerCount];
    uint32_t imageOffset_ = 0;
    uint32_t cacheSlot_ = 0;
    String name_;
    Sprite* owner_ = nullptr;
    uint32_t memoryUsage_;
};

class Sprite : public Object {
public:
    static constexpr int32_t recordVersion = 4;

    explicit Sprite(const String& name);
    ~Sprite() override;
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // Replaces the contents with a "<sprite>" record, geometry only. A wrong
    // tag or version, or data that cannot be what it claims, fails the
    // stream and leaves the sprite empty.
    void read(BIStream& in);
    // read, then the image block of every set in order.
    void readWithImages(BIStream& in);
    // The whole file: geometry, image blocks, and the geometry again with the
    // true offsets of the image blocks. The stream must be able to seek.
    void write(BOStream& out);
    // Releases every animation set and drops every sequence.
    void clear();

    // Sequences.
    // Index of the first sequence of that name, ignoring letter case; -1 for
    // an empty name or none.
    int32_t findAnimation(const String& name) const;
    // The sequence at the index; one shared empty sequence past the end.
    const AnimationRecord& getAnimation(uint16_t index) const;
    // The sequence's name, "empty" when blank or out of range; negative
    // indices count as 0.
    String animationName(int32_t index) const;
    int32_t animationCount() const { return int32_t(sequences_.size()); }
    // Directions of frame 0 of the set; 0 for an unknown set.
    int32_t directionCount(int32_t set) const;

    // Editing of sequences (an editor's operations). Sequence and position
    // indices out of range are ignored unless said otherwise.
    // Sets a step of the named sequence, making the sequence (with the given
    // set) when there is none and appending when the position is past the end.
    void setStep(const String& sequence, int32_t position, int16_t step, uint16_t animationSet);
    // Inserts a step with value 0 before the position (at the end when past it).
    void insertStep(int32_t sequence, int32_t position, int16_t step);
    void removeStep(int32_t sequence, int32_t position);
    void setValues(int32_t sequence, float value);
    void setValue(int32_t sequence, int32_t position, float value);
    // 0 out of range.
    float value(int32_t sequence, int32_t position) const;
    void removeSequence(int32_t sequence);
    // By name in String::compare order.
    void sortSequences();
    // False when another sequence already has the name (ignoring case).
    bool renameSequence(int32_t sequence, const String& name);
    int32_t stepCount(int32_t sequence) const;
    // The sequence's set, -1 out of range.
    int32_t sequenceSet(int32_t sequence) const;
    // -1 for a sequence or position out of range.
    int32_t step(int32_t sequence, int32_t position) const;

    // Animation sets.
    int32_t animationSetCount() const { return int32_t(animations_.size()); }
    // The set at the index, or null. Inline: every entity draw asks it.
    SpriteAnimation* animationSet(int32_t set) const {
        return set < 0 || set >= animationSetCount() ? nullptr : animations_[size_t(set)];
    }
    // -1 when absent; names compared ignoring case.
    int32_t findAnimationSet(const String& name) const;
    bool hasAnimationSet(const String& name) const { return findAnimationSet(name) >= 0; }
    // "empty" when blank or out of range.
    String animationSetName(int32_t set) const;
    // False when another set already has the name (ignoring case).
    bool renameAnimationSet(int32_t set, const String& name);
    // Frames of the set; 0 for an unknown set.
    int32_t frameCount(int32_t set) const;
    // The sprite takes one reference of its own.
    void appendAnimationSet(SpriteAnimation* set);
    // Replaces the set at the index (releasing the old one) or appends at
    // the count; false for other indices or a null set.
    bool setAnimationSet(int32_t index, SpriteAnimation* set);
    // Drops the set with its sequences; sequences of later sets follow it down.
    void removeAnimationSet(int32_t set);
    // Drops every set that no sequence plays.
    void removeUnusedAnimationSets();

    // Draws one frame of a set seen from one direction into the context:
    // each layer with an image gets its palette reset and lit by the
    // caller's light for that layer (lights may be null: no lighting), and
    // is copied to at + the frame's top-left + the layer's offset.
    void drawFrame(DrawContext* context, const Point& at, int32_t set, int32_t frame, int32_t direction,
                   const LayerLight* lights);

    const String& name() const { return name_; }
    const uint8_t* bound() const { return bound_; }
    void setBound(uint8_t x, uint8_t y, uint8_t z);
    Point origin() const { return Point{originX_, originY_}; }
    void setOrigin(const Point& origin) {
        originX_ = origin.x;
        originY_ = origin.y;
    }
    int16_t value16() const { return value16_; }
    void setValue16(int16_t v) { value16_ = v; }
    uint8_t value8() const { return value8_; }
    void setValue8(uint8_t v) { value8_ = v; }

private:
    bool validSequence(int32_t sequence) const { return sequence >= 0 && sequence < animationCount(); }
    // The index of the sequence with that name ignoring case, other than `except`; -1 none.
    int32_t findSequenceExcept(const String& name, int32_t except) const;

    String name_;
    uint8_t bound_[3] = {0, 0, 0};
    int32_t originX_ = 0;
    int32_t originY_ = 0;
    int16_t value16_ = 0;
    uint8_t value8_ = 100;
    // One reference each.
    std::vector<SpriteAnimation*> animations_;
    std::vector<AnimationRecord> sequences_;
};
