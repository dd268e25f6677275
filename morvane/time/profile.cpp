/*
 * Charges counter ticks to named sections kept on one global linked list, while a stack of the
 * running ones decides which is charged. start and stop move the charge between the top two
 * records, so that a section collects only the time no inner one took. report first brings the
 * innermost running section up to date, then turns the clocks into shares of the visible total and
 * prints them in the order sortedSections gives. The list, the stack and the enable count are
 * shared without locking.
 */
#include "morvane/time/profile.h"

#include <algorithm>

#include "morvane/core/log.h"
#include "morvane/file/file.h"
#include "morvane/file/file_manager.h"
#include "platform/ticks.h"

// Mirrors profiling.count > 0; enable and disable rewrite it, so that shouldRun has only a byte to
// test.
constinit uint8_t profilingOn = 0;

// The global list of sections, created with the first and freed with the
// last.
struct ProfileList {
    Profile* head = nullptr;
    Profile* tail = nullptr;

    // Adding at the tail keeps creation order, which the stable sort in sortedSections relies on.
    void append(Profile* p) {
        p->prev_ = tail;
        p->next_ = nullptr;
        (tail ? tail->next_ : head) = p;
        tail = p;
    }
    // A section without a neighbour on one side is that end of the list, so head or tail takes
    // over the link instead.
    void unlink(Profile* p) {
        (p->prev_ ? p->prev_->next_ : head) = p->next_;
        (p->next_ ? p->next_->prev_ : tail) = p->prev_;
        p->prev_ = p->next_ = nullptr;
    }
    template <class Fn>
    static void forEach(Fn fn);
};

namespace {

using TimestampSource = uint64_t (*)();
constinit TimestampSource timestampSource = &platform::readCycleCounter;
constinit ProfileList* profileList = nullptr;

struct StackRecord {
    uint64_t start;
    Profile* profile;
};

// Never destroyed: sections unlink themselves from it during static
// destruction.
std::vector<StackRecord>& sectionStack() {
    static auto* stack = new std::vector<StackRecord>();
    return *stack;
}

struct Profiling {
    uint64_t resetClock = 0;
    double total = 0.0;
    int32_t count = 0;
};
constinit Profiling profiling;

// The reset clock is read at static initialisation.
[[maybe_unused]] const bool resetClockRead = (profiling.resetClock = readTimestampCounter(), true);

bool reportOrder(const Profile* a, const Profile* b) { return a->clocks > b->clocks; }

}  // namespace

// Does nothing before the first section exists. The next link is read after fn returns, so fn must
// not delete or unlink the section it is given.
template <class Fn>
void ProfileList::forEach(Fn fn) {
    if (!profileList) return;
    for (Profile* p = profileList->head; p; p = p->next_) fn(p);
}

uint64_t readTimestampCounter() { return timestampSource(); }

void setTimestampSource(uint64_t (*source)()) { timestampSource = source ? source : &platform::readCycleCounter; }

Profile::Profile(const char* sectionName, bool hiddenSection)
    : name(sectionName ? sectionName : ""), hidden(hiddenSection ? 1 : 0) {
    if (!profileList) profileList = new ProfileList();
    profileList->append(this);
}

Profile::~Profile() {
    auto& stack = sectionStack();
    stack.erase(std::remove_if(stack.begin(), stack.end(), [this](const StackRecord& r) { return r.profile == this; }),
                stack.end());
    if (!profileList) return;
    profileList->unlink(this);
    if (!profileList->head) {
        delete profileList;
        profileList = nullptr;
    }
}

// If an outer section starts at 100 and an inner one at 130, the outer is charged 30 here. When
// the inner stops at 150 it is charged 20, and the outer counts on from 150.
void Profile::start() {
    uint64_t now = readTimestampCounter();
    auto& stack = sectionStack();
    if (!stack.empty()) stack.back().profile->clocks += now - stack.back().start;
    stack.push_back({now, this});
}

