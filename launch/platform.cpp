#include "launch/platform.h"

#include "launch/desktopplatform.h"
#include "launch/launcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <mutex>
#include <unordered_set>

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

namespace {
// Set and called on the GUI thread only.
Platform::HandOverFailure handOverFailure;
thread_local StartError lastError = StartError::None;
thread_local QString lastErrorDetail;

// A URL handed over to the GUI thread is opened there by the platform it was
// handed to, so that a test's double never lets one through to the desktop;
// once that platform is gone, the URL is dropped.
std::mutex livePlatformsMutex;
std::unordered_set<const Platform *> livePlatforms;

bool isLive(const Platform *platform)
{
    std::lock_guard<std::mutex> lock(livePlatformsMutex);
    return livePlatforms.count(platform) != 0;
}
} // namespace

Platform::Platform()
{
    std::lock_guard<std::mutex> lock(livePlatformsMutex);
    livePlatforms.insert(this);
}

Platform::~Platform()
{
    std::lock_guard<std::mutex> lock(livePlatformsMutex);
    livePlatforms.erase(this);
}

void Platform::setHandOverFailureHandler(HandOverFailure handler)
{
    handOverFailure = std::move(handler);
}

Platform::HandOverFailure Platform::handOverFailureHandler()
{
    return handOverFailure;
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

bool Platform::acceptsUrl(const QUrl &url)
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

bool Platform::openUrl(const QUrl &url)
{
    if (!acceptsUrl(url))
        return false;
    // The desktop services belong to the GUI thread; the scheduler thread
    // hands its web sites over instead of opening them itself.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app,
            [this, url] {
                if (!isLive(this) || openUrlOnGuiThread(url))
                    return;
                qCWarning(lcLaunch).noquote() << "no application to open" << url.toDisplayString();
                if (handOverFailure)
                    handOverFailure(url);
            },
            Qt::QueuedConnection);
        return true;
    }
    return openUrlOnGuiThread(url);
}

namespace {
DesktopPlatform desktopPlatform;
std::atomic<Platform *> currentPlatform{&desktopPlatform};
} // namespace

Platform &Platform::instance()
{
    return *currentPlatform.load();
}

void Platform::install(Platform *p)
{
    currentPlatform = p ? p : &desktopPlatform;
}
