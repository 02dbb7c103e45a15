// The simulated PLC: `plcsim [serve [--script FILE] [--hold-cycles]]` stands in for the
// measurement server (it registers the title "Pexor" and ends on a close
// request or SIGTERM); the other commands read and write single words.
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/core/cformat.h"
#include "platform/core/clock.h"
#include "platform/ipc/presence_channel.h"
#include "platform/plcimage/plc_image.h"
#include "tools/plcsim/plc_sim.h"

namespace {

// Signal handlers set nothing but these flags. The timer in serve() looks at them every 5 ms, so
// neither Qt nor the engine is called from inside a handler, where such calls are not allowed.
std::atomic<int> g_terminate{0};
void onSignal(int) { g_terminate = 1; }
std::atomic<int> g_startCycles{0};
void onStartCycles(int) { g_startCycles = 1; }

// holdCycles: the script's cycles wait for SIGUSR1 and count from it.
int serve(int argc, char** argv, const std::string& scriptPath, bool holdCycles) {
    // Without a script file the defaults of Script apply: every transfer request is answered with
    // state 1 and no word changes by itself.
    plcsim::Script script;
    if (!scriptPath.empty()) {
        std::ifstream in(scriptPath);
        if (!in) {
            std::cerr << "plcsim: cannot read " << scriptPath << "\n";
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string why;
        // Parsed before the image is opened, so a bad script ends with code 1 and leaves no newly
        // created image behind.
        auto parsed = plcsim::ParseScript(text.str(), &why);
        if (!parsed) {
            std::cerr << "plcsim: " << scriptPath << ": " << why << "\n";
            return 1;
        }
        script = *parsed;
    }
    std::string why;
    const std::string name = plcimage::DefaultImageName();
    auto image = plcimage::Image::Open(name, plcimage::Image::Mode::OpenOrCreate, &why);
    if (!image) {
        std::cerr << "plcsim: PLC image: " << why << "\n";
        return 1;
    }
    QCoreApplication app(argc, argv);
    // Qt adopted the user's locale; pressures and words keep a decimal point.
    plat::useClassicNumericLocale();
    ipc::PresenceChannel presence;
    // Not fatal: without its title the simulator still serves, and SIGTERM or SIGINT still ends
    // it.
    if (!presence.open("Pexor", &why))
        std::cerr << "plcsim: presence: " << why << "\n";
    presence.setOnClose([] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    plcsim::Engine engine(*image);
    engine.Load(script);
    // The SIGUSR1 handler is installed for held cycles only. In a run without --hold-cycles the
    // signal keeps its default action, which ends the process.
    if (holdCycles) {
        engine.HoldCycles();
        std::signal(SIGUSR1, onStartCycles);
    }
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (g_terminate.load()) {
            QCoreApplication::quit();
            return;
        }
        // Reads and clears the flag in one operation, so a signal arriving in between is not lost.
        // Several signals within one tick count as one start.
        if (g_startCycles.exchange(0))
            engine.StartCycles();
        engine.Step(plat::clock().tickMs());
    });
    tick.start(5);
    std::cerr << "plcsim: serving " << name << "\n";
    int rc = app.exec();
    std::cerr << "plcsim: closed after " << engine.Answered() << " answers\n";
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "serve") {
        std::string script;
        bool holdCycles = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            // A second --script, or one with no file name after it, fails this test and ends at
            // the usage text.
            if (args[i] == "--script" && i + 1 < args.size() && script.empty()) {
                script = args[++i];
            } else if (args[i] == "--hold-cycles") {
                holdCycles = true;
            } else {
                std::cerr << "usage: plcsim serve [--script FILE] [--hold-cycles]\n";
                return 2;
            }
        }
        return serve(argc, argv, script, holdCycles);
    }
    std::string out, err;
    int rc = plcsim::RunCommand(args, out, err);
    std::cout << out;
    std::cerr << err;
    return rc;
}
