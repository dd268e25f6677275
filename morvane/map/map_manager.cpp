#include "morvane/map/map_manager.h"

#include "morvane/file/file_manager.h"
#include "morvane/map/tile.h"
#include "morvane/render/render.h"
#include "morvane/sprite/sprite_data.h"

namespace {

// Opens a name taken from map data for reading, refusing names that would
// leave the search path; a failed open leaves the stream bad.
BIStream openDataFile(const String& name) {
    File* file = FileManager::isDataName(name) ? fileManager.open(name, FILE_READ) : nullptr;
    return BIStream(file, Stream::Attach::adopt);
}

}  // namespace

MapManager::MapManager() {
    tiles.reserve(2000);
    reset();
}

MapManager::~MapManager() {
    clearRegions();
    dropRender();
}

void MapManager::reset() {
    clearRegions();
    tileNames.push_back(String());
    tiles.push_back(new Tile());
    spriteIndexByName[String()] = 0;
    sprites.push_back(new Sprite(String()));
}

void MapManager::clearRegions() {
    for (Tile*& t : tiles)
        if (t) t->release();
    for (Sprite*& s : sprites)
        if (s) s->release();
    tiles.clear();
    tileNames.clear();
    sprites.clear();
    spriteIndexByName.clear();
    if (render_) render_->purge();
}

String MapManager::getTileName(uint32_t index) const {
    index &= 0xFFFF;
    return index < tileNames.size() ? tileNames[index] : String();
}

BIStream MapManager::openTileFile(uint32_t index) const { return openDataFile(getTileName(index)); }

uint16_t MapManager::findTileIndex(const String& name) const {
    StringNoCase noCase;
    for (size_t i = 0; i < tileNames.size() && i <= 0xFFFF; ++i)
        if (tileNames[i] == name) return uint16_t(i);
    return 0;
}

uint32_t MapManager::addTile(const String& name) {
    tileNames.push_back(name);
    Tile* tile = nullptr;
    BIStream in = openDataFile(name);
    if (!in.bad()) {
        tile = new Tile();
        tile->read(in);
    }
    tiles.push_back(tile);
    return uint32_t(tileNames.size() - 1);
}

uint16_t MapManager::getSpriteIndex(const String& fileName) {
    auto found = spriteIndexByName.find(fileName);
    if (found != spriteIndexByName.end()) return found->second;
    uint16_t& index = spriteIndexByName[fileName];
    index = 0;
    BIStream in = openDataFile(fileName);
    if (in.bad()) return 0;
    auto* sprite = new Sprite(fileName);
    sprite->read(in);
    // Indices are 16 bits: a table that is full keeps the name on the default.
    if (in.fail() || sprites.size() > 0xFFFF) {
        sprite->release();
        return 0;
    }
    sprites.push_back(sprite);
    index = uint16_t(sprites.size() - 1);
    return index;
}

void MapManager::setRender(Render* render) {
    if (render == render_) {
        if (render_) render_->purge();
        return;
    }
    if (render) render->addRef();
    dropRender();
    render_ = render;
    if (render_) {
        render_->setMap(this);
        render_->purge();
    }
}

void MapManager::dropRender() {
    Render* old = render_;
    render_ = nullptr;
    if (!old) return;
    // Another owner may keep the render drawing after this map is gone: its
    // caches must not point into it.
    if (old->map() == this) {
        old->setMap(nullptr);
        old->purge();
    }
    old->release();
}
