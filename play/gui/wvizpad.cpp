/*
 * Runs the mission screen with its two pages: the briefings, as a list of titles or one opened
 * text, and the map with its objectives. The page, the open briefing and the mission start flag
 * live in one static state that outlasts the window, so a new window resumes from it. Each page
 * change goes through clearPages(), which hides everything before the page shows its own parts.
 * Objectives are read from theWorld at each use, and selected_ ties together the map markers, the
 * objective's text and the list of objectives. The pause taken in the constructor is given back by
 * finish(), at the close or at the latest in the destructor.
 */
#include "play/gui/wvizpad.h"

#include <algorithm>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "play/gui/wgame_main.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/font/font.h"
#include "morvane/gui/gui_image.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wtext.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "morvane/sound/sound_manager.h"
#include "morvane/style/style_manager.h"

// markerIndex() relies on this order: for each size the plain marker, then its selected form, from
// small to large.
const std::array<const char*, WVizpad::markerCount> WVizpad::markerNames = {
    "gui/misc/pmap/small",  "gui/misc/pmap/smalls", "gui/misc/pmap/medium", "gui/misc/pmap/mediums",
    "gui/misc/pmap/large",  "gui/misc/pmap/larges", "gui/misc/pmap/north"};

namespace {

constexpr Vec3 vizpadWhite{1.0f, 1.0f, 1.0f};

String guiText(const char* key) { return language.guiText.Find(String(key)); }

// Points into the live World, so callers fetch it anew for each use and take null as no
// objectives.
const std::vector<MinimapObjective>* worldObjectives() { return theWorld ? &theWorld->objectives : nullptr; }

}  // namespace

// ---------------------------------------------------------------- state

WVizpad::State& WVizpad::state() {
    // One instance for all windows, created at the first call and kept after a window is gone.
    static State s;
    return s;
}

// Call it before the window is built, as the constructor reads the state. With listShown false and
// briefing 0 the screen opens on the text of the first briefing instead of the titles.
void WVizpad::setMissionStartState() {
    State& s = state();
    s.page = briefsPage;
    s.missionStart = true;
    s.listShown = false;
    s.briefing = 0;
}

// Leaves missionStart as it is; finish() clears that flag.
void WVizpad::setNormalState() {
    State& s = state();
    s.page = 0;
    s.listShown = true;
    s.briefing = 0;
}

void WVizpad::resetState() { state() = State{}; }

// ---------------------------------------------------------------- construction

WVizpad::WVizpad(WGameMain* root)
    : WPicture(root, Rect{0, 0, 800, 472}, String(backgroundName)), root_(root) {
    // 1.
    for (int32_t i = 0; i < markerCount; ++i) markers_[size_t(i)] = cachedGuiImage(String(markerNames[size_t(i)]));
    // 2.
    if (theWorld && !theWorld->isMultiplayer()) {
        // Held until finish() releases it; a multiplayer world is not paused from here.
        worldPause_.take(*theWorld);
    }
    // 3.
    briefsButton_ = new WZEMButton(this, Point{20, 340}, makeCallback(this, &WVizpad::onBriefsButton),
                                   guiText("vizpad_briefs"), WZEMButton::small);
    mapButton_ = new WZEMButton(this, Point{20, 370}, makeCallback(this, &WVizpad::onMapButton),
                                guiText("vizpad_map"), WZEMButton::small);
    offButton_ = new WZEMButton(this, Point{20, 400}, makeCallback(this, &WVizpad::onOffButton),
                                guiText("vizpad_off"), WZEMButton::small);
    // Without a style the fonts are null and the text colour falls back to pure green.
    Style* s = style();
    const Vec3 green = s ? s->consoleGreen : Vec3{0.0f, 1.0f, 0.0f};
    // 4, 5.
    list_ = new WListBox(this, listArea);
    text_ = new WTextList(this, listArea, s ? s->consoleFont : nullptr);
    text_->setTextColor(green, false);
    // 6.
    const bool start = state().missionStart;
    // Framed, so that it reads as a button and not as a line of the text,
    // its caption light on the frame's face.
    back_ = new WButton(this, start ? startRect : backRect, makeCallback(this, &WVizpad::onBackButton),
                        s ? s->normalFont : nullptr, guiText(start ? "vizpad_startMission" : "vizpad_back"), true,
                        s ? s->zemText : green, 2, false);
    // 7.
    objective_ = new WTextList(this, objectiveArea, s ? s->consoleFont : nullptr);
    objective_->setTextColor(green, false);
    // The map page's list of objectives; the pages show it.
    objectiveList_ = new WVizpadObjectives(this, objectiveListArea);
    // 8.
    selected_ = firstCurrentObjective();
    // Needs objective_, which step 7 created, and selected_ from the line above.
    showObjective();
    // 9. Clearing a page marks the list shown: read the flag first.
    if (state().page == mapPage) {
        // Both page functions run clearPages(), which touches the texts, both lists and the back
        // button, so they may only be called once all of these exist.
        showMapPage();
        return;
    }
    const bool listShown = state().listShown;
    // Fills the list first: the check below compares the remembered index with its size, and
    // showBriefing() reads the index from its selection.
    showBriefsList();
    // The remembered briefing may be an index of another mission's list.
    const int32_t remembered = state().briefing;
    // A remembered 3 with only two briefings fails here, and the list of titles stays on view.
    if (!listShown && remembered >= 0 && remembered < int32_t(list_->items().size())) {
        list_->selectIndex(remembered, true);
        showBriefing();
    }
}

