#include "editor/wactor_profile.h"

#include <algorithm>
#include <cmath>

#include "model/entity/ai/base_ai.h"
#include "model/entity/entity.h"
#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "play/gui/wgame_main.h"
#include "play/gui/wgame_world.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/gui/wbutton.h"
#include "morvane/image/image.h"
#include "morvane/style/style_manager.h"

namespace {

EntityHandle inspected;

// A float colour scaled, each component clamped to 1.
Vec3 scaled(const Vec3& c, float f) {
    return Vec3{std::min(c.x * f, 1.0f), std::min(c.y * f, 1.0f), std::min(c.z * f, 1.0f)};
}

}  // namespace

EntityHandle& inspectedEntity() { return inspected; }

void resetInspectedEntity() { inspected.clear(); }

// ---------------------------------------------------------------- rows

WActorProfileItem::WActorProfileItem(const std::pair<String, float>& value, const Vec3& colour,
                                     const Callback& onSelect, const Callback& onActivate)
    : WListItem(Size{0, rowHeight}, onSelect, onActivate),
      label_(value.first),
      value_(value.second),
      percentage_(percentageOf(value.second)),
      colour_(colour) {}

WActorProfileItem::~WActorProfileItem() = default;

int32_t WActorProfileItem::percentageOf(float value) {
    if (!std::isfinite(value)) return 0;
    return truncToInt(value * 100.0f);
}

void WActorProfileItem::draw(DrawContext& dc) {
    Style* s = style();
    if (!s) return;
    const int32_t w = width(), h = height();
    s->fillRect(dc, Rect{0, 0, w, h}, s->windowFill, true);
    // A negative percentage draws no bar; one above 100 is cut at the row's end.
    const int32_t barEnd = int32_t(std::clamp<int64_t>(int64_t(percentage_) * w / 100, 0, w));
    if (barEnd > 0) s->fillRect(dc, Rect{0, 1, barEnd, h - 1}, colour_, true);
    if (barEnd < w) s->fillRect(dc, Rect{barEnd, 1, w, h - 1}, colour_ * 0.25f, true);
    String percent;
    percent.format("%d%%", percentage_);
    s->drawText(dc, nullptr, s->zemText, Rect{1, 0, 32, h}, percent, 1, false);
    s->drawText(dc, nullptr, s->zemText, Rect{38, 0, w - 2, h}, label_, 0, false);
}

// ---------------------------------------------------------------- dialog

WActorProfile::WActorProfile(WWindow* parent)
    : WDialog(parent, Rect{0, 0, dialogWidth, dialogHeight}, String("Actor")),
      timer_(makeCallback(this, &WActorProfile::onTimer)) {
    centerInParent();
    list_ = new WListBox(this, listRect);
    plot_.reset(Image32::create(plotRect.right - plotRect.left, plotRect.bottom - plotRect.top));
    // Created zero-filled: every pixel (0, 0, 0, 0).
    new WButton(this, closeRect, makeCallback(static_cast<WWindow*>(this), &WWindow::closeWithCancel),
                String("Close"));
    column_ = 0;
    timer_.start(periodMs);
}

WActorProfile::~WActorProfile() = default;

void WActorProfile::draw(DrawContext& dc) {
    WDialog::draw(dc);
    if (Style* s = style()) {
        for (const Rect& r : {listRect, plotRect})
            s->drawField(dc, Rect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, false);
    }
    if (plot_) dc.copyFrom(plot_.get(), Point{plotRect.left, plotRect.top}, nullptr, nullptr);
}

Vec3 WActorProfile::valueColour(size_t index) {
    static const Vec3 base[6] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
    if (index < 6) return base[index] * (1.0f / 1.5f);
    if (index < 12) return scaled(base[index - 6], 1.5f);
    return Vec3{0.5f, 0.5f, 0.5f};
}

bool WActorProfile::plotRow(float value, int32_t height, int32_t& row) {
    if (!std::isfinite(value)) return false;
    // In 64 bits: a saturated product may be as low as INT32_MIN.
    const int64_t y = int64_t(height) - truncToInt(float(height) * value);
    row = int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
    return true;
}