void Profile::stop() {
    uint64_t now = readTimestampCounter();
    auto& stack = sectionStack();
    if (stack.empty()) {
        Log::reportTo(fatalLog, "profile", 39, "unmatched Profile::stop() after Profile::start()");
        return;
    }
    if (stack.back().profile != this) {
        Log::reportTo(fatalLog, "profile", 137, "Profile::stop() called in incorrect order for %s (%s was on stack instead)",
                      name.c_str(), stack.back().profile->name.c_str());
        return;
    }
    clocks += now - stack.back().start;
    stack.pop_back();
    // The outer section is charged only from the end of the inner one.
    if (!stack.empty()) stack.back().start = now;
}

void Profile::enable() {
    reset();
    // Calls are counted, so after two enables it takes two disables to switch profiling off.
    ++profiling.count;
    profilingOn = profiling.count > 0;
}

void Profile::disable() {
    --profiling.count;
    profilingOn = profiling.count > 0;
}

int32_t Profile::enableCount() { return profiling.count; }

void Profile::reset() {
    uint64_t now = readTimestampCounter();
    profiling.resetClock = now;
    auto& stack = sectionStack();
    // Only the innermost record needs a new start; the ones below get theirs when the section
    // above them stops.
    if (!stack.empty()) stack.back().start = now;
    ProfileList::forEach([](Profile* p) { p->clocks = 0; });
}

void Profile::average() {
    ProfileList::forEach([](Profile* p) {
        // Older measurements lose half their weight each time: averaged 100 and clocks 50 give 75,
        // and a following round with no clocks gives 37.
        p->averaged = (p->averaged + p->clocks) / 2;
        p->clocks = 0;
    });
}

size_t Profile::runningCount() { return sectionStack().size(); }

void Profile::sortedSections(std::vector<Profile*>& sections) {
    sections.clear();
    sections.reserve(50);
    ProfileList::forEach([&](Profile* p) {
        if (!p->hidden) sections.push_back(p);
    });
    // Stable, so equal sections keep their creation order.
    std::stable_sort(sections.begin(), sections.end(), reportOrder);
}

bool Profile::report(File& file) {
    auto& stack = sectionStack();
    if (!stack.empty()) {
        uint64_t now = readTimestampCounter();
        // Only the top record has uncharged time. Its start moves to now, or stop would charge the
        // same ticks again.
        stack.back().profile->clocks += now - stack.back().start;
        stack.back().start = now;
    }

    double total = 0.0;
    ProfileList::forEach([&](Profile* p) {
        if (!p->hidden) total += double(p->clocks);
    });
    profiling.total = total;
    ProfileList::forEach([&](Profile* p) {
        // Clocks of 30 in a total of 120 give 0.25, printed as 25.00%. With nothing measured the
        // share is 0 and no division takes place.
        if (!p->hidden) p->share = total > 0.0 ? float(double(p->clocks) * (1.0 / total)) : 0.0f;
    });

    std::vector<Profile*> sections;
    sortedSections(sections);

    file.printf("\n--------------------Morvane Profiling Report:--------------------\n");
    file.printf("    %%     |   clocks         |  name\n");
    file.printf("         -|-                -|- \n");
    for (const Profile* p : sections)
        file.printf(" %6.2f%%  |  %13.0f   |  %s\n", double(p->share) * 100.0, double(p->clocks), p->name.c_str());
    file.printf("         -|-                -|- \n");
    file.printf("% 6.2f%%  |  %13.0f   |  %s\n", 100.0, total, "Total");
    file.printf("-----------------------------------------------------------------\n\n");
    return true;
}

namespace {
File* openThroughFileManager(const char* fileName) { return fileManager.open(String(fileName), FILE_WRITE); }
constinit Profile::FileOpener reportFileOpener = &openThroughFileManager;
}  // namespace

void Profile::setReportFileOpener(FileOpener opener) {
    reportFileOpener = opener ? opener : &openThroughFileManager;
}

bool Profile::writeReport(const char* fileName) {
    if (!reportFileOpener || !fileName) return false;
    return writeReport(reportFileOpener(fileName));
}

bool Profile::writeReport(File* file) {
    if (!file) return false;
    bool result = report(*file);
    file->release();
    return result;
}
