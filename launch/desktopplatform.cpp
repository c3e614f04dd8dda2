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

bool DesktopPlatform::startDetached(const QString &program, const QStringList &arguments,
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

bool DesktopPlatform::startDetachedNative(const QString &program, const QString &nativeArguments)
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

bool DesktopPlatform::openUrlOnGuiThread(const QUrl &url)
{
    if (QDesktopServices::openUrl(url))
        return true;
    setLastStartError(StartError::NoHandler, url.toDisplayString());
    return false;
}