WVizpad::~WVizpad() {
    // Covers a window destroyed without a close; after a close it does nothing.
    finish();
    for (RefPtr<ImageZAR>& m : markers_) m.reset();
}

// The window manager deletes a closed window later: what closing means for
// the mission and the pause happens at the close.
void WVizpad::onClose() { finish(); }

void WVizpad::finish() {
    // Reached from both onClose() and the destructor, but the speech and the pause must be dealt
    // with only once.
    if (finished_) return;
    finished_ = true;
    State& s = state();
    if (s.missionStart) {
        s.missionStart = false;
        // In play the screen opens again on the briefing read at the start
        // (its text, and Back to the list), not on a list of titles.
        if (soundManager.isPlaying(World::speechSoundKey)) soundManager.stopSample(World::speechSoundKey);
    }
    // The World can be cleared or deleted while the screen is open.
    worldPause_.release();
}

// ---------------------------------------------------------------- pages

void WVizpad::clearPages() {
    text_->hide();
    list_->hide();
    // Before the mission its Start Mission stays on every page.
    if (state().missionStart)
        back_->show();
    else
        back_->hide();
    objective_->hide();
    objectiveList_->hide();
    // A page change forgets the open briefing. showBriefing() sets the flag back to false, so only
    // a screen left on a briefing's text opens there again.
    state().listShown = true;
    invalidate();
}

void WVizpad::showBriefsList() {
    clearPages();
    state().page = briefsPage;
    list_->show();
    std::vector<WListItem*> items;
    if (theWorld) {
        // One item for each title in the World's order, so an item's index is also the index into
        // speechLists.
        for (const String& title : theWorld->speechNames)
            items.push_back(new WStdItem(Size{0, itemHeight}, nullptr, title,
                                         makeCallback(this, &WVizpad::onBriefingItem), Callback()));
    }
    // Also done without a World, where the empty vector replaces the items.
    list_->setItems(items);
}

void WVizpad::showBriefing() {
    const int32_t index = list_->selectedIndex();
    // Without a selection the page and the remembered state stay untouched.
    if (index < 0) return;
    State& s = state();
    s.listShown = false;
    s.briefing = index;
    list_->hide();
    back_->show();
    text_->show();
    String body;
    // The index comes from speechNames, so it is checked against speechLists separately; a title
    // without paragraphs shows an empty text. Paragraphs "A" and "B" become "A", a blank line, "B"
    // and a closing blank line.
    if (theWorld && size_t(index) < theWorld->speechLists.size())
        for (const String& paragraph : theWorld->speechLists[size_t(index)]) body = body + paragraph + "\n\n";
    briefingString_ = body;
    text_->setText(body, 0);
    invalidate();
}

