/*
 * Lets the player pick a body part to aim at, with the chance to hit shown beside it. The
 * constructor takes the target's race, loads the body picture and marker table that belong to it,
 * makes a label and a spinner for each row, and settles which location each row shows. Every tick
 * then recomputes the hit chance, and a changed chance refills the numbers, the texts and the
 * lines handed to the body picture. A click comes back through the label, which carries its row's
 * location, and ends in the client's attack call.
 */
#include "play/gui/wtarget.h"

#include <algorithm>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/core/combat.h"
#include "model/core/game_data.h"
#include "model/core/messages.h"
#include "model/core/tables.h"
#include "model/entity/entity.h"
#include "model/net/client.h"
#include "model/world/world.h"
#include "morvane/core/log.h"
#include "morvane/display/draw_context.h"
#include "morvane/font/font.h"
#include "morvane/gui/gui_image.h"
#include "morvane/string/dictionary.h"

namespace {

constexpr int32_t rowsPerColumn = 4;
constexpr int32_t rowSpacing = 64;
constexpr int32_t firstRowY = 34;
constexpr int32_t leftSpinnerX = 30;
constexpr int32_t rightSpinnerX = 452;
constexpr int32_t leftLabelX = 72;
constexpr int32_t rightLabelX = 329;
constexpr int32_t labelWidth = 100;
constexpr Point bodyAt{68, 31};
constexpr Point closeAt{196, 268};
// The gap between a label's text and the line to its marker.
constexpr int32_t tieGap = 3;

// "x y": two decimal numbers, nothing else.
std::optional<Point> parsePoint(const String& text) {
    // No sign is accepted, so both numbers are at least 0 and markersOf has to test only the upper
    // bounds. "68 31" gives {68, 31}, while "68", "68,31" and "68 31 x" give nothing.
    const char* p = text.c_str();
    int32_t v[2] = {0, 0};
    for (int32_t i = 0; i < 2; ++i) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p < '0' || *p > '9') return std::nullopt;
        int32_t n = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            n = n * 10 + (*p - '0');
            // Stops long before n can overflow: it enters the next round as 65536 at most, and ten
            // times that plus a digit still fits.
            if (n > 1 << 16) return std::nullopt;
        }
        v[i] = n;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p) return std::nullopt;
    return Point{v[0], v[1]};
}

// The name the player knows the target by.
String targetName(Entity& target) {
    if (target.displayName.isEmpty()) return String();
    return target.isActor() ? language.getName(target.displayName)
                            : language.itemText.Find(String("name_") + target.displayName);
}

}  // namespace

WTargetBody::WTargetBody(WWindow* parent, const Point& position, const String& imageName)
    : WPicture(parent, position, imageName), marker_(cachedGuiImage(String(WTarget::markerName))) {}

void WTargetBody::setTies(std::vector<Tie> ties) {
    ties_ = std::move(ties);
    invalidate();
}

Color WTargetBody::lineColor() {
    // The vector goes in back to front, z first, and each part is cut to a whole number: 0.47
    // gives 119, 0.86 gives 219 and 0.9 gives 229.
    return Color{uint8_t(WTarget::lineColour.z * 255), uint8_t(WTarget::lineColour.y * 255),
                 uint8_t(WTarget::lineColour.x * 255), 255};
}

void WTargetBody::draw(DrawContext& dc) {
    WPicture::draw(dc);
    // All lines come before the markers, so that a marker covers the end of its line and no line
    // crosses a marker.
    for (const Tie& t : ties_) dc.line(t.label, t.marker, lineColor(), nullptr);
    if (ImageZAR* m = marker_.get())
        for (const Tie& t : ties_)
            dc.copyFrom(m, Point{t.marker.x - m->width() / 2, t.marker.y - m->height() / 2}, nullptr, nullptr);
}

std::array<std::optional<Point>, WTarget::rowCount + 1> WTarget::readMarkers(const String& type, Size picture) {
    Dictionary table;
    const String file = String(bodyPrefix) + type + ".txt";
    // Without a table no location has a marker, and assignRows then lays the rows out in map
    // order.
    if (!table.Load(file)) return {};
    return markersOf(table, picture, file);
}

std::array<std::optional<Point>, WTarget::rowCount + 1> WTarget::markersOf(const Dictionary& table, Size picture,
                                                                           const String& file) {
    // A location is its own index; slot 0 stays empty because location 0 means none.
    std::array<std::optional<Point>, rowCount + 1> out{};
    for (int32_t location = 1; location <= rowCount; ++location) {
        String key;
        key.format("%d", int(location));
        // An absent key is passed over silently, a malformed point with a warning; either way the
        // slot stays empty.
        if (!table.contains(key)) continue;
        const std::optional<Point> p = parsePoint(table.Find(key));
        if (!p || p->x >= picture.width || p->y >= picture.height) {
            MV_WARNING("%s: location %d is not a point on the picture", file.c_str(), int(location));
            continue;
        }
        out[size_t(location)] = p;
    }
    return out;
}

