/*
 * Expands the chosen families into a flat list of jobs, runs them, and puts the finished files in
 * place by renaming folders. generate drives it all: selectFamilies picks the families, runJobs
 * writes into core.new, the two lists are written beside it, then come the renames, the contact
 * sheets and the report. Worker threads share a counter, a failure flag and one error text under a
 * mutex, while each result slot belongs to the thread that runs it. The previous core is not
 * touched until all jobs have succeeded and both lists are written.
 */
#include "tools/demo_data/generator.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <thread>

#include "morvane/file/file_manager.h"
#include "tools/demo_data/output.h"
#include "tools/demo_data/sheets.h"

namespace demo_data {

namespace {

// Counts the calling thread alone, so both readings of a difference must be taken on the same
// thread, as runSlot does.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Sums all threads of the process, so with a busy pool it can grow faster than wall time.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The stream is closed before it is tested, because buffered data may fail to reach the disk only
// at that point.
bool writeWhole(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(text.data(), std::streamsize(text.size()));
    file.close();
    return bool(file);
}

}  // namespace

// Checks all the names before it copies a family, so an unknown name leaves out empty. With
// families a, b, c and the names c, a, a the result is a, c.
bool selectFamilies(const std::vector<std::string>& names, std::vector<Family>& out, std::string* unknown,
                    const std::vector<Family>& from) {
    out.clear();
    if (names.empty()) {
        out = from;
        return true;
    }
    // Table order, whatever order the names came in.
    for (const std::string& n : names) {
        bool known = false;
        for (const Family& f : from) known = known || f.name == n;
        if (!known) {
            if (unknown) *unknown = n;
            return false;
        }
    }
    for (const Family& f : from)
        for (const std::string& n : names)
            if (f.name == n) {
                // The break adds a family once even when its name was given twice.
                out.push_back(f);
                break;
            }
    return true;
}

RunReport runJobs(Output& output, const std::vector<Family>& chosen, int32_t threads) {
    // One job with its measurements. The thread that runs the slot fills it, and runJobs reads it
    // after the pool has been joined.
    struct Slot {
        Job job;
        size_t family;
        uint64_t bytes = 0;
        double wall = 0, cpu = 0;
        std::vector<std::string> names;
    };
    std::vector<Slot> slots;
    RunReport report;
    for (size_t i = 0; i < chosen.size(); ++i) {
        std::vector<Job> jobs;
        chosen[i].jobs(jobs);
        for (Job& j : jobs) {
            // This reference lasts for one pass, as the next emplace_back may move the slots. Once
            // the workers start the vector no longer grows, so their references stay valid.
            Slot& slot = slots.emplace_back();
            slot.job = std::move(j);
            slot.family = i;
        }
        // Adds one entry per family, even for one without jobs, so that slot.family indexes chosen
        // and report.families alike.
        report.families.emplace_back().name = chosen[i].name;
    }
    // hardware_concurrency may answer 0 when the number is not known; the max turns that into one
    // thread.
    if (threads <= 0) threads = int32_t(std::max(1u, std::thread::hardware_concurrency()));
    // Here jobs means the number of threads, not the number of Job entries.
    report.jobs = threads;

    // The pool takes the jobs of the ordinary families; the main-thread
    // families' jobs follow on this thread.
    std::vector<size_t> pooled, own;
    for (size_t i = 0; i < slots.size(); ++i) (chosen[slots[i].family].mainThread ? own : pooled).push_back(i);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    // Runs one job and catches whatever it throws: an exception that left a thread's function
    // would end the process.
    auto runSlot = [&](Slot& s) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = threadCpuSeconds();
        JobContext context(output, s.job.name);
        std::string error;
        try {
            s.job.run(context);
        } catch (const OutputError& e) {
            // An OutputError brings its own file name, which is used in place of the context's
            // current file.
            error = "job " + s.job.name + ": file " + e.file() + ": " + e.what();
        } catch (const std::exception& e) {
            error = "job " + s.job.name + ": file " +
                    (context.currentFile().empty() ? std::string("(none)") : context.currentFile()) + ": " +
                    e.what();
        } catch (...) {
            error = "job " + s.job.name + ": file " + context.currentFile() + ": unknown failure";
        }
        // Copied after a failure too, so the counts include what the job wrote before it stopped.
        s.bytes = context.bytesWritten();
        s.names = context.namesWritten();
        s.wall = secondsSince(start);
        s.cpu = threadCpuSeconds() - cpu0;
        if (!error.empty()) {
            std::lock_guard<std::mutex> lock(errorMutex);
            // exchange answers the old value, so the first failure to get here sets the text and
            // later ones leave it alone.
            if (!failed.exchange(true)) report.error = error;
        }
    };
    auto work = [&] {
        for (;;) {
            // Checked between jobs: a job already running goes on to its end, but no new one is
            // taken.
            if (failed.load()) return;
            // fetch_add hands each index to one worker. At the end the counter runs past the size,
            // once for each worker that finds nothing left.
            const size_t i = next.fetch_add(1);
            if (i >= pooled.size()) return;
            runSlot(slots[pooled[i]]);
        }
    };
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = processCpuSeconds();
    // A single thread means the calling thread: no pool is made, and the jobs run in list order.
    if (threads == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (int32_t t = 0; t < threads; ++t) pool.emplace_back(work);
        for (std::thread& t : pool) t.join();
    }
    // The pool has been joined, so these jobs can read the files it wrote, and nothing else in
    // this function uses the file manager while its search path is changed.
    if (!own.empty() && !failed.load()) {
        // The file manager searches the set written so far, and only that.
        const bool wasCreated = fileManager.isCreated();
        const String oldPath = fileManager.searchPath();
        fileManager.setCreated(true);
        fileManager.setSearchPath(String(output.root().c_str()));
        for (size_t i : own) {
            if (failed.load()) break;
            runSlot(slots[i]);
        }
        fileManager.setSearchPath(oldPath);
        fileManager.setCreated(wasCreated);
    }
    report.wallSeconds = secondsSince(start);
    report.cpuSeconds = processCpuSeconds() - cpu0;
    // Adding up in slot order makes the totals independent of which job finished first. A family's
    // wall time is the sum of its jobs' times: two jobs of 3 s that overlapped count as 6 s.
    for (const Slot& s : slots) {
        FamilyReport& f = report.families[s.family];
        f.files += s.names.size();
        f.bytes += s.bytes;
        f.wallSeconds += s.wall;
        f.cpuSeconds += s.cpu;
        f.names.insert(f.names.end(), s.names.begin(), s.names.end());
        report.files += s.names.size();
        report.bytes += s.bytes;
    }
    for (FamilyReport& f : report.families) std::sort(f.names.begin(), f.names.end());
    report.ok = !failed.load();
    return report;
}