void WActorProfile::onTimer(Event*) {
    // Without a World nothing can be watched: the handle goes, as a stale one does.
    Entity* target = theWorld ? inspected.getEntity() : nullptr;
    if (!theWorld) inspected.clear();
    const String name = target ? language.getName(target->getDisplayName()) : String();
    const String state = target ? target->profileState() : String();
    std::vector<DemeanourLevel> levels;
    if (target) target->listDemeanours(levels);
    // Empty panes say why: nobody picked, or one whose brain weighs nothing
    // (a squad member has no brain: its player leads it).
    const bool nobody = !target || target == theWorld->nullEntity;
    // A brain without a demeanour to name shows none, not "[]".
    const String titled = state.isEmpty() ? name : name + " [" + state + "]";
    if (nobody || levels.empty()) {
        const char* key = nobody ? "profile_nobody" : "profile_noBrain";
        const String format = language.guiText.Find(String(key));
        setTitle(format.isEmpty() ? titled
                 : nobody         ? format
                                  : formatChecked(String(key), format, {FormatArg(name)}));
    } else {
        setTitle(titled);
    }
    values_.clear();
    for (const DemeanourLevel& d : levels) values_.emplace_back(d.name, d.level);

    std::vector<WListItem*> rows;
    Image32* image = plot_.get();
    const int32_t h = image ? image->height() : 0;
    if (image) {
        if (column_ >= image->width()) column_ = 0;
        image->rect(Rect{column_, 0, column_ + 1, h}, Color{0, 0, 0, 255}, true, nullptr);
    }
    for (size_t i = 0; i < values_.size(); ++i) {
        const Vec3 colour = valueColour(i);
        int32_t y = 0;
        if (image && plotRow(values_[i].second, h, y)) image->putPixel(Point{column_, y}, guiColor(colour), nullptr);
        rows.push_back(new WActorProfileItem(values_[i], colour, Callback(), Callback()));
    }
    list_->setItems(rows);

    const int32_t old = column_++;
    if (image) {
        // The gap two columns ahead of the newest: transparent black.
        PixelAccess access(image);
        if (access && old + 2 < image->width())
            for (int32_t y = 0; y < h; ++y) image->setWord(old + 2, y, 0);
    }
    invalidateRect(Rect{plotRect.left + old, plotRect.top, plotRect.left + old + 2, plotRect.bottom});
}

// ---------------------------------------------------------------- developer key

EntityHandle nearestWeighingActor(const Vec3& from) {
    EntityHandle best;
    if (!theWorld) return best;
    float bestDistance = 0.0f;
    std::vector<EntityHandle> handles;
    theWorld->collectLiveEntities(handles);
    std::vector<DemeanourLevel> levels;
    for (EntityHandle h : handles) {
        Entity* e = h.getEntity();
        if (!e || !e->isActor() || !e->isAlive()) continue;
        levels.clear();
        e->listDemeanours(levels);
        if (levels.empty()) continue;
        const Vec3 d = e->position - from;
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        // The first in the World's order among equals.
        if (best.isNull() || distance < bestDistance) {
            best = h;
            bestDistance = distance;
        }
    }
    return best;
}

void inspectEntityUnderPointer(WWindow* host) {
    auto* root = dynamic_cast<WGameMain*>(host);
    WGameWorld* view = root ? root->mapView() : nullptr;
    if (!view || !theWorld) return;
    EntityHandle hovered = view->hoveredEntity();
    // A stale hover names no one.
    if (!hovered.isNull() && hovered.getEntity() == theWorld->nullEntity) hovered.clear();
    if (!hovered.isNull()) {
        inspected = hovered;
        return;
    }
    // Over bare floor: the squad's own members answer to sentry brains that
    // weigh nothing, so the profile watches the brain-led actor nearest the
    // current one (nearest the camera without one), and the current actor
    // only when no actor's brain weighs demeanours.
    EntityHandle current = view->getCurrentActor();
    Entity* own = current.getEntity();
    const bool live = own && own != theWorld->nullEntity;
    const EntityHandle nearest = nearestWeighingActor(live ? own->position : theWorld->map.projection.origin);
    inspected = nearest.isNull() ? current : nearest;
}

WWindow* openActorProfile(WWindow* host) {
    if (!dynamic_cast<WGameMain*>(host)) return nullptr;
    return new WActorProfile(host);
}
