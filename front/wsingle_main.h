#pragma once
// The single-player road: the single-player menu, which loads the standard
// or a custom campaign, and the character selection, where the player
// takes a start character as it is, modifies it or creates a new one, and
// then starts the campaign. Both are menu screens of the menu manager.
#include <cstdint>
#include <vector>

#include "model/world/entity_handle.h"
#include "morvane/core/refcount.h"
#include "morvane/gui/wwindow.h"

class ImageZAR;
class WAnimation;
class WTextList;

class WSingleMain : public WWindow {
public:
    static constexpr const char* picture = "gui/back/title_screen.jpg";
    static constexpr const char* standardCampaign = "campaigns/demo2.cam";
    static constexpr const char* customTitle = "Select Custom Campaign";
    static constexpr const char* customStart = "campaigns/.cam";
    // The face and label tint of the three buttons that have no action.
    static constexpr Vec3 inertTint{0.45f, 0.45f, 0.45f};

    // Becomes the menu manager's screen: the title picture and six big
    // buttons at x = 550.
    explicit WSingleMain(WWindow* menus);
    ~WSingleMain() override;

    // The title screen replaces it when it may close.
    void requestClose(int32_t code) override;

    void onNewCampaign(Event* event);
    void onCustomCampaign(Event* event);
    // A campaign file's title for the player: its "campaign_<base>" text,
    // else its base name.
    static String campaignTitle(const String& path);
    void onBack(Event* event);
};

class WCharacterSelection : public WWindow {
public:
    static constexpr const char* picture = "gui/back/sel_char";
    static constexpr const char* startFolder = "entities/start/";
    static constexpr const char* newCharacter = "entities/start/new.ent";
    static constexpr const char* creationBar = "gui/back/game_bar_fill.png";

    // Becomes the menu manager's screen, recreates the World and loads the
    // start characters in name order, showing the first.
    explicit WCharacterSelection(WWindow* menus);
    ~WCharacterSelection() override;

    // The picture, or the style's panel face without one.
    void draw(DrawContext& dc) override;
    // The single-player menu replaces it when it may close.
    void requestClose(int32_t code) override;

    // Shows the character of the current index: its story and portrait.
    void showStory();
    void onPrevious(Event* event);
    void onNext(Event* event);
    // A new character from "new.ent" on the character screen; the start
    // characters stay as they are until the creation is accepted.
    void onNew(Event* event);
    // The shown character on the character screen.
    void onModify(Event* event);
    void onBack(Event* event);
    // The selected character goes to the campaign's carried entities, the
    // other start characters leave the World, and the campaign plays; the
    // title screen follows. The screen is gone when this returns.
    void startCampaign(Event* event = nullptr);

    EntityHandle selected() const { return selected_; }
    const std::vector<EntityHandle>& characters() const { return characters_; }
    const std::vector<String>& portraitNames() const { return portraitNames_; }
    int32_t currentIndex() const { return index_; }
    WTextList* storyList() const { return storyList_; }
    // The marked-up text the story list was last given.
    const String& storyText() const { return storyText_; }
    WAnimation* portrait() const { return portrait_; }
    ImageZAR* backgroundPicture() const { return picture_.get(); }

private:
    // Runs the character screen in creation mode over this screen for the
    // character; true when it was accepted.
    bool editCharacter(EntityHandle character);

    EntityHandle selected_;
    std::vector<EntityHandle> characters_;
    // The story of each start character (its "desc_" text).
    std::vector<String> stories_;
    // Each start character's text key, which this screen shows as its name.
    std::vector<String> keys_;
    int32_t index_ = 0;
    WTextList* storyList_ = nullptr;
    String storyText_;
    WAnimation* portrait_ = nullptr;
    std::vector<String> portraitNames_;
    WTextList* emptyLists_[2] = {};
    RefPtr<ImageZAR> picture_;
};
