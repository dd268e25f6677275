#pragma once
// The clock of the time limits of tests that wait on other programs (a
// program in a virtual X server, the tools that picture and drive it): it
// keeps the wall clock's pace while the machine has a core for every task
// that wants one, and slows by the machine's load per core beyond that. A
// limit measured on a quiet machine then holds on a busy one, where every
// program of the test gets only its share of a core, while a program that
// hangs still fails its limit, later by the same factor.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace load_clock {

// The most a limit stretches: a machine ten times over its cores waits
// out a hang ten times longer, no longer.
inline constexpr double maxSlowdown = 10.0;

// The cores this process may run on (a run pinned to two cores of a larger
// machine shares those two).
inline double usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return double(CPU_COUNT(&set));
    return double(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

// How many times slower than on a quiet machine a task runs now: the
// runnable tasks per usable core, taking the larger of the one-minute load
// average (steady, but late to follow a change) and the tasks running at
// this moment less this one (quick, but noisy); 1 with cores to spare. All
// three err towards the longer limit (the machine's load counts tasks on
// cores this process may not use).
inline double machineSlowdown() {
    static const double cores = usableCores();
    double average = 0, running = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &average) != 1) average = 0;
        std::fclose(f);
    }
    if (FILE* f = std::fopen("/proc/stat", "r")) {
        char line[256];
        unsigned long count = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "procs_running %lu", &count) == 1) {
                running = double(count) - 1;
                break;
            }
        std::fclose(f);
    }
    return std::clamp(std::max(average, running) / cores, 1.0, maxSlowdown);
}

// Seconds since its start, each wall-clock second counted as 1/slowdown,
// the slowdown read again at every reading (so the first reading after a
// long wait weighs the whole wait at the load seen then). The slowdown's
// source is replaceable for the clock's own tests.
class Clock {
public:
    using Source = std::function<double()>;
    explicit Clock(Source slowdown = machineSlowdown)
        : slowdown_(std::move(slowdown)), last_(std::chrono::steady_clock::now()) {}

    double seconds() {
        const auto now = std::chrono::steady_clock::now();
        const double wall = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        elapsed_ += wall / std::clamp(slowdown_(), 1.0, maxSlowdown);
        return elapsed_;
    }
    // Wall-clock seconds since the start.
    double wallSeconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

private:
    Source slowdown_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_;
    double elapsed_ = 0;
};

// A limit of `seconds` on the clock, from now.
class Limit {
public:
    explicit Limit(double seconds, Clock::Source slowdown = machineSlowdown)
        : seconds_(seconds), clock_(std::move(slowdown)) {}
    bool passed() { return clock_.seconds() > seconds_; }
    double limit() const { return seconds_; }
    Clock& clock() { return clock_; }

private:
    double seconds_;
    Clock clock_;
};

}  // namespace load_clock
