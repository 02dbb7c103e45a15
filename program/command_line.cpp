/*
 * Joins the arguments into one string to test for the NOLD mode, then goes through them singly for
 * splash options and the data file.
 */
#include "program/command_line.h"

namespace startup {

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i)
            cl.raw += ' ';
        cl.raw += args[i];
    }
    if (cl.raw == "NOLD") {
        cl.noldMode = true;
        return cl;
    }
    for (const std::string& a : args) {
        // A lone "-" is too short for an option and counts as a file name.
        if (a.size() > 1 && a[0] == '-') {
            if (a == "-nologo" || a == "--no-splash" || a == "-no-splash")
                cl.showSplash = false;
            continue;  // unknown options are ignored, as the framework's parser does
        }
        if (cl.fileName.empty())
            cl.fileName = a;
    }
    return cl;
}

}  // namespace startup
