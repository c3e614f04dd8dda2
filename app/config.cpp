#include "app/config.h"

#include "app/filewriting.h"

#include "app/listtrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file's bytes must never depend on the Qt release that reads or writes
// them, so the stream's encoding is pinned. The encodings from 4.0 to 6.6
// write qint32, QString and QTime alike; from 6.7 on a text count of
// 0xFFFFFFFE would announce a 64-bit length instead.
constexpr QDataStream::Version ConfigStreamVersion = QDataStream::Qt_5_15;

qint32 readInt(QDataStream &stream)
{
    qint32 value = 0;
    stream >> value;
    return value;
}

// Where the stream's data ends, as a position in its device, or -1 where
// that is not known beforehand. Asking a file is a system call, so a reader
// of many texts asks once.
qint64 dataEnd(const QDataStream &stream)
{
    const QIODevice *device = stream.device();
    if (!device || device->isSequential())
        return -1;
    return device->size();
}

// Skips count bytes, or as many as the stream still has.
void skipBytes(QDataStream &stream, qint64 count)
{
    for (qint64 left = count; left > 0;) {
        const int skipped = stream.skipRawData(int(qMin<qint64>(left, 1 << 30)));
        if (skipped <= 0)
            break;
        left -= skipped;
    }
}

// Reads length UTF-16 code units in the stream's byte order; false when the
// stream ran out first.
bool readUtf16(QDataStream &stream, quint32 length, QString &text)
{
    // Grow in steps, as QDataStream does, so a stream of unknown size also
    // runs out of data before it runs out of memory.
    constexpr quint32 Step = 1024 * 1024;
    QString result;
    quint32 filled = 0;
    while (filled < length) {
        const quint32 block = qMin(Step, length - filled);
        result.resize(filled + block);
        char *at = reinterpret_cast<char *>(result.data() + filled);
        if (stream.readRawData(at, int(block * 2)) != int(block * 2))
            return false;
        filled += block;
    }
    char16_t *units = reinterpret_cast<char16_t *>(result.data());
    if (stream.byteOrder() == QDataStream::BigEndian)
        qFromBigEndian<char16_t>(units, length, units);
    else
        qFromLittleEndian<char16_t>(units, length, units);
    text = std::move(result);
    return true;
}

QDataStream &readTextBefore(QDataStream &stream, QString &text, qint64 end)
{
    quint32 bytes = 0;
    stream >> bytes;
    if (bytes == 0xffffffff) {
        text = QString();
        return stream;
    }
    if (bytes == 0) {
        text = QStringLiteral("");
        return stream;
    }
    if (bytes & 1) {
        text.clear();
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }

    // A damaged count can claim gigabytes. Where the data's size is known,
    // a count beyond it ends reading as running past the end would, without
    // first reserving memory for it.
    if (end >= 0) {
        const qint64 available = qMax<qint64>(0, end - stream.device()->pos());
        if (bytes > available) {
            skipBytes(stream, available);
            text.clear();
            stream.setStatus(QDataStream::ReadPastEnd);
            return stream;
        }
    }

    if (!readUtf16(stream, bytes / 2, text)) {
        text.clear();
        stream.setStatus(QDataStream::ReadPastEnd);
    }
    return stream;
}

void readItem(QDataStream &stream, LaunchItem &item, qint64 end)
{
    readTextBefore(stream, item.title, end);
    readTextBefore(stream, item.args, end);
    item.type = static_cast<ItemType>(readInt(stream));
    item.method = static_cast<LaunchMethod>(readInt(stream));
    readTextBefore(stream, item.location, end);
    stream >> item.startTime;
}

} // namespace

QDataStream &readText(QDataStream &stream, QString &text)
{
    return readTextBefore(stream, text, dataEnd(stream));
}

LaunchItem::LaunchItem(const QString &itemTitle, const QString &itemLocation, ItemType itemType,
                       LaunchMethod itemMethod, const QString &itemArgs, const QTime &itemStartTime)
    : title(itemTitle)
    , type(itemType)
    , method(itemMethod)
    , location(itemLocation)
    , args(itemArgs)
    , startTime(itemStartTime)
{}

bool LaunchItem::operator==(const LaunchItem &other) const
{
    return title == other.title && location == other.location;
}

QDataStream &operator<<(QDataStream &stream, const LaunchItem &item)
{
    stream << item.title << item.args << static_cast<qint32>(item.type)
           << static_cast<qint32>(item.method) << item.location << item.startTime;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, LaunchItem &item)
{
    readItem(stream, item, dataEnd(stream));
    return stream;
}

QString configFilePath()
{
    return QDir::currentPath() + QStringLiteral("/settings.tsdat");
}

QDataStream &writeConfig(QDataStream &stream, const Configuration &config)
{
    stream.setVersion(ConfigStreamVersion);
    stream << static_cast<qint32>(config.launchList.size());
    for (const LaunchItem &item : config.launchList)
        stream << item;
    stream << static_cast<qint32>(config.browserType) << config.browserPath
           << config.oneClickPauseSec;
    return stream;
}

