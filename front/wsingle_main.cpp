/*
 * Takes the player from the single-player menu to a running campaign. A menu button loads a
 * campaign into the shared campaign object and, if that works, opens the character selection,
 * which makes a new world and loads the start characters into it as live entities. The story, key,
 * portrait and handle lists run in parallel, with index_ pointing into all of them and selected_
 * holding the entity to play. Select, an accepted New and an accepted Modify all end in
 * startCampaign, which stores that entity before the loaded characters are destroyed. Going back
 * opens the previous screen in the same parent.
 */
#include "front/wsingle_main.h"

#include <algorithm>
#include <string>

#include "model/campaign/campaign.h"
#include "model/text/language.h"
#include "play/widgets/wmisc_gui.h"
#include "model/entity/actor/actor.h"
#include "model/entity/entity.h"
#include "model/entity/entity_registry.h"
#include "model/world/world.h"
#include "front/main_menu.h"
#include "morvane/display/draw_context.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format_manager.h"
#include "morvane/gui/wbackground.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wpicture.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/gui/wtext.h"
#include "morvane/image/image_zar.h"
#include "morvane/style/style_manager.h"
#include "play/gui/wcharacter.h"

namespace {

constexpr Rect screenRect{0, 0, menuScreenWidth, menuScreenHeight};

String guiText(const char* key) { return language.guiText.Find(String(key)); }

std::string stdText(const String& s) { return std::string(s.c_str(), s.length()); }

// The start characters' file names in "entities/start/": plain files whose
// extension is "ent" in any letter case, each once (several search folders
// may list one name), in name order. The blank "new.ent" that New shapes
// into a character is no start character of its own.
std::vector<String> startFiles() {
    // Skips the folder part by pointer arithmetic, so newCharacter has to begin with startFolder:
    // 15 characters off "entities/start/new.ent" leave "new.ent".
    std::string blank = WCharacterSelection::newCharacter + std::string(WCharacterSelection::startFolder).size();
    for (char& c : blank) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    FolderInfo listing;
    fileManager.getFolder(String(WCharacterSelection::startFolder), listing);
    std::vector<std::string> names;
    for (const String& name : listing.names) {
        // The listing's names include folders, so a folder called "old.ent" would otherwise pass
        // as a character.
        if (std::find(listing.folders.begin(), listing.folders.end(), name) != listing.folders.end()) continue;
        String extension;
        FileManager::splitPath(name, nullptr, nullptr, &extension);
        std::string ext = stdText(extension), lower = stdText(name);
        for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        // The lowered copies serve the comparison alone. The name is kept in its own letter case,
        // as it is used to open the file later.
        if (ext == "ent" && lower != blank) names.push_back(stdText(name));
    }
    // unique removes neighbouring equals only, so the names must be sorted first. Names that
    // differ in letter case both stay.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<String> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back(String(n.c_str()));
    return out;
}

// A menu button with no action: drawn greyed, and a press neither clicks
// nor pushes it in, so it looks as inert as it is.
class WInertButton : public WZEMButton {
public:
    WInertButton(WWindow* parent, const Point& position, const String& label, int32_t sizeKind)
        : WZEMButton(parent, position, Callback(), label, sizeKind) {
        setColor(WSingleMain::inertTint);
        if (WText* text = this->label()) text->setColor(WSingleMain::inertTint);
    }
    // Press and release are reported as handled without reaching the base button, which would
    // otherwise show the push.
    bool onMousePress(const Point&, uint8_t, uint16_t) override { return true; }
    bool onMouseRelease(const Point&, uint8_t, uint16_t) override { return true; }
};

// A handle may lead to no entity or to the world's shared null entity; neither must be destroyed,
// so both are passed over.
void destroyInWorld(EntityHandle handle) {
    if (handle.isNull()) return;
    if (Entity* e = handle.getEntity(); e && theWorld && e != theWorld->nullEntity) e->destroy();
}

}  // namespace

// ---------------------------------------------------------------- single-player menu

WSingleMain::WSingleMain(WWindow* menus) : WWindow(menus, screenRect) {
    new WPicture(this, Point{0, 0}, String(picture));
    const struct {
        const char* key;
        Callback onPress;
        bool inert;
    } rows[] = {{"singleMenu_newCampaign", makeCallback(this, &WSingleMain::onNewCampaign), false},
                {"singleMenu_customCampaign", makeCallback(this, &WSingleMain::onCustomCampaign), false},
                {"singleMenu_loadCampaign", Callback(), true},
                {"singleMenu_customMission", Callback(), true},
                {"singleMenu_loadMission", Callback(), true},
                {"singleMenu_back", makeCallback(this, &WSingleMain::onBack), false}};
    int32_t y = 200;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const String label = guiText(rows[i].key);
        WZEMButton* button = rows[i].inert
                                 ? new WInertButton(this, Point{550, y}, label, WZEMButton::big)
                                 : new WZEMButton(this, Point{550, y}, rows[i].onPress, label, WZEMButton::big);
        const int32_t step = button->height() + 6;
        // One empty place before the fourth button.
        y += i == 2 ? 2 * step : step;
    }
}

