#include "app/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

Configuration AppConfig;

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

void resetConfig()
{
    AppConfig = Configuration();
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

QDataStream &writeConfig(QDataStream &stream)
{
    return writeConfig(stream, AppConfig);
}

namespace {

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
    for (quint32 i = 0; i < count; ++i) {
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

// The file loadConfig found damaged, until a save has kept a copy of it.
QString damagedFile;

// Ends a save: the data must have reached the file before the rename, and
// Qt 6.4's commit() does not report a failed final flush.
bool commitSave(QSaveFile &file, QString *error)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool openForSaving(QSaveFile &file, QString *error)
{
    // A folder the user may not write cannot take the temporary file; the
    // file itself may still be writable, and rewriting it in place keeps the
    // change, though without the guarantee of the rename.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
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
    return info.isDir() ? QStringLiteral("a folder is in its place")
                        : QStringLiteral("it is not a regular file");
}

bool keepDamagedOriginal(const QString &path, const QString &backupPath, QString *error)
{
    QFile original(path);
    if (!original.open(QIODevice::ReadOnly)) {
        *error = original.errorString();
        return false;
    }
    const QByteArray bytes = original.readAll();
    if (original.error() != QFileDevice::NoError) {
        *error = original.errorString();
        return false;
    }
    QSaveFile backup(backupPath);
    if (!openForSaving(backup, error))
        return false;
    backup.write(bytes);
    return commitSave(backup, error);
}

} // namespace

QDataStream &readConfig(QDataStream &stream, Configuration &config)
{
    readConfigCleanly(stream, config);
    return stream;
}

QDataStream &readConfig(QDataStream &stream)
{
    return readConfig(stream, AppConfig);
}

SaveOutcome saveConfigTo(const QString &path, const Configuration &config)
{
    SaveOutcome outcome;
    outcome.error = unusableFileReason(path);
    if (!outcome.error.isEmpty())
        return outcome;

    // The damaged original is copied before anything replaces it; without
    // the copy the save does not happen either.
    if (!damagedFile.isEmpty() && damagedFile == path) {
        const QString backupPath = path + QStringLiteral(".bak");
        QString error;
        if (!keepDamagedOriginal(path, backupPath, &error)) {
            outcome.error = QStringLiteral("could not keep a copy of the damaged list in %1: %2")
                                .arg(backupPath, error);
            return outcome;
        }
        damagedFile.clear();
        outcome.backupPath = backupPath;
    }

    // Written beside the old file and renamed over it only once complete, so
    // a crash or a full disk never leaves a partial list behind.
    QSaveFile file(path);
    if (!openForSaving(file, &outcome.error))
        return outcome;
    QDataStream stream(&file);
    writeConfig(stream, config);
    if (stream.status() != QDataStream::Ok) {
        outcome.error = file.errorString();
        file.cancelWriting();
        return outcome;
    }
    outcome.saved = commitSave(file, &outcome.error);
    return outcome;
}

SaveOutcome saveConfigTo(const QString &path)
{
    return saveConfigTo(path, AppConfig);
}

bool saveConfig()
{
    return saveConfigTo(configFilePath()).saved;
}

void loadConfig(SaveOutcome *creation)
{
    const QString path = configFilePath();
    damagedFile.clear();
    if (!QFile::exists(path)) {
        resetConfig();
        const SaveOutcome created = saveConfigTo(path);
        if (creation)
            *creation = created;
    }

    // Only a regular file is opened: opening a FIFO would wait for a writer.
    QFile file(path);
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
        QDataStream stream(&file);
        // An empty file holds nothing that a save could lose.
        if (!readConfigCleanly(stream, AppConfig) && file.size() > 0)
            damagedFile = path;
    } else {
        // An unreadable file reads as empty data: the defaults.
        QByteArray nothing;
        QDataStream stream(&nothing, QIODevice::ReadOnly);
        readConfig(stream);
    }
}
