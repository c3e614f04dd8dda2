#include "launch/runningprocesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace RunningProcesses {

QString resolvedExecutable(const QString &program)
{
    if (program.isEmpty())
        return QString();
    QString path = program;
    if (!QDir::isAbsolutePath(path)) {
        // A name with a folder is relative to the working directory, as the
        // start itself takes it; only a bare name goes along the search path.
        if (path.contains(u'/'))
            path = QDir::current().absoluteFilePath(path);
        else
            path = QStandardPaths::findExecutable(path);
    }
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    if (!info.isFile())
        return QString();
    return info.canonicalFilePath();
}

#ifdef Q_OS_LINUX

namespace {

QStringList processIds()
{
    QStringList ids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        entry.toLongLong(&number);
        if (number)
            ids.append(entry);
    }
    return ids;
}

// The real user id from /proc/<pid>/status ("Uid:\treal\teffective...").
// The folder's owner would be the effective one, which a set-user-id
// program changes.
bool realUserIs(const QString &pid, uid_t uid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const qulonglong real = fields.value(0).toULongLong(&ok);
        return ok && real == uid;
    }
    return false;
}

// The parent's id from /proc/<pid>/stat. The command name in parentheses
// may hold spaces and parentheses of its own, so the fields are counted
// from the last ')'.
qint64 parentOf(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    bool ok = false;
    const qint64 parent = fields.value(1).toLongLong(&ok);
    return ok ? parent : -1;
}

} // namespace

bool available()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).exists();
}

bool isRunningForThisUser(const QString &executable)
{
    if (executable.isEmpty())
        return false;
    // The file itself, not its name: a program may be called anything,
    // "sleeper (deleted)" included, and its link text would then read like
    // the item's.
    struct stat wanted
    {
    };
    const bool present = ::stat(QFile::encodeName(executable).constData(), &wanted) == 0;
    const uid_t uid = getuid();
    static const QString deleted = QStringLiteral(" (deleted)");
    const QStringList ids = processIds();
    for (const QString &pid : ids) {
        if (!realUserIs(pid, uid))
            continue;
        const QString exe = QStringLiteral("/proc/%1/exe").arg(pid);
        struct stat running
        {
        };
        if (::stat(QFile::encodeName(exe).constData(), &running) != 0)
            continue;
        if (present && running.st_dev == wanted.st_dev && running.st_ino == wanted.st_ino)
            return true;
        // Replaced on disk while it runs (an upgrade): the file it runs has
        // no name left, and the link names where it was.
        if (running.st_nlink == 0) {
            QString target = QFile::symLinkTarget(exe);
            if (target.endsWith(deleted)) {
                target.chop(deleted.size());
                if (target == executable)
                    return true;
            }
        }
    }
    return false;
}

QSet<qint64> descendants(const QSet<qint64> &roots)
{
    QHash<qint64, QList<qint64>> children;
    const QStringList ids = processIds();
    for (const QString &id : ids) {
        const qint64 parent = parentOf(id);
        if (parent > 0)
            children[parent].append(id.toLongLong());
    }
    QSet<qint64> found;
    QList<qint64> queue(roots.cbegin(), roots.cend());
    while (!queue.isEmpty()) {
        const QList<qint64> below = children.value(queue.takeFirst());
        for (const qint64 child : below) {
            if (!found.contains(child) && !roots.contains(child)) {
                found.insert(child);
                queue.append(child);
            }
        }
    }
    return found;
}

#else

bool available()
{
    return false;
}

bool isRunningForThisUser(const QString &)
{
    return false;
}

QSet<qint64> descendants(const QSet<qint64> &)
{
    return {};
}

#endif

} // namespace RunningProcesses
