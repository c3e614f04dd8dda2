#include "app/config.h"
#include "app/desktopnotifier.h"
#include "app/instanceguard.h"
#include "app/listtrust.h"
#include "app/mainwindow.h"
#include "files/resources.h"
#include "launch/desktopplatform.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <optional>

namespace {

// A second program on one list would start scheduled items twice and
// overwrite the other's changes when saving, so a later start hands its
// request to the program already running and ends, before any window, tray
// icon or scheduler exists and without touching the file. The exit code when
// this start ends here; none when it goes on.
std::optional<int> handOverToRunningProgram(InstanceGuard &guard,
                                            const InstanceMessage::Request &request)
{
    switch (guard.claim(request)) {
    case InstanceGuard::Claim::HandedOver:
        return 0;
    case InstanceGuard::Claim::NoAnswer:
        std::fprintf(stderr, "Tessaldrin is already running on %s but does not answer.\n",
                     qPrintable(configFilePath()));
        return 1;
    case InstanceGuard::Claim::Unguarded: {
        QString problem;
        InstanceGuard::privateRuntimeDirectory(&problem);
        std::fprintf(
            stderr, "Tessaldrin cannot tell whether it already runs on this list: %s.\n",
            qPrintable(problem.isEmpty() ? QStringLiteral("the lock cannot be taken") : problem));
        break;
    }
    case InstanceGuard::Claim::Running:
        break;
    }
    return std::nullopt;
}

// A list that other users can change would run their commands as this
// user: it is refused before anything starts, with the reason and the fix.
// The exit code when refused. Asked before the list is claimed, so a refused
// start never holds the list while its warning waits for the user.
std::optional<int> refuseUntrustedList(int &argc, char **argv)
{
    const TrustVerdict verdict = checkTrust(configFilePath());
    if (verdict.trusted)
        return std::nullopt;
    const QString message = verdict.message();
    std::fprintf(stderr, "%s\n", qPrintable(message));
    // Without a display no application object can be made to show it.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return 1;
    QApplication app(argc, argv);
    QMessageBox::warning(nullptr, QCoreApplication::translate("ListTrust", "Warning"), message);
    return 1;
}

// What later starts hand over reaches the window; the end of a one-click
// start ends the listening.
void connectLaterStarts(InstanceGuard &guard, MainWindow &window)
{
    QObject::connect(&guard, &InstanceGuard::showRequested, &window, &MainWindow::bringToFront);
    QObject::connect(&guard, &InstanceGuard::oneClickRequested, &window,
                     &MainWindow::handOverOneClick);
    QObject::connect(&window, &MainWindow::oneClickStartEnding, &guard,
                     &InstanceGuard::stopListening);
}

} // namespace

int main(int argc, char *argv[])
{
    DesktopPlatform desktop; // what the program starts goes to the real desktop
    Platform::install(&desktop);
    initResources();
    QCoreApplication::setApplicationName(QStringLiteral("TESSALDRIN"));
    // Read from argv: the application object is built only once the list
    // is ours.
    const InstanceMessage::Request request = InstanceMessage::requestFor(argc, argv);
    const bool oneClickMode = request.kind == InstanceMessage::Kind::OneClick;

    if (const std::optional<int> exitCode = refuseUntrustedList(argc, argv))
        return *exitCode;
    InstanceGuard guard(configFilePath());
    if (const std::optional<int> exitCode = handOverToRunningProgram(guard, request))
        return *exitCode;

    QApplication app(argc, argv);
    // Lets Wayland desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tessaldrin.Tessaldrin"));

    guard.setOneClickHolder(oneClickMode);
    guard.listen();
    MainWindow window(oneClickMode);
    connectLaterStarts(guard, window);
    // Requests that came while the window was being built, a one-click run
    // included, are carried out now.
    guard.startDelivering();
    window.show();
    const int exitCode = app.exec();
    if (oneClickMode)
        DesktopNotifier::waitForPending(DesktopNotifier::EndingWaitMs);
    guard.stopListening();
    return exitCode;
}
