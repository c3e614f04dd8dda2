#pragma once

#include "app/config.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The items' options, kept in tessaldrin-items.json beside the list so that
// settings.tsdat stays readable by older copies of the program. An entry
// belongs to the list item with the same title and location.
struct ItemOptionsFile
{
    enum class State {
        // Read cleanly, or not there yet: saves write it.
        Sound,
        // Not an options file this version can read through (not JSON, another
        // format, a value of the wrong kind): never written over.
        Damaged,
        // Written by a newer version: never written over.
        Newer,
        // There, but not readable: never written over.
        Unreadable,
        // Other users could change it, or it is no regular file (see
        // listtrust.h): neither read nor written.
        Refused,
        // The list itself could not be used, so neither are its options.
        Unused,
    };

    QString path; // absolute
    State state = State::Sound;
    // Why the file is not used, in the user's words; empty while Sound.
    QString problem;
    // What the user can do about it, where there is a command for it.
    QString fix;
    // Keys of the file's top level this version does not know, kept as read.
    QJsonObject unknownKeys;
    // Entries kept although no item of the list is theirs: those of a list
    // that could not be read completely, whose items may be in its backup.
    QJsonArray keptEntries;

    bool writable() const { return state == State::Sound; }
    // "The options in <path> are not used: <problem>. ..." for the status
    // bar; empty while the file is Sound.
    QString message() const;

    // Last: it leaves what follows private.
    Q_DECLARE_TR_FUNCTIONS(ItemOptionsFile)
};

// The options file beside the list at listPath.
QString itemOptionsPathFor(const QString &listPath);

// The options the file's bytes give, or the reason they are not understood.
struct ParsedItemOptions
{
    ItemOptionsFile::State state = ItemOptionsFile::State::Sound;
    QString problem;
    QJsonObject unknownKeys;
    // (title, location) and the options of each entry, in the file's order.
    struct Entry
    {
        QString title;
        QString location;
        ItemOptions options;
    };
    QList<Entry> entries;
};
ParsedItemOptions parseItemOptions(const QByteArray &bytes);

// The bytes a save writes for items: the entries of items whose options
// differ from the defaults or carry keys this version does not know, in list
// order, one per title and location; then the kept entries no item took.
QByteArray itemOptionsBytes(const QList<LaunchItem> &items, const QJsonObject &unknownKeys,
                            const QJsonArray &keptEntries = QJsonArray());

// Reads the options file beside the list at listPath and gives every item of
// items the options of its entry; items without one keep the defaults, and
// so do all of them when the file cannot be used. With keepUnmatched, the
// entries no item takes are kept for later saves instead of dropped.
ItemOptionsFile loadItemOptions(const QString &listPath, QList<LaunchItem> &items,
                                bool keepUnmatched = false);

// Writes the options of items to file, atomically and under the list's trust
// rules, unless the file is not Sound or holds something other than a sound
// options file by now; then nothing is touched, file says why, and the
// outcome carries the reason. A file that would come out unchanged, or that
// is not there and would hold nothing, is left as it is.
SaveOutcome saveItemOptions(ItemOptionsFile &file, const QList<LaunchItem> &items);
