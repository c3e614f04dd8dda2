#pragma once

#include "launch/platform.h"

#include <QProcessEnvironment>

// Starts processes and opens URLs on the running desktop. What can be checked
// with a system call (the program exists and is executable, the working
// folder exists) is checked before a start, so that a failure says why.
//
// What is started gets the environment this program had when the platform
// was made, not the one it has at the moment of the start: main() makes the
// platform before any thread exists, and the window later sets and unsets
// the Wayland activation token in the process environment while the
// scheduler's thread may be starting a program. Reading it then would race
// with the change and could hand the token on.
class DesktopPlatform final : public Platform
{
public:
    DesktopPlatform();

    StartResult startDetached(const QString &program, const QStringList &arguments,
                              const QString &workingDirectory = QString()) override;
    // Elsewhere than on Windows this splits nothing and fails.
    StartResult startDetachedNative(const QString &program,
                                    const QString &nativeArguments) override;

protected:
    StartResult openUrlOnGuiThread(const QUrl &url) override;

private:
    const QProcessEnvironment environment;
};
