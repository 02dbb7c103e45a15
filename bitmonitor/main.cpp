// Entry of the PLC bit monitor program.
#include <QApplication>
#include <QFileInfo>
#include <iostream>
#include <string>

#include "bitmonitor/bit_monitor.h"
#include "platform/core/paths.h"
#include "platform/core/stop_signals.h"
#include "platform/ipc/presence_channel.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/prompts.h"

int main(int argc, char** argv) {
    // A termination request that comes while the program is still being
    // built waits for its handler instead of killing it half-started.
    plat::HoldStopSignals();
    QApplication qapp(argc, argv);
    plat::setProgramName("Bitwatch");
    plat::ui::SetProgramTitle(bitmonitor::kTitle);
    // A termination request closes the window as its close box does (the
    // library is closed with it) and the program ends normally.
    QWidget* window = nullptr;
    plat::InstallStopSignals([&window] {
        if (window)
            window->close();
        else
            QCoreApplication::exit(0);
    });

    // The image library is bound before anything shows: without it the
    // program does not start. The monitor watches the plant's image: one
    // nobody made is not made here, for a fresh image would show as live.
    plcimage::LinkedBinder binder(plcimage::Image::Mode::OpenExisting);
    bitmonitor::MonitorLibrary lib;
    std::string reason;
    if (!bitmonitor::BindMonitorLibrary(binder, lib, &reason)) {
        std::cerr << "Bitwatch: " << reason << "\n";
        plat::ui::MessageBox(reason, "Bitwatch", plat::ui::MB_OK | plat::ui::MB_ICONERROR);
        const bool terminated = plat::TerminationRequested();
        plat::RemoveStopSignals();
        return terminated ? 0 : 1;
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
    window = &w;
    if (!plat::TerminationRequested()) {
        w.show();
        qapp.exec();
    }
    w.close();
    window = nullptr;
    plat::RemoveStopSignals();
    return 0;
}
