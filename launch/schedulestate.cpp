#include "launch/schedulestate.h"

#include "app/instancekey.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScheduleState {

namespace {

const QLatin1String Format("tessaldrin-schedule-state");
// Far more than any list's records take; a bigger file is not ours.
constexpr qint64 MaxBytes = 16 * 1024 * 1024;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

qint64 timeFrom(const QJsonValue &value)
{
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

// Whether path is a real folder (not a link) of this user's that no one
// else may write to, making it (0700) when it is not there.
bool privateFolder(const QString &path, QString *problem)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (problem)
            *problem = QStringLiteral("%1: %2").arg(path, systemError(errno));
        return false;
    }
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 022) != 0) {
        if (problem)
            *problem = QStringLiteral("%1 is not a folder of this user's alone").arg(path);
        return false;
    }
    return true;
}

} // namespace

QString folder()
{
    QString base = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    // Relative values are to be ignored, as the XDG base directory rules say.
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base) + QStringLiteral("/tessaldrin");
}

QString fileFor(const QString &listPath)
{
    const std::string key = InstanceKey::keyFor(QFile::encodeName(listPath).toStdString());
    return folder() + QLatin1Char('/') + QString::fromStdString(key) + QStringLiteral(".json");
}

Records load(const QString &path, QString *problem)
{
    Records records;
    const QByteArray native = QFile::encodeName(path);
    // Never through a link, and never blocked by a FIFO put in its place.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT && problem)
            *problem = QStringLiteral("%1: %2").arg(path, systemError(errno));
        return records;
    }
    struct stat info
    {
    };
    QByteArray bytes;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() ||
        info.st_size > MaxBytes) {
        if (problem)
            *problem = QStringLiteral("%1 is not a file of this user's").arg(path);
        ::close(fd);
        return records;
    }
    bytes.resize(qsizetype(info.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    ::close(fd);
    bytes.truncate(done);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject top = document.object();
    if (error.error != QJsonParseError::NoError || top.value(QLatin1String("format")) != Format) {
        if (problem)
            *problem = QStringLiteral("%1 is damaged; starting without records").arg(path);
        return records;
    }
    const QJsonObject items = top.value(QLatin1String("items")).toObject();
    for (auto it = items.begin(); it != items.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        Record record;
        record.lastStartMs = timeFrom(entry.value(QLatin1String("lastStart")));
        record.firstSeenMs = timeFrom(entry.value(QLatin1String("firstSeen")));
        if (record.lastStartMs != 0 || record.firstSeenMs != 0)
            records.insert(it.key(), record);
    }
    return records;
}

bool save(const QString &path, const Records &records, QString *problem)
{
    const QString dir = QFileInfo(path).absolutePath();
    QDir().mkpath(QFileInfo(dir).absolutePath());
    if (!privateFolder(dir, problem))
        return false;

    QJsonObject items;
    for (auto it = records.begin(); it != records.end(); ++it) {
        QJsonObject entry;
        if (it->lastStartMs != 0)
            entry.insert(QLatin1String("lastStart"), timeText(it->lastStartMs));
        if (it->firstSeenMs != 0)
            entry.insert(QLatin1String("firstSeen"), timeText(it->firstSeenMs));
        items.insert(it.key(), entry);
    }
    QJsonObject top;
    top.insert(QLatin1String("format"), Format);
    top.insert(QLatin1String("version"), 1);
    top.insert(QLatin1String("items"), items);
    const QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Compact);

    QByteArray temporary = QFile::encodeName(dir) + "/.state-XXXXXX";
    // mkstemp makes the file new (O_EXCL) with mode 0600.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        if (problem)
            *problem = QStringLiteral("%1: %2").arg(dir, systemError(errno));
        return false;
    }
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            error = wrote < 0 ? errno : ENOSPC;
            break;
        }
        done += wrote;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // rename() replaces a link at path with the file; it never writes
    // through it.
    if (error == 0 && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        if (problem)
            *problem = QStringLiteral("%1: %2").arg(path, systemError(error));
        return false;
    }
    return true;
}

} // namespace ScheduleState
