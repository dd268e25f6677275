#pragma once
// The data check: runs the tour's steps over a mounted set and collects
// every name the program asked for and did not get: files no folder of the
// set served (a recording device asked last), text keys no table held (the
// tables' miss listener) and warnings nobody excused.
#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "model/text/language.h"
#include "model/world/world.h"
#include "morvane/file/file_device.h"
#include "morvane/file/file_manager.h"
#include "morvane/string/dictionary.h"
#include "support/demo_data.h"
#include "support/warning_capture.h"

namespace data_check {

// A file device asked after every folder of the set: it serves nothing
// and writes down every name opened for reading that reached it.
class RecordingDevice : public FileDevice {
public:
    String className() const override { return String("RecordingDevice"); }
    File* open(const String& name, uint32_t flags) override {
        if ((flags & FILE_READ) && onOpen) onOpen(std::string(name.c_str()));
        return nullptr;
    }
    std::function<void(const std::string&)> onOpen;
};

// A name missing from the set, the step that asked for it, and what it is.
struct Miss {
    std::string step;
    std::string what;  // "file" or the text table's name
    std::string name;
    friend bool operator==(const Miss&, const Miss&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Miss& m) {
    return out << m.step << ": " << m.what << " " << m.name;
}

inline std::string describe(const std::vector<Miss>& misses) {
    std::string out;
    for (const Miss& m : misses) out += "  " + m.step + ": " + m.what + " " + m.name + "\n";
    return out;
}

// A file the program treats as optional, or a warning a step is known to
// give, with the reason it is excused.
struct Excuse {
    const char* text;
    const char* reason;
};

inline const std::vector<Excuse>& optionalFiles() {
    static const std::vector<Excuse> list = {
        {"zem.cfg", "the options file: none before the first save of the options"},
        {"user/save/quick_save.sav", "the quick save: none before the first quick save"},
        {"test.txt", "the plot window's rectangles: a developer's own file, none in a set"},
        {"gui/character/character pictures/not loaded.zar",
         "the roster's empty slot: its placeholder name has no portrait, and the slot shows none"},
    };
    return list;
}

inline const std::vector<Excuse>& expectedWarnings() {
    static const std::vector<Excuse> list = {
        {"Hey! I still wanna fight!",
         "a death in turn-based combat asks the World to end it; a brain that still has a target says no"},
        {"Immobile attacker not allowed?!",
         "a blast lands after its thrower went down (a squad carried hurt into the next mission, no longer "
         "healed at its start by the campaign's hours): the blast's chance is still asked for the thrower"},
    };
    return list;
}

class Check : public DictionaryMissListener {
public:
    explicit Check(const demo_data_test::MountedSet& set) : set_(set) {
        recorder_ = new RecordingDevice;
        recorder_->onOpen = [this](const std::string& name) { fileMissed(name); };
        watcher_ = new RecordingDevice;
        watcher_->onOpen = [this](const std::string& name) { asked_.insert(lower(name)); };
        language.setMissListener(this);
    }
    ~Check() override {
        language.setMissListener(nullptr);
        fileManager.removeDevice(recorder_);
        fileManager.removeDevice(watcher_);
        recorder_->release();
        watcher_->release();
    }
    Check(const Check&) = delete;
    Check& operator=(const Check&) = delete;

    // Mounts the set again with the recorder last (code under test may
    // have set its own search path), then runs the step.
    void run(const std::string& step, const std::function<void()>& body) {
        step_ = step;
        mount();
        body();
        mount();
        for (const std::string& line : warnings_.all()) {
            if (excusedWarning(line)) continue;
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            misses_.push_back({step_, "warning", text});
        }
        warnings_.clear();
    }

    // Everything missing, with the excused names taken out. A missing file
    // or key is reported once, under the first step that asked for it:
    // later steps that build the same windows ask again.
    std::vector<Miss> misses() const {
        std::vector<Miss> out;
        for (const Miss& m : misses_) {
            if (m.what == "file" && (excusedFile(m.name) || otherTryOfAMissedPicture(m))) continue;
            const bool seen = std::any_of(out.begin(), out.end(), [&](const Miss& o) {
                return o == m || (m.what != "warning" && o.what == m.what && o.name == m.name);
            });
            if (!seen) out.push_back(m);
        }
        return out;
    }

