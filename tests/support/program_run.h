#pragma once
// Helpers for tests that start the built programs (main program, bridge,
// simulators) as separate processes.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ini_file.h"
#include "tests/support/free_ports.h"
#include "tools/sensorsim/sim_config.h"
#include "tools/sensorsim/sim_engine.h"

namespace testsupport {

// The folder holding the built programs; CORVANE_BUILD_DIR overrides the
// build tree the test was compiled in.
inline std::string binDir() {
    const char* b = std::getenv("CORVANE_BUILD_DIR");
    return std::string(b && *b ? b : CORVANE_BINARY_DIR) + "/bin/";
}

// Polls `pred` every 50 ms until it holds or `limit` has passed.
template <class P>
bool waitFor(P pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

// The files of `folder` (and below) ending in `ext`.
inline std::vector<std::string> filesIn(const std::string& folder, const std::string& ext) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.path().extension() == ext)
            out.push_back(e.path().string());
    return out;
}

// A file's bytes; empty when it cannot be read.
inline std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// How many lines of `text` begin with `start` (every line for an empty
// `start`): box log lines, one box a line.
inline int countLinesStartingWith(const std::string& text, const std::string& start) {
    int n = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(pos, start.size(), start) == 0)
            ++n;
        pos = end + 1;
    }
    return n;
}

