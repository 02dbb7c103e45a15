// Entry of the CC-Link IE bridge program.
#include <QApplication>
#include <QDialog>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QDialog w;
    w.setWindowTitle("Nerovex");
    w.show();
    return qapp.exec();
}