namespace {

// The fewest bytes one item takes: three empty texts, two codes and a time
// of four bytes each.
constexpr qint64 MinimumItemBytes = 6 * 4;
// How many items a list whose count cannot be true still gives. The rest of
// such a file is kept aside by the first save; reading on would only turn
// gigabytes of zeros into millions of empty items.
constexpr quint32 DamagedListItemLimit = 100000;

// Reads as readConfig does; returns whether the stream held exactly one
// complete list and nothing else, so that saving loses none of its bytes.
bool readConfigCleanly(QDataStream &stream, Configuration &config)
{
    stream.setVersion(ConfigStreamVersion);
    config.launchList.clear();

    // The count is compared unsigned: a count with the top bit set reads
    // items until the data runs out rather than none at all.
    const qint64 end = dataEnd(stream);
    const quint32 count = static_cast<quint32>(readInt(stream));
    quint32 limit = count;
    if (end >= 0) {
        // What is reserved is bounded by what the data can hold.
        const qint64 room = qMax<qint64>(0, end - stream.device()->pos()) / MinimumItemBytes;
        if (count > room)
            limit = qMin(count, DamagedListItemLimit);
        config.launchList.reserve(
            qsizetype(qMin<qint64>(qMin<qint64>(limit, room), DamagedListItemLimit)));
    }
    for (quint32 i = 0; i < limit; ++i) {
        LaunchItem item;
        readItem(stream, item, end);
        config.launchList.append(std::move(item));
        // The item during which the data ran out stays; a count larger than
        // what is stored makes no further items.
        if (stream.atEnd())
            break;
    }
    const bool allItems = quint32(config.launchList.size()) == count;

    config.browserType = static_cast<BrowserType>(readInt(stream));
    readTextBefore(stream, config.browserPath, end);
    config.oneClickPauseSec = readInt(stream);
    return allItems && stream.status() == QDataStream::Ok && stream.atEnd();
}

// Free functions: a class only to give their texts a context.
struct Config
{
    Q_DECLARE_TR_FUNCTIONS(Config)
};

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QByteArray storedBytes(const Configuration &config)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    writeConfig(stream, config);
    return bytes;
}

// Whether the folder that would take the file's replacement refuses this
// user a new file; the file itself may still be writable.
bool folderForbidsNewFiles(const QString &path)
{
    const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).path();
    return !folder.isEmpty() &&
           ::faccessat(AT_FDCWD, encoded(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0 &&
           errno == EACCES;
}

bool writeAll(int fd, const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

bool readAll(int fd, char *data, qint64 size)
{
    qint64 offset = 0;
    while (offset < size) {
        const ssize_t got = ::pread(fd, data + offset, size_t(size - offset), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        offset += got;
    }
    return true;
}

// Space for length bytes, claimed before one old byte is touched; 0 or the
// reason. The file's size stays as it is where the file system allows that,
// so a crash leaves the old list whole.
int reserve(int fd, qint64 length)
{
    if (length == 0)
        return 0;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(length)) == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    return ::posix_fallocate(fd, 0, off_t(length));
}

// Rewrites the file in place where no file can be made beside it: the new
// length is reserved first, the new bytes go over the old ones and reach the
// disk, and only then is the file cut to its new length. A failed write puts
// the old bytes back, so the file is never left cut short.
bool rewriteInPlace(const QString &path, const QByteArray &bytes, QString *error)
{
    const int fd = ::open(encoded(path).constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = FileWriting::systemError(errno);
        return false;
    }
    auto fail = [&](int reason) {
        *error = FileWriting::systemError(reason);
        ::close(fd);
        return false;
    };
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = Config::tr("it is not a regular file");
        return false;
    }
    const qint64 oldSize = st.st_size;
    const qint64 newSize = bytes.size();
    // What the new bytes cover, to be put back should they not all arrive.
    QByteArray covered(qsizetype(qMin(oldSize, newSize)), Qt::Uninitialized);
    if (!readAll(fd, covered.data(), covered.size()))
        return fail(errno);
    if (const int reason = reserve(fd, newSize))
        return fail(reason);

    if (!writeAll(fd, bytes.constData(), newSize, 0) || ::fsync(fd) != 0) {
        const int reason = errno;
        writeAll(fd, covered.constData(), covered.size(), 0);
        if (newSize > oldSize && ::ftruncate(fd, off_t(oldSize)) != 0) {
            // Nothing more to try: the reason given is the write's.
        }
        ::fsync(fd);
        return fail(reason);
    }
    if (newSize < oldSize && (::ftruncate(fd, off_t(newSize)) != 0 || ::fsync(fd) != 0))
        return fail(errno);
    if (::close(fd) != 0) {
        *error = FileWriting::systemError(errno);
        return false;
    }
    return true;
}

// A FIFO or a device would block or swallow the write; a folder cannot be
// replaced.
QString unusableFileReason(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return QString();
    return info.isDir() ? Config::tr("a folder is in its place")
                        : Config::tr("it is not a regular file");
}

} // namespace

