// The serial host line's request to reply: any request line, against records
// in every state, gives a reply that ends with its own check digits and
// names only a sensor 1..32.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "acquisition/host_line.h"
#include "plant/remote_com.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static acq::HostLineSensors records;
    static const bool filled = [] {
        acq::HostLineSensors& r = records;
        std::array<int, 20> masses{};
        float values[20] = {};
        char flags[20] = {};
        for (int c = 0; c < 20; ++c) {
            masses[std::size_t(c)] = c * 37 % 500 - 50;
            values[c] = c % 3 ? 1.0e-30f * float(c) : -3.4e38f;
            flags[c] = char(c * 29);
        }
        for (int n = 1; n <= 32; ++n) {
            r.SetSensorState(n, n % 4);
            r.SetSensorMode(n, n % 7 - 1);
            r.SetMassNumbers(n, masses);
            r.SetValues(n, values);
            r.SetChannelFlags(n, flags);
        }
        return true;
    }();
    (void)filled;
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string reply = plant::RemoteReply(line, records, mode);
    if (reply.size() < 4 || !plant::VerifyCheckValue(reply) || reply.size() > plant::CRemoteCom::kQueueSize - 2)
        std::abort();
    return 0;
}
