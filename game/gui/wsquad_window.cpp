/*
 * Shows the squad as a set of slots, each with a portrait, a name button and a text button, over a
 * background picture. The constructor builds these controls without places or names; layoutRows
 * then reads the player's members and places, labels and shows or hides them. It creates no
 * controls, so it can run again when the members change. A separate selection window may be built
 * on the same parent.
 */
#include "game/gui/wsquad_window.h"

#include "common/language.h"
#include "common/wmisc_gui.h"
#include "game/entity/entity.h"
#include "game/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/gui_image.h"
#include "morvane/gui/wbackground.h"
#include "morvane/style/style_manager.h"

// WSquadSelectionWindow

WSquadSelectionWindow::WSquadSelectionWindow(WWindow* parent, int32_t, Player*)
    : WWindow(parent, Rect{0, 0, 600, 472}), picture_(cachedGuiImage(String(pictureName))) {
    inputFlags |= mouseTransparent;
    if (picture_) resize(picture_->size());
}

WSquadSelectionWindow::~WSquadSelectionWindow() = default;

// WSquadWindow

WSquadWindow::WSquadWindow(WWindow* parent, int32_t mode, Player* player, int32_t withSelection)
    : WWindow(parent, Rect{600, 0, 800, 472}), picture_(cachedGuiImage(String(pictureName))), mode_(mode),
      withSelection_(withSelection), player_(player) {
    // The rectangle given to the base class stays only when there is no picture.
    if (picture_) resize(picture_->size());
    Style* s = style();
    const Vec3 yellow = s ? s->buttonYellow : Vec3{0.768f, 0.627f, 0.156f};
    const Callback cancel = makeCallback(this, &WWindow::closeWithCancel);
    const char* keys[2] = {"editor100", "editor102"};
    for (size_t i = 0; i < 2; ++i)
        cancel_[i] = new WButton(this, cancelPlaces[i], cancel, s ? s->largeFont : nullptr,
                                 language.guiText.Find(String(keys[i])), false, yellow, 0, false);
    for (int32_t slot = 0; slot < slotCount; ++slot) {
        const size_t i = size_t(slot);
        portraits_[i] = new WAnimation(this, Rect{}, String());
        nameButtons_[i] = new WZEMButton(this, Point{0, 0}, Callback(), String(), WZEMButton::big);
        textButtons_[i] = new WButton(this, Rect{}, Callback(), s ? s->liteFont : nullptr, String(), true,
                                      Vec3{0.0f, 0.0f, 0.0f}, 2, false);
        textButtons_[i]->id = slot;
    }
    // Must follow the loop: layoutRows uses the three controls of each slot without testing them.
    layoutRows();
    // A withSelection of 0 is the value that builds the second window, and a parent is needed to
    // hold it.
    if (withSelection_ == 0 && parent) selection_ = new WSquadSelectionWindow(parent, mode_, player_);
}

WSquadWindow::~WSquadWindow() = default;

void WSquadWindow::draw(DrawContext& dc) {
    if (picture_) dc.copyFrom(picture_.get(), Point{0, 0}, nullptr, nullptr);
}

void WSquadWindow::layoutRows() {
    for (int32_t slot = 0; slot < slotCount; ++slot) {
        const size_t i = size_t(slot);
        String name;
        if (player_) {
            EntityHandle member = player_->getMember(uint32_t(slot));
            if (Entity* e = member.getEntity()) name = e->displayName;
        }
        // Set before the file name is built, so a slot with no member, or with an unnamed one,
        // looks for a portrait under this text too.
        if (name.isEmpty()) name = "Not Loaded";
        const SlotPlace p = slotPlace(slot);
        // The name can come from a player's own character file: one that
        // leaves the portrait folder opens nothing.
        const String file = String(portraitFolder) + name + ".zar";
        RefPtr<ImageZAR> face = FileManager::isDataName(file) ? cachedGuiImage(file) : RefPtr<ImageZAR>();
        WAnimation* portrait = portraits_[i];
        if (face) {
            portrait->setRect(Rect{p.x, p.top, p.v + 122, p.top + 112});
            portrait->setImageShared(face.get());
            portrait->show();
        } else {
            portrait->setRect(Rect{p.x, p.top, p.v + 136, p.top + 130});
            portrait->hide();
        }
        // Offsets count from the slot's top: with p.top at 100 a shown portrait spans 100 to 212,
        // the name 216 to 231 and the text button 244 to 264.
        nameButtons_[i]->setRect(Rect{p.x, p.top + 116, p.v + 124, p.top + 131});
        nameButtons_[i]->label()->setText(name);
        textButtons_[i]->setRect(Rect{p.x, p.top + 144, p.v + 136, p.top + 164});
    }
}
