#include "app/itemoptionsfile.h"

#include "app/filewriting.h"
#include "app/listtrust.h"
#include "launch/schedulestate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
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

// Which entry belongs to an item: the n-th item of the list with a title and
// location takes the entry of that title and location whose occurrence is n.
struct EntryKey
{
    QString title;
    QString location;
    int occurrence = 1;

    bool operator==(const EntryKey &other) const
    {
        return occurrence == other.occurrence && title == other.title && location == other.location;
    }
};

size_t qHash(const EntryKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.title, key.location, key.occurrence);
}

// The key of each item of items, in list order.
QList<EntryKey> itemKeys(const QList<LaunchItem> &items)
{
    QList<EntryKey> keys;
    keys.reserve(items.size());
    QHash<QPair<QString, QString>, int> seen;
    for (const LaunchItem &item : items) {
        const int occurrence = ++seen[QPair<QString, QString>(item.title, item.location)];
        keys.append(EntryKey{item.title, item.location, occurrence});
    }
    return keys;
}

// The key of an entry as the file holds it; only entries of a sound file
// come here, so "occurrence" is a whole number from 1 up where it is given.
EntryKey entryKeyOf(const QJsonObject &entry)
{
    return EntryKey{entry.value(QLatin1String("title")).toString(),
                    entry.value(QLatin1String("location")).toString(),
                    entry.value(QLatin1String("occurrence")).toInt(1)};
}

// The options of each entry of parsed; the first entry of a key counts, a
// second one for it is dropped at the next save.
QHash<EntryKey, ItemOptions> optionsByKey(const ParsedItemOptions &parsed)
{
    QHash<EntryKey, ItemOptions> byKey;
    for (const ParsedItemOptions::Entry &entry : parsed.entries) {
        const EntryKey key{entry.title, entry.location, entry.occurrence};
        if (!byKey.contains(key))
            byKey.insert(key, entry.options);
    }
    return byKey;
}

// The entries of the sound file bytes that a save keeps although no item is
// theirs: those of no item of items, or with all, every one.
QJsonArray entriesToKeep(const QByteArray &bytes, const QList<LaunchItem> &items, bool all)
{
    const QList<EntryKey> keys = itemKeys(items);
    const QSet<EntryKey> held(keys.cbegin(), keys.cend());
    QJsonArray kept;
    const QJsonArray entries =
        QJsonDocument::fromJson(bytes).object().value(QLatin1String("items")).toArray();
    for (const QJsonValue entry : entries) {
        if (all || !held.contains(entryKeyOf(entry.toObject())))
            kept.append(entry);
    }
    return kept;
}

