#pragma once
// Named profiling sections. A section is a function-local static inside the
// operation it times. Sections nest: while an inner one runs the outer one is
// not charged, so each accumulates its own exclusive time in counter ticks.
// Profiling is off until Profile::enable; while off, nothing is timed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "morvane/string/string.h"

class File;

// The switch: non-zero while profiling is enabled.
extern uint8_t profilingOn;

// The high-resolution counter the sections are timed with.
uint64_t readTimestampCounter();
// Replaces the counter's source (tests drive it); null restores the
// processor's counter.
void setTimestampSource(uint64_t (*source)());

class Profile {
public:
    explicit Profile(const char* name, bool hidden = false);
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
    // Unlinks the section from the global list (and from the section stack,
    // should it still be running).
    virtual ~Profile();

    // Charges the running section up to now and pushes this one. Callers
    // test shouldRun() first.
    void start();
    // Pops this section, charging it, and restarts the one under it. Stopping
    // a section that is not the innermost, or with nothing running, is fatal.
    void stop();
    void stopIfEnabled() {
        if (shouldRun()) stop();
    }
    bool shouldRun() const { return profilingOn && enabled; }

    // Controller: enable resets the measurement and counts up; disable counts
    // down; profiling is on while the count is above 0.
    static void enable();
    static void disable();
    static int32_t enableCount();
    // Restarts the measurement: every section's clocks become 0.
    static void reset();
    // averaged = (averaged + clocks) / 2, then clocks = 0, for every section.
    static void average();
    // Writes the report of every visible section, largest first. True.
    static bool report(File& file);
    // Every visible section in report order.
    static void sortedSections(std::vector<Profile*>& sections);
    // Writes the report into a file opened for writing through the report
    // file opener (the file manager's); false when no file could be opened.
    // The file is released.
    static bool writeReport(const char* fileName);
    // Writes the report into the file and releases it; false for null.
    static bool writeReport(File* file);
    // How writeReport opens a file by name; null goes back to the file
    // manager's open for writing, which is what the program uses.
    using FileOpener = File* (*)(const char* fileName);
    static void setReportFileOpener(FileOpener opener);
    // Number of sections currently running (the depth of the stack).
    static size_t runningCount();

    uint8_t enabled = 1;
    String name;
    uint64_t clocks = 0;
    uint64_t averaged = 0;
    float share = 0.0f;
    uint8_t hidden = 0;

private:
    friend struct ProfileList;
    Profile* prev_ = nullptr;
    Profile* next_ = nullptr;
};

// Times a scope with a section. Stops only what it started, so switching
// profiling on or off inside the scope leaves the section stack balanced.
class ProfileScope {
public:
    explicit ProfileScope(Profile& profile) : profile_(profile), started_(profile.shouldRun()) {
        if (started_) profile_.start();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;
    ~ProfileScope() { close(); }
    // Ends the section before the end of the scope.
    void close() {
        if (started_) {
            started_ = false;
            profile_.stop();
        }
    }

private:
    Profile& profile_;
    bool started_;
};
