#include "launch/schedulestate.h"

#include "app/filewriting.h"
#include "app/instancekey.h"
#include "app/listtrust.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScheduleState {

namespace {

const QLatin1String Format("tessaldrin-schedule-state");
// Far more than any list's records take; a bigger file is not ours.
constexpr qint64 MaxBytes = 16 * 1024 * 1024;

qint64 timeFrom(const QJsonValue &value)
{
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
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
    return folder() + QLatin1Char('/') + QString::fromStdString(key) + QStringLiteral(".state");
}

namespace {

// The first version's file for the same list: JSON, beside the new one.
QString firstVersionFile(const QString &path)
{
    if (!path.endsWith(QLatin1String(".state")))
        return QString();
    return path.chopped(6) + QStringLiteral(".json");
}

// The first line of the file: its format, the version and how many records
// follow, so that a file cut short anywhere is told from a whole one.
const QByteArray Header("tessaldrin-schedule-state 2 ");

// Files written by the first version, a JSON object; read once, and written
// in the plain form at the next save.
Records loadJson(const QByteArray &bytes, const QString &path, QString *problem)
{
    Records records;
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

// One record a line: last start and first seen in milliseconds since the
// epoch (0: none), then the key to the end of the line, with '%' and line
// ends percent-encoded so that no key can make a line of its own. Read
// without a JSON parser, a list of thousands of scheduled items costs
// start-up little more than the bytes themselves.
bool parseLines(const QByteArray &bytes, Records *records)
{
    const qsizetype headerEnd = bytes.indexOf('\n');
    if (headerEnd < 0 || !bytes.startsWith(Header) || !bytes.endsWith('\n'))
        return false;
    bool ok = false;
    const qint64 count =
        QByteArrayView(bytes).sliced(Header.size(), headerEnd - Header.size()).toLongLong(&ok);
    if (!ok || count < 0 || count > bytes.size())
        return false;
    records->reserve(count);
    qint64 found = 0;
    for (qsizetype at = headerEnd + 1; at < bytes.size();) {
        const qsizetype lineEnd = bytes.indexOf('\n', at);
        const QByteArrayView line = QByteArrayView(bytes).sliced(at, lineEnd - at);
        at = lineEnd + 1;
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0)
            return false;
        bool lastOk = false;
        bool seenOk = false;
        Record record;
        record.lastStartMs = line.first(first).toLongLong(&lastOk);
        record.firstSeenMs = line.sliced(first + 1, second - first - 1).toLongLong(&seenOk);
        if (!lastOk || !seenOk)
            return false;
        ++found;
        if (record.lastStartMs == 0 && record.firstSeenMs == 0)
            continue;
        const QByteArrayView key = line.sliced(second + 1);
        records->insert(key.contains('%')
                            ? QString::fromUtf8(QByteArray::fromPercentEncoding(key.toByteArray()))
                            : QString::fromUtf8(key),
                        record);
    }
    return found == count;
}

} // namespace

Records load(const QString &path, QString *problem)
{
    Records records;
    // By the list's own rules: records that other users could change would
    // let them decide what is started again as missed. The verdict is taken
    // on the opened descriptor, never blocked by a FIFO put in its place.
    TrustedFile opened = openTrusted(path);
    // Never through a link, even one of the user's own.
    if (opened.link) {
        if (problem)
            *problem = QStringLiteral("%1 is a link; records are not read through one").arg(path);
        return records;
    }
    if (opened.openError == ENOENT) {
        // Not written yet in this form: what the first version kept counts.
        // Folders that are refused hold nothing to use; saving says why.
        const QString older = firstVersionFile(path);
        if (!older.isEmpty())
            return load(older, problem);
        return records;
    }
    if (!opened.verdict.trusted) {
        if (problem)
            *problem = opened.verdict.message();
        return records;
    }
    if (opened.fd < 0) {
        if (problem)
            *problem =
                QStringLiteral("%1: %2").arg(path, FileWriting::systemError(opened.openError));
        return records;
    }
    // Only a file of this user's: one of root's was not written by this
    // program run by the user.
    const int fd = opened.take();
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

    if (bytes.startsWith('{'))
        return loadJson(bytes, path, problem);
    if (!parseLines(bytes, &records)) {
        records.clear();
        if (problem)
            *problem = QStringLiteral("%1 is damaged; starting without records").arg(path);
    }
    return records;
}

namespace {

// Writes bytes to path in its private folder (made when missing), whole or
// not at all. A link at path is replaced, never followed.
bool replaceFile(const QString &path, const QByteArray &bytes, QString *problem)
{
    const QString dir = QFileInfo(path).absolutePath();
    QDir().mkpath(QFileInfo(dir).absolutePath());
    if (!FileWriting::privateFolder(dir, problem))
        return false;
    FileWriting::Options options;
    // Kept where the list would be: records in a folder that others can
    // change, or below one, are records they can replace, and the next start
    // would refuse them anyway. Judged on the new file, which is surely ours,
    // so that only the folders decide.
    options.beforeReplacing = [&path](const QString &written, QString *refusal) {
        const TrustVerdict verdict = checkTrust(written);
        if (!verdict.trusted)
            *refusal = QStringLiteral("%1: %2. %3").arg(path, verdict.reason, verdict.fix);
        return verdict.trusted;
    };
    const FileWriting::Outcome outcome = FileWriting::replace(path, bytes, options);
    if (!outcome.written && problem)
        *problem = outcome.problem;
    return outcome.written;
}

} // namespace

bool save(const QString &path, const Records &records, QString *problem)
{
    QByteArray bytes = Header + QByteArray::number(records.size()) + '\n';
    for (auto it = records.begin(); it != records.end(); ++it) {
        QByteArray key = it.key().toUtf8();
        if (key.contains('%') || key.contains('\n') || key.contains('\r'))
            key.replace('%', "%25").replace('\n', "%0A").replace('\r', "%0D");
        bytes += QByteArray::number(it->lastStartMs) + ' ' + QByteArray::number(it->firstSeenMs) +
                 ' ' + key + '\n';
    }
    if (!replaceFile(path, bytes, problem))
        return false;
    // What it held is in the new file now.
    const QString older = firstVersionFile(path);
    if (!older.isEmpty())
        ::unlink(QFile::encodeName(older).constData());
    return true;
}

namespace {

const QByteArray CardHeader("tessaldrin-list 1\n");
// What a list's key stands for, kept under the key as "<key>.list".
const QLatin1String CardSuffix(".list");
// The files kept under a list's key, beside its card.
const char *const KeptSuffixes[] = {".state", ".json", ".items"};

// "tessaldrin-list 1", the inode of the list's folder, and the list's path
// with its links followed, a line each; the path runs to the last line end.
QByteArray cardFor(const std::string &resolvedList)
{
    struct stat info
    {
    };
    if (::stat(InstanceKey::folderOf(resolvedList).c_str(), &info) != 0)
        return QByteArray();
    return CardHeader + QByteArray::number(qulonglong(info.st_ino)) + '\n' +
           QByteArray::fromStdString(resolvedList) + '\n';
}

// A small regular file of this user's, not through a link; empty when it
// is not that.
QByteArray readOwnSmallFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes;
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
        info.st_size <= 64 * 1024) {
        bytes.resize(qsizetype(info.st_size));
        const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
        bytes.truncate(got < 0 ? 0 : got);
    }
    ::close(fd);
    return bytes;
}

