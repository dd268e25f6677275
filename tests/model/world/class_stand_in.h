#pragma once
// ClassStandIn: while it lives, the entity registry makes a test class T
// wherever the game asks for a class by name ("CombatFX", say), so a test
// observes what game code asks of entities it makes itself. The registry's
// own descriptor comes back when the stand-in ends.
#include "model/entity/entity.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"

namespace world_test {

template <class T>
class ClassStandIn {
public:
    explicit ClassStandIn(const char* className) : type_(className) {
        index_ = entityRegistry().findTypeIndex(String(className));
        old_ = entityRegistry().classTypes[size_t(index_)];
        entityRegistry().classTypes[size_t(index_)] = &type_;
    }
    ~ClassStandIn() { entityRegistry().classTypes[size_t(index_)] = old_; }
    ClassStandIn(const ClassStandIn&) = delete;
    ClassStandIn& operator=(const ClassStandIn&) = delete;

private:
    class Type : public Entity::ClassType {
    public:
        explicit Type(const char* name) : name_(name) {}
        Entity* create(bool addToWorld) override {
            auto* e = new T;
            if (addToWorld && !theWorld->addEntity(e)) {
                delete e;
                return nullptr;
            }
            e->reset();
            return e;
        }
        String name() const override { return name_; }
        int32_t flags() const override { return 0; }

    private:
        String name_;
    };
    Type type_;
    int32_t index_ = 0;
    Entity::ClassType* old_ = nullptr;
};

}  // namespace world_test
