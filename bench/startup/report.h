#pragma once

// What the start-up benchmark's two children report to it on standard output, one figure a
// line: the moment the first frame was presented, and the peak resident memory after play.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

namespace kolvex::bench {

inline std::int64_t monotonic_ns()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The process's peak resident set, in KiB (VmHWM), or -1 when it cannot be read.
inline long peak_resident_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

inline void report_first_present() { std::printf("first_present_ns %lld\n", static_cast<long long>(monotonic_ns())); }
inline void report_peak_memory() { std::printf("peak_kib %ld\n", peak_resident_kib()); }

}
