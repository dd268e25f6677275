#pragma once
// Helpers of the entity-file and link tests: small entity classes registered
// for one test (a saveable one, one with a class-flagged owned field, one
// named "Inventory"), a fresh World over a scratch data folder, and entity
// images built by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity_test_util.h"
#include "estream_test_util.h"
#include "model/entity/entity_registry.h"
#include "model/entity/link_hack.h"
#include "support/data_folder.h"
#include "support/warning_capture.h"

namespace entity_file_test {

using entity_test::addToWorld;
using entity_test::bytesOf;

// A descriptor that makes T, in the World (reset, as every class does) or not.
template <class T>
class TestType : public Entity::ClassType {
public:
    TestType(const char* name, int32_t flags) : name_(name), flags_(flags) {}
    Entity* create(bool addToWorld) override { return addToWorld ? entity_test::addToWorld<T>() : new T(); }
    String name() const override { return String(name_); }
    int32_t flags() const override { return flags_; }

private:
    const char* name_;
    int32_t flags_;
};

// What a class's schema saw while it was read.
struct ReadLog {
    bool worldLoading = false;
    bool version1 = false;
    int reads = 0;
};

// A plain entity of a class of its own, so that it can be saved; it notes
// the flags its reads ran under.
class Crate : public Entity {
public:
    static TestType<Crate> type;
    ReadLog log;
    Crate() { className = "Crate"; }
    const ClassType& getClassType() const override { return type; }
    void stream(EntityStream& s) override {
        Entity::stream(s);
        if (s.mode == EntityStream::Read) {
            log.worldLoading = EntityStream::worldLoading;
            log.version1 = EntityRegistry::readingVersion1;
            ++log.reads;
        }
    }
};
inline TestType<Crate> Crate::type{"Crate", 0};

// An entity that owns "Item" and "Spare" through class fields (restored
// while the World loads) besides the trap, unless told to disown them; its
// quantity is what setQuantity gave.
class Holder : public Crate {
public:
    static TestType<Holder> type;
    EntityHandle item, spare;
    int32_t quantity = 0;
    bool ownsItems = true;
    Holder() { className = "Holder"; }
    const ClassType& getClassType() const override { return type; }
    void stream(EntityStream& s) override {
        Crate::stream(s);
        s.fieldOwnedEntity("Item", &item, ClassField);
        s.fieldOwnedEntity("Spare", &spare, ClassField);
    }
    void collectHandles(std::vector<EntityHandle>& out) override {
        Entity::collectHandles(out);
        if (!ownsItems) return;
        for (EntityHandle h : {item, spare})
            if (h.index != 0 && h.getEntity() && h.index != 0) out.push_back(h);
    }
    void setQuantity(int32_t n) override { quantity = n; }
};
inline TestType<Holder> Holder::type{"Holder", 0};

// Stands in for the inventory class under its name.
class TestInventory : public Holder {
public:
    static TestType<TestInventory> type;
    TestInventory() { className = "Inventory"; }
    const ClassType& getClassType() const override { return type; }
};
inline TestType<TestInventory> TestInventory::type{"Inventory", 2};

// Registers a descriptor after the others for the life of the object, or,
// when its name is registered already, puts it in that place.
class ScopedClass {
public:
    explicit ScopedClass(Entity::ClassType& type) : name_(type.name()) {
        EntityRegistry& r = entityRegistry();
        index_ = r.findTypeIndex(name_);
        if (index_ >= 0) {
            old_ = r.classTypes[size_t(index_)];
            r.classTypes[size_t(index_)] = &type;
        } else {
            r.registerClassType(&type);
            index_ = int32_t(r.classTypes.size()) - 1;
            r.nameToIndex.emplace(name_, index_);
        }
    }
    ~ScopedClass() {
        EntityRegistry& r = entityRegistry();
        if (old_) {
            r.classTypes[size_t(index_)] = old_;
        } else {
            r.nameToIndex.erase(name_);
            r.classTypes.pop_back();
        }
    }
    ScopedClass(const ScopedClass&) = delete;
    ScopedClass& operator=(const ScopedClass&) = delete;

private:
    String name_;
    int32_t index_ = -1;
    Entity::ClassType* old_ = nullptr;
};

// A fresh World over a scratch data folder with the test classes
// registered; the program-wide flags are checked to be as they were.
class FileWorld : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_FALSE(EntityStream::worldLoading);
        EXPECT_FALSE(EntityRegistry::readingVersion1);
        EXPECT_FALSE(Entity::duplicating);
        EXPECT_EQ(EntityRegistry::imageDepth(), 0);
    }

    Entity* entity(EntityHandle h) {
        if (h.index == 0) return nullptr;
        Entity* e = h.getEntity();
        return h.index == 0 || e->deleted ? nullptr : e;
    }
    template <class T>
    T* make() {
        T* e = addToWorld<T>();
        EXPECT_NE(e, nullptr);
        return e;
    }
    // Live entities in the table, the null entity excepted.
    size_t liveCount() {
        size_t n = 0;
        for (size_t i = 1; i < world.entityTable.size(); ++i) {
            Entity* e = world.entityTable[i].entity;
            if (e && e != world.nullEntity && !e->deleted) ++n;
        }
        return n;
    }

    std::string save(EntityHandle h) {
        return entity_test::writtenBy([&](BOStream& out) { EXPECT_TRUE(EntityRegistry::saveEntityFile(out, h)); });
    }
    EntityHandle load(const std::string& image) {
        BIStream in(new StringFile(estream_test::stringOf(image)), Stream::Attach::adopt);
        return EntityRegistry::createFromStream(in);
    }

    DataFolder data;
    entity_test::WorldScope scope;
    World& world = scope.world;
    ScopedClass crate{Crate::type}, holder{Holder::type}, inventory{TestInventory::type};
};

inline const std::string entityHeader(int version = 2) {
    return std::string("<entity>\0", 9) + char('0' + version) + std::string(1, '\0');
}

// An entity image of the class whose record holds the keys.
inline std::string image(const std::string& className, const std::vector<estream_test::Key>& keys, int version = 2) {
    return entityHeader(version) + estream_test::str(className) + estream_test::record(keys);
}

// The kind-4 key of an embedded image.
inline estream_test::Key embedded(const std::string& name, const std::string& bytes) {
    return estream_test::key(name, KindText, estream_test::str(bytes));
}

}  // namespace entity_file_test
