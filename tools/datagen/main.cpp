// datagen [--two-graphs] [--analogs] --trend|--scan N FILE: writes a
// generated Trend or Scan data file, with --two-graphs set to its two-graph
// display; a Scan with --analogs also records both analog inputs.
// datagen --analog [SWEEPS] FILE: writes a generated Analog file (".kza") of
// one sweep, or of SWEEPS kept sweeps.
// datagen --he-leak N FILE: writes a generated He leak test (".kzt").
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/varnix_doc.h"
#include "tools/datagen/datagen.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool twoGraphs = false, analogs = false;
    for (auto it = args.begin(); it != args.end();) {
        if (*it == "--two-graphs") {
            twoGraphs = true;
            it = args.erase(it);
        } else if (*it == "--analogs") {
            analogs = true;
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    if ((args.size() == 2 || args.size() == 3) && args[0] == "--analog") {
        int sweeps = 1;
        if (args.size() == 3) {
            char* end = nullptr;
            const long k = std::strtol(args[1].c_str(), &end, 10);
            if (!end || *end || k < 1 || k > 1000) {
                std::fprintf(stderr, "datagen: SWEEPS must be 1..1000\n");
                return 2;
            }
            sweeps = int(k);
        }
        const std::string& file = args.back();
        auto doc = datagen::MakeAnalogDocument(sweeps);
        if (!doc || !datagen::Save(*doc, file)) {
            std::fprintf(stderr, "datagen: cannot write %s\n", file.c_str());
            return 1;
        }
        std::printf("%s: %d Analog sweep%s, three calibration points\n", file.c_str(), sweeps, sweeps == 1 ? "" : "s");
        return 0;
    }
    if (args.size() != 3 || (args[0] != "--trend" && args[0] != "--scan" && args[0] != "--he-leak")) {
        std::fprintf(stderr,
                     "usage: datagen [--two-graphs] [--analogs] --trend|--scan|--he-leak N FILE | --analog [SWEEPS] FILE\n");
        return 2;
    }
    char* end = nullptr;
    const long n = std::strtol(args[1].c_str(), &end, 10);
    if (!end || *end || n < 0 || n > 5184000) {
        std::fprintf(stderr, "datagen: N must be a record count of 0..5184000\n");
        return 2;
    }
    const bool trend = args[0] == "--trend", heLeak = args[0] == "--he-leak";
    auto doc = trend     ? datagen::MakeTrendDocument(int(n))
               : heLeak  ? datagen::MakeHeLeakDocument(int(n))
               : analogs ? datagen::MakeScanDocumentWithAnalogs(int(n))
                         : datagen::MakeScanDocument(int(n));
    if (!doc) {
        std::fprintf(stderr, "datagen: out of memory\n");
        return 1;
    }
    if (twoGraphs) datagen::SetTwoGraphs(*doc);
    if (!datagen::Save(*doc, args[2])) {
        std::fprintf(stderr, "datagen: cannot write %s\n", args[2].c_str());
        return 1;
    }
    std::printf("%s: %ld %s records%s\n", args[2].c_str(), n, trend ? "Trend" : heLeak ? "He leak" : "Scan",
                twoGraphs ? ", two graphs" : "");
    return 0;
}
