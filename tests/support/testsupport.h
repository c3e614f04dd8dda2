#pragma once

#include "app/config.h"
#include "app/launchlist.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>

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

// Sets (or, given no value, unsets) an environment variable for as long as
// it lives, and puts back what was there, set or not, however the test
// ends: a failed check returns early and must not leave the variable to
// the tests after it.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char *name, const std::optional<QByteArray> &value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable &) = delete;
    ScopedEnvironmentVariable &operator=(const ScopedEnvironmentVariable &) = delete;

private:
    QByteArray name;
    std::optional<QByteArray> previous;
};

namespace TestSupport {
// Resources of the core library (icons, version text).
void initResources();
QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

// A manual item titled name whose location is "/opt/" + name.
LaunchItem manual(const QString &name, ItemType type = ItemType::Program);
QStringList titlesOf(const QList<LaunchItem> &items);

// Writes settings.tsdat of the working directory with these contents.
void storeConfiguration(const QList<LaunchItem> &items, BrowserType browser = BrowserType::Firefox,
                        const QString &browserPath = QString(), qint32 pauseSec = 0);
// The bytes the configuration writer makes of config.
QByteArray configurationBytes(const Configuration &config);
// settings.tsdat as read back by the configuration reader.
Configuration storedConfiguration();
// The list's items, all at once, as loading a list gives them.
void setItems(LaunchList &list, const QList<LaunchItem> &items);
// Changes the item at row through the list, as an edit in the window would.
void editItem(LaunchList &list, int row, const std::function<void(LaunchItem &)> &change);
// Changes the list's settings, as the settings dialog would.
void editSettings(LaunchList &list, const std::function<void(LaunchSettings &)> &change);
} // namespace TestSupport