void WVizpad::showMapPage() {
    clearPages();
    state().page = mapPage;
    objective_->show();
    objectiveList_->show();
    // Opening the page starts again at the current objective, whatever marker was selected before.
    selected_ = firstCurrentObjective();
    showObjective();
}

void WVizpad::showObjective() {
    // Cleared first, so that no World or an index outside the list, such as the -1 of
    // firstCurrentObjective(), empties the text instead of leaving the last one.
    objectiveString_ = String();
    const std::vector<MinimapObjective>* objectives = worldObjectives();
    if (objectives && selected_ >= 0 && size_t(selected_) < objectives->size()) {
        const MinimapObjective& o = (*objectives)[size_t(selected_)];
        objectiveString_ = theWorld->speechTexts.Find(o.name);
        if (isMet(o)) objectiveString_ = objectiveString_ + "\n\n" + language.guiText.Find(String("vizpad_met"));
    }
    objective_->setText(objectiveString_, 0);
    invalidate();
}

void WVizpad::selectObjective(int32_t index) {
    // Takes the index unchecked: showObjective() does the range check, and in draw() an index that
    // matches no objective just highlights none.
    selected_ = index;
    showObjective();
}

const char* WVizpad::markKey(const MinimapObjective& o) {
    // Only an objective with active 1 looks at the mission variable. With active 2 it is done
    // regardless, and with any other value it counts as failed even if the variable is set.
    if (o.active == 2 || (o.active == 1 && isMet(o))) return "vizpad_done";
    return o.active == 1 ? "vizpad_open" : "vizpad_failed";
}

std::vector<WVizpad::ObjectiveLine> WVizpad::objectiveLines() {
    std::vector<ObjectiveLine> lines;
    const std::vector<MinimapObjective>* objectives = worldObjectives();
    if (!objectives) return lines;
    for (size_t i = 0; i < objectives->size(); ++i) {
        const MinimapObjective& o = (*objectives)[i];
        // The player never sees a text key: an objective without a title
        // is left to its marker.
        const String title = theWorld->speechTexts.Find(String("title_") + o.name);
        if (title.isEmpty()) continue;
        // The line keeps the objective's index in the World, since skipped objectives shift the
        // rows: if the second of three has no title, rows 0 and 1 carry indices 0 and 2. The
        // colour is the unselected one; the list highlights its selection itself.
        lines.push_back({int32_t(i), title, guiText(markKey(o)), markerColour(o, false)});
    }
    return lines;
}

// The sequence starts at order 1; a met objective hands on to the one of
// the next order, and the last of the sequence stays when all are met.
int32_t WVizpad::firstCurrentObjective() {
    const std::vector<MinimapObjective>* objectives = worldObjectives();
    if (!objectives) return -1;
    int32_t current = -1;
    // With order 1 met, order 2 open and order 3 open, the first pass sets current to order 1 and
    // goes on, the second sets it to order 2 and stops. If two active objectives share an order,
    // the first in the list stands for it.
    for (size_t order = 1; order <= objectives->size(); ++order) {
        int32_t at = -1;
        for (size_t i = 0; i < objectives->size() && at < 0; ++i)
            if ((*objectives)[i].active == 1 && (*objectives)[i].order == int32_t(order)) at = int32_t(i);
        // A gap ends the sequence: with orders 1 and 3 only, a met order 1 stays current. Without
        // an order 1 the result is -1.
        if (at < 0) break;
        current = at;
        if (!isMet((*objectives)[size_t(at)])) break;
    }
    return current;
}

// The mission's scripts mark an objective met by setting the mission
// variable of its name: objectives themselves are the mission file's and
// never change.
bool WVizpad::isMet(const MinimapObjective& o) {
    // Any non-empty value counts as met, "0" included. An objective without a name can never be
    // met.
    return theWorld && !o.name.isEmpty() && !theWorld->vars.get(o.name).isEmpty();
}

