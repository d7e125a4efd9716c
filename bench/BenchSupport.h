// What the benchmarks share: the process's resident memory (Linux /proc), the calling
// thread's CPU time, the CPU time of finished child processes and the median of a run's
// timings.
#pragma once

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace htsys::bench {

// A size line of /proc/self/status ("VmRSS:", "VmHWM:") in KiB; -1 when unreadable.
inline long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = field;
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// The resident set now, and its peak since the last resetPeak().
inline long currentKiB()
{
    return statusKiB("VmRSS:");
}
inline long peakKiB()
{
    return statusKiB("VmHWM:");
}
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU time the calling thread has used, in microseconds: unlike wall time it does not grow
// while the thread waits for the platform, the database or another process, nor with the
// machine's load (beyond what shared caches cost).
inline double threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The calling thread's minor page faults so far: pages it touched first. Where a first touch
// is dear (a virtual machine), they explain a stage's CPU time.
inline double threadMinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_minflt);
}

// User and system time of the child processes that have been waited for, in microseconds.
inline double childrenCpuMicroseconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6
           + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// User and system time another process has used, in microseconds (/proc/<pid>/stat, in
// clock ticks); -1 when unreadable.
inline double processCpuMicroseconds(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (pid <= 0 || !std::getline(stat, text))
        return -1;
    // The fields after the command name (which may hold blanks) end its parentheses.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stod(field);
        else if (i == 15)
            stime = std::stod(field);
    }
    return (utime + stime) * 1e6 / double(sysconf(_SC_CLK_TCK));
}

// Wall and caller-thread CPU time of what runs between start() (or construction) and stop(),
// added up over several runs.
class Measure
{
public:
    using Clock = std::chrono::steady_clock;
    void start()
    {
        wallStart = Clock::now();
        cpuStart = threadCpuMicroseconds();
    }
    void stop()
    {
        wallUs += std::chrono::duration<double, std::micro>(Clock::now() - wallStart).count();
        cpuUs += threadCpuMicroseconds() - cpuStart;
    }
    // Takes away a part measured apart (a prescribed pause: wall time only).
    void subtractWall(double us) { wallUs -= us; }
    double wall() const { return wallUs; } // microseconds
    double cpu() const { return cpuUs; }
    Measure &operator+=(const Measure &other)
    {
        wallUs += other.wallUs;
        cpuUs += other.cpuUs;
        return *this;
    }

private:
    Clock::time_point wallStart = Clock::now();
    double cpuStart = threadCpuMicroseconds();
    double wallUs = 0, cpuUs = 0;
};

// Caller-thread CPU and wall time per call, one figure of each per round.
struct CallRounds
{
    std::vector<double> cpu, wall; // microseconds
};

// Makes count calls of call() as one round of the figures; false when a call failed.
template<typename F>
bool measureRound(CallRounds &figures, int count, F &&call)
{
    Measure m;
    m.start();
    for (int i = 0; i < count; ++i)
        if (!call())
            return false;
    m.stop();
    figures.cpu.push_back(m.cpu() / count);
    figures.wall.push_back(m.wall() / count);
    return true;
}

// One goal of a benchmark, in the one form a reader and a script both find:
// "goal NAME: RATIO (<= GOAL)". Returns whether the goal is met.
inline bool printGoal(const char *name, double ratio, double goal)
{
    std::printf("goal %s: %.2f (<= %g)\n", name, ratio, goal);
    std::fflush(stdout);
    return ratio <= goal;
}

} // namespace htsys::bench
