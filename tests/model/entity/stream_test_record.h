/*
 * Declares records whose stream() hands the name, address and default of each member to an
 * EntityStream, so one declaration serves every direction. The blob goes apart from the fields,
 * through writeBlob and readBlob. A round trip test fills a record with fillAll, writes it, reads
 * it into another and asks differences which fields did not survive. A new field therefore needs a
 * member, a line in stream, a value in fillAll and a check in differences.
 */
#pragma once
// Test records for the entity stream: one field of every kind, a nested
// record that holds another, group headings and a private blob. The unit
// tests and the "<esh>" fuzz driver share them.
#include <cstring>
#include <string>
#include <vector>

#include "model/entity/estream.h"
#include "morvane/file/binary_stream.h"

namespace estream_test {

// A frame of twelve zeros: the frame field's default.
inline Matrix3 zeroFrame() {
    // Each element is cleared by hand, so the result does not depend on what a new Matrix3 holds.
    Matrix3 m;
    for (float& v : m.m) v = 0.0f;
    return m;
}

// The innermost record: a heading and one class field.
struct TestLeaf : EntityStreamStruct {
    // The same 13 is the default given in stream; the two must stay equal, or a record read
    // without this key would differ from a new one.
    int32_t leaf = 13;
    void stream(EntityStream& s) override {
        s.beginGroup("leaf group");
        s.field("leaf", &leaf, 13, KindInt, ClassField);
    }
};

// A nested record that holds another.
struct TestNested : EntityStreamStruct {
    int32_t count = 7;
    TestLeaf leaf;
    void stream(EntityStream& s) override {
        s.field("count", &count, 7, KindInt, ClassField | StateField);
        // The inner record declares its own fields through its stream(), so nesting here goes two
        // deep below TestRecord.
        s.fieldStruct("leaf", &leaf, false);
    }
};

inline const std::vector<String>& testChoices() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for a stream that holds on to it. The default "op2" and the filled value "op3" are
    // both in the list.
    static const std::vector<String> choices = {String("op1"), String("op2"), String("op3")};
    return choices;
}

// One field of every kind, in kind order after the nested record.
struct TestRecord : EntityStreamStruct {
    TestNested nested;
    bool flag = true;
    float ratio = 0.5f;
    // Shares its key name with nested.count. The defaults 10 and 7, and the filled values -123456
    // and 70, differ so that a mix-up of the two shows.
    int32_t count = 10;
    String text = "def";
    Vec3 colour{0.25f, 0.5f, 0.75f};
    ColourLayer layer;
    std::vector<StreamChoice> items;
    String sprite;
    String choice = "op2";
    String entityFile;
    EntityHandle link;
    Matrix3 frame = zeroFrame();
    Rect rect;
    std::vector<EntityHandle> handles;
    String image;
    StreamPlayer player;
    QualifiedNumber qualified;
    String unit;
    StreamPair pair{String("Alive"), String()};
    String location = "Anywhere";
    StreamModifier modifier;
    StreamRandomRange range;
    String mission;
    String sound;
    EntityHandle owned;
    String blob;  // the private bytes under "esbin"

    // The defaults repeat the member initialisers above, for example 0.5f for ratio. Change both
    // together: a key absent from a record reads as the default given here, and a new record must
    // compare equal to that.
    void stream(EntityStream& s) override {
        s.fieldStruct("nested", &nested, false);
        s.beginClassGroup("TestRecord");
        s.field("flag", &flag, true, KindBool, ClassField | InstanceField);
        s.field("ratio", &ratio, 0.5f, KindFloat, ClassField | StateField);
        s.field("count", &count, 10, KindInt, ClassField | InstanceField | StateField);
        s.fieldText("text", &text, "def", ClassField);
        s.fieldColour("colour", &colour, Vec3(0.25f, 0.5f, 0.75f), ClassField);
        s.fieldColourLayer("layer", &layer, ColourLayer(), ClassField);
        s.fieldItemList("items", &items, {}, ClassField);
        s.fieldString("sprite", &sprite, String(), KindSprite, {}, 0, ClassField);
        s.fieldChoice("choice", &choice, "op2", testChoices(), 100, ClassField);
        // The only field marked InstanceField without ClassField, so it tells the two scopes
        // apart; flag and count carry both.
        s.fieldString("entityFile", &entityFile, String(), KindEntityFile, {}, 0, InstanceField);
        s.fieldEntityLink("link", &link, false);
        s.beginGroup("geometry");
        // Declared with no scope flags at all, unlike its neighbours in this group.
        s.fieldFrame("frame", &frame, zeroFrame(), 0);
        s.fieldRect("rect", &rect, Rect(), ClassField);
        s.fieldHandleList("handles", &handles, {}, ClassField);
        s.fieldImage("image", &image, String(), ClassField);
        s.field("player", &player, StreamPlayer(), KindPlayer, ClassField);
        s.field("qualified", &qualified, QualifiedNumber(), KindQualifiedNumber, ClassField);
        s.fieldString("unit", &unit, String(), KindUnit, {}, 0, ClassField);
        s.fieldStringPair("pair", &pair, StreamPair{String("Alive"), String()}, ClassField);
        s.fieldString("location", &location, "Anywhere", KindLocation, {}, 0, ClassField);
        s.fieldModifier("modifier", &modifier, StreamModifier(), ClassField);
        s.fieldRandomRange("range", &range, StreamRandomRange(), ClassField);
        s.fieldString("mission", &mission, String(), KindMissionFile, {}, 0, ClassField);
        s.fieldSoundFile("sound", &sound, String(), ClassField | StateField);
        s.fieldOwnedEntity("owned", &owned, ClassField);
    }
    // The bytes go out without a length of their own. readBlob takes all that is left, so its
    // input has to end where the blob ends.
    void writeBlob(BOStream& out) override { out.write(blob.data(), int32_t(blob.length())); }
    void readBlob(BIStream& in) override {
        const int64_t n = in.bytesLeft();
        // Emptied before the length check, so reading an empty blob into a used record does not
        // leave the old bytes behind.
        blob = String();
        if (n <= 0) return;
        // The string must have its full size before the read, which writes n bytes straight into
        // its buffer.
        blob.resize(uint32_t(n), 0);
        in.read(blob.writableData(), int32_t(n));
    }