int32_t WVizpad::objectiveAt(const Point& p) {
    const std::vector<MinimapObjective>* objectives = worldObjectives();
    if (!objectives || !mapArea.contains(p)) return -1;
    for (size_t i = 0; i < objectives->size(); ++i) {
        const MinimapObjective& o = (*objectives)[i];
        const int64_t dx = int64_t(p.x) - (int64_t(mapArea.left) + o.x);
        const int64_t dy = int64_t(p.y) - (int64_t(mapArea.top) + o.y);
        const int64_t r = halfSize(o.kind);
        // The square test comes first and keeps dx and dy below r, so a point far off the map
        // cannot overflow the products in the next line.
        if (dx <= -r || dx >= r || dy <= -r || dy >= r) continue;
        // Strictly inside the circle, and the first hit in list order wins where circles overlap.
        // For a radius of 10 an offset of (6, 7) gives 85 < 100 and hits, while (8, 8) gives 128
        // and misses although it lies in the square.
        if (dx * dx + dy * dy < r * r) return int32_t(i);
    }
    return -1;
}

// ---------------------------------------------------------------- drawing

int32_t WVizpad::halfSize(int32_t kind) { return kind == 2 ? 30 : kind != 0 ? 20 : 10; }

Vec3 WVizpad::markerColour(const MinimapObjective& o, bool selected) {
    if (selected) return vizpadWhite;
    // Has to come before the switch, where active 1 is red: a met objective gets the same green as
    // one with active 2.
    if (o.active == 1 && isMet(o)) return Vec3{0.0f, 1.0f, 0.0f};
    switch (o.active) {
        case 1: return Vec3{1.0f, 0.0f, 0.0f};
        case 2: return Vec3{0.0f, 1.0f, 0.0f};
        default: return Vec3{0.5f, 0.5f, 0.6f};
    }
}

int32_t WVizpad::markerIndex(int32_t kind, bool selected) {
    // A selected marker of kind 1 gives 2 + 1 = 3, the selected medium image in markerNames.
    const int32_t base = kind == 2 ? 4 : kind == 1 ? 2 : 0;
    return base + (selected ? 1 : 0);
}

Rect WVizpad::markerSquare(const MinimapObjective& o) {
    // Points come from mission files: far ones stay far without overflowing.
    constexpr int64_t far = 1 << 20;
    // The sum is made and clamped in 64 bits before it is narrowed. The centre then lies within
    // 1048576 of zero, so adding or subtracting the half size of at most 30 stays in range.
    const int32_t cx = int32_t(std::clamp(int64_t(mapArea.left) + o.x, -far, far));
    const int32_t cy = int32_t(std::clamp(int64_t(mapArea.top) + o.y, -far, far));
    const int32_t h = halfSize(o.kind);
    return Rect{cx - h, cy - h, cx + h, cy + h};
}

int32_t WVizpad::titleLeft(int32_t centreX, int32_t titleWidth) {
    int32_t left = centreX - titleWidth / 2;
    // A title 60 wide centred 10 pixels before the right edge would end 20 pixels beyond it, so it
    // moves left until it ends at the edge. The left edge is tested last and wins: a title wider
    // than the map area keeps its beginning visible.
    if (left + titleWidth > mapArea.right) left = mapArea.right - titleWidth;
    if (left < mapArea.left) left = mapArea.left;
    return left;
}

