/*
 * Keeps the squad as a list of entity file paths and shows it in a list box that is rebuilt after
 * each change. Add and Del edit the paths and call refreshList; the entity files themselves are
 * only touched by Done, which hands each path to the campaign and then reports ready. The window
 * stays open after that until onGameStart closes it, or Exit cancels.
 */
#include "front/wsquad_setup.h"

#include <algorithm>

#include "model/campaign/campaign.h"
#include "model/world/world.h"
#include "morvane/gui/wbutton.h"
#include "morvane/gui/wlist_box.h"
#include "morvane/gui/wstd_dialogs.h"
#include "morvane/style/style_manager.h"

WSquadSetup::WSquadSetup(Client* owner, Server* local)
    : Client::ClientWindow(owner, Rect{0, 0, 800, 600}), client(owner), server(local) {
    new WButton(this, Rect{10, 10, 200, 30}, makeCallback(this, &WSquadSetup::onExit), String("Exit"));
    new WButton(this, Rect{10, 40, 200, 60}, makeCallback(this, &WSquadSetup::onDone), String("Done"));
    new WButton(this, Rect{10, 70, 200, 90}, makeCallback(this, &WSquadSetup::onAdd), String("Add"));
    new WButton(this, Rect{10, 100, 200, 120}, makeCallback(this, &WSquadSetup::onDelete), String("Del"));
    list_ = new WListBox(this, Rect{10, 140, 400, 300});
    // refreshList uses list_, so the list box has to exist before the first fill.
    for (const char* member : defaultMembers) members_.push_back(String(member));
    refreshList();
}

WSquadSetup::~WSquadSetup() = default;

String& WSquadSetup::dialogPath() {
    static String path("User/char/.ent");
    return path;
}

void WSquadSetup::draw(DrawContext& dc) {
    if (Style* s = style()) s->fillRect(dc, Rect{0, 0, width(), height()}, Vec3{0.5f, 0.5f, 0.5f}, true);
}

void WSquadSetup::onGameStart() { requestClose(closeOk); }

void WSquadSetup::refreshList() {
    std::vector<WListItem*> lines;
    lines.reserve(members_.size());
    for (const String& member : members_)
        lines.push_back(new WStdItem(Size{0, rowHeight}, nullptr, member, Callback(), Callback()));
    const int32_t selected = list_->selectedIndex() < 0 ? 0 : list_->selectedIndex();
    list_->setItems(lines);
    if (!members_.empty()) list_->selectIndex(std::min(selected, int32_t(members_.size()) - 1), false);
}

void WSquadSetup::onAdd(Event*) {
    if (members_.size() >= maxMembers) {
        World::print("maximum of 6 actors per squad");
        return;
    }
    // A reference to the static path, so the choice made here is where the next dialog starts.
    String& path = dialogPath();
    if (!fileOpenDialog(this, path, String(dialogTitle))) return;
    members_.push_back(path);
    refreshList();
}

void WSquadSetup::onDelete(Event*) {
    const int32_t index = list_->selectedIndex();
    if (index < 0 || size_t(index) >= members_.size()) return;
    // Later members move up one, so the same index then selects the member that followed.
    members_.erase(members_.begin() + index);
    refreshList();
}

// A second Done while the start is awaited would carry every member again.
void WSquadSetup::onDone(Event*) {
    if (readySent_) return;
    readySent_ = 1;
    for (const String& member : members_) campaign.carryEntityFile(member);
    client->sendReady();
}

void WSquadSetup::onExit(Event*) { requestClose(closeCancel); }
