#include "launch/platform.h"

#include "launch/launcher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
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
        f.internetExplorer = true;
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

namespace {
// Set and called on the GUI thread only.
Platform::HandOverFailure handOverFailure;
thread_local StartError lastError = StartError::None;
thread_local QString lastErrorDetail;

// A bare name is left to the search along PATH that the start makes itself.
StartError checkProgram(const QString &program)
{
    if (!program.contains(u'/') && !program.contains(u'\\'))
        return program.isEmpty() ? StartError::NotFound : StartError::None;
    const QFileInfo info(program);
    if (!info.exists())
        return StartError::NotFound;
    if (info.isDir() || !info.isExecutable())
        return StartError::NotExecutable;
    return StartError::None;
}
} // namespace

void Platform::setHandOverFailureHandler(HandOverFailure handler)
{
    handOverFailure = std::move(handler);
}

void Platform::setLastStartError(StartError error, const QString &detail)
{
    lastError = error;
    lastErrorDetail = detail;
}

StartError Platform::lastStartError()
{
    return lastError;
}

QString Platform::lastStartErrorDetail()
{
    return lastErrorDetail;
}

bool Platform::checkUrl(const QUrl &url)
{
    // The handler would start and then complain in a window of its own, or
    // not at all; a missing file is told here, with the program's words.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        setLastStartError(StartError::NotFound, url.toLocalFile());
        return false;
    }
    setLastStartError(StartError::None);
    return true;
}

bool Platform::startDetached(const QString &program, const QStringList &arguments,
                             const QString &workingDirectory)
{
    const StartError check = checkProgram(program);
    if (check != StartError::None) {
        setLastStartError(check, program);
        return false;
    }
    if (!workingDirectory.isEmpty() && !QFileInfo(workingDirectory).isDir()) {
        setLastStartError(StartError::FolderMissing, workingDirectory);
        return false;
    }
    // An object rather than the static function: only it tells why.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    if (process.startDetached()) {
        setLastStartError(StartError::None);
        return true;
    }
    // A bare name not found along PATH.
    if (!program.contains(u'/') && QStandardPaths::findExecutable(program).isEmpty())
        setLastStartError(StartError::NotFound, program);
    else
        setLastStartError(StartError::Failed, process.errorString());
    return false;
}

bool Platform::startDetachedNative(const QString &program, const QString &nativeArguments)
{
#ifdef Q_OS_WIN
    QProcess process;
    process.setProgram(program);
    process.setNativeArguments(nativeArguments);
    if (process.startDetached()) {
        setLastStartError(StartError::None);
        return true;
    }
    setLastStartError(StartError::Failed, process.errorString());
    return false;
#else
    Q_UNUSED(nativeArguments);
    setLastStartError(StartError::Failed, program);
    return false;
#endif
}

bool Platform::openUrl(const QUrl &url)
{
    if (!checkUrl(url))
        return false;
    // The desktop services belong to the GUI thread; the scheduler thread
    // hands its web sites over instead of opening them itself.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app,
            [url] {
                if (QDesktopServices::openUrl(url))
                    return;
                qCWarning(lcLaunch).noquote() << "no application to open" << url.toDisplayString();
                if (handOverFailure)
                    handOverFailure(url);
            },
            Qt::QueuedConnection);
        return true;
    }
    if (QDesktopServices::openUrl(url))
        return true;
    setLastStartError(StartError::NoHandler, url.toDisplayString());
    return false;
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
