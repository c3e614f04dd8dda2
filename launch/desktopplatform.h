#pragma once

#include "launch/platform.h"

// Starts processes and opens URLs on the running desktop. What can be checked
// with a system call (the program exists and is executable, the working
// folder exists) is checked before a start, so that a failure says why.
class DesktopPlatform final : public Platform
{
public:
    StartResult startDetached(const QString &program, const QStringList &arguments,
                              const QString &workingDirectory = QString()) override;
    // Elsewhere than on Windows this splits nothing and fails.
    StartResult startDetachedNative(const QString &program,
                                    const QString &nativeArguments) override;

protected:
    StartResult openUrlOnGuiThread(const QUrl &url) override;
};
