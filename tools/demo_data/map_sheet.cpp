// The mock map: a room of the set's tiles drawn by the map's own render
// passes (tools/map_view.h) through the software renderer, with a roof, a
// door, props and every body standing in its eight directions, lit by two
// lamps; once with the roof on and once with the focus inside, so the roof
// pops and the bodies show. And the tile sheet: every tile of the set on
// its box, drawn the same way.
#include "tools/demo_data/map_sheet.h"

#include <filesystem>
#include <fstream>

#include "morvane/file/file_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/render/software/software_render.h"
#include "tests/support/memory_display.h"
#include "tools/demo_data/png_out.h"
#include "tools/demo_data/sprite_names.h"
#include "tools/demo_data/tiles.h"
#include "tools/map_view.h"

namespace demo_data {

namespace {

namespace fs = std::filesystem;

// A sprite of the set standing on the map: one sequence's first frame in
// one direction.
class Standing : public MapEntity {
public:
    void draw(Render* render, EntityDrawRecord& record) override {
        if (!sprite || record.outlinePass) return;
        record.sprite = sprite;
        record.animation = set;
        record.frame = 0;
        record.direction = direction;
        render->drawSprite(record);
    }
    uint16_t sprite = 0, set = 0, direction = 0;
};

constexpr int32_t screenWidth = 1640, screenHeight = 1000;

// The set as the file manager's only search folder while it lives.
class Mount {
public:
    explicit Mount(const std::string& core) : path_(fileManager.searchPath()), created_(fileManager.isCreated()) {
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(core.c_str()));
    }
    ~Mount() {
        fileManager.setSearchPath(path_);
        fileManager.setCreated(created_);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

private:
    String path_;
    bool created_;
};

// Writes the picture as a sheet of the given name and appends its entry.
bool writeSheet(Image32* picture, const std::string& folder, SheetInfo info, std::vector<SheetInfo>& out,
                std::string* why) {
    const std::string png = encodePng(picture);
    std::ofstream o(fs::path(folder) / info.file, std::ios::binary | std::ios::trunc);
    o.write(png.data(), std::streamsize(png.size()));
    o.close();
    if (png.empty() || !o) {
        if (why) *why = "cannot write " + info.file;
        return false;
    }
    info.width = picture->width();
    info.height = picture->height();
    out.push_back(std::move(info));
    return true;
}

// Frames of the scene through the software renderer, one under the other:
// for each focus given, the whole view drawn with the map's focus there.
RefPtr<Image32> frames(map_view::Scene& scene, int32_t width, int32_t height, const std::vector<Vec3>& focuses,
                       std::string* why) {
    MapManager& map = scene.map;
    RefPtr<Image32> sheet(Image32::create(width, height * int32_t(focuses.size())));
    RefPtr<Image32> screen(Image32::create(width, height));
    RefPtr<MemoryDisplay> display(new MemoryDisplay(screen.get()));
    display->keepLists = false;
    SoftwareRenderDevice device;
    RefPtr<Render> render(device.createRender(display.get()));
    if (!render) {
        if (why) *why = "no software render";
        return RefPtr<Image32>();
    }
    map.setRender(render.get());
    render->setViewCentred(Rect{0, 0, width, height});
    for (size_t pass = 0; pass < focuses.size(); ++pass) {
        map.focus = focuses[pass];
        map_view::drawFrame(scene, render.get(), screen.get(), int32_t(pass) + 1, true);
        PixelAccess a(screen.get()), b(sheet.get());
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                sheet->setWord(x, int32_t(pass) * height + y, 0xFF000000u | screen->word(x, y));
    }
    map.setRender(nullptr);
    return sheet;
}

}  // namespace

bool drawTileSheet(const std::string& coreFolder, const std::string& sheetsFolder, std::vector<SheetInfo>& out,
                   std::string* why) {
    const std::vector<tiles::TileKind>& kinds = tiles::tileKinds();
    for (const tiles::TileKind& k : kinds)
        if (!fs::exists(fs::path(coreFolder) / k.file)) return true;  // a set without the tiles
    Mount mount(coreFolder);
    map_view::Scene scene;
    MapManager& map = scene.map;
    map.create(MapBox{0, 0, 0, 512, 0, 512});
    // Six a screen row: along a row x - z grows and x + z stays, so the row
    // runs straight across the picture; the rows step down it.
    SheetInfo info;
    info.file = "tiles.png";
    info.title = "tiles: every tile of the set on its box, drawn by the map's render passes, in file order six a row";
    constexpr int32_t across = 6, base = 40, along = 20, down = 40;
    auto at = [](int32_t col, int32_t row) {
        return Integer3{base + col * along + row * down, 0, base + 5 * along - col * along + row * down};
    };
    const int32_t rows = (int32_t(kinds.size()) + across - 1) / across;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const uint32_t index = map.addTile(String(kinds[i].file));
        if (!map.loadTile(index)) {
            if (why) *why = std::string("the tile does not read back: ") + kinds[i].file;
            return false;
        }
        // The first row at the top: x + z grows up the picture.
        const int32_t col = int32_t(i) % across, row = rows - 1 - int32_t(i) / across;
        const Integer3 p = at(col, row);
        scene.place(uint16_t(index), p.x, p.y, p.z);
        info.names.push_back(kinds[i].file);
    }
    map.baseColour = Vec3{0.8f, 0.8f, 0.8f};
    map.sunColour = Vec3{0.2f, 0.2f, 0.2f};
    const Integer3 middle = at(across / 2, rows / 2);
    map.projection.setOrigin(Vec3{float(middle.x - along / 2) / 4.0f, 0.0f, float(middle.z + along / 2) / 4.0f});
    RefPtr<Image32> sheet = frames(scene, screenWidth, 1300, {Vec3{-100.0f, 0.0f, -100.0f}}, why);
    return sheet && writeSheet(sheet.get(), sheetsFolder, info, out, why);
}

