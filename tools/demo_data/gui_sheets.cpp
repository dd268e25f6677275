/*
 * Draws the contact sheets of a finished set and the HTML page that lists them. drawGuiSheets
 * mounts the set as the file manager's search folder, then calls one function per kind of sheet.
 * Each function fills a Sheet, whose write draws it, saves a PNG and appends a SheetInfo to out;
 * sheetIndex later turns those into the page. The first thing that does not read back stops the
 * run with its reason in why, so the sheets also test the set. The file manager and the picture
 * cache are process-wide, so two runs must not overlap.
 */
#include "tools/demo_data/gui_sheets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "morvane/file/file_manager.h"
#include "morvane/font/font_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_zar.h"
#include "morvane/string/dictionary.h"
#include "platform/movie/movie_library.h"
#include "tools/demo_data/gui_families.h"
#include "tools/demo_data/png_out.h"
#include "tools/demo_data/title_media.h"

namespace demo_data {

namespace {

// In pixels: the sheet's fixed width, its border, and the space between neighbouring pictures and
// rows.
constexpr int32_t sheetWidth = 1640, margin = 12, gap = 14;
const Color sheetBack = gui_data::rgb(34, 38, 46);

// The set as the only search folder, with the picture cache over it; the
// previous state comes back at the end.
class SetMount {
public:
    explicit SetMount(const std::string& core) {
        // The old state is saved before the first change, as the destructor has nothing else to
        // restore from.
        wasCreated_ = fileManager.isCreated();
        oldPath_ = fileManager.searchPath();
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(core.c_str()));
        formatsWereCreated_ = imageFormatManager.isCreated();
        // A manager that is already set up is used as it is.
        if (!formatsWereCreated_) createManager(imageFormatManager);
    }
    ~SetMount() {
        // Emptied so that a later lookup of the same names in another folder does not get this
        // set's pictures.
        imageFormatManager.cache().clear();
        imageFormatManager.setCreated(formatsWereCreated_);
        fileManager.setSearchPath(oldPath_);
        fileManager.setCreated(wasCreated_);
    }
    // A copy would restore the old state a second time, perhaps while the set was still in use.
    SetMount(const SetMount&) = delete;
    SetMount& operator=(const SetMount&) = delete;

private:
    bool wasCreated_ = false, formatsWereCreated_ = false;
    String oldPath_;
};

// Maps 0 to 255 onto 0 to 1, the form setColor takes: 51 becomes 0.2. Alpha is dropped.
Vec3 vecOf(const Color& c) { return Vec3{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f}; }

// A sheet laid out in rows: pictures with their names beneath, then drawn
// onto one 32-bit picture and written as PNG.
class Sheet {
public:
    // labels is borrowed and may be null; the sheet then leaves out all text and the room for it.
    Sheet(std::string file, std::string title, Font* labels) : labels_(labels) {
        info_.file = std::move(file);
        info_.title = std::move(title);
    }

    // A picture read back through the cache, with its name beneath.
    bool picture(const std::string& name, std::string* why) {
        RefPtr<ImageZAR> image(imageFormatManager.getImage(String(name.c_str())));
        if (!image) {
            if (why) *why = "does not read back through the picture cache: " + name;
            return false;
        }
        add(Item{image, name, Point{}, 1});
        // Recorded for the page's list of names. Pictures added through own are not recorded, so
        // their callers use note.
        info_.names.push_back(name);
        return true;
    }
    // A picture of the sheet's own (a scaled cursor, a movie frame).
    void own(RefPtr<Image> image, const std::string& label) { add(Item{image, label, Point{}, 1}); }
    void heading(const std::string& text) {
        // Ends the row in progress, so that the heading starts below its tallest picture.
        breakRow();
        headings_.push_back({Point{margin, y_}, text});
        // With a font 10 high the next row starts 26 pixels further down.
        y_ += labels_ ? labels_->height() * 2 + 6 : 20;
    }
    void note(const std::string& name) { info_.names.push_back(name); }

