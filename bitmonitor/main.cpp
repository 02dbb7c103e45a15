// Entry of the PLC bit monitor program.
#include <QApplication>
#include <QMainWindow>
#include <iostream>
#include <string>

#include "platform/ipc/presence_channel.h"

namespace {
constexpr char kTitle[] = "BitMonitor";  // the window's caption, by which other programs find it
}

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QMainWindow w;
    w.setWindowTitle(kTitle);
    ipc::PresenceChannel presence;
    std::string why;
    if (!presence.open(kTitle, &why))
        std::cerr << "Bitwatch: presence channel: " << why << "\n";
    presence.setOnClose([&w] { w.close(); });
    w.show();
    return qapp.exec();
}
