// Game cursor entries: the bytes read as one cursor value, then as a whole
// "gui/cursors.cfg" through GameCursors::create over a memory device that
// holds the generated cursor pictures. Every cursor made has its picture,
// and the set empties again.
#include <string>
#include <vector>

#include "play/widgets/wmisc_gui.h"
#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/memory_device.h"
#include "morvane/display/cursor.h"
#include "morvane/file/file_manager.h"
#include "morvane/format/format-zar.h"
#include "morvane/format/format_manager.h"
#include "morvane/style/style_manager.h"
#include "tools/gui_data.h"

namespace fuzz_cursor_entry {

namespace {

struct Picture {
    String name;
    std::string bytes;
};

// The generated cursor pictures, encoded once.
const std::vector<Picture>& pictures() {
    // Built at the first call and kept, so later inputs reuse the encoded bytes; an artwork that
    // cannot be made into a ZAR is left out.
    static const std::vector<Picture> list = [] {
        std::vector<Picture> out;
        for (const gui_data::Artwork& a : gui_data::cursorArtwork()) {
            RefPtr<ImageZAR> zar(ImageZAR::create(gui_data::paint(a).get(), false));
            if (!zar) continue;
            RefPtr<StringFile> file(new StringFile);
            {
                BOStream out(file.get());
                zar->write(out);
            }
            out.push_back({String(a.file.c_str()), tool_files::bytesOf(file.get())});
        }
        return out;
    }();
    return list;
}

// The picture manager reads ZAR files by name.
void registerZar() {
    // Called for each input while the manager outlives them, so a ZAR device already there ends
    // the call; without the check the devices would pile up.
    std::vector<ImageFormatDevice*> devices;
    imageFormatManager.getDevices(devices);
    for (ImageFormatDevice* d : devices)
        if (dynamic_cast<ZARFormat*>(d)) return;
    ImageFormatDevice* zar = new ZARFormat;
    imageFormatManager.addDevice(zar);
    zar->release();
}

// A null cursor passes, since an entry may be refused; one that was made must have a picture of at
// least 1 by 1.
void checkCursor(Cursor* c) {
    if (!c) return;
    FUZZ_CHECK(c->image() != nullptr);
    FUZZ_CHECK(c->image()->width() >= 1 && c->image()->height() >= 1);
}

}  // namespace

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return;
    QuietWarnings quiet;
    registerZar();
    MemoryFileDevice* files = new MemoryFileDevice;
    for (const Picture& p : pictures())
        files->add(p.name, reinterpret_cast<const uint8_t*>(p.bytes.data()), p.bytes.size());
    files->add(String(GameCursors::fileName), data, size);
    {
        MountedFiles mounted(files);
        // The flag belongs to the global manager: it is forced on while the files are mounted and
        // put back before the mount ends.
        const bool fileManagerWasCreated = fileManager.isCreated();
        fileManager.setCreated(true);

        // The input need not end in a zero byte, so its length goes with it.
        Cursor* one = readCursor(String(reinterpret_cast<const char*>(data), uint32_t(size)));
        checkCursor(one);
        if (one) one->release();

        GameCursors set;
        set.create();
        for (Cursor* c : set.all()) checkCursor(c);
        // The set gives up its own cursors here, whereas the single one above is released by hand.
        set.destroy();
        for (Cursor* c : set.all()) FUZZ_CHECK(c == nullptr);

        fileManager.setCreated(fileManagerWasCreated);
    }
    files->release();
    // Cleared so that the next input does not meet pictures cached during this one.
    imageFormatManager.cache().clear();
}

std::vector<std::string> seeds() {
    // The entries without a key suit readCursor, the others the whole file. 99999999999 is beyond
    // a 32-bit integer, and the last text ends inside an open brace.
    return {gui_data::cursorText(),
            "cursor_move = {Cursor(\"gui/cursors/game/move\",Point(3,4))}\n",
            "cursor_move = {Cursor(gui/cursors/game/move,Point(3,4))}\n",
            "cursor_move = {Cursor(\"gui/cursors/game/none\",Point(3,4))}\n",
            "Cursor(\"gui/cursors/game/drag\", Point(4, 5))",
            "Cursor(gui/cursors/game/drag , Point(-4, 99999999999))",
            "cursor_hand = {Cursor(\"gui/cursors/game/hand\"\ncursor_skill = {"};
}

}  // namespace fuzz_cursor_entry
