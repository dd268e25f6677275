/*
 * Turns the sprite files under a folder into PNG contact sheets and returns a SheetInfo for each
 * sheet written. Portraits, the tile sheet and the mock map come first, then two threads share the
 * sorted list of ".spr" files. For each file the sprite is read back, its programs are reduced to
 * shown frames with their events, the frames are laid out as strips in rows and pages, and each
 * page is painted and encoded. The threads share only an index counter and a vector of result
 * slots, which are merged once both have finished.
 */
#include "tools/demo_data/sprite_sheets.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "morvane/file/binary_stream.h"
#include "morvane/file/string_file.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "morvane/sprite/sprite_data.h"
#include "tools/demo_data/entities.h"
#include "tools/demo_data/map_sheet.h"
#include "tools/demo_data/png_out.h"
#include "tools/demo_data/sprite_names.h"

namespace demo_data {

namespace {

namespace fs = std::filesystem;

// Colours are 32-bit words with alpha in the top byte and then red, green and blue; back fills the
// sheet and cellBack the box behind a frame.
constexpr uint32_t back = 0xFF22262Eu, cellBack = 0xFF30343Cu;
// Event marks: footfalls, release, hit, grab.
uint32_t markColour(int16_t code) {
    // Zero means that a code has no mark. cellsOf relies on this to tell events from other codes,
    // so each mark colour must be non-zero.
    switch (code) {
        case -40:
        case -41:
            return 0xFFE0C020u;
        case -42:
        case -43:
            return 0xFFE03020u;
        case -44:
            return 0xFF3070E0u;
        case -45:
            return 0xFF30C040u;
        default:
            return 0;
    }
}

// The events are marked under this frame; set and frame index the sprite's animation sets, not its
// sequences.
struct Cell {
    int32_t set, frame;
    std::vector<int16_t> events;
};

// A program's shown frames, each with the events raised just before it.
std::vector<Cell> cellsOf(const AnimationRecord& r) {
    std::vector<Cell> out;
    // Events wait here until the next frame takes them. The steps -40, 5, 6 give frame 5 with one
    // event and frame 6 with none; events after the last frame get no cell.
    std::vector<int16_t> pending;
    for (size_t i = 0; i < r.steps.size(); ++i) {
        const int16_t c = r.steps[i];
        if (c >= 0) {
            out.push_back({r.animationSet, c, pending});
            pending.clear();
        } else if (c == -2 || c == -3 || c == -5) {
            // The step after these codes is skipped, as it would otherwise be taken for a frame
            // number whenever it is zero or more.
            ++i;
        } else if (c == -43) {
            pending.push_back(c);
            // This event is followed by three values that are not steps of their own; together
            // with the loop's increment, i moves on by four.
            i += 3;
        } else if (markColour(c)) {
            pending.push_back(c);
        }
    }
    return out;
}

// Lays the frame's layers over the target with their palettes, at scale
// 1/shrink (every shrink-th pixel).
void drawFrame(Image32& target, const SpriteFrame& f, int32_t atX, int32_t atY, int32_t shrink) {
    // Layers are painted in index order, so a later layer covers an earlier one where both are
    // opaque.
    for (int32_t l = 0; l < SpriteFrame::layerCount; ++l) {
        ImageZAR* image = f.layers[l].image;
        if (!image) continue;
        // Decoded once, then sampled.
        Image32* decoded = nullptr;
        image->createImage32WithAlpha(Rect{0, 0, image->width(), image->height()}, &decoded);
        if (!decoded) continue;
        RefPtr<Image32> whole(decoded);
        for (int32_t y = 0; y < image->height(); y += shrink)
            for (int32_t x = 0; x < image->width(); x += shrink) {
                const uint32_t w = whole->word(x, y);
                // Pixels are either kept or dropped at half alpha, and kept ones are written fully
                // opaque, so nothing is blended with the cell behind.
                if ((w >> 24) < 128) continue;
                // The layer's offset is added before the division, so layers shrink about the
                // frame's common corner: offset 10 and x 6 at shrink 2 land 8 pixels in.
                const int32_t tx = atX + (f.layers[l].x + x) / shrink, ty = atY + (f.layers[l].y + y) / shrink;
                if (tx < 0 || ty < 0 || tx >= target.width() || ty >= target.height()) continue;
                target.setWord(tx, ty, 0xFF000000u | (w & 0xFFFFFFu));
            }
    }
}

bool sheetOf(const fs::path& file, const std::string& name, const std::string& folder, std::vector<SheetInfo>& out,
             std::string* why) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RefPtr<StringFile> data(new StringFile);
    data->write(bytes.data(), int32_t(bytes.size()));
    data->seek(0);
    BIStream stream(data.get());
    RefPtr<Sprite> sprite(new Sprite(String(name.c_str())));
    sprite->readWithImages(stream);
    // A sprite without sequences counts as a failure too, so the layout below has at least one
    // item to place.
    if (stream.fail() || sprite->animationCount() == 0) {
        if (why) *why = "does not read back through the sprite reader: " + name;
        return false;
    }
    // One cell size for the whole sprite: the largest frame, from its foot.
    int32_t left = 0, top = 0, right = 1, bottom = 1;
    for (int32_t s = 0; s < sprite->animationSetCount(); ++s) {
        const SpriteAnimation* set = sprite->animationSet(s);
        for (int32_t f = 0; f < set->frameCount(); ++f)
            for (int32_t d = 0; d < set->directionCount(); ++d) {
                const Rect& e = set->frame(f, d)->extents;
                if (e.width() <= 0) continue;
                left = std::min(left, e.left), top = std::min(top, e.top);
                right = std::max(right, e.right), bottom = std::max(bottom, e.bottom);
            }
    }
    // Big bodies at a third or half size keep a sheet of a hundred sequences
    // small.
    const int32_t shrink = bottom - top > 90 ? 3 : bottom - top > 60 ? 2 : 1;
    // Of the 6 extra rows, one covers the division's remainder, one is a gap and four hold the
    // event marks. A sprite 100 high has shrink 3 and ch 39: the box takes rows 0 to 33 and the
    // marks rows 35 to 38.
    const int32_t ch = (bottom - top) / shrink + 6;
    // Each direction's strip of a sequence is one item; items flow into
    // rows, rows into pages of bounded size.
    struct Item {
        // The position x, y is filled in by the page layout; w and cw are in sheet pixels, while
        // left stays in unshrunk sprite pixels.
        int32_t q, dir, x, y, w;
        std::vector<Cell> cells;
        int32_t left = 0, cw = 1;
    };
    std::vector<Item> items;
    int32_t widest = 0;
    for (int32_t q = 0; q < sprite->animationCount(); ++q) {
        const AnimationRecord& r = sprite->getAnimation(uint16_t(q));
        const int32_t dirs = std::max(1, sprite->directionCount(r.animationSet));
        Item it{q, 0, 0, 0, 0, cellsOf(r)};
        // The cells of a sequence are as wide as its own widest frame.
        int32_t l = 0, rr = 1;
        const SpriteAnimation* set = sprite->animationSet(r.animationSet);
        for (const Cell& c : it.cells)
            for (int32_t d = 0; set && d < dirs; ++d)
                if (set->hasFrame(c.frame, d) && set->frame(c.frame, d)->extents.width() > 0) {
                    l = std::min(l, set->frame(c.frame, d)->extents.left);
                    rr = std::max(rr, set->frame(c.frame, d)->extents.right);
                }
        it.left = l;
        // One of the two extra columns covers the division's remainder and the other stays
        // unpainted as a gap between cells.
        it.cw = (rr - l) / shrink + 2;
        // A sequence that shows no frame still gets the width of one cell, so its strip keeps a
        // place on the sheet.
        it.w = int32_t(std::max<size_t>(it.cells.size(), 1)) * it.cw;
        widest = std::max(widest, it.w);
        for (int32_t d = 0; d + 1 < dirs; ++d) {
            it.dir = d;
            items.push_back(it);
        }
        // The last direction takes the item by move, after the others were copied; dirs is at
        // least 1, so each sequence yields an item.
        it.dir = dirs - 1;
        items.push_back(std::move(it));
    }
    // Four pixels of margin on each side are included, so even the widest strip fits in a row of
    // its own.
    const int32_t width = std::max(widest, 1200) + 8;
    // A page is at least one row plus its margins high, so a very tall sprite still fits one row
    // to a page.
    const int32_t pageHeight = std::max(4000, ch + 12);
    // Pages point into items, so items must not grow or be reordered from here on.
    std::vector<std::vector<Item*>> pages(1);
    int32_t x = 4, y = 4;
    for (Item& it : items) {
        // A strip already at the row's start is not wrapped again. The row height is the same for
        // the whole sprite, so y moves by a fixed step.
        if (x > 4 && x + it.w > width - 4) x = 4, y += ch + 4;
        // y changes only when a row wraps, so a new page begins with a whole row.
        if (y + ch + 4 > pageHeight && !pages.back().empty()) pages.emplace_back(), x = 4, y = 4;
        it.x = x, it.y = y;
        // The wider gap after direction 7 sets apart the sequences that have eight directions.
        x += it.w + (it.dir == 7 ? 16 : 4);
        pages.back().push_back(&it);
    }
    std::string base = "sprite_";
    // Cuts "sprites/" (8 characters) from the front and ".spr" (4) from the end:
    // "sprites/critters/GiantRat.spr" gives "sprite_critters_GiantRat". The name must have both
    // parts.
    for (char c : name.substr(8, name.size() - 12)) base += (c == '/' || c == ' ') ? '_' : c;
    for (size_t page = 0; page < pages.size(); ++page) {
        int32_t height = 8;
        // The sheet is cut to its lowest row, so a last page with few rows is not padded to the
        // full page height.
        for (const Item* it : pages[page]) height = std::max(height, it->y + ch + 8);
        RefPtr<Image32> target(Image32::create(width, height));
        if (!target) {
            if (why) *why = "cannot make the sheet of " + name;
            return false;
        }
        {
            // The block ends the pixel access before the target is encoded.
            PixelAccess access(target.get());
            auto put = [&](int32_t px, int32_t py, uint32_t w) {
                if (px >= 0 && py >= 0 && px < width && py < height) target->setWord(px, py, w);
            };
            for (int32_t py = 0; py < height; ++py)
                for (int32_t px = 0; px < width; ++px) target->setWord(px, py, back);
            for (const Item* it : pages[page]) {
                int32_t cx = it->x;
                const int32_t d = it->dir;
                for (const Cell& c : it->cells) {
                    for (int32_t yy = 0; yy < ch - 5; ++yy)
                        for (int32_t xx = 0; xx < it->cw - 1; ++xx) put(cx + xx, it->y + yy, cellBack);
                    const SpriteAnimation* set = sprite->animationSet(c.set);
                    if (set && set->hasFrame(c.frame, d)) {
                        const SpriteFrame& f = *set->frame(c.frame, d);
                        // Frames are placed by their extents against the sequence's left and the
                        // sprite's top, which keeps the origin at the same spot in each cell. With
                        // left -20, a frame starting at -8 is drawn 6 pixels in at shrink 2.
                        drawFrame(*target, f, cx + (f.extents.left - it->left) / shrink,
                                  it->y + (f.extents.top - top) / shrink, shrink);
                    }
                    int32_t mx = cx;
                    for (int16_t e : c.events) {
                        for (int32_t yy = ch - 4; yy < ch; ++yy)
                            for (int32_t xx = 0; xx < 4; ++xx) put(mx + xx, it->y + yy, markColour(e));
                        mx += 5;
                    }
                    cx += it->cw;
                }
            }
        }
        // The first page has no number and the second ends in "_2".
        const std::string sheet = base + (page ? "_" + std::to_string(page + 1) : std::string()) + ".png";
        const std::string png = encodePng(target.get());
        std::ofstream o(fs::path(folder) / sheet, std::ios::binary | std::ios::trunc);
        o.write(png.data(), std::streamsize(png.size()));
        o.close();
        // The stream is tested after close, so a failure while flushing the last bytes is caught
        // as well.
        if (png.empty() || !o) {
            if (why) *why = "cannot write " + sheet;
            return false;
        }
        SheetInfo info;
        info.file = sheet;
        info.title = name + ": each sequence a strip per direction, events marked under the frames";
        info.width = width, info.height = height;
        info.names.push_back(name);
        for (const Item* it : pages[page])
            if (it->dir == 0) info.names.push_back(std::string(sprite->animationName(it->q).c_str()));
        out.push_back(info);
    }
    return true;
}

// The portraits: each named character's description-pane picture and
// squad-screen frame side by side, read back through the ZAR reader.
bool portraitSheet(const std::string& coreFolder, const std::string& folder, std::vector<SheetInfo>& out,
                   std::string* why) {
    std::vector<RefPtr<Image32>> pictures;
    std::vector<std::string> files;
    for (const entities::Portrait& p : entities::portraits())
        for (const std::string& file : {std::string("gui/char/") + p.name + ".zar",
                                        std::string("gui/character/character pictures/") + p.name + ".zar"}) {
            std::ifstream in(fs::path(coreFolder) / file, std::ios::binary);
            // A portrait without one of its files is passed over, but a file that opens and does
            // not decode fails the whole run.
            if (!in) continue;
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            RefPtr<StringFile> data(new StringFile);
            data->write(bytes.data(), int32_t(bytes.size()));
            data->seek(0);
            BIStream stream(data.get());
            RefPtr<ImageZAR> image(new ImageZAR);
            image->read(stream);
            Image32* decoded = nullptr;
            if (!stream.fail()) image->createImage32WithAlpha(Rect{0, 0, image->width(), image->height()}, &decoded);
            if (!decoded) {
                if (why) *why = "does not read back through the ZAR reader: " + file;
                return false;
            }
            pictures.push_back(RefPtr<Image32>(decoded));
            files.push_back(file);
        }
    if (pictures.empty()) return true;
    int32_t width = 8, height = 0;
    // Each picture adds its width and an 8-pixel gap: widths 100 and 60 give 8 + 108 + 68 = 184.
    for (const RefPtr<Image32>& p : pictures) width += p->width() + 8, height = std::max(height, p->height());
    height += 16;
    RefPtr<Image32> target(Image32::create(width, height));
    {
        PixelAccess access(target.get());
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) target->setWord(x, y, back);
        int32_t x0 = 8;
        for (const RefPtr<Image32>& p : pictures) {
            for (int32_t y = 0; y < p->height(); ++y)
                for (int32_t x = 0; x < p->width(); ++x) {
                    const uint32_t w = p->word(x, y);
                    // Pixels under half alpha show the cell colour instead of the sheet's, so the
                    // picture's full rectangle stays visible.
                    target->setWord(x0 + x, 8 + y, (w >> 24) >= 128 ? (0xFF000000u | (w & 0xFFFFFFu)) : cellBack);
                }
            x0 += p->width() + 8;
        }
    }
    const std::string png = encodePng(target.get());
    std::ofstream o(fs::path(folder) / "portraits.png", std::ios::binary | std::ios::trunc);
    o.write(png.data(), std::streamsize(png.size()));
    o.close();
    if (png.empty() || !o) {
        if (why) *why = "cannot write portraits.png";
        return false;
    }
    SheetInfo info;
    info.file = "portraits.png";
    info.title = "portraits: the description pane's picture and the squad screen's frame of each named character";
    info.width = width, info.height = height;
    info.names = files;
    out.push_back(info);
    return true;
}

}  // namespace

