#include "play/gui/wsquad_window.h"

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity.h"
#include "model/world/world.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/font/font.h"
#include "morvane/gui/wtext.h"
#include "morvane/gui/gui_image.h"
#include "morvane/gui/wbackground.h"
#include "morvane/style/style_manager.h"

namespace {

// The dark plate a roster name lies on: under the button's label, over the
// big face's badge corner, all a 15-pixel row shows of that face.
class NamePlate : public WWindow {
public:
    explicit NamePlate(WWindow* button) : WWindow(nullptr, Rect{0, 0, button->width(), button->height()}) {
        button->addChild(this, true);
        inputFlags |= mouseTransparent;
    }
    void draw(DrawContext& dc) override {
        if (Style* s = style()) s->fillRect(dc, Rect{0, 0, width(), height()}, Vec3{0.09f, 0.10f, 0.12f}, true);
    }
    bool isTransparent() override { return false; }
};

}  // namespace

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
        namePlates_[i] = new NamePlate(nameButtons_[i]);
        textButtons_[i] = new WButton(this, Rect{}, Callback(), s ? s->liteFont : nullptr, String(), true,
                                      Vec3{0.0f, 0.0f, 0.0f}, 2, false);
        textButtons_[i]->id = slot;
        // Without a caption or an action it would only be a blank bar, and
        // the rows' pitch has no room for it: it lay over the next row.
        textButtons_[i]->hide();
    }
    layoutRows();
    if (withSelection_ == 0 && parent) selection_ = new WSquadSelectionWindow(parent, mode_, player_);
}

WSquadWindow::~WSquadWindow() = default;

void WSquadWindow::draw(DrawContext& dc) {
    if (picture_) dc.copyFrom(picture_.get(), Point{0, 0}, nullptr, nullptr);
}

String WSquadWindow::fittedName(const String& name, Font* font, int32_t width) {
    if (!font) return name;
    auto widthOf = [font](const std::string& text) {
        Size size{0, 0};
        font->textSize(&size, String(text.c_str()));
        return size.width;
    };
    std::string text(name.c_str());
    if (widthOf(text) <= width) return name;
    while (!text.empty() && widthOf(text + "...") > width) text.pop_back();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return String((text + "...").c_str());
}

void WSquadWindow::layoutRows() {
    Style* s = style();
    for (int32_t slot = 0; slot < slotCount; ++slot) {
        const size_t i = size_t(slot);
        String name, key;
        if (player_) {
            EntityHandle member = player_->getMember(uint32_t(slot));
            if (Entity* e = member.getEntity()) name = e->displayName, key = characterKeyOf(*e);
        }
        if (name.isEmpty()) name = key = "Not Loaded";
        // The portrait goes by the character's key, whatever its name; the
        // key can come from a player's own character file: one that leaves
        // the portrait folder opens nothing.
        const String file = String(portraitFolder) + key + ".zar";
        RefPtr<ImageZAR> face = FileManager::isDataName(file) ? cachedGuiImage(file) : RefPtr<ImageZAR>();
        WAnimation* portrait = portraits_[i];
        if (face) {
            portrait->setRect(portraitBox(slot));
            portrait->setImageShared(face.get());
            portrait->show();
        } else {
            portrait->setRect(hiddenPortraitBox(slot));
            portrait->hide();
        }
        // A big button's label stands right of its 57-pixel badge, in the
        // large font: in the 15-pixel row the name fills the button's box
        // instead, in the lite font, on a dark plate over the badge.
        const Rect box = nameBox(slot);
        WZEMButton* button = nameButtons_[i];
        button->setRect(box);
        WText* label = button->label();
        Font* font = s ? s->liteFont : nullptr;
        if (font) label->setFont(font);
        label->setRect(Rect{0, 0, box.width(), box.height()});
        namePlates_[i]->setRect(Rect{0, 0, box.width(), box.height()});
        label->setJustification(2);
        // The member's own name, as the squad's tabs show it.
        const String shown = player_ && name != String("Not Loaded") ? language.getName(name) : name;
        label->setText(fittedName(shown, font, box.width() - 4));
        textButtons_[i]->setRect(textButtonBox(slot));
    }
}