    bool write(const std::string& folder, std::vector<SheetInfo>& out, std::string* why) {
        // Adds the last row's height to y_, which the sheet's height is worked out from. Positions
        // were fixed as the items were added, so the drawing below needs one pass.
        breakRow();
        const int32_t height = y_ + margin;
        RefPtr<Image32> target(Image32::create(sheetWidth, height));
        if (!target) {
            if (why) *why = "cannot make the sheet " + info_.file;
            return false;
        }
        {
            // Held while pixels are read and written; the block releases it before the picture is
            // encoded.
            PixelAccess access(target.get());
            target->rect(Rect{0, 0, sheetWidth, height}, sheetBack, true, nullptr);
            for (const Item& item : items_) {
                // One pixel larger than the picture on each side, so the outline does not cover
                // its edge.
                const Rect frame{item.at.x - 1, item.at.y - 1, item.at.x + item.image->width() + 1,
                                 item.at.y + item.image->height() + 1};
                target->rect(frame, gui_data::rgb(70, 76, 88), false, nullptr);
                // Transparent parts show a checker, so what is see-through shows.
                for (int32_t y = 0; y < item.image->height(); ++y)
                    for (int32_t x = 0; x < item.image->width(); ++x)
                        target->setWord(item.at.x + x, item.at.y + y,
                                        ((x / 4 + y / 4) & 1) ? 0xFF4A4E58u : 0xFF3C404Au);
                // Has to follow the checker, which fills the whole area of the picture. The cells
                // are 4 pixels wide: at x 5, y 2 the sum 5/4 + 2/4 is 1, an odd cell.
                item.image->copyTo(target.get(), item.at, nullptr, nullptr);
                if (labels_) {
                    labels_->setColor(vecOf(gui_data::rgb(220, 220, 200)));
                    // Three pixels below the picture, inside the label height plus 6 that add
                    // reserved for it.
                    labels_->drawText(target.get(), Point{item.at.x, item.at.y + item.image->height() + 3},
                                      String(item.label.c_str()), nullptr);
                }
            }
            if (labels_)
                for (const auto& [at, text] : headings_) {
                    labels_->setColor(vecOf(gui_data::accent));
                    labels_->drawText(target.get(), at, String(text.c_str()), nullptr);
                }
            // The engine's blends leave the alpha byte 0; a sheet is opaque.
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < sheetWidth; ++x) target->setWord(x, y, target->word(x, y) | 0xFF000000u);
        }
        const std::string png = encodePng(target.get());
        const std::filesystem::path path = std::filesystem::path(folder) / info_.file;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(png.data(), std::streamsize(png.size()));
        file.close();
        // One test covers a failed encoding, a file that did not open and a write or close that
        // went wrong.
        if (png.empty() || !file) {
            if (why) *why = "cannot write " + path.string();
            return false;
        }
        // Filled in after the file is written, so out lists finished sheets and no others.
        info_.width = sheetWidth;
        info_.height = height;
        out.push_back(info_);
        return true;
    }

private:
    struct Item {
        RefPtr<Image> image;
        std::string label;
        Point at;
        int32_t scale;
    };
    // Places the item at once and keeps a reference to its image until write draws it.
    void add(Item item) {
        const int32_t labelWidth = labels_ ? textWidth(item.label) : 0;
        // A label wider than its picture sets the width, so that neighbouring labels do not run
        // into each other.
        const int32_t w = std::max(item.image->width(), labelWidth);
        // The right limit is 1640 - 12 = 1628: at x_ 1500 an item 200 wide would reach 1700 and
        // goes to the next row. The first test lets an item too wide for a sheet stay at the start
        // of a row.
        if (x_ > margin && x_ + w > sheetWidth - margin) breakRow();
        item.at = Point{x_, y_};
        rowHeight_ = std::max(rowHeight_, item.image->height() + (labels_ ? labels_->height() + 6 : 0));
        x_ += w + gap;
        items_.push_back(std::move(item));
    }
    // Needs a font, so add calls it when labels_ is set.
    int32_t textWidth(const std::string& s) const {
        Size size;
        labels_->textSize(&size, String(s.c_str()));
        return size.width;
    }
    void breakRow() {
        // An empty row is left alone, so calls in succession, as from heading and then write, add
        // no blank space.
        if (x_ == margin && rowHeight_ == 0) return;
        y_ += rowHeight_ + gap;
        x_ = margin;
        rowHeight_ = 0;
    }

    Font* labels_;
    SheetInfo info_;
    std::vector<Item> items_;
    std::vector<std::pair<Point, std::string>> headings_;
    // Where the next item goes, and the height of the tallest item in the row so far.
    int32_t x_ = margin, y_ = margin, rowHeight_ = 0;
};

// A file name of a sheet for a screen name.
std::string sheetFile(const std::string& screen) {
    std::string s = "art_";
    for (const char c : screen) s += c == ' ' ? '_' : c;
    return s + ".png";
}

// The picture scaled up by whole pixels, read pixel by pixel.
RefPtr<Image32> scaled(Image* image, int32_t k) {
    RefPtr<Image32> out(Image32::create(image->width() * k, image->height() * k));
    PixelAccess access(out.get());
    for (int32_t y = 0; y < image->height(); ++y)
        for (int32_t x = 0; x < image->width(); ++x) {
            const Color c = image->pixelAt(Point{x, y});
            // Alpha becomes all or nothing: any value above 0 turns opaque, and 0 gives an empty
            // word through which the sheet's checker shows.
            const uint32_t word = c.a ? (0xFF000000u | (c.word() & 0xFFFFFFu)) : 0u;
            for (int32_t dy = 0; dy < k; ++dy)
                for (int32_t dx = 0; dx < k; ++dx) out->setWord(x * k + dx, y * k + dy, word);
        }
    return out;
}

bool artSheets(const std::string& folder, Font* labels, std::vector<SheetInfo>& out, std::string* why) {
    // Screens in the order the artwork lists them.
    std::vector<std::string> screens;
    // The map sorts by name, so screens keeps the order of first appearance beside it.
    std::map<std::string, std::vector<gui_data::Artwork>> byScreen;
    for (gui_data::Artwork& a : setArtwork()) {
        // The game cursors have a sheet of their own, drawn by cursorSheet.
        if (a.file.rfind("gui/cursors/game/", 0) == 0) continue;
        // Tested before the next line, whose [] creates the entry and would make each screen look
        // known.
        if (!byScreen.count(a.screen)) screens.push_back(a.screen);
        byScreen[a.screen].push_back(std::move(a));
    }
    for (const std::string& screen : screens) {
        Sheet sheet(sheetFile(screen), "artwork of " + screen, labels);
        sheet.heading("Artwork: " + screen);
        for (const gui_data::Artwork& a : byScreen[screen])
            if (!sheet.picture(gui_data::lookupName(a), why)) return false;
        if (!sheet.write(folder, out, why)) return false;
    }
    return true;
}

