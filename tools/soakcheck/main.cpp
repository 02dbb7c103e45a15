// soakcheck: the checks and the report of a long run of the program against
// the simulated units (scripts/soak.sh); soak_report.h tells what it does.
#include <map>
#include <string>
#include <vector>

#include "tools/soakcheck/plant_report.h"
#include "tools/soakcheck/soak_report.h"

int main(int argc, char** argv) {
    if (argc < 2)
        return soak::Usage();
    const std::string command = argv[1];
    if (command == "read") {
        if (argc < 3)
            return soak::Usage();
        return soak::ReadFiles(std::vector<std::string>(argv + 2, argv + argc));
    }
    if (command != "report" && command != "watch")
        return soak::Usage();
    std::map<std::string, std::string> opt;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) != 0 || i + 1 >= argc)
            return soak::Usage();
        opt[a.substr(2)] = argv[++i];
    }
    if (command == "watch")
        return soak::Watch(opt) == 2 ? soak::Usage() : 0;
    return soak::Report(opt);
}