WSingleMain::~WSingleMain() = default;

// The close code makes no difference: leaving this screen means opening the main menu in the
// shared parent.
void WSingleMain::requestClose(int32_t) {
    if (!canClose()) return;
    if (WWindow* menus = parent()) new WDemoMain(menus);
}

void WSingleMain::onBack(Event*) { requestClose(closeCancel); }

void WSingleMain::onNewCampaign(Event*) {
    // The campaign must be loaded before the selection opens, since startCampaign later stores the
    // character in it. A failure leaves the player on this menu.
    if (!campaign.load(String(standardCampaign))) {
        showErrorBox(this, String("campaign_nostandard"));
        return;
    }
    if (WWindow* menus = parent()) new WCharacterSelection(menus);
}

// Looks up a translated title by the file's base name: "maps/North.cam" gives the key
// "campaign_north". Without an entry the base name is shown in its own letter case, which is why
// the lowering works on a copy.
String WSingleMain::campaignTitle(const String& path) {
    String base;
    FileManager::splitPath(path, nullptr, &base, nullptr);
    String lowered = base;
    const String key = String("campaign_") + lowered.toLower();
    if (language.guiText.contains(key)) return language.guiText.Find(key);
    return base;
}

void WSingleMain::onCustomCampaign(Event*) {
    // Goes in as the place where the dialog starts and comes back as the chosen file. A cancelled
    // dialog leaves the loaded campaign untouched.
    String path(customStart);
    // The campaigns by their titles, inside the campaigns' folder only.
    if (!fileChooseDialog(this, path, String(customTitle), guiText("fileDialog_campaigns"),
                          guiText("fileDialog_campaignKind"), &WSingleMain::campaignTitle))
        return;
    if (!campaign.load(path)) {
        showErrorBox(this, String("campaign_failedload"));
        return;
    }
    if (WWindow* menus = parent()) new WCharacterSelection(menus);
}

// ---------------------------------------------------------------- character selection

WCharacterSelection::WCharacterSelection(WWindow* menus) : WWindow(menus, screenRect) {
    picture_ = RefPtr<ImageZAR>(imageFormatManager.getImage(String(picture)));

    new WZEMButton(this, Point{83, 396}, makeCallback(this, &WCharacterSelection::startCampaign),
                   guiText("charSelectMenu_select"), WZEMButton::medium);
    new WZEMButton(this, Point{83, 524}, makeCallback(this, &WCharacterSelection::onNew),
                   guiText("charSelectMenu_new"), WZEMButton::medium);
    new WZEMButton(this, Point{526, 396}, makeCallback(this, &WCharacterSelection::onModify),
                   guiText("charSelectMenu_modify"), WZEMButton::medium);
    new WZEMButton(this, Point{526, 524}, makeCallback(this, &WCharacterSelection::onBack),
                   guiText("genericGui_back"), WZEMButton::medium);
    new WZEMLargeText(this, Rect{80, 441, 709, 475}, guiText("charSelectMenu_title"), 2);
    new WButton(this, Rect{365, 400, 385, 420}, makeCallback(this, &WCharacterSelection::onPrevious), String("<"));
    new WButton(this, Rect{400, 400, 420, 420}, makeCallback(this, &WCharacterSelection::onNext), String(">"));
    portrait_ = new WAnimation(this, Rect{60, 40, 485, 340}, String());
    Font* font = style() ? style()->consoleFont : nullptr;
    emptyLists_[0] = new WTextList(this, Rect{360, 50, 475, 350}, font);
    emptyLists_[1] = new WTextList(this, Rect{490, 50, 530, 330}, font);
    storyList_ = new WTextList(this, Rect{540, 50, 730, 330}, font);

    // Must come before the loading below, which puts the start characters into this world.
    World::recreate();
    for (const String& file : startFiles()) {
        const EntityHandle handle = EntityRegistry::loadEntityFile(String(startFolder) + file);
        EntityHandle h = handle;
        Entity* e = h.getEntity();
        // A file that gives no entity is skipped before anything is stored, which keeps the
        // parallel lists the same length.
        if (handle.isNull() || !e || e == theWorld->nullEntity) continue;
        // The loaded name is a text key, not a name to show. Story and name are looked up by it,
        // and it is kept in keys_ because the display name is overwritten here and onModify needs
        // the key again.
        const String key = e->displayName;
        stories_.push_back(language.getDesc(key));
        keys_.push_back(key);
        e->displayName = language.getName(key);
        // Its story and portrait stay found by the key in play.
        if (auto* a = dynamic_cast<Actor*>(e)) a->characterKey = key;
        characters_.push_back(handle);
        String base;
        FileManager::splitPath(file, nullptr, &base, nullptr);
        // The portrait lies beside the entity file under the same base name: "anna.ent" goes with
        // "anna.png".
        portraitNames_.push_back(String(startFolder) + base + String(".png"));
    }
    index_ = 0;
    showStory();
}

