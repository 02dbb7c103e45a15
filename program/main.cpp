// Entry of the main program: the application object, then start-up, the
// message loop and shut-down (program/).
#include <QApplication>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "program/corvane_program.h"
#include "program/program_services.h"
#include "app/varnix_app.h"
#include "platform/core/paths.h"
#include "platform/core/stop_signals.h"
#include "platform/ui/prompts.h"

int main(int argc, char** argv) {
    // A termination request that comes while the program is still being
    // built waits for the program's own handling (an Exit nobody answers)
    // instead of killing it half-started.
    plat::HoldStopSignals();
    // The INI and recipe files follow the program file's own name, so a
    // renamed copy keeps its own settings beside it. Set before the
    // application object is first reached.
    std::error_code ec;
    const auto module = std::filesystem::read_symlink("/proc/self/exe", ec);
    plat::setProgramName(ProgramNameFromModulePath(ec ? std::string(argc > 0 ? argv[0] : "") : module.string()));
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("CorvaneRGA");
    plat::ui::SetProgramTitle("CorvaneRGA");
    std::vector<std::string> args;
    for (const QString& a : QApplication::arguments().mid(1))
        args.push_back(a.toStdString());
    startup::CorvaneServices services(theApp());
    startup::CorvaneProgram program(theApp(), services);
    return program.Run(args);
}
