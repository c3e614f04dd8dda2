#include "app/itemoptionsfile.h"

#include "app/listtrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString FormatName = QStringLiteral("tessaldrin-items");
constexpr int FormatVersion = 1;
// An options file is a few kilobytes; anything near this is not one, and
// reading it whole would only cost memory.
constexpr qint64 LargestFile = 16 * 1024 * 1024;
constexpr qint32 LargestSeconds = 0x7fffffff;

const char *const DayNames[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isKnownKey(const QString &key)
{
    static const QStringList known{
        QStringLiteral("title"),         QStringLiteral("location"), QStringLiteral("enabled"),
        QStringLiteral("days"),          QStringLiteral("catchUp"),  QStringLiteral("pauseAfter"),
        QStringLiteral("skipIfRunning"), QStringLiteral("waitFor"),  QStringLiteral("waitLimit")};
    return known.contains(key);
}

// Whole seconds from 0 up; a count of seconds with a fraction or a sign was
// not written by any version of the program.
bool readSeconds(const QJsonValue &value, qint32 *seconds)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!(number >= 0 && number <= LargestSeconds) || std::floor(number) != number)
        return false;
    *seconds = qint32(number);
    return true;
}

// One entry into entry; the reason it cannot be read otherwise.
QString readEntry(const QJsonValue &value, ParsedItemOptions::Entry *entry)
{
    if (!value.isObject())
        return ItemOptionsFile::tr("an entry of \"items\" is not an object");
    const QJsonObject object = value.toObject();
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue location = object.value(QLatin1String("location"));
    if (!title.isString() || !location.isString())
        return ItemOptionsFile::tr("an entry of \"items\" has no text \"title\" and \"location\"");
    entry->title = title.toString();
    entry->location = location.toString();
    const QString named = QStringLiteral("'%1' (%2)").arg(entry->title, entry->location);
    auto wrong = [&named](const char *key) {
        return ItemOptionsFile::tr("the value of \"%1\" of the entry %2 is not understood")
            .arg(QLatin1String(key), named);
    };

    ItemOptions &options = entry->options;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (!isKnownKey(key)) {
            options.unknownKeys.insert(key, v);
        } else if (key == QLatin1String("enabled")) {
            if (!v.isBool())
                return wrong("enabled");
            options.enabled = v.toBool();
        } else if (key == QLatin1String("catchUp")) {
            if (!v.isBool())
                return wrong("catchUp");
            options.catchUp = v.toBool();
        } else if (key == QLatin1String("skipIfRunning")) {
            if (!v.isBool())
                return wrong("skipIfRunning");
            options.skipIfRunning = v.toBool();
        } else if (key == QLatin1String("days")) {
            if (!v.isArray())
                return wrong("days");
            quint8 days = 0;
            for (const QJsonValue day : v.toArray()) {
                const QString name = day.toString().toLower();
                int found = -1;
                for (int i = 0; i < 7; ++i) {
                    if (name == QLatin1String(DayNames[i]))
                        found = i;
                }
                if (!day.isString() || found < 0)
                    return wrong("days");
                days |= quint8(1u << found);
            }
            options.days = days;
        } else if (key == QLatin1String("pauseAfter")) {
            // null says what leaving it out says.
            if (v.isNull())
                options.pauseAfterSec = -1;
            else if (!readSeconds(v, &options.pauseAfterSec))
                return wrong("pauseAfter");
        } else if (key == QLatin1String("waitLimit")) {
            if (!readSeconds(v, &options.waitLimitSec))
                return wrong("waitLimit");
        } else if (key == QLatin1String("waitFor")) {
            const QString name = v.toString();
            if (v.isString() && name == QLatin1String("none"))
                options.waitFor = ItemOptions::WaitFor::None;
            else if (v.isString() && name == QLatin1String("window"))
                options.waitFor = ItemOptions::WaitFor::Window;
            else if (v.isString() && name == QLatin1String("network"))
                options.waitFor = ItemOptions::WaitFor::Network;
            else
                return wrong("waitFor");
        }
    }
    return QString();
}

QJsonObject entryObject(const LaunchItem &item)
{
    const ItemOptions &options = item.options;
    QJsonObject entry = options.unknownKeys;
    entry.insert(QStringLiteral("title"), item.title);
    entry.insert(QStringLiteral("location"), item.location);
    entry.insert(QStringLiteral("enabled"), options.enabled);
    QJsonArray days;
    for (int i = 0; i < 7; ++i) {
        if (options.days & (1u << i))
            days.append(QLatin1String(DayNames[i]));
    }
    entry.insert(QStringLiteral("days"), days);
    entry.insert(QStringLiteral("catchUp"), options.catchUp);
    // Left out, the item follows the global pause, whatever it becomes.
    if (!options.hasGlobalPause())
        entry.insert(QStringLiteral("pauseAfter"), options.pauseAfterSec);
    entry.insert(QStringLiteral("skipIfRunning"), options.skipIfRunning);
    QString waitFor = QStringLiteral("none");
    if (options.waitFor == ItemOptions::WaitFor::Window)
        waitFor = QStringLiteral("window");
    else if (options.waitFor == ItemOptions::WaitFor::Network)
        waitFor = QStringLiteral("network");
    entry.insert(QStringLiteral("waitFor"), waitFor);
    entry.insert(QStringLiteral("waitLimit"), options.waitLimitSec);
    return entry;
}

