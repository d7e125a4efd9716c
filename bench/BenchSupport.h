// What the benchmarks share: the process's resident memory (Linux /proc) and the median
// of a run's timings.
#pragma once

#include <algorithm>
#include <fstream>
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

} // namespace htsys::bench