bool fontSheet(const std::string& folder, FontManager& fonts, Font* labels, std::vector<SheetInfo>& out,
               std::string* why) {
    Sheet sheet("fonts.png", "every font's glyphs and a sample line in each style colour", labels);
    for (const gui_data::FontSpec& f : gui_data::fonts()) {
        sheet.heading(std::string(f.key) + "  (" + f.file + ")");
        RefPtr<Image> glyphs(imageFormatManager.loadImage(String(f.file)));
        if (!glyphs) {
            if (why) *why = std::string("the font sheet does not read back: ") + f.file;
            return false;
        }
        // own does not record a name, so the file and the font's key are noted by hand.
        sheet.own(glyphs, f.file);
        sheet.note(f.file);
        sheet.note(f.key);
        Font* font = fonts.createFont(String(f.key), String(f.file));
        // One sample line per style colour, under the glyphs.
        for (const gui_data::ColorEntry& c : gui_data::colorEntries()) {
            // As wide as the space between the margins, 1640 - 24 = 1616, so each sample fills a
            // row by itself. The two extra pixels leave one above the text and one below.
            RefPtr<Image32> line(Image32::create(sheetWidth - 2 * margin, font->height() + 2));
            {
                PixelAccess access(line.get());
                line->rect(Rect{0, 0, line->width(), line->height()}, sheetBack, true, nullptr);
                font->setColor(vecOf(c.color));
                font->drawText(line.get(), Point{0, 1},
                               String((std::string(c.key) + ": The squad moves at dawn - 0123456789 (?!)").c_str()),
                               nullptr);
            }
            // Has an empty label because the drawn text already starts with the colour's key.
            sheet.own(line, "");
        }
    }
    sheet.heading(std::string("Direct3D font sheet (") + d3dFontName + ")");
    RefPtr<Image> d3d(imageFormatManager.loadImage(String(d3dFontName)));
    if (!d3d) {
        if (why) *why = std::string("does not read back: ") + d3dFontName;
        return false;
    }
    sheet.own(d3d, d3dFontName);
    sheet.note(d3dFontName);
    return sheet.write(folder, out, why);
}

bool cursorSheet(const std::string& folder, Font* labels, std::vector<SheetInfo>& out, std::string* why) {
    Sheet sheet("cursors.png", "every cursor at four times its size, the hot spot marked in red", labels);
    sheet.heading("Game cursors (gui/cursors.cfg)");
    // Loaded to check that the written file reads back and holds each key; the pictures and hot
    // spots come from cursorEntries.
    Dictionary table;
    if (!table.Load(String(gui_data::cursorFile))) {
        if (why) *why = std::string("does not read back: ") + gui_data::cursorFile;
        return false;
    }
    // Shared by both groups of cursors. It answers false with why set, and the callers then give
    // up the whole sheet.
    auto add = [&](const std::string& key, const std::string& image, Point hot) {
        RefPtr<ImageZAR> picture(imageFormatManager.getImage(String(image.c_str())));
        if (!picture) {
            if (why) *why = "does not read back: " + image;
            return false;
        }
        constexpr int32_t k = 4;
        RefPtr<Image32> big = scaled(picture.get(), k);
        {
            PixelAccess access(big.get());
            // The middle of the hot spot's enlarged block: hot spot 3, 5 gives 3*4+2 = 14 and
            // 5*4+2 = 22.
            const int32_t cx = hot.x * k + k / 2, cy = hot.y * k + k / 2;
            // Draws a cross 9 pixels wide and high. The tests cut off an arm that leaves the
            // picture, as at hot spot 0, 0, whose centre 2, 2 has arms starting at -2. The hot
            // spot itself has to lie inside the picture.
            for (int32_t d = -k; d <= k; ++d) {
                if (cx + d >= 0 && cx + d < big->width()) big->setWord(cx + d, cy, 0xFFFF2020u);
                if (cy + d >= 0 && cy + d < big->height()) big->setWord(cx, cy + d, 0xFFFF2020u);
            }
        }
        sheet.own(big, key);
        sheet.note(key);
        sheet.note(image);
        return true;
    };
    for (const gui_data::CursorEntry& e : gui_data::cursorEntries()) {
        if (!table.contains(String(e.key.c_str()))) {
            if (why) *why = "gui/cursors.cfg has no " + e.key;
            return false;
        }
        if (!add(e.key, e.image, e.hotSpot)) return false;
    }
    // These are checked through their pictures alone; the style file is not opened here.
    sheet.heading("Style cursors (gui/def_style.cfg)");
    for (const gui_data::CursorSpec& c : gui_data::cursors())
        if (!add(c.key, c.image, c.hotSpot)) return false;
    return sheet.write(folder, out, why);
}

