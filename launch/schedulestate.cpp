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

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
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

// What a list's key stands for, kept under the key as "<key>.list".
const QLatin1String CardSuffix(".list");
// The files kept under a list's key, beside its card.
const char *const KeptSuffixes[] = {".state", ".json", ".items"};

// Which list a key stands for: its path with links followed, its folder's
// inode and the file system's own id. That id tells two disks apart whose
// folders have the same inode and are mounted at the same place in turn;
// where a file system has no id but its device number (which is what
// changes), it is left out and the path and inode decide.
struct Card
{
    QByteArray path;
    qulonglong inode = 0;
    QByteArray fileSystem; // hex digits; empty: none of its own

    bool sameList(const Card &other) const
    {
        return path == other.path && inode == other.inode &&
               (fileSystem.isEmpty() || other.fileSystem.isEmpty() ||
                fileSystem == other.fileSystem);
    }

    QByteArray text() const
    {
        return "tessaldrin-list 2\ninode " + QByteArray::number(inode) + "\nfilesystem " +
               (fileSystem.isEmpty() ? QByteArray("-") : fileSystem) + "\npath " + path + '\n';
    }

    static std::optional<Card> parse(const QByteArray &bytes)
    {
        static const QByteArray header("tessaldrin-list 2\ninode ");
        const qsizetype fileSystemAt = bytes.indexOf("\nfilesystem ");
        const qsizetype pathAt = bytes.indexOf("\npath ");
        if (!bytes.startsWith(header) || !bytes.endsWith('\n') || fileSystemAt < 0 ||
            pathAt < fileSystemAt)
            return std::nullopt;
        Card card;
        bool ok = false;
        card.inode = bytes.mid(header.size(), fileSystemAt - header.size()).toULongLong(&ok);
        card.fileSystem = bytes.mid(fileSystemAt + 12, pathAt - fileSystemAt - 12);
        if (card.fileSystem == "-")
            card.fileSystem.clear();
        card.path = bytes.mid(pathAt + 6, bytes.size() - pathAt - 7);
        if (!ok || card.path.isEmpty())
            return std::nullopt;
        return card;
    }
};

std::optional<Card> cardFor(const std::string &resolvedList)
{
    const std::string folder = InstanceKey::folderOf(resolvedList);
    struct stat info
    {
    };
    if (::stat(folder.c_str(), &info) != 0)
        return std::nullopt;
    Card card;
    card.path = QByteArray::fromStdString(resolvedList);
    card.inode = info.st_ino;
    struct statfs fileSystem
    {
    };
    if (::statfs(folder.c_str(), &fileSystem) == 0) {
        quint64 id = 0;
        static_assert(sizeof(fileSystem.f_fsid) == sizeof(id));
        std::memcpy(&id, &fileSystem.f_fsid, sizeof(id));
        // The kernel's two ways of making an id of a device number.
        const quint64 major = ::major(info.st_dev);
        const quint64 minor = ::minor(info.st_dev);
        const quint64 encoded = (minor & 0xff) | (major << 8) | ((minor & ~0xffull) << 12);
        const quint32 low = quint32(id);
        const quint32 high = quint32(id >> 32);
        const bool onlyTheDevice = id == 0 || id == info.st_dev || id == encoded ||
                                   (high == 0 && low == encoded) || (low == 0 && high == encoded);
        if (!onlyTheDevice)
            card.fileSystem = QByteArray::number(id, 16);
    }
    return card;
}

// A small regular file of this user's, read under the list's trust rules
// (a FIFO is not waited on, a link not followed); empty when it is not
// that. *modified is its last change.
QByteArray readKeptFile(const QString &path, qint64 *modified = nullptr)
{
    TrustedFile opened = openTrusted(path);
    if (opened.link || !opened.verdict.trusted || opened.fd < 0)
        return QByteArray();
    const int fd = opened.take();
    QByteArray bytes;
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
        info.st_size <= 64 * 1024) {
        bytes.resize(qsizetype(info.st_size));
        const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
        bytes.truncate(got < 0 ? 0 : got);
        if (modified)
            *modified = qint64(info.st_mtime);
    }
    ::close(fd);
    return bytes;
}

bool exists(const QByteArray &path, qint64 *modified = nullptr)
{
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0)
        return false;
    if (modified)
        *modified = std::max(*modified, qint64(info.st_mtime));
    return true;
}

} // namespace

void followList(const QString &listPath, QString *problem)
{
    const std::optional<Card> card =
        cardFor(InstanceKey::resolvedListPath(QFile::encodeName(listPath).toStdString()));
    if (!card)
        return;
    const QString ownBase = fileFor(listPath).chopped(int(std::strlen(".state")));
    const QString ownCard = ownBase + CardSuffix;
    if (readKeptFile(ownCard) == card->text())
        return;

    const QString dir = folder();
    // Nothing kept yet, or kept where it is not used: nothing to carry over.
    if (FileWriting::privateFolder(dir)) {
        // The same list under the keys it had before its device number
        // changed, newest first: their files become the list's, the
        // newest where the list has none under its key yet.
        struct Found
        {
            QString base;
            qint64 modified = 0;
        };
        QList<Found> found;
        const QString prefix = QStringLiteral("tessaldrin-%1-").arg(::getuid());
        for (const QString &name : QDir(dir).entryList({prefix + QLatin1Char('*') + CardSuffix},
                                                       QDir::Files | QDir::System | QDir::Hidden)) {
            Found other{dir + QLatin1Char('/') + name.chopped(CardSuffix.size()), 0};
            const std::optional<Card> otherCard =
                Card::parse(readKeptFile(other.base + CardSuffix, &other.modified));
            if (other.base == ownBase || !otherCard || !otherCard->sameList(*card))
                continue;
            for (const char *suffix : KeptSuffixes)
                exists(QFile::encodeName(other.base) + suffix, &other.modified);
            found.append(other);
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const Found &a, const Found &b) { return a.modified > b.modified; });
        bool allCarried = true;
        for (const Found &other : found) {
            bool carried = true;
            for (const char *suffix : KeptSuffixes) {
                const QByteArray from = QFile::encodeName(other.base) + suffix;
                const QByteArray to = QFile::encodeName(ownBase) + suffix;
                if (!exists(from))
                    continue;
                if ((exists(to) ? ::unlink(from.constData())
                                : ::rename(from.constData(), to.constData())) != 0) {
                    carried = false;
                    if (problem)
                        *problem = QStringLiteral("%1: %2").arg(QFile::decodeName(from),
                                                                FileWriting::systemError(errno));
                }
            }
            // A card whose files could not all be carried over stays, so
            // that a later start tries again.
            if (carried)
                ::unlink(QFile::encodeName(other.base + CardSuffix).constData());
            allCarried = allCarried && carried;
        }
        // Until everything is carried over, each start looks again.
        if (!allCarried)
            return;
    }
    replaceFile(ownCard, card->text(), problem);
}

} // namespace ScheduleState
