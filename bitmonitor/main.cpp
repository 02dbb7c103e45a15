// Entry of the PLC bit monitor program.
#include <QApplication>
#include <QFileInfo>
#include <iostream>
#include <string>

#include "bitmonitor/bit_monitor.h"
#include "platform/core/paths.h"
#include "platform/ipc/presence_channel.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/prompts.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    plat::setProgramName("Bitwatch");
    plat::ui::SetProgramTitle(bitmonitor::kTitle);

    // The image library is bound before anything shows: without it the
    // program does not start.
    plcimage::LinkedBinder binder;
    bitmonitor::MonitorLibrary lib;
    std::string reason;
    if (!bitmonitor::BindMonitorLibrary(binder, lib, &reason)) {
        std::cerr << "Bitwatch: " << reason << "\n";
        plat::ui::MessageBox(reason, "Bitwatch", plat::ui::MB_OK | plat::ui::MB_ICONERROR);
        return 1;
    }

    // The unit step comes from the file named like the program, ".ini".
    std::string name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
    if (name.empty())
        name = "Bitwatch";
    const int offset = bitmonitor::ReadOffset(plat::programDir() + name + ".ini");
    bitmonitor::TBitMonitor w(lib, offset);
    ipc::PresenceChannel presence;
    std::string why;
    if (!presence.open(bitmonitor::kTitle, &why))
        std::cerr << "Bitwatch: presence channel: " << why << "\n";
    presence.setOnClose([&w] { w.close(); });
    w.FormCreate();
    w.show();
    qapp.exec();
    return 0;
}
