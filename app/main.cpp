#include "app/mainwindow.h"
#include "files/resources.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    initResources();
    QCoreApplication::setApplicationName(QStringLiteral("TESSALDRIN"));
    QApplication app(argc, argv);
    // Lets Wayland desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tessaldrin.Tessaldrin"));
    const bool oneClickMode = QCoreApplication::arguments().contains(QStringLiteral("-oneclick"));
    MainWindow window(oneClickMode);
    window.show();
    return app.exec();
}
