#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

// What the program needs from the operating system, kept in one place. The
// Windows facilities are plain data so that they compile and are tested on
// every system; systemFacilities() picks the table for the running system.
struct SystemFacilities
{
    // Command items: the interpreter, the switch that makes it run one
    // command and end, and whether the command text is passed verbatim as a
    // native command line (Windows) or as one argument.
    QString commandInterpreter;
    QString commandSwitch;
    bool nativeCommandLine = false;

    // Internet Explorer's background tabs: the script host that runs ie.js.
    // Empty where there is none; the addresses then go to the desktop's
    // default handler one by one.
    QString scriptHost;

    // Whether Internet Explorer exists here. Elsewhere its browser code
    // stands for the desktop's default browser.
    bool internetExplorer = false;

    // Where the settings dialog looks for the two browsers, relative to the
    // file system root, in order of preference.
    QStringList firefoxCandidates;
    QStringList internetExplorerCandidates;
    // Names of the Firefox program looked for on PATH when none of the
    // candidates exists; none where it is not installed on PATH.
    QStringList firefoxExecutables;

    // Name filters of the settings dialog's "Select..." file dialog.
    QString firefoxFilter;
    QString internetExplorerFilter;
};

const SystemFacilities &windowsFacilities();
const SystemFacilities &unixFacilities();
// The table of the running system, unless one has been put in its place.
const SystemFacilities &systemFacilities();
// Puts facilities (not owned) in place of the running system's table, so the
// Windows behaviour can be exercised here; nullptr restores the system's own.
void overrideSystemFacilities(const SystemFacilities *facilities);

// The first candidate that exists under root (which ends with '/', as
// QDir::rootPath() does), exactly as root + candidate; empty when none does.
QString findFirstExisting(const QString &root, const QStringList &candidates);

// The first of names found as an executable file in a folder of path (a
// PATH value), each folder taken under root as findFirstExisting() takes
// its candidates. Relative folders ("", ".") are passed over: they would
// find whatever lies in the working directory of the moment.
QString findOnPath(const QString &root, const QString &path, const QStringList &names);

// Why a start through the platform failed.
enum class StartError {
    None,
    NotFound,      // the program or file does not exist
    NotExecutable, // it exists but cannot be run
    FolderMissing, // the working folder does not exist
    NoHandler,     // the desktop has nothing that opens the URL
    Failed,        // the system refused; the detail says why
};

// What became of one start or open: whether it was made and, if not, why and
// the path or the system's message that goes with it. The launcher turns it
// into the user's words.
struct StartResult
{
    StartError error = StartError::None;
    QString detail;
    // The started process where the platform knows it, else 0.
    qint64 processId = 0;

    bool started() const { return error == StartError::None; }
    static StartResult failed(StartError error, const QString &detail = QString())
    {
        return {error, detail};
    }
};

// Starting processes and opening URLs: everything the program does to the
// desktop goes through the installed instance. DesktopPlatform does it for
// real and the program's main() installs one; tests install their own to
// watch what the program starts, and must say what each capability does.
// The interface knows no implementation: with none installed, instance() is
// one that refuses every start and open, so nothing reaches the desktop
// unless a platform was chosen for it. Made on the GUI thread, whose event
// loop opens the URLs other threads hand over; called from any thread.
class Platform : public QObject
{
    Q_OBJECT

public:
    Platform();
    ~Platform() override;
    Platform(const Platform &) = delete;
    Platform &operator=(const Platform &) = delete;

    // Starts program detached from this process.
    virtual StartResult startDetached(const QString &program, const QStringList &arguments,
                                      const QString &workingDirectory = QString()) = 0;
    // Starts program with a command line passed to it verbatim. Only Windows
    // has native command lines.
    virtual StartResult startDetachedNative(const QString &program,
                                            const QString &nativeArguments) = 0;

    // Hands url to the desktop's default handler. Safe to call from any
    // thread, whatever the implementation: url is checked on the calling
    // thread, and from another thread the request is then carried to the GUI
    // thread and counts as started; a failure there, known only after this
    // has returned, goes to the launch journal and urlHandOverFailed().
    StartResult openUrl(const QUrl &url);
    // Shows the folder at path in the desktop's file manager, through
    // openUrl(): a file URL, so the path reaches the handler whole and no
    // shell reads it. Anything but a folder there is refused (NotFound),
    // so that what would open a file, or start a program, never does.
    StartResult openFolder(const QString &path);

    static Platform &instance();
    // Installs p (not owned) as the instance; nullptr restores the one that
    // refuses everything.
    static void install(Platform *p);

signals:
    // A URL handed over from another thread could not be opened on the GUI
    // thread. Emitted there.
    void urlHandOverFailed(const QUrl &url, const StartResult &result);

protected:
    // What openUrl() checks before it hands url over, on the calling thread
    // so that the caller learns of the failure: a local file must exist.
    virtual StartResult acceptsUrl(const QUrl &url);
    // Opens url with the desktop's handler. Called by openUrl() on the GUI
    // thread, or on the calling thread where there is no application.
    virtual StartResult openUrlOnGuiThread(const QUrl &url) = 0;
};