bool isKnownKey(const QString &key)
{
    static const QStringList known{QStringLiteral("title"),         QStringLiteral("location"),
                                   QStringLiteral("enabled"),       QStringLiteral("days"),
                                   QStringLiteral("catchUp"),       QStringLiteral("pauseAfter"),
                                   QStringLiteral("skipIfRunning"), QStringLiteral("waitFor"),
                                   QStringLiteral("waitLimit"),     QStringLiteral("occurrence")};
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
        } else if (key == QLatin1String("occurrence")) {
            qint32 occurrence = 0;
            if (!readSeconds(v, &occurrence) || occurrence < 1)
                return wrong("occurrence");
            entry->occurrence = occurrence;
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

QJsonObject entryObject(const LaunchItem &item, int occurrence)
{
    const ItemOptions &options = item.options;
    QJsonObject entry = options.unknownKeys;
    entry.insert(QStringLiteral("title"), item.title);
    entry.insert(QStringLiteral("location"), item.location);
    // Only where the list holds the same title and location more than once:
    // other files stay as older copies of the program wrote them.
    if (occurrence > 1)
        entry.insert(QStringLiteral("occurrence"), occurrence);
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

// With noLink, a link at path is refused as well, whatever it leads to.
Current readCurrent(const QString &path, bool noLink = false)
{
    Current current;
    TrustedFile opened = openTrusted(path);
    if (noLink && opened.link) {
        current.exists = true;
        current.parsed.state = ItemOptionsFile::State::Refused;
        current.parsed.problem = ItemOptionsFile::tr("it is a link");
        return current;
    }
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
        current.parsed.problem = FileWriting::systemError(opened.openError);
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
    const QString file = QDir::toNativeSeparators(path);
    QString text;
    switch (state) {
    case State::Sound:
    case State::Unused:
        return QString();
    case State::Newer:
        switch (fallback) {
        case Fallback::Defaults:
            return ItemOptionsFile::tr(
                       "The items' options in %1 were written by a newer version of Tessaldrin "
                       "(%2); the items run with their defaults, and the file is left as it is.")
                .arg(file, problem);
        case Fallback::Copy:
            return ItemOptionsFile::tr(
                       "The items' options in %1 were written by a newer version of Tessaldrin "
                       "(%2); the items keep the options last read from it (copied to %3), and "
                       "the file is left as it is.")
                .arg(file, problem, QDir::toNativeSeparators(copyPath));
        case Fallback::LastRead:
            return ItemOptionsFile::tr(
                       "The items' options in %1 were written by a newer version of Tessaldrin "
                       "(%2); the items keep the options last read from it, and the file is left "
                       "as it is.")
                .arg(file, problem);
        }
        return QString();
    case State::Damaged:
    case State::Unreadable:
    case State::Refused:
        switch (fallback) {
        case Fallback::Defaults:
            text = ItemOptionsFile::tr("The items' options in %1 are not used: %2. The items run "
                                       "with their defaults, and the file is left as it is.")
                       .arg(file, problem);
            break;
        case Fallback::Copy:
            text = ItemOptionsFile::tr("The items' options in %1 are not used: %2. The items keep "
                                       "the options last read from it (copied to %3), and the "
                                       "file is left as it is.")
                       .arg(file, problem, QDir::toNativeSeparators(copyPath));
            break;
        case Fallback::LastRead:
            text = ItemOptionsFile::tr("The items' options in %1 are not used: %2. The items keep "
                                       "the options last read from it, and the file is left as "
                                       "it is.")
                       .arg(file, problem);
            break;
        }
        break;
    }
    if (!fix.isEmpty())
        text += QLatin1Char(' ') + fix;
    return text;
}

QString itemOptionsPathFor(const QString &listPath)
{
    return QFileInfo(QFileInfo(listPath).absoluteFilePath()).path() +
           QStringLiteral("/tessaldrin-items.json");
}

QString itemOptionsCopyPathFor(const QString &listPath)
{
    QString path = ScheduleState::fileFor(QFileInfo(listPath).absoluteFilePath());
    // Beside the list's schedule state, under the same key; ".json" is taken
    // by the state's first version.
    if (path.endsWith(QLatin1String(".state")))
        path.chop(6);
    return path + QStringLiteral(".items");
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
    QSet<EntryKey> written;
    const ItemOptions defaults;
    const QList<EntryKey> keys = itemKeys(items);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // An item with the defaults needs no entry; what the file holds is
        // then what the user changed, and reads as such.
        if (items.at(i).options == defaults)
            continue;
        written.insert(keys.at(i));
        entries.append(entryObject(items.at(i), keys.at(i).occurrence));
    }
    const QSet<EntryKey> held(keys.cbegin(), keys.cend());
    for (const QJsonValue kept : keptEntries) {
        const QJsonObject entry = kept.toObject();
        const EntryKey key = entryKeyOf(entry);
        if (!written.contains(key) && !held.contains(key)) {
            written.insert(key);
            entries.append(entry);
        }
    }
    root.insert(QStringLiteral("items"), entries);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

ItemOptionsFile loadItemOptions(const QString &listPath, QList<LaunchItem> &items, bool keepAll)
{
    ItemOptionsFile file;
    file.path = itemOptionsPathFor(listPath);
    file.copyPath = itemOptionsCopyPathFor(listPath);
    file.keepAllEntries = keepAll;
    for (LaunchItem &item : items)
        item.options = ItemOptions();

    const Current current = readCurrent(file.path);
    take(file, current);
    ParsedItemOptions parsed = current.parsed;
    if (file.state == ItemOptionsFile::State::Sound) {
        file.knownBytes = current.bytes;
        file.keptEntries = entriesToKeep(current.bytes, items, keepAll);
    } else {
        // A file gone wrong would otherwise switch on every item the user
        // switched off, and at login start them all.
        const Current copy = readCurrent(file.copyPath, true);
        if (!copy.exists || copy.parsed.state != ItemOptionsFile::State::Sound)
            return file;
        parsed = copy.parsed;
        file.knownBytes = copy.bytes;
        file.fallback = ItemOptionsFile::Fallback::Copy;
    }

    const QHash<EntryKey, ItemOptions> byKey = optionsByKey(parsed);
    const QList<EntryKey> keys = itemKeys(items);
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i].options = byKey.value(keys.at(i));
    return file;
}

ItemOptionsReread rereadItemOptions(ItemOptionsFile &file, QList<LaunchItem> &items)
{
    if (file.state == ItemOptionsFile::State::Unused)
        return ItemOptionsReread::Unchanged;
    const Current current = readCurrent(file.path);
    if (!current.exists) {
        // Gone, as for a moment while some editors save: the options in
        // effect stay, and the next save writes them again.
        if (file.state != ItemOptionsFile::State::Sound) {
            file.state = ItemOptionsFile::State::Sound;
            file.problem.clear();
            file.fix.clear();
        }
        return ItemOptionsReread::Unchanged;
    }
    if (current.parsed.state != ItemOptionsFile::State::Sound) {
        const bool told =
            file.state == current.parsed.state && file.problem == current.parsed.problem;
        take(file, current);
        if (file.fallback == ItemOptionsFile::Fallback::Defaults)
            file.fallback = ItemOptionsFile::Fallback::LastRead;
        return told ? ItemOptionsReread::Unchanged : ItemOptionsReread::NowUnusable;
    }
    if (file.state == ItemOptionsFile::State::Sound && current.bytes == file.knownBytes)
        return ItemOptionsReread::Unchanged;

    // What the window changed and has not saved yet is the user's newer
    // word on that item; everything else follows the file.
    const ParsedItemOptions known = parseItemOptions(file.knownBytes);
    const QHash<EntryKey, ItemOptions> before = known.state == ItemOptionsFile::State::Sound
                                                    ? optionsByKey(known)
                                                    : QHash<EntryKey, ItemOptions>();
    const QHash<EntryKey, ItemOptions> now = optionsByKey(current.parsed);
    const QList<EntryKey> keys = itemKeys(items);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).options == before.value(keys.at(i)))
            items[i].options = now.value(keys.at(i));
    }
    take(file, current);
    file.knownBytes = current.bytes;
    file.keptEntries = entriesToKeep(current.bytes, items, file.keepAllEntries);
    file.fallback = ItemOptionsFile::Fallback::Defaults;
    return ItemOptionsReread::TakenIn;
}

