// sensorsim: simulated sensor control units on loopback for the demo and for
// manual tests. Serves the sensors named in a program INI file's [IPADDRESS]
// section (loopback addresses only), or sensors 1..N on 127.0.0.1.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <cerrno>
#include <signal.h>

#include "platform/core/ini_file.h"
#include "tools/sensorsim/sim_config.h"
#include "tools/sensorsim/sim_engine.h"

namespace {
// Set by the handler and read by the main loop between its sleeps, so the units are stopped in
// normal code and not inside the handler.
std::atomic<bool> g_stop{false};
void onSignal(int) { g_stop = true; }

void usage() {
    std::fprintf(stderr,
                 "usage: sensorsim [--ini FILE] [--sensors N] [--base-port P] [--reply-base-port P]\n"
                 "                 [--address A] [--drop RATE] [--seed S] [--parent-pid PID] [--verbose]\n"
                 "                 [--config FILE] [--log FILE] [--profile FILE] [--control FILE]\n"
                 "  --ini FILE          serve the sensors of FILE's [IPADDRESS] section that are on loopback\n"
                 "  --profile FILE      with --ini: each unit reports the sensor type the program's profile\n"
                 "                      gives its sensor, as a unit of that type does (re-read when it changes)\n"
                 "  --sensors N         serve sensors 1..N (1..32; default 32 without --ini)\n"
                 "  --base-port P       port of sensor 1 (default 60001)\n"
                 "  --reply-base-port P port the replies of sensor 1 go to (default 50001)\n"
                 "  --drop RATE         share of commands and replies lost (0..1)\n"
                 "  --parent-pid PID    stop when that process has ended\n"
                 "  --config FILE       per-sensor settings and faults ([Sensor<n>] sections)\n"
                 "  --log FILE          a line per command: time, sensor, command, reply length or fault\n"
                 "  --control FILE      lines appended while it runs: Fault=<sensor>,<command>,<kind>[,times[,delay]]\n"
                 "                      adds a fault rule (sensor 0: every unit), Clear ends every rule,\n"
                 "                      Restart=<sensor> restarts a unit as a power loss would (0: every unit),\n"
                 "                      Silence=<sensor>,<length>,<every>[,<first>] its spells of silence from now\n");
}

// The first octet is in the top byte: 0x7F000001 >> 24 is 127. The whole 127.x.x.x block counts,
// so each sensor can have a loopback address of its own.
bool isLoopback(std::uint32_t a) { return (a >> 24) == 127; }

// The control file: faults set while the units serve. Every complete line
// (ended by a line feed) is applied once, in order; a file that became
// shorter was written anew and is applied from its start.
class ControlFile {
public:
    explicit ControlFile(std::string path) : path_(std::move(path)) {}
    void apply(sensorsim::SimEngine& engine) {
        // A file that cannot be opened is no error; it may be created later and is tried again at
        // the next call. Binary mode keeps the length equal to the bytes in the file.
        std::ifstream in(path_, std::ios::binary);
        if (!in)
            return;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The length is the only sign of change looked at, so new lines have to make the file
        // longer or shorter to be noticed.
        if (text.size() == size_)
            return;
        if (text.size() < size_)
            applied_ = 0;
        size_ = text.size();
        std::size_t line = 0, from = 0;
        for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1, ++line) {
            if (line < applied_)
                continue;
            // Counted before it is applied, so a refused line is reported once and not at every
            // later change of the file.
            applied_ = line + 1;
            std::string l = text.substr(from, end - from);
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            applyLine(engine, l);
        }
    }

private:
    void applyLine(sensorsim::SimEngine& engine, const std::string& l) {
        std::string why;
        // Refused lines are reported with their reason and accepted ones echoed, except blank
        // lines and those starting with ';' or '#'.
        if (!sensorsim::ApplyControlLine(engine, l, why))
            std::fprintf(stderr, "sensorsim: control: \"%s\" not used: %s\n", l.c_str(), why.c_str());
        else if (!l.empty() && l[0] != ';' && l[0] != '#')
            std::fprintf(stderr, "sensorsim: control: %s\n", l.c_str());
    }

