// The Alarm Display's loader of today's day files on random file contents:
// the input is cut into up to three files (names in random letter case), and
// the loader must keep at most the asked number of lines, none longer than
// the line limit, without crashing on any bytes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "alarms/alarm_day_files.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

const std::string& folder() {
    static const std::string f = [] {
        char tmpl[] = "/tmp/fuzz-almday-XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        return std::string(d ? d : "/tmp") + "/";
    }();
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::string& dir = folder();
    for (const auto& e : std::filesystem::directory_iterator(dir))
        std::filesystem::remove(e.path());
    const int files = 1 + data[0] % 3;
    const int keep = 1 + data[1] % 40;
    const bool upper = data[2] & 1;
    data += 3;
    size -= 3;
    const std::size_t part = size / std::size_t(files);
    for (int n = 1; n <= files; ++n) {
        std::string name = "A_261214_0" + std::to_string(n) + (upper ? ".TXT" : ".txt");
        std::ofstream f(dir + name, std::ios::binary);
        const std::size_t len = n == files ? size - part * std::size_t(files - 1) : part;
        f.write(reinterpret_cast<const char*>(data + part * std::size_t(n - 1)), std::streamsize(len));
    }
    plat::LocalTime day;
    day.year = 2026, day.month = 12, day.day = 14;
    const auto lines = alarms::LoadAlarmDayLines(dir, day, keep);
    require(int(lines.size()) <= keep);
    for (const std::string& l : lines)
        require(l.size() <= alarms::kAlarmLineBytes);
    return 0;
}
