#pragma once
// The description pane: a name line, a modifier line, a description and a
// picture of one rule object (by its id in the rule texts) or one character
// (by its name). The character screen and its pick lists place it beside
// their lists, and it marks among its siblings the select line whose value
// is the id it shows.
#include "morvane/gui/wwindow.h"
#include "morvane/string/string.h"

class WPicture;
class WText;
class WTextList;
class WZEMSelectText;

class WVizDesc : public WWindow {
public:
    static constexpr int32_t paneWidth = 288;
    static constexpr int32_t paneHeight = 180;
    static constexpr int32_t pictureMinWidth = 120;
    static constexpr int32_t pictureMaxWidth = 170;

    // At the position, 288 x 180, empty.
    WVizDesc(WWindow* parent, const Point& position);
    ~WVizDesc() override;

    // The divider, then the children.
    void draw(DrawContext& dc) override;
    bool isTransparent() override { return true; }

    // "name_", "desc_" and "mod_" + id from the rule texts, the picture
    // "gui/viz/" + id.
    void showItem(const String& id);
    // The character texts of the key, no modifier, the picture
    // "gui/char/" + key; the name line shows `shown` when one is given (a
    // name the player typed for a character of that key).
    void showCharacter(const String& key, const String& shown = String());
    // Marks the first sibling select line whose value is the id (the old
    // one unmarked) and shows the id; nothing for the id already shown.
    void select(const String& id);

    WPicture* picture() const { return picture_; }
    WText* nameLine() const { return name_; }
    WTextList* description() const { return description_; }
    WText* modifierLine() const { return modifier_; }
    WZEMSelectText* markedLine() const { return marked_; }
    const String& pictureName() const { return pictureName_; }
    const String& currentId() const { return currentId_; }
    // The description's text as last shown.
    const String& descriptionText() const { return descriptionText_; }
    const Vec3& descriptionColour() const { return descriptionColour_; }

private:
    // A picture name built from data (an id, a player's character name)
    // loads only when it stays inside the data folders.
    void showContent(const String& name, const String& description, const String& modifier,
                     const String& pictureName, bool pictureAllowed);

    WPicture* picture_ = nullptr;
    WText* name_ = nullptr;
    WTextList* description_ = nullptr;
    WText* modifier_ = nullptr;
    WZEMSelectText* marked_ = nullptr;
    String pictureName_;
    String currentId_;
    String descriptionText_;
    Vec3 descriptionColour_;
};
