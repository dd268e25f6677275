#pragma once
// Base of the engine's global service managers: explicit create and destroy,
// a created flag, and a list of registered devices or factories.
#include <cstdint>
#include <vector>

#include "morvane/core/refcount.h"

class ObjectManager {
public:
    ObjectManager() = default;
    ObjectManager(const ObjectManager&) = delete;
    ObjectManager& operator=(const ObjectManager&) = delete;
    // Releases every object still registered.
    virtual ~ObjectManager();

    virtual String className() const { return String("ObjectManager"); }
    virtual bool create() = 0;
    virtual void destroy() = 0;

    bool isCreated() const { return created_ != 0; }
    void setCreated(bool created) { created_ = created ? 1 : 0; }

    // The list holds one reference to each object.
    void addObject(Object* object);
    // Removes the first entry of the object and releases its reference;
    // false when it is not registered.
    bool removeObject(Object* object);
    void releaseObjects();
    const std::vector<Object*>& objects() const { return objects_; }

protected:
    std::vector<Object*> objects_;
    uint8_t created_ = 0;
};

// The application's protocol: set the created flag, then create.
inline bool createManager(ObjectManager& manager) {
    manager.setCreated(true);
    return manager.create();
}
