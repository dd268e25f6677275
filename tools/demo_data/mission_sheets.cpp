/*
 * Loads each mission into a world of its own and turns it into a minimap PNG, a whole-map JPEG and
 * a text file, then draws the campaign's map with its missions marked. A picture joins the
 * caller's list of sheets only after its file is written; the text files are not listed. Reading
 * goes through the global fileManager, whose search path is switched between the core folder and
 * the sheets folder, so each step must leave the path as the next one expects it. The first
 * failure ends the run, and the caller's path and created flag are put back on the way out.
 */
#include "tools/demo_data/mission_sheets.h"

#include <filesystem>
#include <fstream>

#include "model/campaign/campaign.h"
#include "model/world/world.h"
#include "morvane/file/binary_stream.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format-jpeg.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "morvane/render/software/software_render.h"
#include "morvane/string/dictionary.h"
#include "model/script/trigger.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/mission.h"
#include "tools/demo_data/png_out.h"
#include "tests/support/memory_display.h"

namespace demo_data {

namespace {

namespace fs = std::filesystem;

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    o.write(bytes.data(), std::streamsize(bytes.size()));
    o.close();
    // Tested after close(), so a failed open, a short write and a failed final flush all come out
    // as false.
    return bool(o);
}

// A square of the colour (0xAARRGGBB) centred on the point.
void mark(Image32& picture, int32_t cx, int32_t cy, int32_t half, uint32_t colour) {
    PixelAccess access(&picture);
    // Both ends are included, so the side is 2 * half + 1 pixels: a half of 3 gives a 7 by 7
    // square. The bounds test cuts off what falls outside, so a point at or beyond the edge is
    // allowed.
    for (int32_t y = cy - half; y <= cy + half; ++y)
        for (int32_t x = cx - half; x <= cx + half; ++x)
            if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height()) picture.setWord(x, y, colour);
}

bool pictureSheet(Image32* picture, const std::string& folder, SheetInfo info, std::vector<SheetInfo>& out,
                  std::string* why) {
    // Encoding comes before the file is opened, so a picture that cannot be encoded leaves no
    // empty file behind.
    const std::string png = encodePng(picture);
    if (png.empty() || !writeFile(fs::path(folder) / info.file, png)) {
        if (why) *why = "cannot write " + info.file;
        return false;
    }
    // The caller fills in file, title and names; the size is taken from the picture here, and the
    // entry is listed only once its file exists.
    info.width = picture->width();
    info.height = picture->height();
    out.push_back(std::move(info));
    return true;
}

// The triggers, each with its conditions and actions, and the texts.
std::string textSheet(World& world, const missions::MissionDef& mission) {
    std::string text = mission.file() + ": " + mission.title + "\n\ntriggers\n";
    for (Trigger* t : world.triggers.getTriggers()) {
        text += "  " + std::string(t->getName().c_str()) + (t->isRepeating() ? " (repeating)" : "") + "\n";
        for (TriggerProperty* c : t->getConditions()) text += "    if   " + std::string(c->description().c_str()) + "\n";
        for (TriggerProperty* a : t->getActions()) text += "    then " + std::string(a->description().c_str()) + "\n";
    }
    text += "\ntexts (" + mission.speechFile() + ")\n";
    std::vector<String> keys;
    // The texts appear in the order in which keys() hands them over; nothing is sorted here.
    world.speechTexts.keys(keys);
    for (const String& k : keys)
        text += "  " + std::string(k.c_str()) + " = " + std::string(world.speechTexts.Find(k).c_str()) + "\n";
    return text;
}

// The mission's whole map through the map's own whole-map picture (the
// map editor's "<base> - NNNN.jpg"), drawn by the software renderer with
// the sheets folder searched first, so the picture lands there; it is then
// renamed to "mission_<name>_map.jpg".
bool wholeMapSheet(World& world, const missions::MissionDef& m, const std::string& coreFolder,
                   const std::string& sheetsFolder, std::vector<SheetInfo>& out, std::string* why) {
    MapManager& map = world.map;
    // Only there to give the renderer a display to be made from. The sheet's size comes from the
    // finished JPEG, not from these 64 by 64 pixels.
    RefPtr<Image32> screen(Image32::create(64, 64));
    RefPtr<MemoryDisplay> display(new MemoryDisplay(screen.get()));
    display->keepLists = false;
    SoftwareRenderDevice device;
    RefPtr<Render> render(device.createRender(display.get()));
    if (!render) {
        if (why) *why = "no software render";
        return false;
    }
    const std::string base = "mission_" + m.name + "_map";
    const fs::path numbered = fs::path(sheetsFolder) / (base + " - 0000.jpg");
    const fs::path named = fs::path(sheetsFolder) / (base + ".jpg");
    std::error_code gone;
    // A picture left by an earlier run would otherwise pass for the new one at the rename below.
    // The error code is ignored because having nothing to remove is the normal case.
    fs::remove(numbered, gone);
    map.setRender(render.get());
    render->setViewCentred(Rect{0, 0, 64, 64});
    // The core folder stays second in the list, so the game's files can still be found while the
    // map is drawn.
    fileManager.setSearchPath(String((sheetsFolder + ";" + coreFolder).c_str()));
    map.renderToJpeg(String(base.c_str()), nullptr, nullptr);
    fileManager.setSearchPath(String(coreFolder.c_str()));
    // The world belongs to the caller and outlives this render and display, so the map must let go
    // of them before they are released.
    map.setRender(nullptr);
    std::error_code moved;
    // This is also the test that the picture was made, as renderToJpeg's outcome is not looked at:
    // with no "- 0000" file to rename, moved is set and the function fails below.
    fs::rename(numbered, named, moved);
    RefPtr<Image> picture;
    if (!moved) {
        // The JPEG is decoded again to prove it readable and to learn its size. With the sheets
        // folder alone on the path, a file of the same name in the core folder cannot be picked up
        // instead.
        fileManager.setSearchPath(String(sheetsFolder.c_str()));
        BIStream in(fileManager.open(String((base + ".jpg").c_str()), FILE_READ), Stream::Attach::adopt);
        JpegFormat jpeg;
        picture = RefPtr<Image>(jpeg.read(in));
        fileManager.setSearchPath(String(coreFolder.c_str()));
    }
    if (moved || !picture) {
        if (why) *why = "the whole map picture was not made: " + m.file();
        return false;
    }
    SheetInfo info;
    info.file = named.filename().string();
    info.title = m.file() + ": the whole map, drawn by the map's whole-map picture";
    info.width = picture->width();
    info.height = picture->height();
    // Tile 0 is left out of the names, and a count of 0 or 1 lists nothing.
    for (uint32_t i = 1; i < map.tileCount(); ++i) info.names.push_back(map.getTileName(i).c_str());
    out.push_back(std::move(info));
    return true;
}

}  // namespace

