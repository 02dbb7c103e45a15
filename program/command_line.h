#pragma once
// The main program's command line, read the way the start-up needs it:
//  - exactly "NOLD" (nothing before or after) starts the NOLD mode and is not
//    parsed further;
//  - otherwise the first argument that is not an option is the data file to
//    open; "-nologo" or "--no-splash" turn the splash window off; other
//    options are ignored.
#include <string>
#include <vector>

namespace startup {

struct CommandLine {
    bool noldMode = false;
    bool showSplash = true;
    std::string fileName;  // empty when none was named
    std::string raw;       // the arguments joined by single blanks
};

// `args` are the program's arguments without the program name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace startup
