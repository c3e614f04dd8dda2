#pragma once

#include <QHash>
#include <QString>

// When each scheduled item of one list last started, and when the program
// first saw it: what catch-up goes by. It is state, not a setting, so it
// lives in the user's state folder, one file per list, never beside the
// list itself.
namespace ScheduleState {

struct Record
{
    qint64 lastStartMs = 0; // 0: never started by the schedule
    qint64 firstSeenMs = 0; // 0: not known
};

using Records = QHash<QString, Record>;

// $XDG_STATE_HOME/tessaldrin (else ~/.local/state/tessaldrin).
QString folder();

// The file for the list at listPath. Named by the same key the program's
// single-instance guard gives the list, so the one program allowed to run on
// a list is also the only one to write its file, and a list reached by
// another path or in a renamed folder keeps its record.
QString fileFor(const QString &listPath);

// The records in path. A file that is missing, damaged, a link, not this
// user's or not a regular file gives no records (a warning in *problem for
// all but the missing one); it is never an error that stops anything. Nor
// does one that the list's trust rules refuse (listtrust.h: others could
// change it or a folder above it): its records are not used.
Records load(const QString &path, QString *problem = nullptr);

// Writes records to path atomically (a new file renamed over the old one),
// mode 0600; a link at path is replaced, never followed. Makes the folder
// (0700) when it is missing and refuses one that is a link, another user's
// or open to others, and one below a folder the list's trust rules refuse.
bool save(const QString &path, const Records &records, QString *problem = nullptr);

// Keeps the files under the list's key with the list when its key changes.
// The key names the list's folder by device and inode, and a btrfs
// subvolume or a removable disk can come back with another device number
// after a reboot; its records (and the options' copy, "<key>.items") would
// then be left under the old key, and missed starts caught up again. So a
// card "<key>.list" says which list the key stands for (its path with links
// followed, and its folder's inode); a card under another key that names
// this list has its files moved to the list's key (where the list has none
// there yet) and is removed, and the list's own card is written. Called by
// the start that holds the list, before anything reads those files; what it
// could not do goes to *problem and changes nothing else.
void followList(const QString &listPath, QString *problem = nullptr);

} // namespace ScheduleState