// What is at path now, as far as a save goes: its bytes when it is a file
// this version may replace, else the state and reason that forbid it.
struct Current
{
    bool exists = false;
    QByteArray bytes;
    ParsedItemOptions parsed;
    QString fix;
};

Current readCurrent(const QString &path)
{
    Current current;
    TrustedFile opened = openTrusted(path);
    if (!opened.verdict.trusted) {
        current.exists = true;
        current.parsed.state = ItemOptionsFile::State::Refused;
        current.parsed.problem = opened.verdict.reason;
        // The list's way out of a folder or FIFO in its place speaks of a
        // new list; for the options, moving it aside is said by message().
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
            current.fix = opened.verdict.fix;
        return current;
    }
    if (opened.fd < 0) {
        if (opened.openError == ENOENT)
            return current;
        current.exists = true;
        current.parsed.state = ItemOptionsFile::State::Unreadable;
        current.parsed.problem = systemReason(opened.openError);
        return current;
    }
    current.exists = true;
    if (opened.size > LargestFile) {
        current.parsed.state = ItemOptionsFile::State::Damaged;
        current.parsed.problem = ItemOptionsFile::tr("it is far too large for an options file");
        return current;
    }
    QFile file;
    if (!file.open(opened.take(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        current.parsed.state = ItemOptionsFile::State::Unreadable;
        current.parsed.problem = file.errorString();
        return current;
    }
    current.bytes = file.read(LargestFile + 1);
    if (file.error() != QFileDevice::NoError) {
        current.parsed.state = ItemOptionsFile::State::Unreadable;
        current.parsed.problem = file.errorString();
        return current;
    }
    current.parsed = parseItemOptions(current.bytes);
    return current;
}

void take(ItemOptionsFile &file, const Current &current)
{
    file.state = current.parsed.state;
    file.problem = current.parsed.problem;
    file.fix = current.fix;
    if (file.state == ItemOptionsFile::State::Sound)
        file.unknownKeys = current.parsed.unknownKeys;
}

} // namespace

QString ItemOptionsFile::message() const
{
    switch (state) {
    case State::Sound:
    case State::Unused:
        return QString();
    case State::Newer:
        return ItemOptionsFile::tr(
                   "The items' options in %1 were written by a newer version of Tessaldrin (%2); "
                   "the items run with their defaults, and the file is left as it is.")
            .arg(QDir::toNativeSeparators(path), problem);
    case State::Damaged:
    case State::Unreadable:
    case State::Refused:
        break;
    }
    QString text =
        ItemOptionsFile::tr("The items' options in %1 are not used: %2. The items run with their "
                            "defaults, and the file is left as it is.")
            .arg(QDir::toNativeSeparators(path), problem);
    if (!fix.isEmpty())
        text += QLatin1Char(' ') + fix;
    return text;
}

QString itemOptionsPathFor(const QString &listPath)
{
    return QFileInfo(QFileInfo(listPath).absoluteFilePath()).path() +
           QStringLiteral("/tessaldrin-items.json");
}

ParsedItemOptions parseItemOptions(const QByteArray &bytes)
{
    ParsedItemOptions parsed;
    auto damaged = [&parsed](const QString &problem) {
        parsed.state = ItemOptionsFile::State::Damaged;
        parsed.problem = problem;
        parsed.entries.clear();
        parsed.unknownKeys = QJsonObject();
        return parsed;
    };

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return damaged(ItemOptionsFile::tr("it is not valid JSON (%1 at byte %2)")
                           .arg(error.errorString())
                           .arg(error.offset));
    }
    if (!document.isObject())
        return damaged(ItemOptionsFile::tr("it holds no JSON object"));
    const QJsonObject root = document.object();
    if (root.value(QLatin1String("format")) != QJsonValue(FormatName))
        return damaged(ItemOptionsFile::tr("its \"format\" is not \"%1\"").arg(FormatName));
    const QJsonValue version = root.value(QLatin1String("version"));
    const double number = version.toDouble(-1);
    if (!version.isDouble() || std::floor(number) != number || number < FormatVersion)
        return damaged(ItemOptionsFile::tr("its \"version\" is not understood"));
    if (number > FormatVersion) {
        parsed.state = ItemOptionsFile::State::Newer;
        parsed.problem = ItemOptionsFile::tr("version %1").arg(number);
        return parsed;
    }

    const QJsonValue items = root.value(QLatin1String("items"));
    if (!items.isUndefined() && !items.isArray())
        return damaged(ItemOptionsFile::tr("its \"items\" is not a list"));
    for (const QJsonValue value : items.toArray()) {
        ParsedItemOptions::Entry entry;
        const QString problem = readEntry(value, &entry);
        if (!problem.isEmpty())
            return damaged(problem);
        parsed.entries.append(entry);
    }
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() != QLatin1String("format") && it.key() != QLatin1String("version") &&
            it.key() != QLatin1String("items"))
            parsed.unknownKeys.insert(it.key(), it.value());
    }
    return parsed;
}