bool drawMockMap(const std::string& coreFolder, const std::string& sheetsFolder, std::vector<SheetInfo>& out,
                 std::string* why) {
    // Only over a set that has the tiles and the bodies.
    if (!fs::exists(fs::path(coreFolder) / "tiles/floor_concrete_1.til") ||
        !fs::exists(fs::path(coreFolder) / sprite_names::bodies().front().file))
        return true;
    Mount mount(coreFolder);

    map_view::Scene scene;
    MapManager& map = scene.map;
    map.create(MapBox{0, 0, 0, 512, 0, 512});
    std::vector<std::string> names;
    auto tile = [&](const char* file) {
        names.push_back(file);
        const uint32_t i = map.addTile(String(file));
        map.loadTile(i);
        return uint16_t(i);
    };
    const uint16_t floorA = tile("tiles/floor_concrete_1.til"), floorB = tile("tiles/floor_concrete_2.til"),
                   ground = tile("tiles/floor_earth_1.til"), wallX = tile("tiles/wall_brick_x.til"),
                   wallZ = tile("tiles/wall_brick_z.til"), corner = tile("tiles/wall_brick_corner.til"),
                   doorway = tile("tiles/wall_brick_door_x.til"), roof = tile("tiles/roof_flat.til"),
                   crate = tile("tiles/prop_crate.til"), barrel = tile("tiles/prop_barrel.til"),
                   table = tile("tiles/prop_table.til"), rubble = tile("tiles/prop_rubble.til");
    // The room: [x0, x1) x [z0, z1) in map units, walls 24 high, a doorway
    // in the front wall along x, the roof in a group of its own.
    constexpr int32_t x0 = 32, z0 = 32, x1 = 176, z1 = 144, door = 96;
    for (int32_t x = 0; x < 224; x += 8)
        for (int32_t z = 0; z < 192; z += 8) {
            const bool inside = x >= x0 && x < x1 && z >= z0 && z < z1;
            scene.place(inside ? (((x + z) / 8) % 2 ? floorA : floorB) : ground, x, 0, z);
        }
    map.groups.resize(2);
    map.groups[0].name = String("Defualt Group");
    map.groups[1].name = String("roof");
    map.groupVisible.assign(map.groups.size(), 0);
    for (int32_t x = x0; x < x1; x += 8) {
        if (x == door)
            scene.place(doorway, x, 19, z0);
        else
            scene.place(wallX, x, 1, z0);
        scene.place(wallX, x, 1, z1 - 1);
    }
    for (int32_t z = z0; z < z1; z += 8) {
        scene.place(wallZ, x0, 1, z);
        scene.place(wallZ, x1 - 1, 1, z);
    }
    for (const Integer3& c : {Integer3{x0, 1, z0}, Integer3{x1 - 1, 1, z1 - 1}}) scene.place(corner, c.x, c.y, c.z);
    for (int32_t x = x0; x < x1; x += 8)
        for (int32_t z = z0; z < z1; z += 8) scene.place(roof, x, 25, z, 1);
    scene.place(crate, 8, 1, 8);
    scene.place(crate, 12, 5, 8);
    scene.place(barrel, 20, 1, 12);
    scene.place(table, x1 - 16, 1, z1 - 16);
    scene.place(rubble, 190, 1, 40);

    // Every body in its eight directions, a row per body; the door in its
    // doorway.
    std::vector<std::unique_ptr<Standing>> standing;
    auto stand = [&](const char* file, const char* sequence, float x, float z, uint16_t direction) {
        const uint16_t index = map.getSpriteIndex(String(file));
        const Sprite* s = map.sprite(index);
        if (!s) return false;
        const int32_t q = s->findAnimation(String(sequence));
        auto e = std::make_unique<Standing>();
        e->sprite = index;
        e->set = uint16_t(q < 0 ? 0 : s->sequenceSet(q));
        e->direction = direction;
        e->position = Vec3{x, 0.25f, z};
        // The frame's extent about the sprite's origin, as an entity sets it.
        if (const SpriteAnimation* frames = s->animationSet(e->set))
            if (const SpriteFrame* f = frames->frame(0, direction)) {
                const Point origin = s->origin();
                e->spriteExtent = Rect{f->extents.left - origin.x, f->extents.top - origin.y,
                                       f->extents.right - origin.x, f->extents.bottom - origin.y};
            }
        const int32_t mx = int32_t(x * 4), mz = int32_t(z * 4);
        e->bounds = MapBox{mx - 2, 1, mz - 2, mx + 2, 13, mz + 2};
        e->updateScreenBox();
        map.setEntityFootprint(e.get(), e->bounds);
        standing.push_back(std::move(e));
        return true;
    };
    int32_t row = 0;
    for (const sprite_names::Body& b : sprite_names::bodies()) {
        for (uint16_t d = 0; d < 8; ++d)
            if (!stand(b.file, "default", 14.0f + 3.5f * float(d), 12.0f + 2.0f * float(row), d)) {
                if (why) *why = std::string("mock map: the body does not read back: ") + b.file;
                return false;
            }
        names.push_back(b.file);
        ++row;
    }
    if (stand(sprite_names::doorWood, "Closed", float(door) / 4.0f + 1.0f, float(z0) / 4.0f, 0))
        names.push_back(sprite_names::doorWood);
    scene.addLamp(Vec3{12.0f, 2.0f, 12.0f}, 14.0f);
    scene.addLamp(Vec3{40.0f, 2.0f, 30.0f}, 12.0f)->colour = Vec3{0.4f, 0.6f, 0.9f};
    map.baseColour = Vec3{0.45f, 0.45f, 0.5f};
    map.sunColour = Vec3{0.3f, 0.3f, 0.3f};
    map.projection.setOrigin(Vec3{26.0f, 0.0f, 22.0f});

    SheetInfo info;
    info.file = "mock_map.png";
    info.title = "mock map: a room of the tile set drawn by the map's render passes, every body in its eight "
                 "directions, roofed (above) and with the roof popped (below)";
    info.names = names;
    // The second frame has the focus inside the room: the roof pops.
    RefPtr<Image32> sheet =
        frames(scene, screenWidth, screenHeight, {Vec3{-100.0f, 0.0f, -100.0f}, Vec3{26.0f, 0.25f, 22.0f}}, why);
    return sheet && writeSheet(sheet.get(), sheetsFolder, info, out, why);
}

}  // namespace demo_data
