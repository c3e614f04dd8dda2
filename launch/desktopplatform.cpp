#include "launch/desktopplatform.h"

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
} // namespace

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
