#pragma once
// The checks and the report of a long run of the program against the
// simulated units (scripts/soak.sh; the README's "Soak run" tells the
// columns and the conditions).
//
//   soakcheck read [--times] FILE...  each data file read back with the
//                               program's reader: its records and whether it
//                               reads to its last byte (--times: and each
//                               record's time stamp)
//   soakcheck report OPTIONS    the run's report; exits 1 when a check fails
//
// Times are local times of day "HH:MM:SS.mmm", as the simulator logs them.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace soak {

// "HH:MM:SS.mmm" -> seconds of the day; -1 when it is not one.
double timeOfDay(const std::string& s);
// Seconds of the day as "HH:MM:SS.d", or "HH:MM:SS.mmm" with `ms`.
std::string clockText(double t, bool ms = false);

// The usage text on stderr; 2.
int Usage();
// `soakcheck read`: 0 when every file reads to its last byte, else 1.
int ReadFiles(std::vector<std::string> files);
// `soakcheck report` with its options by name ("home", "csv", "sim-log",
// "boxes", "samples", "start", "stop", "sensors", "max-growth", "max-late-growth"): the report
// on `out`; 0 when every check passed, 1 when one failed, 2 on bad options.
int Report(std::map<std::string, std::string> opt, std::FILE* out = stdout);

}  // namespace soak