bool introSheet(const std::string& folder, const std::string& core, Font* labels, std::vector<SheetInfo>& out,
                std::string* why) {
    Sheet sheet("intro.png", "the intro movie's frames one second apart, at half size", labels);
    sheet.heading(std::string("Intro movie (") + introMovieName + ")");
    std::ifstream in(std::filesystem::path(core) / introMovieName, std::ios::binary);
    // The movie is opened on this memory, so the string has to stay until after BinkClose.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::HBINK movie = platform::BinkOpen(bytes.data(), bytes.size(), platform::BINKFROMMEMORY);
    if (!movie) {
        if (why) *why = std::string("the intro does not open: ") + platform::BinkGetError();
        return false;
    }
    // Whole frames per second, rounded down and at least 1: a rate of 30000 over 1001 gives 29.
    // The inner max keeps a divisor of 0 from being divided by.
    const uint32_t w = movie->width, h = movie->height, every = std::max<uint32_t>(1, movie->frameRate / std::max<uint32_t>(1, movie->frameRateDiv));
    std::vector<uint32_t> pixels(size_t(w) * h);
    // Frames count from 1. Each pass decodes a frame, perhaps keeps it, and then steps on; skipped
    // frames are decoded as well.
    for (uint32_t n = 1;; ) {
        platform::BinkDoFrame(movie);
        // With 30 frames a second this keeps frames 1, 31, 61 and so on, and also the last one
        // wherever it falls.
        if ((n - 1) % every == 0 || n == movie->frames) {
            // The row length is given in bytes, hence 4 for each 32-bit pixel.
            platform::BinkCopyToBuffer(movie, pixels.data(), int32_t(w * 4), w, h, 0, 0, platform::BINKSURFACE32);
            // Halved by taking every second pixel of every second row, without averaging. With an
            // odd size the last column or row is left out, and the index stays inside the buffer.
            RefPtr<Image32> frame(Image32::create(int32_t(w / 2), int32_t(h / 2)));
            PixelAccess access(frame.get());
            for (uint32_t y = 0; y < h / 2; ++y)
                for (uint32_t x = 0; x < w / 2; ++x)
                    frame->setWord(int32_t(x), int32_t(y), 0xFF000000u | pixels[size_t(2 * y) * w + 2 * x]);
            // The start time of the frame: frame 31 at 30 over 1 gives 30 * 1000 / 30 = 1000 ms.
            const uint32_t ms = (n - 1) * 1000u * movie->frameRateDiv / std::max<uint32_t>(1, movie->frameRate);
            sheet.own(frame, "frame " + std::to_string(n) + " at " + std::to_string(ms) + " ms");
        }
        // Leaves before BinkNextFrame, so the movie is not stepped past its last frame.
        if (n >= movie->frames) break;
        platform::BinkNextFrame(movie);
        ++n;
    }
    platform::BinkClose(movie);
    sheet.note(introMovieName);
    return sheet.write(folder, out, why);
}

// A mock of a screen: its background with its widgets' pictures placed
// where the screen puts them, the labels in the style's fonts from the
// English tables.
class Mock {
public:
    Mock(int32_t w, int32_t h, FontManager& fonts, const Dictionary& texts)
        : image_(Image32::create(w, h)), fonts_(fonts), texts_(texts) {
        PixelAccess access(image_.get());
        // Starts black, so a part of the screen that no picture covers shows as black.
        image_->rect(Rect{0, 0, w, h}, gui_data::rgb(0, 0, 0), true, nullptr);
    }
    // A missing picture does not stop the drawing. mockSheet asks here once the mock is complete;
    // when several pictures are missing, the last one is named.
    bool ok() const { return missing_.empty(); }
    const std::string& missing() const { return missing_; }
    RefPtr<Image32> image() const { return image_; }