    // Every field away from its default.
    void fillAll() {
        nested.count = 70;
        nested.leaf.leaf = 130;
        flag = false;
        ratio = -2.25f;
        count = -123456;
        text = "some text";
        colour = Vec3(1.0f, 0.0f, 0.125f);
        layer = ColourLayer{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
        // Awkward values on purpose: a negative number, and 40000, which is above the signed
        // 16-bit limit of 32767.
        items = {StreamChoice{String("knife"), 1, 2}, StreamChoice{String(""), -3, 40000}};
        sprite = "sprites/guard";
        choice = "op3";
        entityFile = "entities/crate.ent";
        // The two halves differ, so swapping them on the way through would be noticed.
        link = EntityHandle(0x1234, 0x0056);
        // An identity with a translation differs from the all-zero default on the diagonal as well
        // as in the offset.
        frame.setIdentity(Vec3(1.5f, -2.0f, 3.25f));
        rect = Rect{-1, 2, 300, 400};
        // 0xFFFF is the largest 16-bit value; a sign extension or a narrower store would change
        // it.
        handles = {EntityHandle(1, 2), EntityHandle(0xFFFF, 7)};
        image = "gui/portrait";
        player = StreamPlayer{3, 5};
        qualified = QualifiedNumber{2, -7, 300};
        unit = "guard one";
        pair = StreamPair{String("Skill"), String("sneak")};
        location = "Zone A";
        modifier = StreamModifier{1, 2, 65535};
        range = StreamRandomRange{9, 11};
        mission = "missions/one.mis";
        sound = "sound/alarm.wav";
        owned = EntityHandle(4, 9);
        blob = "private bytes";
    }
};

// The fields in which two records differ, floats compared by their bits.
inline std::vector<std::string> differences(const TestRecord& a, const TestRecord& b) {
    // The checks run in the order of the declarations in stream, with the blob last, so the first
    // name listed is the earliest field that went wrong.
    std::vector<std::string> out;
    // Comparing memory is stricter than == in one way and looser in another: 0.0f and -0.0f count
    // as different, while a NaN equals a NaN with the same bits.
    auto bits = [](const void* p, size_t n, const void* q) { return std::memcmp(p, q, n) == 0; };
    if (a.nested.count != b.nested.count) out.push_back("nested.count");
    if (a.nested.leaf.leaf != b.nested.leaf.leaf) out.push_back("nested.leaf.leaf");
    if (a.flag != b.flag) out.push_back("flag");
    if (!bits(&a.ratio, 4, &b.ratio)) out.push_back("ratio");
    if (a.count != b.count) out.push_back("count");
    if (a.text != b.text) out.push_back("text");
    if (!bits(&a.colour, sizeof(Vec3), &b.colour)) out.push_back("colour");
    if (!bits(&a.layer, sizeof(ColourLayer), &b.layer)) out.push_back("layer");
    if (a.items != b.items) out.push_back("items");
    if (a.sprite != b.sprite) out.push_back("sprite");
    if (a.choice != b.choice) out.push_back("choice");
    if (a.entityFile != b.entityFile) out.push_back("entityFile");
    if (a.link != b.link) out.push_back("link");
    if (!bits(&a.frame, sizeof(Matrix3), &b.frame)) out.push_back("frame");
    if (a.rect != b.rect) out.push_back("rect");
    if (a.handles != b.handles) out.push_back("handles");
    if (a.image != b.image) out.push_back("image");
    if (a.player != b.player) out.push_back("player");
    if (a.qualified != b.qualified) out.push_back("qualified");
    if (a.unit != b.unit) out.push_back("unit");
    if (a.pair != b.pair) out.push_back("pair");
    if (a.location != b.location) out.push_back("location");
    if (a.modifier != b.modifier) out.push_back("modifier");
    if (a.range != b.range) out.push_back("range");
    if (a.mission != b.mission) out.push_back("mission");
    if (a.sound != b.sound) out.push_back("sound");
    if (a.owned != b.owned) out.push_back("owned");
    if (a.blob != b.blob) out.push_back("blob");
    return out;
}

// Gives an empty string when the records match, so a test can compare against that and print the
// field name on failure. Records differing in ratio and unit give "ratio".
inline std::string firstDifference(const TestRecord& a, const TestRecord& b) {
    const std::vector<std::string> d = differences(a, b);
    return d.empty() ? std::string() : d.front();
}

}  // namespace estream_test
