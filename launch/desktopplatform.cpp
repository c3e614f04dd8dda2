#include "launch/desktopplatform.h"

#include "app/instancekey.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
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

// This start's environment without what belongs to this start alone: the
// desktop's activation tokens (a program handed one would present it as its
// own) and the request id the front hands on.
QProcessEnvironment startEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *own :
         {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID", InstanceKey::RequestIdVariable})
        environment.remove(QString::fromLatin1(own));
    return environment;
}
} // namespace

DesktopPlatform::DesktopPlatform()
    : environment(startEnvironment())
{}

StartResult DesktopPlatform::startDetached(const QString &program, const QStringList &arguments,
                                           const QString &workingDirectory)
{
    const StartError check = checkProgram(program);
    if (check != StartError::None)
        return StartResult::failed(check, program);
    if (!workingDirectory.isEmpty() && !QFileInfo(workingDirectory).isDir())
        return StartResult::failed(StartError::FolderMissing, workingDirectory);
    // An object rather than the static function: only it tells why.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(environment);
    qint64 processId = 0;
    if (process.startDetached(&processId)) {
        StartResult started;
        started.processId = processId;
        return started;
    }
    // A bare name not found along PATH.
    if (!program.contains(u'/') && QStandardPaths::findExecutable(program).isEmpty())
        return StartResult::failed(StartError::NotFound, program);
    return StartResult::failed(StartError::Failed, process.errorString());
}

StartResult DesktopPlatform::startDetachedNative(const QString &program,
                                                 const QString &nativeArguments)
{
#ifdef Q_OS_WIN
    QProcess process;
    process.setProgram(program);
    process.setNativeArguments(nativeArguments);
    process.setProcessEnvironment(environment);
    if (process.startDetached())
        return {};
    return StartResult::failed(StartError::Failed, process.errorString());
#else
    Q_UNUSED(nativeArguments);
    return StartResult::failed(StartError::Failed, program);
#endif
}

StartResult DesktopPlatform::openUrlOnGuiThread(const QUrl &url)
{
    if (QDesktopServices::openUrl(url))
        return {};
    return StartResult::failed(StartError::NoHandler, url.toDisplayString());
}