    void picture(const std::string& name, Point at) {
        RefPtr<ImageZAR> p(imageFormatManager.getImage(String(name.c_str())));
        if (!p) {
            missing_ = name;
            return;
        }
        PixelAccess access(image_.get());
        p->copyTo(image_.get(), at, nullptr, nullptr);
    }
    // A picture of a later family (a portrait, an item): left out when the
    // set was generated without it.
    void optional(const std::string& name, Point at) {
        RefPtr<ImageZAR> p(imageFormatManager.getImage(String(name.c_str())));
        // Leaves missing_ alone, which is the difference from picture: the mock still counts as
        // complete.
        if (!p) return;
        PixelAccess access(image_.get());
        p->copyTo(image_.get(), at, nullptr, nullptr);
    }
    std::string text(const std::string& key) const {
        // A key without an entry is shown as it is, so a gap in the text table is visible on the
        // mock instead of stopping it.
        return texts_.contains(String(key.c_str())) ? std::string(texts_.Find(String(key.c_str())).c_str()) : key;
    }
    // A label in a font: justification 0 left, 2 centred, vertically centred.
    void label(const std::string& text, const Rect& r, const char* font, const Color& colour, int32_t justify) {
        Font* f = fonts_.createFont(String(font), String(gui_data::font(font).file));
        if (!f) return;
        Size size;
        f->textSize(&size, String(text.c_str()));
        // Centring a text 60 wide in a box from 0 to 135 starts it at 37. A centred text wider
        // than its box starts left of it.
        const int32_t x = justify == 2 ? r.left + (r.right - r.left - size.width) / 2 : r.left;
        const int32_t y = r.top + (r.bottom - r.top - f->height()) / 2;
        PixelAccess access(image_.get());
        // Set before each drawing, because the font object is shared and keeps the colour of its
        // last use.
        f->setColor(vecOf(colour));
        f->drawText(image_.get(), Point{x, y}, String(text.c_str()), nullptr);
    }
    // A game button: the face its label's hash picks, the up overlay and
    // the label where the widget set puts it; answers its height.
    int32_t button(int32_t kind, Point at, const std::string& labelText) {
        const gui_data::ButtonSize& s = gui_data::buttonSize(kind);
        // The second step brings a negative remainder into 0 to 10: a hash of -3 gives -3, then 8.
        // The same text therefore picks the same face each time.
        const int32_t face = ((String(labelText.c_str()).hash() % 11) + 11) % 11;
        // The face goes first, then the overlay, then the label, each drawn over the one before.
        picture(std::string("gui/btn/") + s.kind + "/" + std::to_string(face), at);
        picture(std::string("gui/btn/") + s.kind + "/up", at);
        // The label's box measured from the button's corner, one for each kind; any kind other
        // than 0 and 1 takes the last box.
        const Rect r = kind == 0 ? Rect{57, 2, 227, 39} : kind == 1 ? Rect{32, 1, 146, 21} : Rect{32, 1, 122, 21};
        label(labelText, Rect{at.x + r.left, at.y + r.top, at.x + r.right, at.y + r.bottom},
              kind == 0 ? "font_large" : "font_medium", gui_data::rgb(255, 255, 255), 0);
        return s.height;
    }
    // A spinner showing zeros: the first cell of the digit strip, count times.
    void zeros(const std::string& strip, Point at, int32_t count) {
        RefPtr<ImageZAR> p(imageFormatManager.getImage(String(strip.c_str())));
        if (!p) {
            missing_ = strip;
            return;
        }
        // The strip holds spinGlyphs cells of equal width, with the zero in the first.
        const int32_t cell = p->width() / gui_data::spinGlyphs;
        const Rect zero{0, 0, cell, p->height()};
        PixelAccess access(image_.get());
        // The cells sit edge to edge: five cells 20 wide start at 0, 20, 40, 60 and 80 from at.
        for (int32_t i = 0; i < count; ++i) p->copyTo(image_.get(), Point{at.x + i * cell, at.y}, &zero, nullptr);
    }
    // An image button with a centred label.
    void imageButton(const std::string& up, Point at, Size size, const std::string& labelText, const char* font) {
        picture(up, at);
        label(labelText, Rect{at.x, at.y, at.x + size.width, at.y + size.height}, font, gui_data::rgb(255, 255, 255), 2);
    }

private:
    RefPtr<Image32> image_;
    // Borrowed from mockSheet, where both outlive the mocks.
    FontManager& fonts_;
    const Dictionary& texts_;
    std::string missing_;
};

