#pragma once

#include "app/itemoptions.h"

#include <QDataStream>
#include <QList>
#include <QString>
#include <QTime>

#include <atomic>

// Codes as they are stored in settings.tsdat. The underlying type is fixed so
// that a code outside the named values (from a newer or hand-edited file) is
// carried through unchanged.
enum class ItemType : qint32 { Program = 1, File = 2, Command = 3, Website = 4 };
enum class LaunchMethod : qint32 { Manual = 1, Scheduled = 2 };
enum class BrowserType : qint32 { NoBrowser = 0, Firefox = 1, InternetExplorer = 2 };

// One entry of the launch list. Two items are the same entry when their title
// and location match; the other fields do not take part.
struct LaunchItem
{
    // Texts start empty rather than null: an empty text is stored with a
    // count of 0, the null marker is kept only for texts read as null.
    QString title = QStringLiteral("");
    ItemType type = ItemType::Program;
    LaunchMethod method = LaunchMethod::Manual;
    QString location = QStringLiteral("");
    QString args = QStringLiteral("");
    QTime startTime; // null until the user sets one
    // Not part of settings.tsdat: read from and saved to the options file
    // beside it. Not compared by ==.
    ItemOptions options;
    // Tells list entries apart while the program runs, whatever their data:
    // a new item gets a new one, a copy keeps it. Never stored, never
    // compared by ==.
    quint64 identity = newIdentity();

    LaunchItem() = default;
    LaunchItem(const QString &title, const QString &location, ItemType type, LaunchMethod method,
               const QString &args, const QTime &startTime);

    bool operator==(const LaunchItem &other) const;
    bool operator!=(const LaunchItem &other) const { return !(*this == other); }

private:
    static quint64 newIdentity()
    {
        static std::atomic<quint64> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
};

QDataStream &operator<<(QDataStream &stream, const LaunchItem &item);
QDataStream &operator>>(QDataStream &stream, LaunchItem &item);

// What starting things goes by besides the items: the browser for web sites
// and the pause after each one-click start.
struct LaunchSettings
{
    BrowserType browserType = BrowserType::NoBrowser;
    QString browserPath = QStringLiteral("");
    qint32 oneClickPauseSec = 0;

    bool operator==(const LaunchSettings &other) const
    {
        return browserType == other.browserType && browserPath == other.browserPath &&
               oneClickPauseSec == other.oneClickPauseSec;
    }
    bool operator!=(const LaunchSettings &other) const { return !(*this == other); }
};

// What settings.tsdat holds: the launch list and the settings. The running
// program keeps its one copy in a LaunchList (app/launchlist.h).
struct Configuration
{
    QList<LaunchItem> launchList;
    BrowserType browserType = BrowserType::NoBrowser;
    QString browserPath = QStringLiteral("");
    qint32 oneClickPauseSec = 0;

    LaunchSettings settings() const { return {browserType, browserPath, oneClickPauseSec}; }
    void setSettings(const LaunchSettings &settings)
    {
        browserType = settings.browserType;
        browserPath = settings.browserPath;
        oneClickPauseSec = settings.oneClickPauseSec;
    }
};

// "settings.tsdat" in the current working directory.
QString configFilePath();

// Reads one text exactly as QDataStream's own operator does, but never
// reserves memory for more characters than the data still holds.
QDataStream &readText(QDataStream &stream, QString &text);

// The stored form of config, exactly as settings.tsdat holds it.
QDataStream &writeConfig(QDataStream &stream, const Configuration &config);
// Fills config from stream. Whatever the bytes, reading ends and stays in
// bounds: what is missing reads as zero or empty.
QDataStream &readConfig(QDataStream &stream, Configuration &config);

// What became of one save, in words the user can act on.
struct SaveOutcome
{
    bool saved = false;
    QString error;      // why nothing was saved
    QString backupPath; // where this save first moved a damaged original, if it did
};

// One list file as loading found it; saving takes it and keeps it up to
// date, so what a save may do to the file follows from how it was read.
struct ListFile
{
    enum class State {
        // Read cleanly, empty, or not there yet: saves replace or create it.
        Sound,
        // Holds bytes a save would not give back: the first save moves it
        // aside to settings.tsdat.bak before writing the new list.
        Damaged,
        // There, but its bytes could not be read (no permission, an I/O
        // error): nothing is ever saved over it.
        Unreadable,
        // Other users could change it (see listtrust.h): neither read nor
        // written.
        Refused,
    };

    QString path; // absolute, fixed when the list was loaded
    State state = State::Sound;
    // Why the list is Unreadable (the system's reason) or Refused (the whole
    // message, with the command that fixes it).
    QString problem;
};

// Writes config to path. Afterwards the file holds either its old complete
// contents or the new ones; only where its folder forbids a file beside it is
// it rewritten in place, and then never cut before the new bytes are in.
// Anything but a regular file there is never written. A file made new gets
// mode 0600; an existing one keeps its mode.
SaveOutcome saveConfigTo(const QString &path, const Configuration &config);
// The same for a list as it was loaded: a damaged list is first renamed to
// settings.tsdat.bak (a link there is moved, not followed), an unreadable or
// refused one is left alone. list follows what the save did.
SaveOutcome saveConfigTo(ListFile &list, const Configuration &config);
// Makes a new file at path holding config, never opening one that is there
// already (nor a link): the rescue of a list that could not be saved.
SaveOutcome saveConfigToNewFile(const QString &path, const Configuration &config);
// saveConfigTo(configFilePath(), config); returns whether the new contents
// were committed.
bool saveConfig(const Configuration &config);
// Fills config from the list at path (absolute), creating it with the
// defaults when it does not exist; creation, when given, receives what became
// of that. A list that other users could change is refused before a byte of
// it is read; one that cannot be read, or is not a regular file, loads as the
// defaults. The returned state is what saves of this list go by.
ListFile loadConfigFrom(const QString &path, Configuration &config,
                        SaveOutcome *creation = nullptr);
// loadConfigFrom(configFilePath(), config, creation).
ListFile loadConfig(Configuration &config, SaveOutcome *creation = nullptr);
