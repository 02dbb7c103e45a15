// Entry of the PLC bit monitor program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QMainWindow w;
    w.setWindowTitle("Bitwatch");
    w.show();
    return qapp.exec();
}