bool mockSheet(const std::string& folder, FontManager& fonts, Font* labels, std::vector<SheetInfo>& out,
               std::string* why) {
    Sheet sheet("mocks.png", "mocks of screens: backgrounds with their widgets placed and labelled", labels);
    Dictionary texts;
    texts.Load(String("locale/gui/gui_text.txt"));
    // Each mock is held by pointer, so the address make returns stays good when the vector grows.
    std::vector<std::pair<std::string, std::unique_ptr<Mock>>> mocks;
    auto make = [&](const std::string& name, int32_t w, int32_t h) {
        mocks.emplace_back(name, std::make_unique<Mock>(w, h, fonts, texts));
        return mocks.back().second.get();
    };
    {
        // Title: the six buttons of the menu at x 550, and the two of the
        // single-player and multiplayer menus after them.
        Mock* m = make("title screen", 800, 600);
        m->picture("gui/back/title_screen.jpg", Point{0, 0});
        // Each text key comes with the space above its button; the 26s set groups apart.
        const std::pair<const char*, int32_t> rows[] = {
            {"demoMenu_tutorials", 0}, {"demoMenu_mission1", 26},    {"demoMenu_mission2", 6},
            {"demoMenu_loadSaveGame", 26}, {"mainMenu_options", 6}, {"mainMenu_exit", 6},
            {"mainMenu_singlePlayer", 26}, {"mainMenu_multiplayer", 6}};
        int32_t y = 50, last = 0;
        // In this loop gap is the row's own value and hides the sheet's constant of that name.
        for (const auto& [key, gap] : rows) {
            // Adds the height of the button before, which is 0 for the first. With buttons 40 high
            // the rows would start at 50, 116 and 162.
            y += last + gap;
            last = m->button(0, Point{550, y}, m->text(key));
        }
        m->label("The demo data is this project's own.", Rect{10, 580, 790, 592}, "font_console",
                 gui_data::rgb(200, 204, 196), 0);
    }
    {
        Mock* m = make("in-game menu", 316, 400);
        m->picture("gui/back/menu", Point{0, 0});
        int32_t y = 80;
        // These labels are literal text, not keys of the text table.
        for (const char* label : {"Keys Help", "Save Game", "Load Game", "Options", "Exit Game", "Done"}) {
            m->button(0, Point{38, y}, label);
            y += 50;
        }
        m->label(m->text("mainMenu_menu"), Rect{83, 20, 232, 38}, "font_large", gui_data::rgb(255, 255, 255), 2);
    }
    {
        Mock* m = make("message box", 402, 174);
        m->picture("gui/back/error", Point{0, 0});
        m->label("The quick save could not be read.", Rect{30, 25, 376, 119}, "font_console",
                 gui_data::rgb(252, 156, 72), 2);
        m->button(2, Point{136, 132}, m->text("genericGui_ok"));
    }
    {
        Mock* m = make("options window", 800, 600);
        m->picture("gui/back/options_top", Point{0, 0});
        m->picture("gui/btn/optionstab1", Point{0, 0});
        // The window is stacked from three backgrounds, at 0, 57 and 512. The 57 in the radio
        // button's position below is the top of this middle one.
        m->picture("gui/back/options_game", Point{0, 57});
        m->picture("gui/back/options_bot", Point{0, 512});
        m->picture("gui/btn/radio2", Point{40 + 145, 57 + 60 + 40});
        m->button(0, Point{290, 545}, m->text("genericGui_done"));
        m->button(0, Point{540, 545}, m->text("genericGui_cancel"));
    }
    {
        Mock* m = make("game bar", 800, 128);
        m->picture("gui/back/game_bar_long", Point{0, 0});
        int32_t y = 7;
        for (const char* label : {"SKL", "INV", "CHR", "VIZ", "MNU"}) {
            m->imageButton("gui/btn/gbar_std_up", Point{744, y}, Size{52, 22}, label, "font_normal");
            // One pixel more than the button's height of 22, which leaves a thin line between
            // buttons.
            y += 23;
        }
        const std::pair<const char*, int32_t> stances[] = {{"stand", 48}, {"crouch", 72}, {"prone", 97}};
        for (const auto& [name, sy] : stances) m->picture(std::string("gui/btn/") + name + "_up", Point{689, sy});
        // The added i == 2 counts as one pixel, giving 48, 72 and 97, the same heights as the
        // three stance buttons.
        for (int32_t i = 0; i < 3; ++i)
            m->picture("gui/btn/sentry" + std::to_string(i + 1) + "_up", Point{651, 48 + 24 * i + (i == 2)});
        m->picture("gui/btn/lhand_upa", Point{346, 50});
        m->picture("gui/btn/rhand_up", Point{500, 50});
        m->picture("gui/btn/map_dn", Point{233, 45});
        m->picture("gui/btn/text_up", Point{233, 79});
        // Twenty dots 9 pixels apart, from x 368 to 539; the first seven show the front picture,
        // the rest the back one.
        for (int32_t i = 0; i < 20; ++i)
            m->picture(i < 7 ? "gui/misc/ap_dot_front" : "gui/misc/ap_dot_back", Point{367 + 1 + 9 * i, 33 + 1});
        for (int32_t i = 0; i < 6; ++i) m->picture("gui/btn/squad_up", Point{236 + 81 * i, 0});
    }
    {
        Mock* m = make("count dialog", 320, 250);
        m->picture("gui/back/multi-take", Point{0, 0});
        m->label(m->text("misc_moveItems"), Rect{76, 9, 246, 36}, "font_large", gui_data::rgb(255, 255, 255), 2);
        m->button(2, Point{25, 190}, m->text("genericGui_done"));
        m->button(2, Point{25, 215}, m->text("genericGui_cancel"));
        m->imageButton("gui/btn/roundlg_up", Point{25, 130}, Size{75, 28}, m->text("genericGui_all"), "font_large");
        // Indexed by the digit: 0 lies at the bottom, 1 to 3 above it, and 7 to 9 in the top row.
        const Point keys[10] = {{179, 190}, {180, 159}, {219, 159}, {258, 159}, {180, 128},
                                {219, 128}, {258, 128}, {180, 97},  {219, 97},  {258, 97}};
        for (int32_t d = 0; d < 10; ++d)
            m->imageButton("gui/btn/roundsm_up", keys[d], Size{36, 28}, std::to_string(d), "font_large");
        m->imageButton("gui/btn/roundlg_up", Point{218, 190}, Size{75, 28}, m->text("calc_clear"), "font_large");
        m->zeros("gui/font/spin_large", Point{221, 46}, 5);
    }
    const Color white = gui_data::rgb(255, 255, 255), amber = gui_data::accent;
    {
        // Character selection: the list left, the description right, the
        // game bar's fill under the screen, the three commands on it.
        Mock* m = make("character selection", 800, 600);
        m->picture("gui/back/sel_char", Point{0, 0});
        // Starts at 472 because the bar is 128 high and the screen 600. The mocks 472 high below
        // show the part above the bar.
        m->picture("gui/back/game_bar_fill.png", Point{0, 472});
        m->label(m->text("charSelectMenu_title"), Rect{40, 14, 760, 44}, "font_large", amber, 2);
        int32_t y = 70;
        for (const char* name : {"Kell Arden", "Rua Senn", "Tobin Hale", "Jory Vane"}) {
            m->label(name, Rect{50, y, 370, y + 20}, "font_medium", white, 0);
            y += 24;
        }
        // Comes from another family, so the mock stays valid in a set generated without portraits.
        m->optional("gui/char/startKell", Point{430, 70});
        int32_t x = 40;
        for (const char* key : {"charSelectMenu_new", "charSelectMenu_modify", "charSelectMenu_select"}) {
            m->button(0, Point{x, 520}, m->text(key));
            x += 250;
        }
    }
    {
        // Multiplayer: the session list and the host dialog over it.
        Mock* m = make("multiplayer", 800, 600);
        m->picture("gui/back/multi", Point{0, 0});
        m->label(m->text("mainMenu_multiplayer"), Rect{20, 14, 780, 50}, "font_large", amber, 2);
        m->picture("gui/back/createServer", Point{250, 250});
        // Positions inside the dialog are written as its corner, 250, 250, plus an offset, so
        // moving the dialog means changing each 250.
        m->button(2, Point{250 + 27, 250 + 127}, m->text("genericGui_ok"));
        m->button(2, Point{250 + 242, 250 + 127}, m->text("genericGui_cancel"));
        m->button(0, Point{540, 540}, m->text("genericGui_back"));
    }
    {
        Mock* m = make("game set-up lobby", 800, 600);
        m->picture("gui/back/game_setup", Point{0, 0});
        m->button(0, Point{40, 540}, m->text("genericGui_back"));
        m->button(0, Point{540, 540}, m->text("genericGui_accept"));
    }
    {
        // Character creation: the header buttons along the top, the status
        // tab row, a skill line with its tag box, slider and keys.
        Mock* m = make("character screen", 800, 472);
        m->picture("gui/back/CharCreate", Point{0, 0});
        const std::pair<const char*, int32_t> headers[] = {{"cname_", 0}, {"cage_", 135}, {"csex_", 215}, {"crace_", 296}};
        // The names end in an underscore, and "up" is added to pick the button's raised picture.
        for (const auto& [name, hx] : headers) m->picture(std::string("gui/btn/") + name + "up", Point{hx, 0});
        m->label("Kell Arden", Rect{0, 0, 135, 26}, "font_medium", white, 2);
        m->label(m->text("char_pickRace"), Rect{296, 0, 396, 26}, "font_medium", white, 2);
        m->picture("gui/btn/splus_up", Point{135, 6});
        m->picture("gui/btn/sminus_up", Point{135, 16});
        m->picture("gui/btn/statustab1", Point{300, 420});
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t y = 60 + 30 * i;
            m->picture(i == 0 ? "gui/btn/tag_dn" : "gui/btn/tag_up", Point{606, y + 9});
            m->label(std::string("skill ") + std::to_string(i + 1), Rect{620, y, 760, y + 28}, "font_medium", white, 0);
        }
        // Beside the first skill line, at x 514. The plus and minus keys repeat the sum and add
        // 24, so the three must be moved together.
        m->picture("gui/btn/sk_slider", Point{300 + 254 - 40, 58});
        m->picture("gui/btn/splus_up", Point{300 + 254 - 40 + 24, 58 + 4});
        m->picture("gui/btn/sminus_up", Point{300 + 254 - 40 + 24, 58 + 15});
        m->optional("gui/char/startKell", Point{310, 250});
        m->label(m->text("char_statsused"), Rect{14, 300, 288, 330}, "font_medium", amber, 0);
    }
    {
        // The perk pick list, centred over the character screen.
        Mock* m = make("perk pick list", 420, 360);
        m->picture("gui/back/Perks", Point{0, 0});
        m->label(m->text("char_pickPerk"), Rect{0, 8, 420, 40}, "font_large", amber, 2);
        m->button(2, Point{60, 326}, m->text("genericGui_ok"));
        m->button(2, Point{265, 326}, m->text("genericGui_cancel"));
    }
    {
        // Inventory: the equipment screen, the loot window at its right half
        // with the tab row in its pane.
        Mock* m = make("inventory", 800, 472);
        m->picture("gui/back/lequip", Point{0, 0});
        m->picture("gui/back/rloot", Point{400, 0});
        // The 400 is the left edge of the loot window, to which the tab's own offset is added.
        m->picture("gui/btn/invtab1", Point{400 + 211, 14});
        m->picture("gui/btn/invtab2", Point{10 + 13, 14});
        int32_t y = 300;
        for (const char* key : {"equipMenu_AC", "equipMenu_HP", "equipMenu_Dmg", "equipMenu_Rng", "equipMenu_weight"}) {
            m->label(m->text(key), Rect{20, y, 160, y + 18}, "font_lite", amber, 0);
            y += 20;
        }
        m->button(1, Point{400 + 32, 420}, m->text("equipMenu_takeAll"));
        m->button(1, Point{20, 430}, m->text("genericGui_done"));
    }
    {
        // The wrist computer: the mission map left with its markers and the
        // north mark, the briefing right, the commands beneath.
        Mock* m = make("wrist computer", 800, 472);
        m->picture("gui/back/vizpad", Point{0, 0});
        const std::pair<const char*, Point> marks[] = {{"small", {80, 120}},   {"smalls", {140, 200}},
                                                       {"medium", {260, 150}}, {"mediums", {320, 300}},
                                                       {"large", {420, 220}},  {"larges", {200, 360}}};
        // Drawn after the background, as a marker painted earlier would be covered by it.
        for (const auto& [name, at] : marks) m->picture(std::string("gui/misc/pmap/") + name, at);
        m->picture("gui/misc/pmap/north", Point{498, 44});
        m->label(m->text("vizpad_briefs"), Rect{540, 44, 780, 70}, "font_large", amber, 2);
        int32_t x = 20;
        for (const char* key : {"vizpad_map", "vizpad_briefs", "vizpad_startMission", "vizpad_off"}) {
            // Four buttons 170 pixels apart, at x 20, 190, 360 and 530.
            m->button(1, Point{x, 444}, m->text(key));
            x += 170;
        }
    }
    {
        // The squad roster beside the roster selection.
        Mock* m = make("squad roster", 800, 472);
        m->picture("gui/squad_selection.png", Point{0, 0});
        m->picture("gui/squad.png", Point{600, 0});
        int32_t x = 30;
        for (const char* name : {"zemStealth", "zemSniper", "zemSMG", "zemMedic", "zemTrapper", "zemGrenade"}) {
            m->optional(std::string("gui/character/character pictures/") + name + ".zar", Point{x, 60});
            // Moves on even when a portrait is missing, so the others keep their places and a gap
            // shows where it would be.
            x += 90;
        }
    }
    {
        // Play: the speech box over the top of the view, the end-combat
        // panel, the skill-use screen and the aimed-shot dialog.
        Mock* m = make("speech box", 800, 128);
        m->picture("gui/back/speech", Point{0, 0});
        m->optional("gui/char/zemMedic", Point{20, 10});
        m->label("Hold the door. They are coming from the east.", Rect{281, 21, 745, 117}, "font_medium", white, 0);
    }
    {
        Mock* m = make("end combat and skill use", 280, 470);
        m->picture("gui/back/abiliton", Point{0, 0});
        m->label(m->text("abiliton"), Rect{46, 34, 153, 58}, "font_large", amber, 2);
        m->picture("gui/back/end_combat", Point{200, 0});
        m->label(m->text("misc_end"), Rect{207, 6, 271, 20}, "font_normal", white, 2);
    }
    {
        Mock* m = make("aimed shot", 520, 310);
        m->picture("gui/back/target", Point{0, 0});
        m->picture("gui/target/Humanoid", Point{68, 31});
        m->button(2, Point{400, 270}, m->text("genericGui_close"));
    }
    for (const auto& [name, m] : mocks) {
        // Checked in the order the mocks were made, before anything is written: one incomplete
        // mock means no mocks.png.
        if (!m->ok()) {
            if (why) *why = "mock of the " + name + ": does not read back: " + m->missing();
            return false;
        }
        sheet.own(m->image(), name);
    }
    return sheet.write(folder, out, why);
}

