#include "app/autostart.h"
#include "app/config.h"
#include "app/desktopnotifier.h"
#include "app/filewriting.h"
#include "app/instanceguard.h"
#include "app/instancekey.h"
#include "app/itemoptionsfile.h"
#include "app/launchlist.h"
#include "app/listtrust.h"
#include "app/mainwindow.h"
#include "app/translations.h"
#include "app/unattended.h"
#include "app/windowactivation.h"
#include "files/resources.h"
#include "launch/desktopplatform.h"
#include "launch/desktopwatch.h"
#include "launch/launcher.h"
#include "launch/schedulestate.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

// How much longer than its run a one-click start may keep a normal start
// waiting: its own start, and the end of the run's last items.
constexpr int OneClickMarginMs = 30000;
// How long a start at login stays out of sight waiting for the panel's
// tray before it shows its window.
constexpr int HiddenStartTrayWaitMs = 10000;

// How long a one-click run of the list at listPath lasts, from what the file
// says. Read without taking the list: it belongs to the one-click start
// until it has ended.
int oneClickRunLengthMs(const QString &listPath)
{
    // Opened as the list is loaded: a FIFO put in its place is not waited
    // on, nor is a link that turned up since the start checked the list
    // followed.
    TrustedFile opened = openTrusted(listPath);
    if (!opened.verdict.trusted || opened.fd < 0)
        return 0;
    QFile file;
    if (!file.open(opened.take(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return 0;
    QDataStream stream(&file);
    Configuration stored;
    readConfig(stream, stored);
    // Per-item pauses and waits make the run longer than the list alone says.
    loadItemOptions(listPath, stored.launchList);
    return oneClickRunMilliseconds(stored);
}

// Tells the user, once, why this start does not show its window yet. The
// application object is made here rather than later: the notification
// needs it, and a start that waits for a one-click start almost always
// becomes the program once that has ended.
void tellWaiting(std::unique_ptr<QApplication> *app, int &argc, char *argv[])
{
    if (!*app)
        *app = std::make_unique<QApplication>(argc, argv);
    Translations::installForUser();
    const QString text =
        QCoreApplication::translate("main", "Waiting for the one-click launch on %1 to finish")
            .arg(QDir::toNativeSeparators(QFileInfo(configFilePath()).absolutePath()));
    std::fprintf(stderr, "Tessaldrin: %s\n", qPrintable(text));
    // Sent without waiting for the service: this start goes on asking
    // meanwhile, and standard error has already told the journal.
    DesktopNotifier::notify(QStringLiteral("Tessaldrin"), text, app->get(),
                            [](DesktopNotifier::Outcome) {});
}

// Said when this start gives up on the list's holder. A start that has
// told the desktop it waits says the end there too: one started from a
// menu has no terminal, and its window would otherwise just never come.
int giveUp(const QString &text, QApplication *toldWaiting)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    if (toldWaiting) {
        DesktopNotifier::notify(QStringLiteral("Tessaldrin"), text, toldWaiting,
                                [](DesktopNotifier::Outcome) {});
        DesktopNotifier::waitForPending(DesktopNotifier::EndingWaitMs);
    }
    return 1;
}

// A second program on one list would start scheduled items twice and
// overwrite the other's changes when saving, so a later start hands its
// request to the program already running and ends, before any window, tray
// icon or scheduler exists and without touching the file. The exit code when
// this start ends here; none when it goes on. *madeEarly is the application
// object made to tell that this start waits, if it had to.
std::optional<int> handOverToRunningProgram(InstanceGuard &guard,
                                            const InstanceMessage::Request &request,
                                            const std::unique_ptr<QApplication> &madeEarly)
{
    // A start that has to wait for a one-click start waits for that start's
    // run, not for ever: one that never ends holds the list in error. The
    // list is read for that only then: most starts find no holder at all.
    const auto busyLimitMs = [] {
        return oneClickRunLengthMs(configFilePath()) + OneClickMarginMs;
    };
    switch (guard.claim(request, 10000, busyLimitMs)) {
    case InstanceGuard::Claim::HandedOver:
        return 0;
    case InstanceGuard::Claim::NoAnswer:
    case InstanceGuard::Claim::Obstructed:
        return giveUp(guard.advice(), madeEarly.get());
    case InstanceGuard::Claim::StillBusy:
        return giveUp(QCoreApplication::translate(
                          "main", "Tessaldrin on %1 is still busy with a one-click launch or with "
                                  "closing; start it again once that is over.")
                          .arg(configFilePath()),
                      madeEarly.get());
    case InstanceGuard::Claim::Unguarded:
    case InstanceGuard::Claim::Running:
        break;
    }
    return std::nullopt;
}

// Whether the environment names a display, or a platform that needs none.
bool displayNamed()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Without any display Qt's platform plugin would abort the program. A
// one-click start needs none, as people run it from timers and login
// scripts: it runs on the offscreen platform, where nothing waits for a
// click. Anything else is a window, and says so. The exit code when this
// start ends here.
std::optional<int> provideForNoDisplay(bool oneClick)
{
    if (displayNamed())
        return std::nullopt;
    if (oneClick) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::nullopt;
    }
    std::fprintf(stderr, "%s\n",
                 qPrintable(QCoreApplication::translate(
                     "main", "Tessaldrin needs a desktop session: neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set. Only -oneclick runs without one.")));
    return 1;
}

// Ends a start that must not go on: message() on standard error, before
// any display is asked for, and in a box where someone can close it. The
// exit code.
int refuseStart(int &argc, char **argv, const std::function<QString()> &message,
                bool boxAllowed = true)
{
    std::fprintf(stderr, "%s\n", qPrintable(message()));
    // Without a display no application object can be made to show it.
    if (!displayNamed() || !boxAllowed)
        return 1;
    QApplication app(argc, argv);
    // Nobody would close the box.
    if (nobodyCanAnswerDialogs())
        return 1;
    // The box says it in the user's language.
    Translations::installForUser();
    QMessageBox::warning(nullptr, QCoreApplication::translate("ListTrust", "Warning"), message());
    return 1;
}

// A name that would reach the program as another (listed in instancekey.h)
// makes it act on a list, folder or file the user never named: refused
// before anything is read or written. The exit code when refused.
std::optional<int> refuseUnkeptName(int &argc, char **argv)
{
    const InstanceKey::UnkeptName name = InstanceKey::unkeptName("settings.tsdat");
    if (name.kind == InstanceKey::UnkeptName::Kind::None)
        return std::nullopt;
    // The application object a box needs reads the folders the environment
    // names itself, and makes some: not with a name it would not keep.
    const bool boxAllowed = name.kind != InstanceKey::UnkeptName::Kind::Variable;
    return refuseStart(
        argc, argv,
        [&name] {
            const QString shown = QString::fromStdString(InstanceKey::printableName(name.bytes));
            switch (name.kind) {
            case InstanceKey::UnkeptName::Kind::None:
            case InstanceKey::UnkeptName::Kind::Folder:
                break;
            case InstanceKey::UnkeptName::Kind::NoFolder:
                return QCoreApplication::translate(
                           "main",
                           "Tessaldrin cannot tell which folder it was started in (%1), so it "
                           "cannot tell which list to use. Start it in a folder that exists.")
                    .arg(FileWriting::systemError(name.error));
            case InstanceKey::UnkeptName::Kind::Link:
                return QCoreApplication::translate(
                           "main",
                           "Tessaldrin cannot use the list %1: it is a link to %2, whose "
                           "name is not valid UTF-8, so the program would read and write a "
                           "file of another name. Point the link at a file with a plain name.")
                    .arg(configFilePath(), shown);
            case InstanceKey::UnkeptName::Kind::Variable:
                return QCoreApplication::translate(
                           "main",
                           "Tessaldrin cannot use %1=%2: the name is not valid UTF-8, so the "
                           "program would use a folder of another name. Set %1 to a folder "
                           "with a plain name.")
                    .arg(QString::fromStdString(name.variable), shown);
            case InstanceKey::UnkeptName::Kind::Program:
                return QCoreApplication::translate(
                           "main", "Tessaldrin cannot run from %1: the name is not valid UTF-8. "
                                   "Install it in a folder with a plain name.")
                    .arg(shown);
            }
            return QCoreApplication::translate(
                       "main",
                       "Tessaldrin cannot use the folder %1: its name is not valid UTF-8, so "
                       "the program would read and write a folder of another name. Rename "
                       "the folder, or start Tessaldrin from one with a plain name.")
                .arg(shown);
        },
        boxAllowed);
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
    return refuseStart(argc, argv, [&verdict] { return verdict.message(); });
}

// What later starts hand over reaches the window; once the window is
// closing, or a one-click start ending, nothing more is taken.
void connectLaterStarts(InstanceGuard &guard, MainWindow &window)
{
    QObject::connect(&guard, &InstanceGuard::showRequested, &window, &MainWindow::bringToFront);
    QObject::connect(&guard, &InstanceGuard::oneClickRequested, &window,
                     &MainWindow::handOverOneClick);
    QObject::connect(&window, &MainWindow::closing, &guard,
                     [&guard] { guard.setBusy(InstanceGuard::Busy::Always); });
    QObject::connect(&window, &MainWindow::oneClickStartEnding, &guard,
                     &InstanceGuard::stopListening);
}

} // namespace

