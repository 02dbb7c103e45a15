// Entry of the main program: the application object, then start-up, the
// message loop and shut-down (app/startup).
#include <QApplication>
#include <string>
#include <vector>

#include "app/startup/corvane_program.h"
#include "app/startup/program_services.h"
#include "app/varnix_app.h"
#include "platform/ui/prompts.h"

int main(int argc, char** argv) {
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
