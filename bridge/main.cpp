// Entry of the CC-Link IE bridge program.
#include <QApplication>
#include <QFileInfo>
#include <iostream>
#include <string>

#include "bridge/cclink_board.h"
#include "bridge/nerovex_app.h"
#include "bridge/nerovex_dlg.h"
#include "platform/core/stop_signals.h"
#include "platform/core/paths.h"
#include "platform/ipc/presence_channel.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/prompts.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    // The main program finds the bridge by the file name it started it
    // under (its ExeFileName setting without ".exe"), so the window and the
    // presence channel carry this program's own file name: "Nerovex" unless
    // it was installed under another name.
    std::string title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
    if (title.empty())
        title = "Nerovex";
    plat::setProgramName(title);
    plat::ui::SetProgramTitle(title);

    // Termination requests are taken from the start on: a start box that
    // waits ends with its answer, and the window then is not opened.
    bridge::NerovexDlg* window = nullptr;
    plat::InstallStopSignals([&window] {
        if (window)
            window->OnCancel();
    });
    bridge::FolderBoard board;
    plcimage::LinkedBinder binder;
    bridge::NerovexApp app(board, binder, plat::programDir());
    app.Start();
    if (plat::TerminationRequested()) {
        std::cerr << title << ": ended during its start\n";
        plat::RemoveStopSignals();
        app.Exit();
        return 0;
    }

    // The status window is the program's main window, not a question to a
    // person: it runs on the application's loop, never through the prompt
    // service (an unattended run would answer it at once).
    bridge::NerovexDlg dlg(app, title);
    ipc::PresenceChannel presence;
    std::string why;
    if (!presence.open(title, &why))
        std::cerr << title << ": presence channel: " << why << "\n";
    presence.setOnClose([&dlg] { dlg.OnCancel(); });
    window = &dlg;
    QObject::connect(&dlg, &QDialog::finished, &qapp, &QCoreApplication::quit);
    if (!dlg.Create(nullptr, false)) {
        std::cerr << title << ": the window could not be built\n";
    } else {
        qapp.exec();
    }
    window = nullptr;
    plat::RemoveStopSignals();
    presence.close();
    app.Exit();
    return 0;
}
