// datagen --trend|--scan N FILE: writes a generated Trend or Scan data file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/varnix_doc.h"
#include "tools/datagen/datagen.h"

int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[1]) != "--trend" && std::string(argv[1]) != "--scan")) {
        std::fprintf(stderr, "usage: datagen --trend|--scan N FILE\n");
        return 2;
    }
    char* end = nullptr;
    const long n = std::strtol(argv[2], &end, 10);
    if (!end || *end || n < 0 || n > 5184000) {
        std::fprintf(stderr, "datagen: N must be a record count of 0..5184000\n");
        return 2;
    }
    const bool trend = std::string(argv[1]) == "--trend";
    auto doc = trend ? datagen::MakeTrendDocument(int(n)) : datagen::MakeScanDocument(int(n));
    if (!doc) {
        std::fprintf(stderr, "datagen: out of memory\n");
        return 1;
    }
    if (!datagen::Save(*doc, argv[3])) {
        std::fprintf(stderr, "datagen: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("%s: %ld %s records\n", argv[3], n, trend ? "Trend" : "Scan");
    return 0;
}
