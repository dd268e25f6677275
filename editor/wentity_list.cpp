// The developer's entity list.
#include "editor/wentity_list.h"

#include <cstdio>
#include <string>

#include "editor/editor_widgets.h"
#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/entity/entity.h"
#include "play/gui/wmap_window.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/style/style_manager.h"

namespace {

// A row keeps its entity's handle, index and stamp: a row whose entity has
// gone centres nothing, even after a new entity took the slot.
class EntityListRow : public WStdItem {
public:
    EntityListRow(const String& text, EntityHandle entity, const Callback& onActivated)
        : WStdItem(Size{0, 16}, nullptr, text, Callback(), Callback()), entity(entity), onActivated_(onActivated) {
        // Aimed at the row itself, so a double click queued for a row that
        // a rebuild has since deleted reaches no one.
        activateCallback = makeCallback(this, &EntityListRow::activated);
    }

    // Sends a new event whose window is this row, because onRowActivated finds the entity through
    // that window. The event lives on the stack, for the length of the call only.
    void activated(Event*) {
        WindowEvent e(this);
        if (onActivated_.isBound()) onActivated_.invoke(&e);
    }

    const EntityHandle entity;

private:
    Callback onActivated_;
};

bool isBoundEntity(const Entity& e) { return e.isRegistered(); }

// Classes whose names are no words: what they are to a reader.
struct KindWords {
    const char* className;
    const char* words;
};
// Searched before the name is split at its capitals, which would turn "BaseAI" into "Base a i".
constexpr KindWords kindWords[] = {
    {"BaseAI", "Brain"},        {"SentryAI", "Sentry brain"}, {"Controller", "Group leader"},
    {"CombatFX", "Combat effect"}, {"Scenary", "Scenery"},   {"LinkHack", "Link"},
    {"GenericItem", "Item"},    {"nullEntity", "Nothing"},
};

// "SpawnPoint" as "Spawn point".
String classInWords(const String& className) {
    for (const KindWords& k : kindWords)
        if (className == k.className) return String(k.words);
    std::string words;
    for (uint32_t i = 0; i < className.length(); ++i) {
        const char c = className[i];
        // The first letter keeps its capital; each later one becomes a space and a small letter.
        if (c >= 'A' && c <= 'Z' && i > 0) {
            words += ' ';
            words += char(c - 'A' + 'a');
        } else {
            words += c;
        }
    }
    return String(words.c_str());
}

}  // namespace

WEntityList::WEntityList(WWindow* parent, WMapWindow* mapView)
    : WDialog(parent, Rect{0, 0, dialogWidth, dialogHeight}, String("Entity List")), mapView_(mapView) {
    const int32_t w = width(), h = height();
    ok_ = new WButton(this, Rect{w - 110, h - 30, w - 10, h - 10}, makeCallback(this, &WWindow::closeWithCancel),
                      String("Ok"));
    group_ = new WGroupBox(this, Rect{10, 30, w - 10, 60});
    // Each caption clear of its tick.
    boxes_[all] = editor_widgets::checkBox(group_, Rect{0, 0, 60, 20}, makeCallback(this, &WEntityList::onAll),
                                           String("All"), false);
    boxes_[bound] = editor_widgets::checkBox(group_, Rect{60, 0, 140, 20}, makeCallback(this, &WEntityList::onBound),
                                             String("Bound"), false);
    boxes_[tagged] = editor_widgets::checkBox(group_, Rect{140, 0, 230, 20},
                                              makeCallback(this, &WEntityList::onTagged), String("Tagged"), true);
    // The group keeps one box checked only once it knows which one is.
    group_->select(boxes_[tagged]);
    // The list has to exist before refresh(), which reads its scroll position first. filter_
    // already starts as tagged, matching the checked box.
    list_ = new WListBox(this, Rect{10, 60, w - 10, h - 40});
    refresh();
    lastRefreshMs_ = getTimeMs();
}

WEntityList::~WEntityList() = default;

void WEntityList::draw(DrawContext& dc) {
    WDialog::draw(dc);
    if (Style* s = style()) {
        // The frame lies 2 pixels outside the list: for a list from (10, 60) to (370, 510) it runs
        // from (8, 58) to (372, 512).
        const Rect& r = list_->rect();
        s->drawField(dc, Rect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, false);
    }
}

