#include "launch/platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMetaObject>
#include <QProcess>
#include <QThread>

#include <atomic>

const SystemFacilities &windowsFacilities()
{
    static const SystemFacilities facilities = [] {
        SystemFacilities f;
        // cmd.exe ignores a command that comes without /c or /k.
        f.commandInterpreter = QStringLiteral("cmd.exe");
        f.commandSwitch = QStringLiteral("/c");
        f.nativeCommandLine = true;
        f.scriptHost = QStringLiteral("wscript.exe");
        f.firefoxCandidates = {QStringLiteral("Program Files/Mozilla Firefox/firefox.exe"),
                               QStringLiteral("Program Files (x86)/Mozilla Firefox/firefox.exe")};
        f.internetExplorerCandidates = {
            QStringLiteral("Program Files/Internet Explorer/iexplore.exe"),
            QStringLiteral("Program Files (x86)/Internet Explorer/iexplore.exe")};
        f.firefoxFilter = QStringLiteral("Firefox (firefox.exe)");
        f.internetExplorerFilter = QStringLiteral("Internet Explorer (iexplore.exe)");
        return f;
    }();
    return facilities;
}

const SystemFacilities &unixFacilities()
{
    static const SystemFacilities facilities = [] {
        SystemFacilities f;
        f.commandInterpreter = QStringLiteral("/bin/sh");
        f.commandSwitch = QStringLiteral("-c");
        f.nativeCommandLine = false;
        // No script host and no Internet Explorer: its addresses go to the
        // desktop's default browser instead.
        f.firefoxCandidates = {QStringLiteral("usr/bin/firefox"),
                               QStringLiteral("usr/bin/firefox-esr"),
                               QStringLiteral("snap/bin/firefox")};
        f.firefoxFilter = QStringLiteral("Firefox (firefox firefox-esr)");
        f.internetExplorerFilter = QStringLiteral("Internet Explorer (iexplore)");
        return f;
    }();
    return facilities;
}

namespace {
std::atomic<const SystemFacilities *> facilitiesOverride{nullptr};
} // namespace

const SystemFacilities &systemFacilities()
{
    if (const SystemFacilities *facilities = facilitiesOverride.load())
        return *facilities;
#ifdef Q_OS_WIN
    return windowsFacilities();
#else
    return unixFacilities();
#endif
}

void overrideSystemFacilities(const SystemFacilities *facilities)
{
    facilitiesOverride = facilities;
}

QString findFirstExisting(const QString &root, const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        const QString path = root + candidate;
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

Platform::~Platform() = default;

bool Platform::startDetached(const QString &program, const QStringList &arguments,
                             const QString &workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}

bool Platform::startDetachedNative(const QString &program, const QString &nativeArguments)
{
#ifdef Q_OS_WIN
    QProcess process;
    process.setProgram(program);
    process.setNativeArguments(nativeArguments);
    return process.startDetached();
#else
    Q_UNUSED(program);
    Q_UNUSED(nativeArguments);
    return false;
#endif
}

bool Platform::openUrl(const QUrl &url)
{
    // The desktop services belong to the GUI thread; the scheduler thread
    // hands its web sites over instead of opening them itself.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

namespace {
Platform defaultPlatform;
std::atomic<Platform *> currentPlatform{&defaultPlatform};
} // namespace

Platform &Platform::instance()
{
    return *currentPlatform.load();
}

void Platform::install(Platform *p)
{
    currentPlatform = p ? p : &defaultPlatform;
}