void WVizpad::draw(DrawContext& dc) {
    WPicture::draw(dc);
    if (state().page != mapPage || !theWorld) return;
    // Only the map picture's top left part fits the map area.
    if (ImageZAR* map = theWorld->minimap.get()) {
        const Rect source{0, 0, std::min(map->width(), mapArea.width()), std::min(map->height(), mapArea.height())};
        // An empty source, from a picture without width or height, is not copied.
        if (source.right > 0 && source.bottom > 0) dc.copyFrom(map, Point{mapArea.left, mapArea.top}, &source, &mapArea);
    }
    Style* s = style();
    const Vec3 green = s ? s->consoleGreen : Vec3{0.0f, 1.0f, 0.0f};
    if (ImageZAR* north = markers_[northMarker].get(); north && north->palette()) {
        // The console green at half brightness.
        north->palette()->setTint(Vec3{green.x * 0.5f, green.y * 0.5f, green.z * 0.5f});
        dc.copyFrom(north, northAt, nullptr, nullptr);
    }
    const std::vector<MinimapObjective>& objectives = theWorld->objectives;
    for (size_t i = 0; i < objectives.size(); ++i) {
        const MinimapObjective& o = objectives[i];
        const bool selected = int32_t(i) == selected_;
        const Vec3 colour = markerColour(o, selected);
        const Rect square = markerSquare(o);
        ImageZAR* image = markers_[size_t(markerIndex(o.kind, selected))].get();
        if (image && image->palette()) {
            // Objectives of the same kind share one image, so the tint is set again before each
            // copy.
            image->palette()->setTint(colour);
            dc.copyFrom(image, Point{square.left, square.top}, nullptr, nullptr);
        }
        // Only active objectives that belong to the sequence show their number; the others are
        // bare markers.
        if (s && o.active == 1 && o.order > 0) {
            const int32_t w = image ? image->width() : 0, h = image ? image->height() : 0;
            s->drawText(dc, s->normalFont, colour, Rect{square.left, square.top, square.left + w, square.top + h},
                        String(std::to_string(o.order).c_str()), 2, false);
        }
        // From here on only the selected objective is handled: its title goes above the marker,
        // with the bottom of the text at the top of the square.
        if (!selected || !s || !s->normalFont) continue;
        const String title = theWorld->speechTexts.Find(String("title_") + o.name);
        if (title.isEmpty()) continue;
        Size size;
        s->normalFont->textSize(&size, title);
        const int32_t left = titleLeft((square.left + square.right) / 2, size.width);
        s->drawText(dc, s->normalFont, vizpadWhite,
                    Rect{left, square.top - size.height, left + size.width, square.top}, title, 0, false);
    }
    // The cached markers are shared: leave them as other windows expect.
    for (RefPtr<ImageZAR>& m : markers_)
        if (m && m->palette()) m->palette()->resetAdjustments();
}

bool WVizpad::onMousePress(const Point& p, uint8_t, uint16_t) {
    // The press counts as handled wherever it lands, and one that hits no marker keeps the present
    // selection.
    if (!mapArea.contains(p)) return true;
    const int32_t hit = objectiveAt(p);
    if (hit >= 0) {
        selected_ = hit;
        showObjective();
    }
    return true;
}

// ---------------------------------------------------------------- buttons

void WVizpad::onBriefsButton(Event*) { showBriefsList(); }

void WVizpad::onMapButton(Event*) { showMapPage(); }

void WVizpad::onOffButton(Event*) {
    if (root_) root_->setMode(WGameMain::noDialog);
}

void WVizpad::onBackButton(Event*) {
    if (state().missionStart) {
        // Closing the screen starts the mission.
        if (root_) root_->setMode(WGameMain::noDialog);
        // Going on to showBriefsList() would set listShown, and the screen would next open on the
        // titles instead of the briefing just read.
        return;
    }
    showBriefsList();
}

void WVizpad::onBriefingItem(Event*) { showBriefing(); }

// ---------------------------------------------------------------- list of objectives

WVizpadObjectives::WVizpadObjectives(WVizpad* pad, const Rect& rect) : WWindow(pad, rect), pad_(pad) {}

int32_t WVizpadObjectives::firstRowTop() const {
    Style* s = pad_->style();
    // The heading's height and a gap of 8, which draw() takes off again for the heading's
    // rectangle. Without a font it is 14 + 8 = 22.
    return (s && s->normalFont ? s->normalFont->height() : 14) + 8;
}

