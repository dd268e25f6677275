/*
 * Keeps a list whose entries each own one reference, so an object added twice must be removed
 * twice.
 */
#include "morvane/core/object_manager.h"

#include <algorithm>

ObjectManager::~ObjectManager() { releaseObjects(); }

void ObjectManager::addObject(Object* object) {
    if (!object) return;
    object->addRef();
    objects_.push_back(object);
}

bool ObjectManager::removeObject(Object* object) {
    auto it = std::find(objects_.begin(), objects_.end(), object);
    if (it == objects_.end()) return false;
    objects_.erase(it);
    object->release();
    return true;
}

void ObjectManager::releaseObjects() {
    // The list is emptied first, so code run by a release sees no dying entries.
    std::vector<Object*> list;
    list.swap(objects_);
    for (Object* o : list) o->release();
}