void WEntityList::onTick() {
    // Returning before the time is stored lets the list catch up on the first visible tick whose
    // clock reading differs from the stored one.
    if (!isVisible()) return;
    const int64_t now = getTimeMs();
    if (now == lastRefreshMs_) return;
    lastRefreshMs_ = now;
    refresh();
}

// The marks go on before the tag, so they enclose the name alone: index 7, "Door", bound, tag
// "exit" gives 7. <<< Door >>> "exit".
String WEntityList::rowText(int32_t index, const String& name, bool isBound, const String& tag) {
    String text = name;
    if (isBound) text = String("<<< ") + text + " >>>";
    if (!tag.isEmpty()) text = text + " \"" + tag + "\"";
    // Room enough for any index: "-2147483648. " takes 13 characters and the terminator.
    char number[16];
    std::snprintf(number, sizeof number, "%d. ", index);
    return String(number) + text;
}

// The text key is "name_" plus the display name, sought among the characters' texts for an actor
// and the items' texts otherwise. A missing or empty text falls through to the class name in
// words.
String WEntityList::shownName(Entity& entity) {
    if (!entity.displayName.isEmpty()) {
        const String key = String("name_") + entity.displayName;
        const String text = entity.isActor() ? language.characterText.Find(key) : language.itemText.Find(key);
        if (!text.isEmpty()) return text;
    }
    return classInWords(entity.className);
}

void WEntityList::refresh() {
    // Read before setItems replaces the rows and put back afterwards, or the rebuild on each tick
    // could lose the reader's place.
    const int32_t scroll = list_->scrollPosition();
    std::vector<EntityHandle> handles;
    // Without a World the handles stay empty, and the list is emptied with them.
    if (theWorld) theWorld->collectLiveEntities(handles);
    std::vector<WListItem*> rows;
    const Callback activated = makeCallback(this, &WEntityList::onRowActivated);
    for (EntityHandle handle : handles) {
        // Current handles: each resolves to its entity.
        Entity* e = handle.getEntity();
        if (!e) continue;
        const bool isBound = isBoundEntity(*e);
        const String tag = e->getTagName();
        // The mode all meets neither condition, so it skips nothing. Tagged looks at the tag
        // alone, whether or not the entity is bound.
        if ((filter_ == bound && !isBound) || (filter_ == tagged && tag.isEmpty())) continue;
        // The number shown is the handle's index, not the row's position, so filtering leaves gaps
        // in the numbering.
        const String text = rowText(handle.index, shownName(*e), isBound, tag);
        rows.push_back(new EntityListRow(text, handle, activated));
    }
    list_->setItems(rows);
    list_->setScrollPosition(scroll);
}

// A null row or one of another type fails the cast and yields a default handle.
EntityHandle WEntityList::rowEntity(const WListItem* row) {
    auto* r = dynamic_cast<const EntityListRow*>(row);
    return r ? r->entity : EntityHandle();
}

void WEntityList::centre(EntityHandle entity) {
    Entity* e = entity.getEntity();
    // Bound is tested again here because the entity may have changed since its row was built.
    if (!e || !mapView_ || !isBoundEntity(*e)) return;
    mapView_->setCamera(e->position);
}

void WEntityList::onRowActivated(Event* event) {
    // Any event other than a WindowEvent is ignored; EntityListRow::activated sends the right
    // kind.
    if (auto* w = dynamic_cast<WindowEvent*>(event)) centre(rowEntity(dynamic_cast<WListItem*>(w->window)));
}

// Rebuilds at once instead of waiting for the next tick. The check boxes are not touched here, so
// a call from code alone leaves their marks as they were.
void WEntityList::setFilter(int32_t mode) {
    filter_ = mode;
    refresh();
}

// The mode values also index boxes_, so their numbers must stay 0 to 2.
void WEntityList::onAll(Event*) { setFilter(all); }
void WEntityList::onBound(Event*) { setFilter(bound); }
void WEntityList::onTagged(Event*) { setFilter(tagged); }
