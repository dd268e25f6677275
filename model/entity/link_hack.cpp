/*
 * Builds, resets and streams an entity whose fields cover many value kinds. The class object's
 * create either hands back a bare object or enters it in the World's table, then resets it and
 * makes its parts. stream is one declaration of names, defaults and kinds, and the mode of the
 * EntityStream decides which way the values move.
 */
#include "model/entity/link_hack.h"

#include "model/world/world.h"

LinkHack::ClassTypeLinkHack LinkHack::classType;

void TestClass::stream(EntityStream& s) {
    s.beginGroup("struct");
    // The declared default 13 is separate from the member's initial 3089, so a fresh record does
    // not hold its default.
    s.field("test", &test, 13, KindInt, ClassField);
}

Entity* LinkHack::ClassTypeLinkHack::create(bool addToWorld) {
    auto* e = new LinkHack();
    if (!addToWorld) return e;
    // Without a world, or when the table refuses the entity, nobody else owns it yet, so it is
    // deleted here and the caller gets null.
    if (!theWorld || !theWorld->addEntity(e)) {
        delete e;
        return nullptr;
    }
    e->reset();
    e->createParts();
    return e;
}

LinkHack::LinkHack() { className = "LinkHack"; }

Matrix3 LinkHack::zeroFrame() {
    Matrix3 m;
    for (float& v : m.m) v = 0.0f;
    return m;
}

// Sets values that differ from the defaults declared in stream, such as test 5 against 10 and
// lsttest "op1" against "op2". The nested record, item list, rect, frame, qualified number and
// player are not touched here.
void LinkHack::reset() {
    Entity::reset();
    test = 5;
    btest = false;
    rtest = 4.03f;
    ctest = Vec3::red;
    sgtest = ColourLayer{Vec3::green.x, Vec3::green.y, Vec3::green.z, 1.0f, 0.5f};
    sttest = "string test";
    sprtest = String();
    lsttest = "op1";
}

void LinkHack::stream(EntityStream& s) {
    s.fieldStruct("structTest", &structTest, false);
    s.fieldChoice("lsttest", &lsttest, String("op2"), {String("op1"), String("op2"), String("op3")}, 100, ClassField);
    s.field("test", &test, 10, KindInt, InstanceField | ClassField);
    s.field("btest", &btest, true, KindBool, InstanceField | ClassField);
    s.field("rtest", &rtest, 3.5f, KindFloat, ClassField);
    s.beginGroup("testgropu");
    s.fieldColour("ctest", &ctest, Vec3::white, ClassField);
    s.fieldColourLayer("sgtest", &sgtest, ColourLayer(), ClassField);
    s.fieldText("sttest", &sttest, String("def"), ClassField);
    s.fieldString("sprtest", &sprtest, String(), KindSprite, {}, 0, ClassField);
    s.fieldItemList("invtest", &invtest, {}, ClassField);
    // zeroFrame also initialises the member, so an untouched frame equals this default.
    s.fieldFrame("frameTest", &frameTest, zeroFrame(), 0);
    s.fieldRect("r2Test", &r2Test, Rect(), 0);
    s.field("player", &player, StreamPlayer{1, 0}, KindPlayer, ClassField);
    s.field("qualifiedNumber", &qualifiedNumber, QualifiedNumber{0, 1, 1}, KindQualifiedNumber, ClassField);
    // Declared over a list of its own: never written, and what is read goes.
    std::vector<EntityHandle> links;
    s.fieldHandleList("invlinks", &links, {}, 0);
}
