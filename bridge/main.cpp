// Entry of the CC-Link IE bridge program.
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <iostream>
#include <string>

#include "platform/ipc/presence_channel.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    // The main program finds the bridge by the file name it started it
    // under (its ExeFileName setting without ".exe"), so the channel carries
    // this program's own file name: "Nerovex" unless it was installed under
    // another name.
    const std::string title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
    QDialog w;
    w.setWindowTitle("Nerovex");
    ipc::PresenceChannel presence;
    std::string why;
    if (!presence.open(title.empty() ? "Nerovex" : title, &why))
        std::cerr << "Nerovex: presence channel: " << why << "\n";
    presence.setOnClose([&w] { w.close(); });
    w.show();
    return qapp.exec();
}