bool drawMissionSheets(const std::string& coreFolder, const std::string& sheetsFolder, std::vector<SheetInfo>& out,
                       std::string* why) {
    // A set without a campaign file is a success with no sheets, and the global managers are not
    // touched.
    if (!fs::exists(fs::path(coreFolder) / missions::campaignFile)) return true;
    const String oldPath = fileManager.searchPath();
    // Both values are saved before anything changes. From here on failures use break and ok
    // instead of return, so that control reaches the lines that restore them.
    const bool wasCreated = fileManager.isCreated();
    fileManager.setCreated(true);
    fileManager.setSearchPath(String(coreFolder.c_str()));
    if (!imageFormatManager.isCreated()) createManager(imageFormatManager);
    bool ok = true;
    for (const missions::MissionDef& m : missions::missions()) {
        // A new world for each pass, so nothing of one mission carries over into the next one's
        // sheets.
        entities::OwnWorld own;
        World& world = own.world();
        world.clear();
        if (!world.loadFile(String(m.file().c_str()), true, nullptr, false, nullptr) || !world.minimap) {
            if (why) *why = "the mission does not read back: " + m.file();
            ok = false;
            break;
        }
        Image32* mini = nullptr;
        world.minimap->createImage32WithAlpha(Rect{0, 0, world.minimap->width(), world.minimap->height()}, &mini);
        // Takes over the raw pointer, so the picture is released at the end of each pass, on the
        // break paths too.
        RefPtr<Image32> picture(mini);
        if (!picture) {
            ok = false;
            break;
        }
        SheetInfo info;
        info.file = "mission_" + m.name + ".png";
        info.title = m.file() + ": its minimap, the objectives marked (large ones larger)";
        for (const MinimapObjective& o : world.objectives) {
            // The objective's x and y are used directly as minimap pixels. Kind 2 gives an 11 by
            // 11 square, other kinds 7 by 7.
            mark(*picture, o.x, o.y, o.kind == 2 ? 5 : 3, 0xFFFF3030u);
            info.names.push_back(o.name.c_str());
        }
        // The order matters for what is left on disk: || stops at the first failure, so the text
        // sheet is written only after both pictures have succeeded.
        if (!pictureSheet(picture.get(), sheetsFolder, info, out, why) ||
            !wholeMapSheet(world, m, coreFolder, sheetsFolder, out, why) ||
            !writeFile(fs::path(sheetsFolder) / ("mission_" + m.name + ".txt"), textSheet(world, m))) {
            ok = false;
            break;
        }
    }
    if (ok) {
        // The campaign's map with its missions, covered ones dim.
        Campaign c;
        // The bare file name is found through the search path, which wholeMapSheet has set back to
        // the core folder.
        if (!c.load(String(missions::campaignFile)) || !c.mapPicture) {
            if (why) *why = "the campaign does not read back";
            ok = false;
        } else {
            // The marks go on a copy, so the campaign's own picture stays as it was loaded.
            RefPtr<Image32> picture(Image32::create(c.mapPicture->width(), c.mapPicture->height()));
            c.mapPicture->copyTo(picture.get(), Point{0, 0}, nullptr, nullptr);
            SheetInfo info;
            info.file = "campaign.png";
            info.title = std::string(missions::campaignFile) + ": the world map and its core missions (bright: uncovered)";
            for (const CoreMission& m : c.coreMissions) {
                // Squares of 13 by 13 pixels, bright green for a nonzero state and dark green for
                // zero.
                mark(*picture, m.x, m.y, 6, m.state ? 0xFF40FF40u : 0xFF206020u);
                info.names.push_back(m.missionFile.c_str());
            }
            ok = pictureSheet(picture.get(), sheetsFolder, info, out, why);
        }
    }
    fileManager.setSearchPath(oldPath);
    fileManager.setCreated(wasCreated);
    return ok;
}

}  // namespace demo_data
