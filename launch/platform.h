#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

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

// Why a start through the platform failed.
enum class StartError {
    None,
    NotFound,      // the program or file does not exist
    NotExecutable, // it exists but cannot be run
    FolderMissing, // the working folder does not exist
    NoHandler,     // the desktop has nothing that opens the URL
    Failed,        // the system refused; the detail says why
};

// Starting processes and opening URLs: everything the program does to the
// desktop goes through the installed instance. DesktopPlatform does it for
// real; tests install their own to watch what the program starts, and must
// say what each capability does.
class Platform
{
public:
    Platform();
    virtual ~Platform();
    Platform(const Platform &) = delete;
    Platform &operator=(const Platform &) = delete;

    // Starts program detached from this process. False when it could not be
    // started; an implementation then sets the last start error.
    virtual bool startDetached(const QString &program, const QStringList &arguments,
                               const QString &workingDirectory = QString()) = 0;
    // Starts program with a command line passed to it verbatim. Only Windows
    // has native command lines.
    virtual bool startDetachedNative(const QString &program, const QString &nativeArguments) = 0;

    // Hands url to the desktop's default handler; false when it could not be.
    // Safe to call from any thread, whatever the implementation: url is
    // checked on the calling thread, and from another thread the request is
    // then carried to the GUI thread, where a failure goes to the launch
    // journal and the hand-over failure handler.
    bool openUrl(const QUrl &url);

    // Called on the GUI thread when a URL handed over from another thread
    // found no handler there, after openUrl() had returned; empty for none.
    using HandOverFailure = std::function<void(const QUrl &url)>;
    static void setHandOverFailureHandler(HandOverFailure handler);
    static HandOverFailure handOverFailureHandler();

    // Why the last failed start or open of the calling thread failed, and
    // the path or the system's message that goes with it.
    static StartError lastStartError();
    static QString lastStartErrorDetail();

    static Platform &instance();
    // Installs p (not owned) as the instance; nullptr restores the desktop.
    static void install(Platform *p);

protected:
    // What openUrl() checks before it hands url over, on the calling thread
    // so that the caller learns of the failure: a local file must exist.
    // Sets the last start error either way.
    virtual bool acceptsUrl(const QUrl &url);
    // Opens url with the desktop's handler. Called by openUrl() on the GUI
    // thread, or on the calling thread where there is no application.
    virtual bool openUrlOnGuiThread(const QUrl &url) = 0;
    static void setLastStartError(StartError error, const QString &detail = QString());
};
