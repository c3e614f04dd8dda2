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
// belongs to the list item with the same title and location; where the list
// holds several such items, the n-th of them takes the entry whose
// "occurrence" is n (1 when left out, so a list without such items has files
// older copies of the program read alike).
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
    // Entries kept although no item of the list is theirs: those no item
    // took when the file was read (written by hand, or by another copy of
    // the program), and all of them for a list that could not be read
    // completely, whose items may be in its backup.
    QJsonArray keptEntries;
    // Whether keptEntries holds every entry read, not only the unmatched.
    bool keepAllEntries = false;
    // The file's bytes as they were last read or written whole and sound (or
    // those of its last good copy): a file that holds anything else was
    // changed by someone else since. Empty when there was no file.
    QByteArray knownBytes;
    // Where the last good options of the list are kept, for the times the
    // file itself cannot be used (see itemOptionsCopyPathFor).
    QString copyPath;
    // What the items go by while the file is of no use.
    enum class Fallback {
        // The defaults: the list never had options that could be read.
        Defaults,
        // The options of the copy at copyPath.
        Copy,
        // The options they had when the file went wrong while the program ran.
        LastRead,
    };
    Fallback fallback = Fallback::Defaults;

    bool writable() const { return state == State::Sound; }
    // "The options in <path> are not used: <problem>. ..." for the status
    // bar and the notification; empty while the file is Sound.
    QString message() const;

    // Last: it leaves what follows private.
    Q_DECLARE_TR_FUNCTIONS(ItemOptionsFile)
};

// The options file beside the list at listPath.
QString itemOptionsPathFor(const QString &listPath);
// Where the last options file of the list at listPath that was read or
// written whole is copied: in the user's state folder, private to the user,
// named by the list's key as its schedule state is (ScheduleState::fileFor).
// A damaged, refused or missing options file then does not turn every
// option off: the items keep what the copy says.
QString itemOptionsCopyPathFor(const QString &listPath);

// The options the file's bytes give, or the reason they are not understood.
struct ParsedItemOptions
{
    ItemOptionsFile::State state = ItemOptionsFile::State::Sound;
    QString problem;
    QJsonObject unknownKeys;
    // (title, location, occurrence) and the options of each entry, in the
    // file's order.
    struct Entry
    {
        QString title;
        QString location;
        int occurrence = 1;
        ItemOptions options;
    };
    QList<Entry> entries;
};
ParsedItemOptions parseItemOptions(const QByteArray &bytes);

// The bytes a save writes for items: the entries of items whose options
// differ from the defaults or carry keys this version does not know, in list
// order, one per title, location and occurrence; then the kept entries no
// item took.
QByteArray itemOptionsBytes(const QList<LaunchItem> &items, const QJsonObject &unknownKeys,
                            const QJsonArray &keptEntries = QJsonArray());

// Reads the options file beside the list at listPath and gives every item of
// items the options of its entry; items without one keep the defaults. When
// the file cannot be used, the items take the options of its last good copy
// instead (Fallback::Copy), and only without one the defaults. The entries no item
// takes are kept for later saves; with keepAll, every entry is.
ItemOptionsFile loadItemOptions(const QString &listPath, QList<LaunchItem> &items,
                                bool keepAll = false);

// What reading the options file again found.
enum class ItemOptionsReread {
    // The same as last read or written (our own save, say), or not there.
    Unchanged,
    // Another sound file: the items have its options now.
    TakenIn,
    // Of no use any more (or of no use for another reason than before):
    // file says why; the items keep the options they had.
    NowUnusable,
};
// Reads the options file again after someone else may have changed it, as an
// editor does, and takes a sound one in. An item whose options were changed
// in the window since the file was last read or written keeps them; every
// other item takes its entry in the file, or the defaults.
ItemOptionsReread rereadItemOptions(ItemOptionsFile &file, QList<LaunchItem> &items);

// Keeps file's bytes as the last good copy while the file is Sound: written
// atomically, mode 0600, in a folder of the user's alone; a copy of a file
// that is not there is removed. False, with the reason in *problem, when the
// copy could not be kept.
bool keepItemOptionsCopy(const ItemOptionsFile &file, QString *problem = nullptr);

// Writes the options of items to file, atomically and under the list's trust
// rules, unless the file is not Sound or holds something other than a sound
// options file by now; then nothing is touched, file says why, and the
// outcome carries the reason. A file that would come out unchanged, or that
// is not there and would hold nothing, is left as it is.
SaveOutcome saveItemOptions(ItemOptionsFile &file, const QList<LaunchItem> &items);