bool exists(const QByteArray &path)
{
    struct stat info
    {
    };
    return ::lstat(path.constData(), &info) == 0;
}

} // namespace

void followList(const QString &listPath, QString *problem)
{
    const std::string resolved =
        InstanceKey::resolvedListPath(QFile::encodeName(listPath).toStdString());
    const QByteArray card = cardFor(resolved);
    if (card.isEmpty())
        return;
    const QString own = fileFor(listPath);
    const QString ownBase = own.chopped(int(std::strlen(".state")));
    const QByteArray ownCardPath = QFile::encodeName(ownBase + CardSuffix);
    if (readOwnSmallFile(ownCardPath) == card)
        return;

    const QString dir = folder();
    struct stat info
    {
    };
    // Nothing kept yet, or kept where it is not used: no other card to
    // look at, and the card is written where records would be.
    if (::lstat(QFile::encodeName(dir).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::getuid() && (info.st_mode & 022) == 0) {
        const QString prefix = QStringLiteral("tessaldrin-%1-").arg(::getuid());
        const QStringList cards = QDir(dir).entryList({prefix + QStringLiteral("*") + CardSuffix},
                                                      QDir::Files | QDir::System | QDir::Hidden);
        for (const QString &name : cards) {
            const QString base = dir + QLatin1Char('/') + name.chopped(CardSuffix.size());
            if (base == ownBase ||
                readOwnSmallFile(QFile::encodeName(dir + QLatin1Char('/') + name)) != card)
                continue;
            // The same list under the key it had before its device number
            // changed: its files become the list's, unless the list has
            // newer ones under its key already.
            for (const char *suffix : KeptSuffixes) {
                const QByteArray from = QFile::encodeName(base) + suffix;
                const QByteArray to = QFile::encodeName(ownBase) + suffix;
                if (!exists(from))
                    continue;
                if (exists(to))
                    ::unlink(from.constData());
                else if (::rename(from.constData(), to.constData()) != 0 && problem)
                    *problem = QStringLiteral("%1: %2").arg(QFile::decodeName(from),
                                                            FileWriting::systemError(errno));
            }
            ::unlink(QFile::encodeName(dir + QLatin1Char('/') + name).constData());
        }
    }
    replaceFile(QFile::decodeName(ownCardPath), card, problem);
}

} // namespace ScheduleState
