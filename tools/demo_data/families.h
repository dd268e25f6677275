#pragma once
// The families of the demo data set and the jobs they make. A family is a
// name and a function that appends its jobs; a job is a name (unique in the
// set, and the seed of its own random generator) and a function that writes
// files through a JobContext. A job's bytes depend only on the job: never on
// the job count, the finishing order, the clock or addresses.
//
// To add a family: write its jobs function and add one line to the table
// in families.cpp.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/core/geometry.h"

class Dictionary;
class Image;

namespace demo_data {

class Output;

// What a running job writes through. Not shared between jobs.
class JobContext {
public:
    JobContext(Output& output, const std::string& jobName);

    const std::string& jobName() const { return jobName_; }
    // The job's own generator, seeded from its name.
    Random& random() { return random_; }
    // The file being written (or last written): failures name it.
    const std::string& currentFile() const { return current_; }
    // Names the file a job is about to make, before it writes it.
    void setCurrentFile(const std::string& name) { current_ = name; }
    uint64_t filesWritten() const { return names_.size(); }
    // The names written, in the order written.
    const std::vector<std::string>& namesWritten() const { return names_; }
    uint64_t bytesWritten() const { return bytes_; }

    // Raw bytes under name.
    void bytes(const std::string& name, std::string_view data);
    // Text as it is (no conversion).
    void text(const std::string& name, std::string_view text) { bytes(name, text); }
    // Every entry of the table as Dictionary::save writes it, in key order,
    // "{key} = {value}" lines ending in CR LF; lastKey, when not empty, is
    // written last (a main text table's "sentinel").
    void dictionary(const std::string& name, const Dictionary& table, const std::string& lastKey = std::string());

    // A picture by the image rule of the set: a name ending in ".jpg" or
    // ".jpeg" is a JPEG, ".png" a PNG, ".tga" a TGA with alpha; any other
    // name is written as name + ".zar", a ZAR record (its alpha taken
    // exactly). Returns the file name written.
    std::string image(const std::string& name, Image* picture);
    void zar(const std::string& fileName, Image* picture);
    void png(const std::string& fileName, Image* picture);
    void jpeg(const std::string& fileName, Image* picture, int32_t quality = 90);
    void tga(const std::string& fileName, Image* picture, bool withAlpha = true);

    // Throws a failure naming the job and the current file.
    [[noreturn]] void fail(const std::string& why) const;

private:
    Output& output_;
    std::string jobName_;
    Random random_;
    std::string current_;
    uint64_t bytes_ = 0;
    std::vector<std::string> names_;
};

struct Job {
    std::string name;
    std::function<void(JobContext&)> run;
};

struct Family {
    std::string name;
    std::function<void(std::vector<Job>&)> jobs;
    // Its jobs use process-wide state (the World, the file manager, the rule
    // tables): they run on the generator's own thread, one after another,
    // once every other job has finished, with the file manager searching the
    // set written so far.
    bool mainThread = false;
};

// The one table of families, in the order their jobs are started.
const std::vector<Family>& families();
// The family of that name, or null.
const Family* findFamily(std::string_view name);

// A job's seed: FNV-1a of its name.
uint32_t seedOf(std::string_view jobName);

// The families of this set's first data issue (see families.cpp).
void textJobs(std::vector<Job>& jobs);
void tableJobs(std::vector<Job>& jobs);
// The families of the characters-and-world issue.
void tileJobs(std::vector<Job>& jobs);
void soundJobs(std::vector<Job>& jobs);
void markJobs(std::vector<Job>& jobs);
void entityJobs(std::vector<Job>& jobs);
// The missions issue: the speech files and voices (pool), the mission
// files and the campaign (main thread, after the entity files).
void voiceJobs(std::vector<Job>& jobs);
void missionJobs(std::vector<Job>& jobs);

}  // namespace demo_data
