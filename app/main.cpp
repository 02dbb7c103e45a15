// Entry of the main program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QMainWindow w;
    w.setWindowTitle("CorvaneRGA");
    w.show();
    return qapp.exec();
}