// Goes through the input once, so an ampersand that belongs to an escape is not escaped again.
// Double quotes are covered because the results are also used inside quoted attributes.
std::string htmlEscaped(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

}  // namespace

bool drawGuiSheets(const std::string& coreFolder, const std::string& sheetsFolder, std::vector<SheetInfo>& out,
                   std::string* why) {
    std::error_code ec;
    // The error is not looked at here: if the folder cannot be made, the first sheet's write fails
    // and names its path.
    std::filesystem::create_directories(sheetsFolder, ec);
    // Declared before the fonts, so it is destroyed after them: they are loaded and released while
    // the set is mounted.
    SetMount mount(coreFolder);
    FontManager fonts;
    Font* labels = fonts.createFont(String("font_lite"), String(gui_data::font("font_lite").file));
    // Each && stops at the first failure. Sheets finished before it stay on disk and in out.
    return artSheets(sheetsFolder, labels, out, why) && fontSheet(sheetsFolder, fonts, labels, out, why) &&
           cursorSheet(sheetsFolder, labels, out, why) && introSheet(sheetsFolder, coreFolder, labels, out, why) &&
           mockSheet(sheetsFolder, fonts, labels, out, why);
}

// Links use the bare file names, so the page works when it is saved in the same folder as the
// sheets. The order is that of the vector.
std::string sheetIndex(const std::vector<SheetInfo>& sheets) {
    std::string s =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>zem demo data: contact sheets</title></head>\n"
        "<body>\n<h1>zem demo data: contact sheets</h1>\n"
        "<p>Every picture below was read back from the generated set through the engine's own readers. "
        "The data is this project's own, made by tools/demo_data.</p>\n";
    for (const SheetInfo& sheet : sheets) {
        s += "<h2>" + htmlEscaped(sheet.title) + "</h2>\n";
        s += "<p><a href=\"" + htmlEscaped(sheet.file) + "\">" + htmlEscaped(sheet.file) + "</a> (" +
             std::to_string(sheet.width) + " by " + std::to_string(sheet.height) + ")</p>\n";
        s += "<img src=\"" + htmlEscaped(sheet.file) + "\" width=\"" + std::to_string(sheet.width) + "\" height=\"" +
             std::to_string(sheet.height) + "\" alt=\"" + htmlEscaped(sheet.title) + "\">\n";
        // A sheet without recorded names, such as the mocks, gets no list, so the page has no
        // empty one.
        if (!sheet.names.empty()) {
            s += "<ul class=\"names\">\n";
            for (const std::string& name : sheet.names) s += "<li>" + htmlEscaped(name) + "</li>\n";
            s += "</ul>\n";
        }
    }
    s += "</body></html>\n";
    return s;
}

}  // namespace demo_data