WCharacterSelection::~WCharacterSelection() = default;

void WCharacterSelection::draw(DrawContext& dc) {
    if (picture_) {
        dc.copyFrom(picture_.get(), Point{0, 0}, nullptr, nullptr);
        return;
    }
    if (Style* s = style()) s->fillRect(dc, Rect{0, 0, width(), height()}, s->panelFace, true);
}

void WCharacterSelection::requestClose(int32_t) {
    if (!canClose()) return;
    if (WWindow* menus = parent()) new WSingleMain(menus);
}

void WCharacterSelection::onBack(Event*) { requestClose(closeCancel); }

// Besides filling the text, this makes the character at index_ the selected one, so it also puts
// the selection back after a cancelled edit. With no characters loaded, selected_ and the portrait
// stay as they are.
void WCharacterSelection::showStory() {
    const bool any = index_ >= 0 && size_t(index_) < characters_.size();
    if (any) selected_ = characters_[size_t(index_)];
    EntityHandle h = selected_;
    Entity* e = h.getEntity();
    String name = e ? e->displayName : String();
    name.toUpper();
    String text("<rgb:0,255,0><Jj>");
    text += name;
    text += "'S STORY:\n\n";
    if (any) text += stories_[size_t(index_)];
    storyText_ = text;
    storyList_->setText(text, 0);
    if (any) portrait_->setImageByName(portraitNames_[size_t(index_)]);
}

void WCharacterSelection::onPrevious(Event*) {
    const int32_t count = int32_t(characters_.size());
    // Wraps from the first character to the last: with three, 0 goes to 2. With none, the count
    // gives -1, which the next line lifts to 0.
    index_ = index_ - 1 < 0 ? count - 1 : index_ - 1;
    if (index_ < 0) index_ = 0;
    showStory();
}

void WCharacterSelection::onNext(Event*) {
    const int32_t count = int32_t(characters_.size());
    // Wraps from the last to the first: with three, 2 goes to 0. An empty list also gives 0.
    index_ = index_ + 1 >= count ? 0 : index_ + 1;
    showStory();
}

// Runs the character sheet modally over a bar along the bottom of the screen. The bar is a window
// of its own that does not end with the sheet, so it is closed by hand whatever the result.
bool WCharacterSelection::editCharacter(EntityHandle character) {
    const RefPtr<ImageZAR> fill(imageFormatManager.getImage(String(creationBar)));
    auto* bar = new WBackground(this, Rect{0, 472, 800, 600}, fill.get());
    auto* screen = new WCharacter(this, character, WCharacter::ModeCreate);
    const int32_t code = screen->doModal();
    bar->close(closeCancel);
    return code == closeOk;
}

// The shown start character stays until the new one is accepted: a
// cancelled creation leaves the list as it was.
void WCharacterSelection::onNew(Event*) {
    const EntityHandle created = EntityRegistry::loadEntityFile(String(newCharacter));
    // Without its file there is nothing to create (the load warned).
    if (created.isNull()) return;
    if (editCharacter(created)) {
        // startCampaign takes its character from selected_, so the new one has to be set there
        // first.
        selected_ = created;
        startCampaign();
        return;
    }
    // The new character was never added to characters_, so the clean-up in startCampaign would not
    // reach it.
    destroyInWorld(created);
    showStory();
}

void WCharacterSelection::onModify(Event*) {
    // The sheet finds the character's story and portrait by its text key;
    // a name the player leaves as it was reads as this screen shows it.
    String shown;
    // The key may be swapped in only if the selected entity really is the one at index_; otherwise
    // it would get another character's key.
    const bool keyed = index_ >= 0 && size_t(index_) < keys_.size() && characters_[size_t(index_)] == selected_;
    EntityHandle h = selected_;
    if (Entity* e = h.getEntity(); keyed && e && e != theWorld->nullEntity) {
        shown = e->displayName;
        e->displayName = keys_[size_t(index_)];
    }
    const bool accepted = editCharacter(selected_);
    h = selected_;
    // The entity is looked up again, as the sheet has run in between. A name still equal to the
    // key was not edited and gets its shown form back: key "hero_anna" becomes "Anna" again, while
    // a typed "Bo" stays.
    if (Entity* e = h.getEntity(); keyed && e && e != theWorld->nullEntity && e->displayName == keys_[size_t(index_)])
        e->displayName = shown;
    if (accepted) {
        startCampaign();
        return;
    }
    showStory();
}

void WCharacterSelection::startCampaign(Event*) {
    // Has to come first: selected_ is usually one of the characters destroyed on the next line.
    campaign.storeEntity(selected_);
    for (EntityHandle character : characters_) destroyInWorld(character);
    // The handles lead nowhere now, so they are dropped, and the lists that run beside them are
    // emptied too.
    characters_.clear();
    stories_.clear();
    keys_.clear();
    portraitNames_.clear();
    // The campaign's Client closes this screen: nothing of it is touched
    // after the start.
    if (WWindow* menus = parent()) startCampaignGame(menus);
}