bool drawSpriteSheets(const std::string& coreFolder, const std::string& sheetsFolder, std::vector<SheetInfo>& out,
                      std::string* why) {
    const fs::path root = fs::path(coreFolder) / "sprites";
    std::error_code ec;
    if (!portraitSheet(coreFolder, sheetsFolder, out, why)) return false;
    if (!drawTileSheet(coreFolder, sheetsFolder, out, why)) return false;
    if (!drawMockMap(coreFolder, sheetsFolder, out, why)) return false;
    // A set without a sprites folder is not an error; the sheets above are already made.
    if (!fs::exists(root, ec)) return true;
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".spr")
            names.push_back(fs::relative(entry.path(), coreFolder, ec).generic_string());
    std::sort(names.begin(), names.end());
    // Two workers take the files in turn; each file's sheets go to its own
    // slot, so the list comes out in name order whatever finishes first.
    struct Slot {
        std::vector<SheetInfo> sheets;
        std::string why;
        bool ok = true;
    };
    // Sized before the threads start, so no slot moves while a worker writes to it.
    std::vector<Slot> slots(names.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic increment gives each index to one worker only. With three files the indices 3
        // and 4 go out last and end the two loops.
        for (size_t i = next++; i < names.size(); i = next++)
            slots[i].ok =
                sheetOf(fs::path(coreFolder) / names[i], names[i], sheetsFolder, slots[i].sheets, &slots[i].why);
    };
    std::thread helper(work);
    work();
    // The slots may be read only after the join, when both workers are done.
    helper.join();
    for (Slot& s : slots) {
        // The failure reported is the first in name order, not in time; sheets of the names before
        // it are already in out.
        if (!s.ok) {
            if (why) *why = s.why;
            return false;
        }
        out.insert(out.end(), s.sheets.begin(), s.sheets.end());
    }
    return true;
}

}  // namespace demo_data