    std::string path_;
    // Length in bytes at the last read.
    std::size_t size_ = 0;
    // Number of complete lines already used, counted from the start of the file; blank and refused
    // lines count too.
    std::size_t applied_ = 0;
};

// Effective address of sensor n from the [IPADDRESS] section, as the program
// reads it: the optional address when IpTypeSensorN is "1", else the standard.
bool iniAddress(const plat::IniDocument& ini, int n, std::uint32_t& out) {
    // With IpTypeSensor3 equal to "1" the address comes from oSensor3, with any other value from
    // sSensor3.
    const std::string type = ini.getString("IPADDRESS", "IpTypeSensor" + std::to_string(n));
    const std::string key = (type == "1" ? "oSensor" : "sSensor") + std::to_string(n);
    return sensorsim::parseAddress(ini.getString("IPADDRESS", key), out);
}
}  // namespace

int main(int argc, char** argv) {
    sensorsim::SimOptions opt;
    // Nothing here reads the commands back: a long run keeps no record of them.
    opt.keepReceived = false;
    std::string iniPath, configPath, profilePath, controlPath;
    // Stands for "not given". Zero and negative counts are treated alike further down and mean all
    // 32 sensors.
    int count = -1;
    long parentPid = 0;
    std::uint32_t address = 0x7F000001;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the option's value and moves i past it, so the loop does not read it as an option.
        // It never returns null: without a value the program ends with code 2.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--ini") iniPath = next();
        else if (a == "--sensors") count = std::atoi(next());
        else if (a == "--base-port") opt.listenBase = std::atoi(next());
        else if (a == "--reply-base-port") opt.replyBase = std::atoi(next());
        else if (a == "--address") {
            if (!sensorsim::parseAddress(next(), address)) {
                std::fprintf(stderr, "sensorsim: bad address\n");
                return 2;
            }
        } else if (a == "--drop") opt.dropRate = std::atof(next());
        else if (a == "--seed") opt.seed = static_cast<std::uint32_t>(std::strtoul(next(), nullptr, 10));
        else if (a == "--parent-pid") parentPid = std::atol(next());
        else if (a == "--verbose") opt.verbose = true;
        else if (a == "--config") configPath = next();
        else if (a == "--profile") profilePath = next();
        else if (a == "--log") opt.logPath = next();
        else if (a == "--control") controlPath = next();
        else {
            usage();
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    // Ports run upward from the base, so sensor 32 uses base + 31 and 65504 is the highest base
    // that fits. The full span is required even when fewer sensors are served.
    if (count > 32 || opt.listenBase < 1 || opt.listenBase + 31 > 65535 || opt.replyBase < 1 ||
        opt.replyBase + 31 > 65535) {
        std::fprintf(stderr, "sensorsim: sensors 1..32 and ports 1..65504\n");
        return 2;
    }

    if (!iniPath.empty()) {
        const plat::IniDocument ini = plat::IniDocument::load(iniPath);
        if (!ini.exists()) {
            std::fprintf(stderr, "sensorsim: cannot read %s\n", iniPath.c_str());
            return 1;
        }
        // With --ini the count limits which sensor numbers are looked up, not how many are served:
        // --sensors 4 examines 1 to 4 and may find fewer on loopback.
        const int last = count > 0 ? count : 32;
        for (int n = 1; n <= last; ++n) {
            std::uint32_t a = 0;
            if (iniAddress(ini, n, a) && isLoopback(a))
                opt.sensors[n] = a;
        }
    } else {
        const int last = count > 0 ? count : 32;
        for (int n = 1; n <= last; ++n)
            opt.sensors[n] = address;
    }
    // Can only happen with --ini, since the other branch adds at least one sensor.
    if (opt.sensors.empty()) {
        std::fprintf(stderr, "sensorsim: no sensor on a loopback address to serve\n");
        return 1;
    }

    std::map<int, sensorsim::SensorConfig> config;
    if (!configPath.empty()) {
        std::string error;
        // Loaded before the engine starts, so a faulty configuration ends the program without any
        // unit having served.
        if (!sensorsim::LoadSimConfig(configPath, config, error)) {
            std::fprintf(stderr, "sensorsim: %s\n", error.c_str());
            return 2;
        }
    }

    if (!profilePath.empty() && iniPath.empty()) {
        std::fprintf(stderr, "sensorsim: --profile needs --ini\n");
        return 2;
    }

    sensorsim::SimEngine engine;
    // The result is kept and tested only after the engine's errors have been printed, so that the
    // user learns the reason before the program ends with code 1.
    const bool ok = engine.start(opt);
    // Units whose type the configuration file sets keep it; the others take
    // the type their sensor has in the program's profile.
    std::vector<int> profileSensors;
    // Leaving a sensor out of this list is what protects its configured type: the profile is read
    // again while the units run, long after the configuration was applied, and would otherwise
    // replace it.
    for (const auto& [n, a] : opt.sensors) {
        const auto it = config.find(n);
        if (it == config.end() || (!it->second.hasType && it->second.cs.empty() && it->second.csForm == "14"))
            profileSensors.push_back(n);
    }
    namespace fs = std::filesystem;
    // An unreadable profile is given this default time. Its disappearance and its return are then
    // each seen as one change, and not as a new one at every check.
    fs::file_time_type profileTime{};
    bool profileRead = false;
    std::map<int, std::string> reported;
    auto applyProfileTypes = [&] {
        std::error_code ec;
        const auto t = fs::last_write_time(profilePath, ec);
        // profileRead lets the first call through in any case; without it a profile absent at the
        // start would match the default time and its problems would not be reported.
        if (profileRead && (ec ? fs::file_time_type{} : t) == profileTime)
            return;
        profileRead = true;
        profileTime = ec ? fs::file_time_type{} : t;
        std::map<int, sensorsim::SensorConfig> types;
        const auto problems = sensorsim::ProgramSensorTypes(iniPath, profilePath, profileSensors, types);
        // A problem is printed when it is new or its reason has changed, not at every re-read.
        // Since `reported` is then replaced as a whole, one that was solved and comes back is
        // printed again.
        for (const auto& [n, why] : problems)
            if (reported[n] != why)
                std::fprintf(stderr, "sensorsim: sensor %d: %s\n", n, why.c_str());
        reported = problems;
        for (const auto& entry : types) {
            const auto& c = entry.second;
            engine.withSensor(entry.first,
                              [&c](sensorsim::SimSensor& s) { sensorsim::ApplySensorType(s, c.typeValues); });
        }
    };
    if (!profilePath.empty())
        applyProfileTypes();
    // Comes after the profile types, so that at the start the explicit settings of the
    // configuration are applied last.
    for (const auto& entry : config) {
        const auto n = entry.first;
        const auto& c = entry.second;
        engine.withSensor(n, [&c](sensorsim::SimSensor& s) { sensorsim::ApplySensorConfig(s, c); });
        for (const auto& f : c.faults)
            engine.addFault(f);
        if (c.unitFaults.any())
            engine.setUnitFaults(n, c.unitFaults);
    }
    for (const auto& e : engine.errors())
        std::fprintf(stderr, "sensorsim: %s\n", e.c_str());
    if (!ok)
        return 1;
    std::fprintf(stderr, "sensorsim: serving %zu sensor(s), ports %d.., replies to %d..\n",
                 opt.sensors.size(), opt.listenBase, opt.replyBase);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    ControlFile control(controlPath);
    // Lines already in the file take effect here, before the first sleep of the loop.
    if (!controlPath.empty())
        control.apply(engine);
    // Each round lasts about 50 ms: the control file is looked at in every round, the profile in
    // every twentieth, about once a second. Starting at 1 avoids a check right after the one made
    // above.
    for (int tick = 1; !g_stop; ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!controlPath.empty())
            control.apply(engine);
        if (!profilePath.empty() && tick % 20 == 0)
            applyProfileTypes();
        // Signal 0 delivers nothing and only tests whether the process exists. ESRCH alone means
        // it has gone; EPERM would mean it is there but belongs to another user, so the units go
        // on serving.
        if (parentPid > 0 && ::kill(static_cast<pid_t>(parentPid), 0) != 0 && errno == ESRCH)
            break;
    }
    // Reached by a signal as well as by the parent's end, so both ways stop the units before the
    // engine is destroyed.
    engine.stop();
    return 0;
}
