/*
 * Fills a pane with the name, modifier line, description and picture of a rule object or a
 * character. showItem() and showCharacter() only look up the texts and build a picture name; both
 * hand over to showContent(), which sets the children and divides the pane's width between
 * description and picture. select() adds the link to a neighbouring list: it moves the mark among
 * the sibling lines, remembers the id and then goes through showItem().
 */
#include "play/gui/wviz_desc.h"

#include <algorithm>

#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/gui/gui_image.h"
#include "morvane/gui/wpicture.h"
#include "morvane/gui/wtext.h"
#include "morvane/image/image_zar.h"
#include "morvane/image/palette.h"
#include "morvane/style/style_manager.h"

namespace {

constexpr Vec3 vizDescBlack{0.0f, 0.0f, 0.0f};
constexpr Vec3 vizDescInitialColour{20.0f / 255, 20.0f / 255, 0.0f};
constexpr Rect vizDescDivider{10, 36, 285, 38};
constexpr uint8_t vizDescDividerAlpha = 180;

// A picture window whose image can change.
class WVizDescPicture : public WPicture {
public:
    WVizDescPicture(WWindow* parent, const Rect& rect) : WPicture(parent, rect, String()) {}
    // Swaps the image only; showContent() sets the visibility and the rectangle itself.
    void setImage(RefPtr<ImageZAR> image) { image_ = std::move(image); }
};

}  // namespace

WVizDesc::WVizDesc(WWindow* parent, const Point& position)
    : WWindow(parent, Rect{position.x, position.y, position.x + paneWidth, position.y + paneHeight}) {
    name_ = new WText(this, Rect{12, 9, 287, 39}, String(), 0);
    modifier_ = new WText(this, Rect{8, 25, 283, 35}, String(), 1);
    picture_ = new WVizDescPicture(this, Rect{146, 47, 284, 172});
    Style* s = style();
    description_ = new WTextList(this, Rect{10, 47, 158, 172}, s ? s->consoleFont : nullptr);
    descriptionColour_ = vizDescInitialColour;
    description_->setTextColor(descriptionColour_, false);
}

WVizDesc::~WVizDesc() = default;

void WVizDesc::draw(DrawContext& dc) {
    dc.rect(vizDescDivider, Color{0, 0, 0, vizDescDividerAlpha}, true, nullptr);
    // Other windows light the cached picture with their own adjustments.
    if (ImageZAR* image = picture_->image())
        if (Palette* palette = image->palette()) palette->resetAdjustments();
}

void WVizDesc::showItem(const String& id) {
    const Dictionary& rules = language.statNames;
    // Few rule objects carry a modifier line: its absence is no missing text.
    const String modKey = String("mod_") + id;
    const String modifier = rules.contains(modKey) ? rules.Find(modKey) : String();
    showContent(rules.Find(String("name_") + id), rules.Find(String("desc_") + id), modifier,
                String("gui/viz/") + id, FileManager::isDataName(id));
}

void WVizDesc::showCharacter(const String& key, const String& shown) {
    showContent(shown.isEmpty() ? language.getName(key) : shown, language.getDesc(key), String(),
                String("gui/char/") + key, FileManager::isDataName(key));
}

void WVizDesc::select(const String& id) {
    // Only select() updates currentId_, so showing something through showItem() or showCharacter()
    // does not change what counts as already shown here.
    if (id == currentId_) return;
    WZEMSelectText* found = nullptr;
    if (WWindow* p = parent()) {
        for (WWindow* c = p->firstChild(); c && !found; c = c->nextSibling()) {
            auto* line = dynamic_cast<WZEMSelectText*>(c);
            if (line && line->valueText() == id) found = line;
        }
    }
    // With no matching line the old mark is removed and marked_ becomes null, yet the id is still
    // shown below.
    if (found != marked_) {
        if (marked_) marked_->setSelected(false);
        if (found) found->setSelected(true);
        marked_ = found;
    }
    currentId_ = id;
    showItem(id);
}

void WVizDesc::showContent(const String& name, const String& description, const String& modifier,
                           const String& pictureName, bool pictureAllowed) {
    pictureName_ = pictureName;
    // The cast holds because the constructor creates picture_ as a WVizDescPicture.
    auto* picture = static_cast<WVizDescPicture*>(picture_);
    RefPtr<ImageZAR> image;
    // The caller has checked the bare id or key, this checks the assembled path; if either fails
    // the image stays null and the picture is hidden.
    if (pictureAllowed && FileManager::isDataName(pictureName)) image = cachedGuiImage(pictureName);
    const int32_t w = image ? image->width() : 0;
    picture->setImage(image);
    if (image) picture->show();
    else picture->hide();
    // An image 130 wide gives a column of 140, from 148 to 288. No image gives 0 + 10, raised to
    // 120, and one 200 wide is held at 170.
    const int32_t pictureWidth = std::clamp(w + 10, pictureMinWidth, pictureMaxWidth);
    const Rect old = picture->rect();
    picture->setRect(Rect{paneWidth - pictureWidth, old.top, paneWidth, old.bottom});
    Style* s = style();
    if (s) name_->setFont(s->tallThinFont);
    name_->setColor(vizDescBlack);
    name_->setText(name);
    const Rect d = description_->rect();
    // Worked out from the fixed left edge and the pane's width, not from the old right edge, so
    // repeated calls do not make the description drift.
    description_->setRect(Rect{d.left, d.top, d.left + paneWidth - pictureWidth + 5, d.bottom});
    descriptionColour_ = vizDescBlack;
    description_->setTextColor(descriptionColour_, false);
    descriptionText_ = description;
    description_->setText(description, 0);
    if (s) modifier_->setFont(s->consoleFont);
    modifier_->setColor(vizDescBlack);
    modifier_->setText(modifier);
    invalidate();
}
