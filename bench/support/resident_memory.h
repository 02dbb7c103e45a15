#pragma once
// The process's resident memory in kilobytes (0 when /proc cannot tell).
#include <cstdio>
#include <unistd.h>

namespace benchsupport {

inline long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace benchsupport
