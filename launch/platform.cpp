#include "launch/platform.h"

#include "launch/launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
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
        f.firefoxExecutables = {QStringLiteral("firefox"), QStringLiteral("firefox-esr")};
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

QString findOnPath(const QString &root, const QString &path, const QStringList &names)
{
    QStringList folders;
    for (const QString &folder : path.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders.append(root + QDir::cleanPath(folder).mid(1));
    }
    if (folders.isEmpty())
        return QString();
    for (const QString &name : names) {
        const QString found = QStandardPaths::findExecutable(name, folders);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

namespace {
// The instance while none is installed. A build or a test that forgot to
// choose a platform learns it from the first start it makes, in the journal
// and in the user's words, instead of reaching the real desktop.
class RefusingPlatform final : public Platform
{
public:
    StartResult startDetached(const QString &, const QStringList &, const QString &) override
    {
        return refusal();
    }
    StartResult startDetachedNative(const QString &, const QString &) override { return refusal(); }

protected:
    StartResult acceptsUrl(const QUrl &) override { return refusal(); }
    StartResult openUrlOnGuiThread(const QUrl &) override { return refusal(); }

private:
    static StartResult refusal()
    {
        return StartResult::failed(
            StartError::Failed,
            QCoreApplication::translate("Platform", "no platform installed to start it"));
    }
};

// Made while the program loads, so that it belongs to the main thread.
RefusingPlatform refusingPlatform;
std::atomic<Platform *> currentPlatform{&refusingPlatform};
} // namespace

Platform::Platform() = default;
Platform::~Platform() = default;

StartResult Platform::acceptsUrl(const QUrl &url)
{
    // The handler would start and then complain in a window of its own, or
    // not at all; a missing file is told here, with the program's words.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return StartResult::failed(StartError::NotFound, url.toLocalFile());
    return {};
}

StartResult Platform::openUrl(const QUrl &url)
{
    StartResult accepted = acceptsUrl(url);
    if (!accepted.started())
        return accepted;
    // The desktop services belong to the GUI thread; the scheduler thread
    // hands its web sites over instead of opening them itself.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // Opened there by the platform it was handed to, so that a test's
        // double never lets one through to the desktop; a platform that is
        // gone by then takes its queued URLs with it.
        QMetaObject::invokeMethod(
            this,
            [this, url] {
                const StartResult opened = openUrlOnGuiThread(url);
                if (opened.started())
                    return;
                qCWarning(lcLaunch).noquote() << "no application to open" << url.toDisplayString();
                emit urlHandOverFailed(url, opened);
            },
            Qt::QueuedConnection);
        return {};
    }
    return openUrlOnGuiThread(url);
}

StartResult Platform::openFolder(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return StartResult::failed(StartError::NotFound, path);
    return openUrl(QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(path).absoluteFilePath())));
}

Platform &Platform::instance()
{
    return *currentPlatform.load();
}

void Platform::install(Platform *p)
{
    currentPlatform = p ? p : &refusingPlatform;
}
