// Entry of the CC-Link IE bridge program.
#include <QApplication>
#include <QFileInfo>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <iostream>
#include <string>

#include "bridge/cclink_board.h"
#include "bridge/nerovex_app.h"
#include "bridge/nerovex_dlg.h"
#include "platform/core/stop_signals.h"
#include "platform/core/paths.h"
#include "platform/ipc/local_channel.h"
#include "platform/ipc/presence_channel.h"
#include "platform/plcimage/kavlet.h"
#include "platform/ui/prompts.h"

int main(int argc, char** argv) {
    // A termination request that comes while the program is still being
    // built waits for its handler instead of killing it half-started.
    plat::HoldStopSignals();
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

    // The name first: at most one bridge runs. A second one (started by a
    // main program that was killed and started again) would write the same
    // board and lifetime words, and no exit of the main program could reach
    // it; it ends here and leaves the running one to that exit.
    ipc::PresenceChannel presence;
    std::string why;
    if (!presence.open(title, &why)) {
        if (ipc::isRegistered(title)) {
            std::cerr << title << ": another " << title << " is running (" << why << "); this one ends\n";
            return 0;
        }
        std::cerr << title << ": presence channel: " << why << "\n";
    }

    bridge::FolderBoard board;
    plcimage::LinkedBinder binder;
    bridge::NerovexApp app(board, binder, plat::programDir());
    // The status window is the program's main window, not a question to a
    // person: it runs on the application's loop, never through the prompt
    // service (an unattended run would answer it at once).
    bridge::NerovexDlg dlg(app, title);
    // The main program's close may come while the start still shows a box:
    // the box ends with its default answer, any later start box with it,
    // and the bridge ends once its start is through.
    bool closeAsked = false, running = false;
    auto endBox = [] {
        QWidget* box = QApplication::activeModalWidget();
        if (auto* d = qobject_cast<QDialog*>(box))
            d->reject();
        else if (box)
            box->close();
    };
    QTimer endBoxes;
    endBoxes.setInterval(50);
    QObject::connect(&endBoxes, &QTimer::timeout, endBox);
    presence.setOnClose([&] {
        closeAsked = true;
        if (running) {
            dlg.OnCancel();
            return;
        }
        endBoxes.start();
        endBox();
    });
    // Termination requests are taken from the start on: a start box that
    // waits ends with its answer (the prompt layer sees to that), and the
    // window then is not opened.
    plat::InstallStopSignals([&] {
        if (running)
            dlg.OnCancel();
        else
            closeAsked = true;
    });
    app.Start();
    endBoxes.stop();
    if (plat::TerminationRequested()) {
        std::cerr << title << ": ended during its start\n";
        closeAsked = true;
    }
    QObject::connect(&dlg, &QDialog::finished, &qapp, &QCoreApplication::quit);
    if (closeAsked) {
        // Closed during the start: no window.
    } else if (!dlg.Create(nullptr, false)) {
        std::cerr << title << ": the window could not be built\n";
    } else {
        running = true;
        qapp.exec();
    }
    plat::RemoveStopSignals();
    presence.close();
    app.Exit();
    return 0;
}
