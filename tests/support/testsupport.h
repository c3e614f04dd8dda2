#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Makes a fresh temporary directory the working directory for as long as it
// lives, so no test ever touches a real settings.tsdat; restores the old one.
class ScopedWorkingDirectory
{
public:
    ScopedWorkingDirectory();
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory &) = delete;
    ScopedWorkingDirectory &operator=(const ScopedWorkingDirectory &) = delete;

    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
    QString previous;
};

namespace TestSupport {
// Resources of the core library (icons, version text).
void initResources();
QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);
} // namespace TestSupport