int main(int argc, char *argv[])
{
    DesktopPlatform desktop; // what the program starts goes to the real desktop
    Platform::install(&desktop);
    // What the one-click run waits for, seen on the same desktop.
    DesktopWatch watch;
    StartWatch::install(&watch);
    initResources();
    QCoreApplication::setApplicationName(QStringLiteral("TESSALDRIN"));
    // Read from argv: the application object is built only once the list
    // is ours.
    const InstanceMessage::Request request = InstanceMessage::requestFor(argc, argv);
    // Gone before any thread starts (setenv and getenv race), and before
    // any program is started that would hand the id on as its own.
    qunsetenv(InstanceKey::RequestIdVariable);
    // The desktop's Wayland activation token is this start's alone: a
    // program it starts would otherwise inherit it and present it as its
    // own. Qt's X11 plugin takes DESKTOP_STARTUP_ID away itself.
    const QByteArray ownActivationToken = qgetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("XDG_ACTIVATION_TOKEN");
    // A start at login: no window while a tray comes, and "-oneclick" then
    // runs the list once and stays for the scheduler instead of ending.
    bool hidden = false;
    for (int i = 1; i < argc; ++i)
        hidden = hidden || std::strcmp(argv[i], Autostart::HiddenSwitch) == 0;
    const bool loginOneClick = hidden && request.kind == InstanceMessage::Kind::OneClick;
    const bool oneClickMode = request.kind == InstanceMessage::Kind::OneClick && !hidden;

    if (const std::optional<int> exitCode = refuseUnkeptName(argc, argv))
        return *exitCode;
    if (const std::optional<int> exitCode = refuseUntrustedList(argc, argv))
        return *exitCode;
    // Before any thread or application object: it may set the platform.
    if (const std::optional<int> exitCode = provideForNoDisplay(oneClickMode))
        return *exitCode;
    InstanceGuard guard(configFilePath());
    std::unique_ptr<QApplication> madeEarly;
    QObject::connect(&guard, &InstanceGuard::waitingForBusyHolder,
                     [&] { tellWaiting(&madeEarly, argc, argv); });
    if (const std::optional<int> exitCode = handOverToRunningProgram(guard, request, madeEarly))
        return *exitCode;
    const bool unguarded = !guard.problem().isEmpty();
    if (!unguarded) {
        // Before anything reads what is kept under the list's key.
        QString problem;
        ScheduleState::followList(configFilePath(), &problem);
        if (!problem.isEmpty())
            qCWarning(lcLaunch).noquote() << "schedule state:" << problem;
        Autostart::followList(configFilePath());
    }

    if (!madeEarly)
        madeEarly = std::make_unique<QApplication>(argc, argv);
    QApplication &app = *madeEarly;
    // Before anything the user sees is built.
    Translations::installForUser();
    // Lets Wayland desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tessaldrin.Tessaldrin"));

    guard.setBusy(oneClickMode ? InstanceGuard::Busy::ForShow : InstanceGuard::Busy::Never);
    guard.listen();
    // The program's one list: the window loads and edits it, the table shows
    // it, the scheduler and the one-click runs take copies of it.
    LaunchList list;
    MainWindow window(list, oneClickMode,
                      nobodyCanAnswerDialogs() ? MainWindow::Dialogs::NobodyToAnswer
                                               : MainWindow::Dialogs::Shown);
    connectLaterStarts(guard, window);
    if (unguarded)
        window.tellUnguarded(guard.problem());
    // Requests that came while the window was being built, a one-click run
    // included, are carried out now.
    guard.startDelivering();
    if (hidden) {
        window.startHidden(HiddenStartTrayWaitMs);
        if (loginOneClick)
            QTimer::singleShot(0, &window, &MainWindow::runOneClick);
    } else {
        window.show();
        if (!ownActivationToken.isEmpty() &&
            QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            activateWithToken(&window, ownActivationToken);
    }
    const int exitCode = app.exec();
    if (oneClickMode)
        DesktopNotifier::waitForPending(DesktopNotifier::EndingWaitMs);
    guard.stopListening();
    return exitCode;
}