WTarget*& WTarget::current() {
    static WTarget* open = nullptr;
    return open;
}

WTarget* WTarget::open(WWindow* parent, EntityHandle attacker, EntityHandle target, Client* client) {
    // The old dialog may go away after the new one is recorded, so onClose and the destructor
    // clear the pointer only while it is still their own.
    if (WTarget* old = current()) old->requestClose(closeCancel);
    auto* dialog = new WTarget(parent, attacker, target, client);
    current() = dialog;
    return dialog;
}

Point WTarget::spinnerPosition(int32_t row) {
    // Row 5 is the second row of the right column: {452, 34 + 64 x 1}, which is {452, 98}. Its
    // label box is then {329, 96, 429, 106}.
    return row < rowsPerColumn ? Point{leftSpinnerX, firstRowY + rowSpacing * row}
                               : Point{rightSpinnerX, firstRowY + rowSpacing * (row - rowsPerColumn)};
}

Rect WTarget::labelRect(int32_t row) {
    const int32_t y = spinnerPosition(row).y;
    const int32_t x = row < rowsPerColumn ? leftLabelX : rightLabelX;
    return Rect{x, y - 2, x + labelWidth, y + 8};
}

WTarget::WTarget(WWindow* parent, EntityHandle attacker, EntityHandle target, Client* client)
    : WPicture(parent, Point{0, 0}, String(backgroundName)), attacker_(attacker), target_(target), client_(client) {
    if (parent) moveTo(Point{(parent->width() - width()) / 2, (parent->height() - height()) / 2});

    int32_t race = 0;
    String name;
    if (theWorld) {
        Entity* target = theWorld->entityFromHandle(target_);
        race = target->currentAttributes().traits[Traits::race];
        name = targetName(*target);
    }
    const String type = gameData.getPhysicalType(race);
    body_ = new WTargetBody(this, bodyAt, String(bodyPrefix) + type);
    const HitLocationMap& map = gameData.getHitLocationMap(race);
    // The map may hold no more than rowCount entries, the size of locations_.
    std::copy(map.begin(), map.end(), locations_.begin());
    // The body picture has to exist by now, since its size decides which points are accepted.
    markers_ = readMarkers(type, Size{body_->width(), body_->height()});
    title_ = new WZEMMediumText(this, titleRect,
                                formatChecked(String("target_title"), language.guiText.Find(String("target_title")),
                                              {FormatArg(name)}),
                                2);

    for (int32_t r = 0; r < rowCount; ++r) {
        spinners_[size_t(r)] = new WZEMSpinnerSmall(this, spinnerPosition(r), 2);
        // The last argument sets the side the text keeps to. update measures a right-hand row's
        // text from the right edge of its box, so the two must agree.
        auto* label = new WZEMHiliteText(this, labelRect(r), makeCallback(this, &WTarget::onLabel), String(),
                                         r < rowsPerColumn ? 0 : 1);
        label->setSelectedColour(highlightColour);
        labels_[size_t(r)] = label;
    }
    // Needs the markers to choose the layout and the widgets to show or hide them; update in turn
    // reads the rows settled here.
    assignRows();
    closeButton_ = new WZEMButton(this, closeAt, makeCallback(this, &WTarget::onCloseButton),
                                  language.guiText.Find(String("genericGui_close")), WZEMButton::medium);
    // Close is its only button: a key never fires at a part the player did
    // not pick.
    setKeyButtons(closeButton_, closeButton_);
    update();
    // Only a game of one human pauses: another peer's clock must not stop
    // because of a window here.
    if (theWorld && !theWorld->isMultiplayer()) {
        worldPause_.take(*theWorld);
    }
}

WTarget::~WTarget() {
    // Covers a dialog destroyed without onClose. The pause lasts until this point, not just until
    // the close is requested.
    if (current() == this) current() = nullptr;
    worldPause_.release();
}

void WTarget::onClose() {
    if (current() == this) current() = nullptr;
}