    // The files of the manifest text no step opened (not a failure: the
    // set stays lean when this list is read).
    std::vector<std::string> unasked(const std::string& manifest) const {
        std::vector<std::string> out;
        size_t from = 0;
        while (from < manifest.size()) {
            size_t end = manifest.find('\n', from);
            if (end == std::string::npos) end = manifest.size();
            const std::string line = manifest.substr(from, end - from);
            from = end + 1;
            // "name size crc": the name may hold blanks.
            const size_t crc = line.rfind(' ');
            const size_t size = crc == std::string::npos ? crc : line.rfind(' ', crc - 1);
            if (size == std::string::npos) continue;
            const std::string name = line.substr(0, size);
            if (!asked_.count(lower(name))) out.push_back(name);
        }
        return out;
    }

    void missed(const Dictionary& table, const String& key) override {
        misses_.push_back({step_, tableName(table), std::string(key.c_str())});
    }

private:
    static std::string lower(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return s;
    }

    // The set's devices between a watcher asked first (every name opened)
    // and the recorder asked last (every name no folder served).
    void mount() {
        set_.mount();
        std::vector<FileDevice*> devices;
        fileManager.getDevices(devices);
        for (FileDevice* d : devices) d->addRef();
        for (FileDevice* d : devices) fileManager.removeDevice(d);
        fileManager.addDevice(watcher_);
        for (FileDevice* d : devices) {
            fileManager.addDevice(d);
            d->release();
        }
        fileManager.addDevice(recorder_);
    }

    void fileMissed(const std::string& name) { misses_.push_back({step_, "file", name}); }

    // A picture found nowhere is reported once, as the ".zar" file the set
    // would hold: the bare name and the ".png" the image rule also tries
    // in the same step are left out.
    bool otherTryOfAMissedPicture(const Miss& m) const {
        auto missed = [&](const std::string& name) {
            return std::find(misses_.begin(), misses_.end(), Miss{m.step, "file", name}) != misses_.end();
        };
        const std::string png = ".png", zar = ".zar";
        auto endsWith = [&](const std::string& tail) {
            return m.name.size() > tail.size() && m.name.compare(m.name.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (endsWith(png)) return missed(m.name.substr(0, m.name.size() - png.size()) + ".zar");
        // A name with its own extension is tried as given first: "X.zar"
        // then stands for "X.zar.zar".
        if (endsWith(zar)) {
            const std::string given = m.name.substr(0, m.name.size() - zar.size());
            const size_t dot = given.rfind('.');
            if (dot != std::string::npos && given.find('/', dot) == std::string::npos && missed(given)) return true;
        }
        return missed(m.name + ".zar");
    }

    static std::string tableName(const Dictionary& t) {
        const std::pair<const Dictionary*, const char*> tables[] = {
            {&language.guiText, "gui/gui_text.txt"},       {&language.helpText, "gui/help_text.txt"},
            {&language.reasonText, "game/reason.txt"},     {&language.combatText, "game/combat.txt"},
            {&language.characterText, "game/characters.txt"}, {&language.itemText, "game/items.txt"},
            {&language.ammoText, "game/ammo.txt"},         {&language.weaponText, "game/weapon.txt"},
            {&language.statNames, "statistic names"},      {&language.badWords, "game/badwords.txt"}};
        for (const auto& [table, name] : tables)
            if (&t == table) return std::string("text key (") + name + ")";
        if (theWorld && &t == &theWorld->speechTexts)
            return "text key (" + std::string(theWorld->speechFile.c_str()) + ")";
        return "text key (error texts)";
    }

    bool excusedFile(const std::string& name) const {
        const std::string n = lower(name);
        // The user folder: nothing there is part of the set.
        if (n.rfind("/c:/", 0) == 0 || n.rfind("c:/", 0) == 0) return true;
        for (const Excuse& e : optionalFiles())
            if (n == e.text) return true;
        // The image rule: a name without its ".zar" or ".png" is tried first.
        for (const char* ext : {".zar", ".png"})
            if (fileManager.exists(String((name + ext).c_str()))) return true;
        return false;
    }

    static bool excusedWarning(const std::string& line) {
        for (const Excuse& e : expectedWarnings())
            if (line.find(e.text) != std::string::npos) return true;
        return false;
    }

    const demo_data_test::MountedSet& set_;
    RecordingDevice* recorder_ = nullptr;
    RecordingDevice* watcher_ = nullptr;
    std::set<std::string> asked_;
    std::string step_;
    std::vector<Miss> misses_;
    WarningCapture warnings_;
};

}  // namespace data_check