// "HH:MM:SS" of a record time stamp in local time, as boxes and result
// files show it.
inline std::string clockText(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

// The numbers of a sensor type line "NAME,v1,v2,..." (the name dropped).
inline std::vector<int> typeValues(const std::string& line) {
    std::vector<int> v;
    std::stringstream ss(line);
    std::string item;
    std::getline(ss, item, ',');
    while (std::getline(ss, item, ','))
        v.push_back(std::atoi(item.c_str()));
    return v;
}

// A program home `home` holding the default program files, and a private
// runtime folder `runtime` (mode 0700) for the program's channel.
inline void makeProgramHome(const std::string& home, const std::string& runtime) {
    namespace fs = std::filesystem;
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    for (const auto& e : fs::directory_iterator(std::string(CORVANE_SOURCE_DIR) + "/resources/defaults"))
        fs::copy(e.path(), home + e.path().filename().string(), fs::copy_options::recursive);
}

// Makes the shipped Scan recipe 60 of the program home `home` sweep masses
// 1..20 at the fastest speed (50 ms a mass): the window asks for a record
// every second instead of every 10 s (masses 1..100 at 100 ms). For tests
// about what a measurement goes through, not about the recipe.
inline bool useFastScanRecipe60(const std::string& home) {
    const std::string ini = home + "CorvaneRGA.INI";
    plat::IniDocument doc = plat::IniDocument::load(ini);
    if (doc.getString("RCP", "RCP60A") != "TVL100M Scan,1,0,1,70,1,1,0,0,1,0,0,1,100,1,100,1,0")
        return false;  // the shipped line changed: look again at what is replaced
    doc.setString("RCP", "RCP60A", "TVL100M Scan,1,0,1,70,0,1,0,0,1,0,0,1,20,1,100,1,0");
    return doc.save(ini);
}

// Starts the simulated units of sensors 1..`sensors` on free loopback ports,
// trying other ports when another program took them first. Returns the
// ports as the program's CORVANE_SENSOR_PORTS value ("listen,reply"), or an
// empty string when the simulator could not start.
inline std::string startSimOnFreePorts(sensorsim::SimEngine& sim, int sensors, unsigned seed,
                                       double dropRate = 0) {
    for (int tries = 0; tries < 5; ++tries) {
        sensorsim::SimOptions opt;
        opt.listenBase = freePortBase(32);
        opt.replyBase = freePortBase(32);
        opt.dropRate = dropRate;
        opt.seed = seed;
        for (int n = 1; n <= sensors; ++n)
            opt.sensors[n] = 0x7F000001;  // loopback
        if (sim.start(opt) && sim.errors().empty())
            return std::to_string(opt.listenBase) + "," + std::to_string(opt.replyBase);
        sim.stop();
    }
    return {};
}

// The program home of the folder `dir` ("home/", with its runtime folder
// "rt/"), whose sensors 1..`units` each measure the shipped Trend recipe 62
// from the start (start option 2), nobody at the screen (an empty answers
// file), and their simulated units started, of the shipped type 0. Returns
// the ports for programEnvironment, or an empty string when the units did
// not start.
inline std::string trendUnitsMeasuringFromStart(const std::string& dir, sensorsim::SimEngine& sim, int units,
                                                unsigned seed);

// Whether each of the simulated units 1..`units` was started ("ST") and
// asked for its data since.
inline bool unitsMeasuring(const sensorsim::SimEngine& sim, int units) {
    for (int n = 1; n <= units; ++n) {
        const auto c = sim.commands(n);
        const auto st = std::find(c.begin(), c.end(), "ST");
        if (st == c.end() || std::find(st, c.end(), "DD") == c.end())
            return false;
    }
    return true;
}

// Gives the simulated sensor `n` the sensor type of a type line
// "NAME,v1,v2,...", as its control unit reports it.
inline void giveSensorType(sensorsim::SimEngine& sim, int n, const std::string& typeLine) {
    sim.withSensor(n, [&](sensorsim::SimSensor& s) {
        sensorsim::SensorConfig c;
        c.hasType = true;
        c.typeValues = typeValues(typeLine);
        sensorsim::ApplySensorConfig(s, c);
    });
}

inline std::string trendUnitsMeasuringFromStart(const std::string& dir, sensorsim::SimEngine& sim, int units,
                                                unsigned seed) {
    const std::string home = dir + "home/";
    makeProgramHome(home, dir + "rt/");
    {
        std::ofstream profile(dir + "profile.ini");
        profile << "[General]\nStartUpDialog=i:0\n";
        for (int n = 1; n <= units; ++n)
            profile << "[Sensor" << n << "]\nCheck=i:1\nType=i:0\nRecipe=i:62\nStart=i:2\n";
    }
    std::ofstream(dir + "answers.txt") << "";
    const std::string ports = startSimOnFreePorts(sim, units, seed);
    if (ports.empty())
        return ports;
    const std::string type = plat::IniDocument::load(home + "CorvaneRGA.INI").getString("SensorType", "Type00");
    for (int n = 1; n <= units; ++n)
        giveSensorType(sim, n, type);
    return ports;
}

// The environment of a main program run from the test folder `dir` (its
// "profile.ini", "answers.txt" and "box.log"), home and runtime folders,
// offscreen, as if Ctrl were held, with the simulated units at `ports`
// (left unset when empty).
inline QProcessEnvironment programEnvironment(const std::string& dir, const std::string& home,
                                              const std::string& runtime, const std::string& ports) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVANE_HOME", QString::fromStdString(home));
    env.insert("CORVANE_PROFILE", QString::fromStdString(dir + "profile.ini"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    env.insert("CORVANE_UNATTENDED", QString::fromStdString(dir + "answers.txt"));
    env.insert("CORVANE_BOX_LOG", QString::fromStdString(dir + "box.log"));
    env.insert("CORVANE_CTRL_HELD", "1");
    if (!ports.empty())
        env.insert("CORVANE_SENSOR_PORTS", QString::fromStdString(ports));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// Commands that run a program (which follows, with its arguments) in its
// own process with one folder changed for it alone
// (tests/support/with_private_mount.cpp): `folder` read-only, or a 1 MB
// tmpfs on `folder` full up to `freeBytes`. Never a QProcess child
// modifier: see that file.
inline QStringList readOnlyFolderCommand(const std::string& folder) {
    return {QString::fromStdString(binDir() + "with_private_mount"), "--read-only", QString::fromStdString(folder)};
}
inline QStringList smallVolumeCommand(const std::string& folder, long freeBytes) {
    return {QString::fromStdString(binDir() + "with_private_mount"), "--small-volume", QString::fromStdString(folder),
            QString::number(freeBytes)};
}

// Starts `program` with `args` in `p`, through the command `through` (which
// runs the program in its own place) when one is given.
inline void startThrough(QProcess& p, const QStringList& through, const QString& program, const QStringList& args) {
    if (through.isEmpty()) {
        p.start(program, args);
        return;
    }
    p.start(through.front(), through.mid(1) << program << args);
}

// Starts the built main program in `p` with `env` (through `through`, see
// startThrough); false when it did not start.
inline bool startMainProgram(QProcess& p, const QProcessEnvironment& env,
                             const QStringList& args = {"-nologo"}, const QStringList& through = {}) {
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startThrough(p, through, QString::fromStdString(binDir() + "CorvaneRGA"), args);
    return p.waitForStarted(10000);
}

}  // namespace testsupport