void WTarget::update() {
    if (!theWorld) return;
    Entity* attacker = theWorld->entityFromHandle(attacker_);
    Entity* target = theWorld->entityFromHandle(target_);
    // The mask keeps the chance within 0 to 255, so it cannot equal the initial lastChance_ of
    // -1000 and the first call with a World fills the rows.
    const int32_t chance = Combat::hitChance(*attacker, *target).chance & 0xFF;
    if (chance == lastChance_) return;
    lastChance_ = chance;
    const String prefix = language.guiText.Find(String("misc_tthe"));
    std::vector<WTargetBody::Tie> ties;
    for (int32_t r = 0; r < rowCount; ++r) {
        const int32_t location = rowLocations_[size_t(r)];
        WZEMHiliteText* label = labels_[size_t(r)];
        label->spareCounter = location;  // the row's location, read by the press
        if (location == 0) continue;
        // With a chance of 60, a penalty of 20 shows 40 and a penalty of 70 shows dashes; exactly
        // 0 is still shown as a number.
        const int32_t shown = chance - Tables::bodyLocations[location].penalty;
        if (shown < 0)
            spinners_[size_t(r)]->showDashes();
        else
            spinners_[size_t(r)]->setValueNow(shown);
        // The first variant of the phrase: a draw from the World's generator
        // here would make the interface change the game.
        label->setText(prefix + CombatMessage::locationText(target_, location, 0.0f));
        // A part without a marker keeps its number and label but gets no line.
        if (!markers_[size_t(location)]) continue;
        // The line leaves the label where its text ends, on the body's side.
        Size text{0, 0};
        if (Font* font = label->textFont()) font->textSize(&text, label->text());
        const Rect box = labelRect(r);
        const int32_t x = r < rowsPerColumn ? box.left + text.width + tieGap : box.right - text.width - tieGap;
        // Ties are in the body picture's pixels, hence the subtraction of bodyAt. For row 1 with a
        // text 50 wide, x is 72 + 50 + 3 - 68 = 57 and y is (96 + 106) / 2 - 31 = 70.
        ties.push_back({Point{x - bodyAt.x, (box.top + box.bottom) / 2 - bodyAt.y}, *markers_[size_t(location)]});
    }
    body_->setTies(std::move(ties));
}

void WTarget::assignRows() {
    // Each part once: a location the map repeats, or one the rules phrase
    // as another, is the same part to the player. No location (0) is none.
    std::vector<int32_t> parts;
    std::vector<String> phrases;
    for (int32_t entry : locations_) {
        // The result indexes the rules' table and markers_, so bodyLocationCount must not exceed
        // rowCount + 1. A negative entry becomes 0 and is dropped; one too high becomes the last
        // location.
        const int32_t location = std::clamp(entry, 0, Tables::bodyLocationCount - 1);
        if (location == 0) continue;
        const String phrase = CombatMessage::locationText(target_, location, 0.0f);
        if (std::find(parts.begin(), parts.end(), location) != parts.end() ||
            std::find(phrases.begin(), phrases.end(), phrase) != phrases.end())
            continue;
        parts.push_back(location);
        phrases.push_back(phrase);
    }
    // One part without a marker is enough to give up the placed layout, because the sorts below
    // read the marker of every part.
    const bool placed = std::all_of(parts.begin(), parts.end(), [this](int32_t l) { return markers_[size_t(l)].has_value(); });
    std::vector<int32_t> left, right;
    if (placed) {
        // The half of the parts nearer the left edge go in the left column,
        // each column top to bottom, so that no two lines cross.
        std::vector<int32_t> byX = parts;
        // Stable, so parts at the same x stay in map order and the layout is the same each time.
        std::stable_sort(byX.begin(), byX.end(),
                         [this](int32_t a, int32_t b) { return markers_[size_t(a)]->x < markers_[size_t(b)]->x; });
        // An odd part goes left: 7 parts split into 4 and 3, 5 parts into 3 and 2. At most 8 parts
        // arrive, so neither column exceeds its four rows.
        const size_t inLeft = std::min<size_t>(rowsPerColumn, (byX.size() + 1) / 2);
        left.assign(byX.begin(), byX.begin() + std::ptrdiff_t(inLeft));
        right.assign(byX.begin() + std::ptrdiff_t(inLeft), byX.end());
        auto byY = [this](int32_t a, int32_t b) { return markers_[size_t(a)]->y < markers_[size_t(b)]->y; };
        std::stable_sort(left.begin(), left.end(), byY);
        std::stable_sort(right.begin(), right.end(), byY);
    } else {
        for (size_t i = 0; i < parts.size(); ++i) (i < size_t(rowsPerColumn) ? left : right).push_back(parts[i]);
    }
    // Rows past the end of a column stay 0, which hides them here and makes update skip them.
    rowLocations_.fill(0);
    for (size_t i = 0; i < left.size(); ++i) rowLocations_[i] = left[i];
    for (size_t i = 0; i < right.size() && i < size_t(rowsPerColumn); ++i) rowLocations_[size_t(rowsPerColumn) + i] = right[i];
    for (int32_t r = 0; r < rowCount; ++r) {
        const bool used = rowLocations_[size_t(r)] != 0;
        spinners_[size_t(r)]->setVisible(used);
        labels_[size_t(r)]->setVisible(used);
    }
}

void WTarget::onLabel(Event* event) {
    auto* e = static_cast<WindowEvent*>(event);
    if (!e || !e->window) return;
    // Read before the close is requested, since the label belongs to the dialog. The dialog itself
    // must outlive requestClose, because its handles and client are used right after.
    const int32_t location = e->window->spareCounter;
    requestClose(location);
    if (location != 0 && client_) client_->sendAttack(attacker_, target_, false, uint32_t(location), true);
}

void WTarget::onCloseButton(Event*) { requestClose(0); }
