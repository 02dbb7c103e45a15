// ACCESS.INI as any bytes: the database path read from it is either refused
// or names an existing regular file and adds no attribute to the
// connection string.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "inspection/inspection_db.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = [] {
        char tmpl[] = "/tmp/fuzz_access_XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp") + "/";
    }();
    const std::string ini = folder + "ACCESS.INI";
    if (std::FILE* f = std::fopen(ini.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::string path = inspection::DatabasePathOf(ini, folder);
    if (path.size() > inspection::kDatabasePathKept)
        std::abort();
    if (inspection::DatabasePathAcceptable(path)) {
        const std::string c = inspection::ConnectionStringOf(path);
        int semicolons = 0;
        for (char ch : c)
            semicolons += ch == ';';
        if (semicolons != 3 || c.find('{') != std::string::npos || c.find('}') != std::string::npos)
            std::abort();
    }
    return 0;
}
