#pragma once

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

// The process-wide configuration: the launch list and the settings.
struct Configuration
{
    QList<LaunchItem> launchList;
    BrowserType browserType = BrowserType::NoBrowser;
    QString browserPath = QStringLiteral("");
    qint32 oneClickPauseSec = 0;
};

// The one instance. Only the GUI thread touches it; the scheduler works on
// copies taken when its schedule is rebuilt.
extern Configuration AppConfig;

// "settings.tsdat" in the current working directory.
QString configFilePath();

// Reads one text exactly as QDataStream's own operator does, but never
// reserves memory for more characters than the data still holds.
QDataStream &readText(QDataStream &stream, QString &text);

void resetConfig();
// The stored form of config, exactly as settings.tsdat holds it.
QDataStream &writeConfig(QDataStream &stream, const Configuration &config);
// Fills config from stream. Whatever the bytes, reading ends and stays in
// bounds: what is missing reads as zero or empty.
QDataStream &readConfig(QDataStream &stream, Configuration &config);
// The same for AppConfig.
QDataStream &writeConfig(QDataStream &stream);
QDataStream &readConfig(QDataStream &stream);

// What became of one save, in words the user can act on.
struct SaveOutcome
{
    bool saved = false;
    QString error;      // why nothing was saved
    QString backupPath; // where this save first kept a damaged original, if it did
};

// Writes AppConfig to path. Afterwards the file holds either its old complete
// contents or the new ones; only where its folder forbids a file beside it is
// it rewritten in place. Anything but a regular file there is never written.
SaveOutcome saveConfigTo(const QString &path, const Configuration &config);
SaveOutcome saveConfigTo(const QString &path); // of AppConfig
// saveConfigTo(configFilePath()); returns whether the new contents were
// committed.
bool saveConfig();
// Fills AppConfig from the file, creating the file with the defaults when it
// does not exist; creation, when given, receives what became of that. A file
// that does not read cleanly is copied to settings.tsdat.bak by the first
// save that replaces it. Anything but a regular file reads as the defaults.
void loadConfig(SaveOutcome *creation = nullptr);
