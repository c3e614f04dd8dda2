#pragma once

#include <QByteArray>
#include <QString>

// The entry in the user's autostart folder ($XDG_CONFIG_HOME/autostart)
// that starts the program on one list at login: hidden in the tray, and
// with a one-click launch where asked. One entry per list, named by the
// list's key, so that lists in several folders can each start.
namespace Autostart {

struct State
{
    bool atLogin = false;
    bool oneClick = false;
};

// The switch that starts the program without its window while a tray
// comes.
constexpr const char *HiddenSwitch = "--hidden";

// The entry's path for the list at listPath.
QString entryPath(const QString &listPath);
// The command the session runs: the installed `tessaldrin`, or this
// program itself where there is none beside it.
QString commandPath();
// What the entry holds for the list in folder.
QByteArray entryText(const QString &command, const QString &folder, bool oneClick);

// Read from the file each time: the user or the desktop's settings may
// have changed or disabled it meanwhile.
State read(const QString &listPath);
// Writes the entry whole (a new file renamed over the old, never written
// through a link), or removes it. False with *error set when it could not.
bool enable(const QString &listPath, bool oneClick, QString *error);
bool disable(const QString &listPath, QString *error);
// Keeps the entry with the list when the list's key changes (a btrfs
// subvolume or a removable disk can come back with another device number
// after a reboot, and the key names the folder by device and inode): an
// entry of this user's under another key whose folder (Path=) is the list's
// is the list's own. It is renamed to the list's key, or removed when the
// list has one there already, so that the session never starts the list
// twice and Start at Login shows what happens. Called by the start that
// holds the list, before the entry is read.
void followList(const QString &listPath);

} // namespace Autostart
