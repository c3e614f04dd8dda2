/*
 * The scoped classes change process-wide state in the constructor and restore it in the
 * destructor, so objects that overlap on the same state must be destroyed in reverse order. The
 * functions after them store and load the configuration through the program's own writer and
 * reader, and change a LaunchList by taking a copy, altering it and handing it back.
 */
#include "support/testsupport.h"

#include "files/resources.h"

#include <QDataStream>
#include <QDir>
#include <QFile>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

ScopedWorkingDirectory::ScopedWorkingDirectory()
    : previous(QDir::currentPath())
{
    // Going on anywhere else could touch a real settings.tsdat.
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        qFatal("cannot make a temporary working directory: %s", qPrintable(dir.errorString()));
}

namespace {

// Called by nftw for each entry. FTW_DP marks a directory whose contents were already visited, so
// rmdir can find it empty; a nonzero return ends the walk.
int removeEntry(const char *path, const struct stat *, int type, FTW *)
{
    if (type == FTW_DP)
        ::chmod(path, 0700);
    return type == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

} // namespace

ScopedWorkingDirectory::~ScopedWorkingDirectory()
{
    // Goes back first, so the process does not stand in the directory being removed. In the walk
    // below, FTW_DEPTH visits contents before their directory, and FTW_PHYS reports links
    // themselves, so what they point to outside is left alone.
    QDir::setCurrent(previous);
    // By the bytes of each name: Qt's own removal reads names as UTF-8 and
    // cannot remove those that are not, which some tests make.
    ::nftw(QFile::encodeName(dir.path()).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char *variable,
                                                     const std::optional<QByteArray> &value)
    : name(variable)
{
    // Read before the change below. An unset variable leaves previous without a value, which the
    // destructor tells apart from one that was set but empty.
    if (qEnvironmentVariableIsSet(variable))
        previous = qgetenv(variable);
    if (value)
        qputenv(variable, *value);
    else
        qunsetenv(variable);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (previous)
        qputenv(name.constData(), *previous);
    else
        qunsetenv(name.constData());
}

namespace TestSupport {

// The leading :: in the body picks the global function; without it this one would call itself.
void initResources()
{
    ::initResources();
}

// An empty result can mean an empty file or one that could not be opened.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Replaces any old content; a short write counts as failure, and a missing folder is not created.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

LaunchItem manual(const QString &name, ItemType type)
{
    return LaunchItem(name, QStringLiteral("/opt/") + name, type, LaunchMethod::Manual, QString(),
                      QTime());
}

QStringList titlesOf(const QList<LaunchItem> &items)
{
    QStringList titles;
    for (const LaunchItem &item : items)
        titles.append(item.title);
    return titles;
}

void storeConfiguration(const QList<LaunchItem> &items, BrowserType browser,
                        const QString &browserPath, qint32 pauseSec)
{
    // Fields not assigned here keep the defaults of Configuration.
    Configuration config;
    config.launchList = items;
    config.browserType = browser;
    config.browserPath = browserPath;
    config.oneClickPauseSec = pauseSec;
    saveConfigTo(configFilePath(), config);
}

QByteArray configurationBytes(const Configuration &config)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    writeConfig(stream, config);
    return bytes;
}

Configuration storedConfiguration()
{
    QFile file(configFilePath());
    file.open(QIODevice::ReadOnly);
    QDataStream stream(&file);
    Configuration stored;
    readConfig(stream, stored);
    return stored;
}

void setItems(LaunchList &list, const QList<LaunchItem> &items)
{
    // Starts from the list's present configuration, so everything but the items is carried over.
    Configuration config = list.configuration();
    config.launchList = items;
    list.reset(config);
}

void editItem(LaunchList &list, int row, const std::function<void(LaunchItem &)> &change)
{
    // The change works on a copy and reaches the list only through replace(); row must be an
    // existing one.
    LaunchItem item = list.at(row);
    change(item);
    list.replace(row, item);
}

void editSettings(LaunchList &list, const std::function<void(LaunchSettings &)> &change)
{
    LaunchSettings settings = list.settings();
    change(settings);
    list.setSettings(settings);
}

} // namespace TestSupport