bool keepItemOptionsCopy(const ItemOptionsFile &file, QString *problem)
{
    if (file.state != ItemOptionsFile::State::Sound || file.copyPath.isEmpty())
        return true;
    const QByteArray native = QFile::encodeName(file.copyPath);
    // No file, no options: a copy of older ones would bring back what is
    // gone.
    if (file.knownBytes.isEmpty()) {
        if (::unlink(native.constData()) == 0 || errno == ENOENT)
            return true;
        if (problem)
            *problem = QStringLiteral("%1: %2").arg(file.copyPath, FileWriting::systemError(errno));
        return false;
    }
    const Current copy = readCurrent(file.copyPath, true);
    if (copy.parsed.state == ItemOptionsFile::State::Sound && copy.bytes == file.knownBytes)
        return true;
    const QString dir = QFileInfo(file.copyPath).absolutePath();
    QDir().mkpath(QFileInfo(dir).absolutePath());
    if (!FileWriting::privateFolder(dir, problem))
        return false;
    const FileWriting::Outcome written = FileWriting::replace(file.copyPath, file.knownBytes);
    if (!written.written && problem)
        *problem = written.problem;
    return written.written;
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
        file.knownBytes = current.bytes;
        outcome.saved = true;
        return outcome;
    }

    // Written as the list is: through a link the user put there, keeping
    // the mode of the file it replaces; a file made new is the user's alone.
    FileWriting::Options options;
    options.links = FileWriting::Options::Links::WriteTarget;
    options.keepMode = true;
    options.honourReadOnly = true;
    const FileWriting::Outcome written = FileWriting::replace(file.path, bytes, options);
    if (!written.written) {
        outcome.error = written.error ? FileWriting::systemError(written.error) : written.problem;
        return outcome;
    }
    file.knownBytes = bytes;
    file.fallback = ItemOptionsFile::Fallback::Defaults;
    outcome.saved = true;
    return outcome;
}
