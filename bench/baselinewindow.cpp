// What Qt alone costs to start a main window with a table view, show it and
// quit 250 ms later, the way the program's one-click start ends: the floor
// for the program's start-up figures. The window has the size of the
// program's own, so both paint as many pixels.
#include <QApplication>
#include <QMainWindow>
#include <QTableView>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QTableView(&window));
    window.resize(843, 427);
    // Armed before the window is shown, as the program arms its own.
    QTimer::singleShot(250, qApp, [] { QCoreApplication::exit(0); });
    window.show();
    return app.exec();
}
