// The World's light list and the light collection the map renderer asks
// for. The tick cleans the list: stale or non-light entries go, riding
// lights follow their carriers, and finished lights are destroyed once the
// walk is over, so a light's own destruction (which may leave the list
// itself) never disturbs the walk. Drawing only reads it: what a frame
// draws changes no game state, so peers drawing differently stay in step.
#include <algorithm>
#include <cstdint>

#include "model/entity/usable/light.h"
#include "model/world/world.h"
#include "morvane/render/render.h"

void World::addLight(EntityHandle h) { lights.push_back(h); }

void World::removeLight(EntityHandle h) {
    auto it = std::find(lights.begin(), lights.end(), h);
    if (it != lights.end()) lights.erase(it);
}

void World::collectLights(Render* render, std::vector<MapEntity*>& out, uint32_t /*frameCount*/) {
    lightsAt(render, out);
}

void World::tickLights() {
    std::vector<Light*> finished;
    for (auto it = lights.begin(); it != lights.end();) {
        Entity* e = entityFromHandle(*it);
        Light* light = e->isLight() ? dynamic_cast<Light*>(e) : nullptr;
        if (!light || light->deleted) {
            it = lights.erase(it);
            continue;
        }
        if (light->attachedFlag) light->updateAttachment();
        if (!light->alive) {
            it = lights.erase(it);
            finished.push_back(light);
            continue;
        }
        ++it;
    }
    // In slot order, not list order: the freed slots go to the free list in
    // the order of destruction, and a loaded game rebuilds the list in slot
    // order, so list order would make it reuse other slots than the game it
    // was saved from. Slots are unique; the order is total.
    std::sort(finished.begin(), finished.end(), [](const Light* a, const Light* b) { return a->tileIndex < b->tileIndex; });
    for (Light* light : finished) {
        // A light destroyed by an earlier one's destruction is passed over.
        if (!light->deleted) light->destroy();
    }
}

void World::lightsAt(Render* render, std::vector<MapEntity*>& out) {
    out.clear();
    for (EntityHandle h : lights) {
        Entity* e = entityFromHandle(h);
        Light* light = e->isLight() ? dynamic_cast<Light*>(e) : nullptr;
        // What the tick has not cleaned yet is passed over.
        if (!light || light->deleted || !light->alive) continue;
        // Fields set since the last frame (an editor, a script) reach lightAt.
        light->refreshShading();
        if (light->nightOnly ? lightLevel >= 0.8f : !light->onOff) continue;
        if (!render) continue;

        Vec3 low, high;
        light->getBounds(low, high);
        int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
        for (int corner = 0; corner < 8; ++corner) {
            const Vec3 p((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z);
            const Point s = map.projection.worldToScreen(p);
            left = std::min<int64_t>(left, s.x);
            right = std::max<int64_t>(right, s.x);
            top = std::min<int64_t>(top, s.y);
            bottom = std::max<int64_t>(bottom, s.y);
        }
        const Point& shift = render->viewOffset();
        const Rect& view = render->viewRect();
        if (view.left < right + shift.x && left + shift.x < view.right && view.top < bottom + shift.y &&
            top + shift.y < view.bottom)
            out.push_back(light);
    }
}