int32_t WVizpadObjectives::rowHeight() const {
    Style* s = pad_->style();
    // Shared by draw() and rowAt(), so that a press finds the row painted there. Without a font it
    // is 12 + 6 = 18.
    return (s && s->consoleFont ? s->consoleFont->height() : 12) + 6;
}

int32_t WVizpadObjectives::rowAt(const Point& p) const {
    if (p.x < 0 || p.x >= width() || p.y < firstRowTop()) return -1;
    const int32_t row = (p.y - firstRowTop()) / rowHeight();
    // A row that does not fit whole is not drawn and cannot be hit. With a first row at 22, rows
    // of 18 and a height of 100, y = 60 gives row 2, which ends at 76; y = 95 gives row 4, which
    // would end at 112, so the result is -1.
    return firstRowTop() + (row + 1) * rowHeight() <= height() ? row : -1;
}

String WVizpadObjectives::fitted(Font* font, const String& text, int32_t width) {
    if (!font) return text;
    Size size;
    if (font->textSize(&size, text)->width <= width) return text;
    const String ellipsis("...");
    // Tries ever shorter beginnings, so the first that fits together with the dots is the longest.
    // n stops at 1: if not even one character fits, the result is empty rather than bare dots.
    for (uint32_t n = text.length(); n > 0; --n) {
        // Cut between characters, never inside one of several bytes.
        if ((uint8_t(text.c_str()[n]) & 0xC0) == 0x80) continue;
        const String cut = text.substr(0, n) + ellipsis;
        if (font->textSize(&size, cut)->width <= width) return cut;
    }
    return String();
}

// The markers' colours a quarter of the way to white: pure red letters are
// too dim to read on the dark well, and the hue still names the state.
Vec3 WVizpadObjectives::readable(const Vec3& c) {
    // Red (1, 0, 0) becomes (1, 0.25, 0.25), and a component of 0.5 becomes 0.625.
    return Vec3{c.x + (1.0f - c.x) * 0.25f, c.y + (1.0f - c.y) * 0.25f, c.z + (1.0f - c.z) * 0.25f};
}

void WVizpadObjectives::draw(DrawContext& dc) {
    Style* s = pad_->style();
    if (!s) return;
    s->drawText(dc, s->normalFont, s->consoleGreen, Rect{0, 0, width(), firstRowTop() - 8},
                guiText("vizpad_objectives"), 0, false);
    // Built anew at each draw, so a mark follows the mission variables without any update call.
    const std::vector<WVizpad::ObjectiveLine> lines = WVizpad::objectiveLines();
    Font* font = s->consoleFont;
    const int32_t h = rowHeight();
    for (size_t row = 0; row < lines.size(); ++row) {
        const int32_t top = firstRowTop() + int32_t(row) * h;
        if (top + h > height()) break;
        const WVizpad::ObjectiveLine& line = lines[row];
        Size mark;
        if (font) font->textSize(&mark, line.mark);
        const Rect rowRect{0, top, width(), top + h};
        const Vec3 colour = readable(line.colour);
        s->drawText(dc, font, colour, rowRect, line.mark, 1, false);
        // Selection turns only the title white; the mark keeps the colour of the objective's
        // state.
        const bool selected = line.index == pad_->selectedObjective();
        // The title gets what the mark leaves, less a gap of 8: in a list 200 wide with a mark of
        // 40 that is 152, and fitted() shortens the title to the same width.
        s->drawText(dc, font, selected ? vizpadWhite : colour,
                    Rect{0, top, width() - mark.width - 8, top + h}, fitted(font, line.title, width() - mark.width - 8),
                    0, false);
    }
}

bool WVizpadObjectives::onMousePress(const Point& p, uint8_t, uint16_t) {
    const int32_t row = rowAt(p);
    const std::vector<WVizpad::ObjectiveLine> lines = WVizpad::objectiveLines();
    // Translates the row into the World's index, as untitled objectives have no row. A press on
    // the heading or below the last line changes nothing.
    if (row >= 0 && size_t(row) < lines.size()) pad_->selectObjective(lines[size_t(row)].index);
    return true;
}