std::string reportText(const RunReport& report) {
    std::string text;
    char line[256];
    text += "family                files        bytes     wall s      cpu s\n";
    for (const FamilyReport& f : report.families) {
        std::snprintf(line, sizeof line, "%-20s %6llu %12llu %10.3f %10.3f\n", f.name.c_str(),
                      static_cast<unsigned long long>(f.files), static_cast<unsigned long long>(f.bytes),
                      f.wallSeconds, f.cpuSeconds);
        text += line;
    }
    std::snprintf(line, sizeof line, "%-20s %6llu %12llu\n", "total", static_cast<unsigned long long>(report.files),
                  static_cast<unsigned long long>(report.bytes));
    text += line;
    std::snprintf(line, sizeof line, "jobs: %d\n", report.jobs);
    text += line;
    std::snprintf(line, sizeof line, "phase data: %.1f s, cpu %.1f s\n", report.wallSeconds, report.cpuSeconds);
    text += line;
    return text;
}

// Relies on runJobs having sorted each family's names.
std::string familiesText(const RunReport& report) {
    std::string text;
    for (const FamilyReport& f : report.families)
        for (const std::string& name : f.names) text += f.name + " " + name + "\n";
    return text;
}

RunReport generate(const Options& options, std::ostream& log) {
    namespace fs = std::filesystem;
    RunReport report;
    std::vector<Family> chosen;
    std::string unknown;
    if (!selectFamilies(options.only, chosen, &unknown, options.families ? *options.families : families())) {
        report.error = "unknown family: " + unknown;
        return report;
    }
    const fs::path dir(options.out);
    const fs::path core = dir / "core";
    const fs::path fresh = dir / "core.new";
    const fs::path old = dir / "core.old";
    std::error_code ec;
    fs::create_directories(dir, ec);
    // What an earlier interrupted run left.
    fs::remove_all(fresh, ec);
    fs::remove_all(old, ec);

    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = processCpuSeconds();
    {
        // The block ends the Output's life before its folder is renamed.
        Output output(fresh.string());
        report = runJobs(output, chosen, options.jobs);
        if (report.ok) {
            // Manifest first (beside the set, under a temporary name): the
            // set and its manifest change together or not at all.
            if (!writeWhole(dir / "manifest.txt.new", output.manifestText())) {
                report.ok = false;
                report.error = "file manifest.txt: write failed";
            } else if (!writeWhole(dir / "families.txt.new", familiesText(report))) {
                report.ok = false;
                report.error = "file families.txt: write failed";
            }
        }
    }
    if (report.ok) {
        // On a first run there is no core: exists then answers false with ec clear, and the next
        // step goes ahead. From here each rename depends on ec, so the first error stops the rest.
        if (fs::exists(core, ec)) fs::rename(core, old, ec);
        if (!ec) fs::rename(fresh, core, ec);
        if (!ec) fs::rename(dir / "manifest.txt.new", dir / "manifest.txt", ec);
        if (!ec) fs::rename(dir / "families.txt.new", dir / "families.txt", ec);
        if (ec) {
            report.ok = false;
            report.error = "cannot put the set in place: " + ec.message();
        } else {
            // An error here is ignored; a leftover core.old is removed at the start of the next
            // run.
            fs::remove_all(old, ec);
        }
    }
    if (!report.ok) {
        fs::remove_all(fresh, ec);
        fs::remove(dir / "manifest.txt.new", ec);
        fs::remove(dir / "families.txt.new", ec);
        return report;
    }
    // The sheets read the set from its final place, so a failure here fails the run but leaves the
    // new set standing.
    if (options.sheets) {
        std::vector<std::string> names;
        for (const Family& f : chosen) names.push_back(f.name);
        std::string why;
        if (!writeSheets(core.string(), (dir / "sheets").string(), names, &why)) {
            report.ok = false;
            report.error = "sheets: " + why;
                return report;
        }
    }
    // Replaces the times of runJobs, which covered the jobs alone, with times that include the
    // renames and the sheets.
    report.wallSeconds = secondsSince(start);
    report.cpuSeconds = processCpuSeconds() - cpu0;
    const std::string text = reportText(report);
    if (!writeWhole(dir / "report.txt", text)) {
        report.ok = false;
        report.error = "file report.txt: write failed";
        return report;
    }

    log << text;
    return report;
}

}  // namespace demo_data