QDataStream &readConfig(QDataStream &stream, Configuration &config)
{
    readConfigCleanly(stream, config);
    return stream;
}

SaveOutcome saveConfigTo(const QString &path, const Configuration &config)
{
    SaveOutcome outcome;
    outcome.error = unusableFileReason(path);
    if (!outcome.error.isEmpty())
        return outcome;
    const QByteArray bytes = storedBytes(config);

    struct stat st
    {
    };
    const bool exists = ::stat(encoded(path).constData(), &st) == 0;
    if (exists && folderForbidsNewFiles(path)) {
        outcome.saved = rewriteInPlace(path, bytes, &outcome.error);
        return outcome;
    }

    // Written beside the old file and renamed over it only once complete, so
    // a crash or a full disk never leaves a partial list behind. The new file
    // takes the old one's mode; a list made new is the user's alone. A list
    // reached through a link is written where the link leads, as the kernel
    // follows it (a ".." after a linked folder included).
    FileWriting::Options options;
    options.links = FileWriting::Options::Links::WriteTarget;
    options.keepMode = true;
    options.honourReadOnly = true;
    const FileWriting::Outcome written = FileWriting::replace(path, bytes, options);
    outcome.saved = written.written;
    if (!written.written)
        outcome.error = FileWriting::systemError(written.error);
    return outcome;
}

SaveOutcome saveConfigTo(ListFile &list, const Configuration &config)
{
    SaveOutcome outcome;
    switch (list.state) {
    case ListFile::State::Refused:
        outcome.error = list.problem;
        return outcome;
    case ListFile::State::Unreadable:
        outcome.error =
            Config::tr("the list there could not be read (%1), so nothing is saved over it")
                .arg(list.problem);
        return outcome;
    case ListFile::State::Damaged: {
        outcome.error = unusableFileReason(list.path);
        if (!outcome.error.isEmpty())
            return outcome;
        // Moved, not copied: the original keeps its owner and mode, a link
        // is moved as a link rather than followed, and an old .bak, whatever
        // it is, is replaced rather than written through.
        const QString backupPath = list.path + QStringLiteral(".bak");
        if (::rename(encoded(list.path).constData(), encoded(backupPath).constData()) == 0) {
            outcome.backupPath = backupPath;
        } else if (errno != ENOENT) {
            outcome.error =
                Config::tr("could not move the damaged list aside to %1: %2")
                    .arg(QDir::toNativeSeparators(backupPath), FileWriting::systemError(errno));
            return outcome;
        }
        list.state = ListFile::State::Sound;
        break;
    }
    case ListFile::State::Sound:
        break;
    }
    SaveOutcome written = saveConfigTo(list.path, config);
    written.backupPath = outcome.backupPath;
    return written;
}

SaveOutcome saveConfigToNewFile(const QString &path, const Configuration &config)
{
    SaveOutcome outcome;
    const QByteArray bytes = storedBytes(config);
    const int fd = ::open(encoded(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        outcome.error = FileWriting::systemError(errno);
        return outcome;
    }
    if (!writeAll(fd, bytes.constData(), bytes.size(), 0) || ::fsync(fd) != 0) {
        outcome.error = FileWriting::systemError(errno);
        ::close(fd);
        ::unlink(encoded(path).constData());
        return outcome;
    }
    if (::close(fd) != 0) {
        outcome.error = FileWriting::systemError(errno);
        ::unlink(encoded(path).constData());
        return outcome;
    }
    outcome.saved = true;
    return outcome;
}

bool saveConfig(const Configuration &config)
{
    return saveConfigTo(configFilePath(), config).saved;
}

ListFile loadConfigFrom(const QString &path, Configuration &config, SaveOutcome *creation)
{
    ListFile list;
    list.path = QFileInfo(path).absoluteFilePath();
    // Whatever cannot be read leaves the defaults.
    config = Configuration();

    TrustedFile opened = openTrusted(list.path);
    if (!opened.verdict.trusted) {
        list.state = ListFile::State::Refused;
        list.problem = opened.verdict.message();
        return list;
    }
    if (opened.fd < 0) {
        if (opened.openError == ENOENT) {
            const SaveOutcome created = saveConfigTo(list.path, config);
            if (creation)
                *creation = created;
            return list;
        }
        list.state = ListFile::State::Unreadable;
        list.problem = FileWriting::systemError(opened.openError);
        return list;
    }

    QFile file;
    if (!file.open(opened.take(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        list.state = ListFile::State::Unreadable;
        list.problem = file.errorString();
        return list;
    }
    QDataStream stream(&file);
    const bool clean = readConfigCleanly(stream, config);
    if (file.error() != QFileDevice::NoError) {
        config = Configuration();
        list.state = ListFile::State::Unreadable;
        list.problem = file.errorString();
        return list;
    }
    // An empty file holds nothing that a save could lose.
    if (!clean && opened.size > 0)
        list.state = ListFile::State::Damaged;
    return list;
}

ListFile loadConfig(Configuration &config, SaveOutcome *creation)
{
    return loadConfigFrom(configFilePath(), config, creation);
}