QByteArray itemOptionsBytes(const QList<LaunchItem> &items, const QJsonObject &unknownKeys,
                            const QJsonArray &keptEntries)
{
    QJsonObject root = unknownKeys;
    root.insert(QStringLiteral("format"), FormatName);
    root.insert(QStringLiteral("version"), FormatVersion);
    QJsonArray entries;
    QSet<QPair<QString, QString>> written;
    const ItemOptions defaults;
    for (const LaunchItem &item : items) {
        // An item with the defaults needs no entry; what the file holds is
        // then what the user changed, and reads as such.
        if (item.options == defaults)
            continue;
        const QPair<QString, QString> key(item.title, item.location);
        if (written.contains(key))
            continue;
        written.insert(key);
        entries.append(entryObject(item));
    }
    for (const QJsonValue kept : keptEntries) {
        const QJsonObject entry = kept.toObject();
        const QPair<QString, QString> key(entry.value(QLatin1String("title")).toString(),
                                          entry.value(QLatin1String("location")).toString());
        bool taken = written.contains(key);
        for (const LaunchItem &item : items)
            taken = taken || (item.title == key.first && item.location == key.second);
        if (!taken) {
            written.insert(key);
            entries.append(entry);
        }
    }
    root.insert(QStringLiteral("items"), entries);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

ItemOptionsFile loadItemOptions(const QString &listPath, QList<LaunchItem> &items,
                                bool keepUnmatched)
{
    ItemOptionsFile file;
    file.path = itemOptionsPathFor(listPath);
    for (LaunchItem &item : items)
        item.options = ItemOptions();

    const Current current = readCurrent(file.path);
    take(file, current);
    if (file.state != ItemOptionsFile::State::Sound)
        return file;

    // The first entry for an item counts; a second one for it is dropped at
    // the next save.
    QHash<QPair<QString, QString>, ItemOptions> byItem;
    for (const ParsedItemOptions::Entry &entry : current.parsed.entries) {
        const QPair<QString, QString> key(entry.title, entry.location);
        if (!byItem.contains(key))
            byItem.insert(key, entry.options);
    }
    for (LaunchItem &item : items) {
        const auto found = byItem.constFind(QPair<QString, QString>(item.title, item.location));
        if (found != byItem.cend())
            item.options = found.value();
    }
    if (keepUnmatched) {
        const QJsonArray entries =
            QJsonDocument::fromJson(current.bytes).object().value(QLatin1String("items")).toArray();
        for (const QJsonValue entry : entries)
            file.keptEntries.append(entry);
    }
    return file;
}

SaveOutcome saveItemOptions(ItemOptionsFile &file, const QList<LaunchItem> &items)
{
    SaveOutcome outcome;
    if (!file.writable()) {
        outcome.error = file.problem;
        return outcome;
    }

    // Looked at again: what took the file's place since it was read (a
    // hand edit gone wrong, a newer copy of the program) is not written
    // over either.
    const Current current = readCurrent(file.path);
    if (current.parsed.state != ItemOptionsFile::State::Sound) {
        take(file, current);
        outcome.error = file.problem;
        return outcome;
    }
    file.unknownKeys = current.parsed.unknownKeys;

    const QByteArray bytes = itemOptionsBytes(items, file.unknownKeys, file.keptEntries);
    if (current.exists ? current.bytes == bytes
                       : current.parsed.unknownKeys.isEmpty() &&
                             bytes == itemOptionsBytes({}, QJsonObject())) {
        outcome.saved = true;
        return outcome;
    }

    // Written beside the old file and renamed over it once complete, as the
    // list is; a file made new is the user's alone.
    QSaveFile save(file.path);
    if (!save.open(QIODevice::WriteOnly)) {
        outcome.error = save.errorString();
        return outcome;
    }
    if (!current.exists && ::fchmod(save.handle(), S_IRUSR | S_IWUSR) != 0) {
        outcome.error = systemReason(errno);
        save.cancelWriting();
        return outcome;
    }
    if (save.write(bytes) != bytes.size() || !save.flush() ||
        save.error() != QFileDevice::NoError) {
        outcome.error = save.errorString();
        save.cancelWriting();
        return outcome;
    }
    if (!save.commit()) {
        outcome.error = save.errorString();
        return outcome;
    }
    outcome.saved = true;
    return outcome;
}
