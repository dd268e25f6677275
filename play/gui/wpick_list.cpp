// The pick lists.
#include "play/gui/wpick_list.h"

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/core/attributes.h"
#include "model/core/game_data.h"
#include "play/gui/wviz_desc.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wpicture.h"

// Runs a small dialog in which the player picks one rule key from a list. The base class builds
// the widgets, and each derived constructor then computes its keys and passes them to setChoices.
// Pressing a row describes it; Done hands the selected key to the virtual setResult, which the
// derived classes use to write into the caller's string. That string is held by reference and must
// outlive the dialog.
WPickList::WPickList(WWindow* parent, const String& title) : WWindow(parent, Rect{0, 0, 0, 0}) {
    background_ = new WPicture(this, Point{0, 0}, String(backgroundName));
    resize(Size{background_->width(), background_->height()});
    // Needs the final size, so it follows the resize. Without a parent the dialog stays at the
    // origin.
    if (parent) moveTo(Point{(parent->width() - width()) / 2, (parent->height() - height()) / 2});
    title_ = new WZEMLargeText(this, Rect{40, 10, 160, 38}, title, 0);
    done_ = new WZEMButton(this, Point{30, 190}, makeCallback(this, &WPickList::onDone),
                           language.guiText.Find(String("genericGui_done")), WZEMButton::small);
    cancel_ = new WZEMButton(this, Point{140, 190}, makeCallback(this, &WPickList::onCancel),
                             language.guiText.Find(String("genericGui_cancel")), WZEMButton::small);
    setKeyButtons(done_, cancel_);
    desc_ = new WVizDesc(this, Point{267, 20});
    list_ = new WZEMListBox(this, Rect{36, 47, 238, 181});
}

WPickList::~WPickList() = default;

void WPickList::setChoices(const std::vector<String>& keys) {
    std::vector<WListItem*> items;
    items.reserve(keys.size());
    for (const String& key : keys) {
        auto* item = new WStdItem(Size{0, rowHeight}, nullptr, language.statNames.Find(String("name_") + key),
                                  makeCallback(this, &WPickList::onItem), Callback(), true, 0, false);
        // The row shows the localized text but carries the bare key, which onItem and onDone read
        // back.
        item->name = key;
        items.push_back(item);
    }
    list_->setItems(items);
    // With no keys there is no first row, so nothing is selected or described.
    if (WListItem* first = list_->itemAt(0)) {
        first->select();
        desc_->showItem(first->name);
    }
}

void WPickList::onItem(Event* event) {
    auto* we = dynamic_cast<WindowEvent*>(event);
    // The event names the pressed row as its window; a null or different event is ignored.
    if (we && we->window) desc_->showItem(we->window->name);
}

void WPickList::onDone(Event*) {
    WListItem* chosen = list_->selectedItem();
    // Without a selection Done does nothing and the dialog stays open.
    if (!chosen) return;
    // Stored before closing, so the key is in place by the time the dialog reports its close code.
    setResult(chosen->name);
    close(closeOk);
}

// Skips setResult, so the caller's string keeps its old value.
void WPickList::onCancel(Event*) { close(closeCancel); }

void WPickList::setResult(const String&) {}

// ---------------------------------------------------------------- WPickRace

WPickRace::WPickRace(WWindow* parent, String& race, bool allRaces)
    : WPickList(parent, language.guiText.Find(String("char_pickRace"))), race_(race) {
    setChoices(allRaces ? gameData.raceNames : gameData.usableRaces);
}

WPickRace::~WPickRace() = default;

void WPickRace::setResult(const String& key) { race_ = key; }

// ---------------------------------------------------------------- WPickPerk

WPickPerk::WPickPerk(WWindow* parent, String& perk, const Attributes& block, int32_t level, bool offerAll)
    : WPickList(parent, language.guiText.Find(String("char_pickPerk"))), perk_(perk) {
    // The attribute block is used only here, to compute the list, and is not kept.
    setChoices(offeredPerks(block, level, offerAll));
}

WPickPerk::~WPickPerk() = default;

void WPickPerk::setResult(const String& key) { perk_ = key; }

std::vector<String> WPickPerk::offeredPerks(const Attributes& block, int32_t level, bool offerAll) {
    std::vector<String> keys;
    // The same number indexes the name table and the rule check, so the two must share one order.
    for (int32_t p = 0; p < Perks::count; ++p)
        if (offerAll || block.canTakePerk(p, level)) keys.push_back(String(Perks::names[p]));
    return keys;
}
