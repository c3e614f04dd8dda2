#include "launch/launcher.h"

#include "launch/platform.h"
#include "launch/runningprocesses.h"
#include "launch/startwatch.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <functional>
#include <limits>

Q_LOGGING_CATEGORY(lcLaunch, "tessaldrin.launch", QtInfoMsg)

namespace {

// Keeps an address one string of the script whatever it holds. Besides the
// backslash and the quote, anything outside printable ASCII is escaped too:
// a line break, U+2028 or U+2029 would end the string early, and characters
// beyond Latin-1 would otherwise turn into '?' in the 8-bit file.
QString scriptString(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'"';
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\\' || code == u'"') {
            escaped += u'\\';
            escaped += c;
        } else if (code < 0x20 || code > 0x7e) {
            escaped += QStringLiteral("\\u");
            escaped += QString::number(uint(code), 16).rightJustified(4, u'0').toUpper();
        } else {
            escaped += c;
        }
    }
    escaped += u'"';
    return escaped;
}

// How a pause or wait of the one-click run ended.
enum class PauseEnd { Elapsed, Satisfied, Stopped, Exiting };

// The pause of the one-click run: a local event loop, so the window keeps
// repainting and reacting while it waits. A stop asked for meanwhile ends it
// at once. QCoreApplication::exit() ends every local loop of the thread and
// makes new ones return at once, so a loop that ends before its time
// otherwise means the application is on its way out.
// With done, a wait for something as well: asked now and then, it ends the
// wait once it is true.
PauseEnd waitInEventLoop(int milliseconds, OneClickControl *control,
                         const std::function<bool()> &done = {})
{
    if (control && control->isStopRequested())
        return PauseEnd::Stopped;
    if (done && done())
        return PauseEnd::Satisfied;
    QEventLoop loop;
    bool satisfied = false;
    QTimer poll;
    if (done) {
        poll.setInterval(100);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done()) {
                satisfied = true;
                loop.quit();
            }
        });
        poll.start();
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool stopped = false;
    if (control) {
        QObject::connect(control, &OneClickControl::stopRequested, &loop, [&] {
            stopped = true;
            loop.quit();
        });
    }
    timer.start(milliseconds);
    loop.exec();
    if (satisfied)
        return PauseEnd::Satisfied;
    if (!timer.isActive())
        return PauseEnd::Elapsed;
    return stopped ? PauseEnd::Stopped : PauseEnd::Exiting;
}

const char *contextName(LaunchContext context)
{
    switch (context) {
    case LaunchContext::Scheduled:
        return "scheduled";
    case LaunchContext::OneClick:
        return "one-click";
    case LaunchContext::Manual:
        break;
    }
    return "manual";
}

const char *typeName(ItemType type)
{
    switch (type) {
    case ItemType::Program:
        return "program";
    case ItemType::File:
        return "file";
    case ItemType::Command:
        return "command";
    case ItemType::Website:
        return "web site";
    }
    return "unknown type";
}

// One journal line per start attempt.
void journal(LaunchContext context, const char *type, const QString &what,
             const LaunchOutcome &outcome)
{
    const QString when = QDateTime::currentDateTime().toString(Qt::ISODate);
    if (outcome.started) {
        qCInfo(lcLaunch).noquote().nospace()
            << when << ' ' << contextName(context) << ' ' << type << ' ' << what << ": started";
    } else {
        qCWarning(lcLaunch).noquote().nospace()
            << when << ' ' << contextName(context) << ' ' << type << ' ' << what
            << ": not started: " << outcome.reason;
    }
}

// A Windows path with a drive letter counts as absolute on every system, so
// the Windows behaviour reads the same wherever it is exercised.
bool isAbsolute(const QString &path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[/\\\\]"));
    return QDir::isAbsolutePath(path) || drive.match(path).hasMatch();
}

bool hasFolder(const QString &path)
{
    return path.contains(u'/') || path.contains(u'\\');
}
// What the platform made of a start, in the user's words; label names what
// was started ("program", "browser", ...), what the program or address.
LaunchOutcome outcomeOf(const StartResult &result, const QString &label, const QString &what)
{
    const QString &detail = result.detail;
    switch (result.error) {
    case StartError::None:
        return {};
    case StartError::NotFound:
        if (detail.isEmpty())
            return LaunchOutcome::failed(QObject::tr("no %1 given").arg(label));
        return LaunchOutcome::failed(QObject::tr("%1 not found: %2").arg(label, detail));
    case StartError::NotExecutable:
        return LaunchOutcome::failed(QObject::tr("not executable: %1").arg(detail));
    case StartError::FolderMissing:
        return LaunchOutcome::failed(QObject::tr("working folder missing: %1").arg(detail));
    case StartError::NoHandler:
        return LaunchOutcome::failed(QObject::tr("no application to open this %1").arg(label));
    case StartError::Failed:
        break;
    }
    if (detail.isEmpty() || detail == what)
        return LaunchOutcome::failed(QObject::tr("could not be started: %1").arg(what));
    return LaunchOutcome::failed(QObject::tr("could not be started: %1 (%2)").arg(what, detail));
}

LaunchOutcome startProcess(const QString &program, const QStringList &arguments,
                           const QString &workingDirectory, const QString &label,
                           qint64 *processId = nullptr)
{
    const StartResult result =
        Platform::instance().startDetached(program, arguments, workingDirectory);
    if (processId)
        *processId = result.processId;
    return outcomeOf(result, label, program);
}

LaunchOutcome openUrl(const QUrl &url, const QString &label)
{
    return outcomeOf(Platform::instance().openUrl(url), label, url.toDisplayString());
}

LaunchOutcome runCommand(const QString &command, qint64 *processId)
{
    const SystemFacilities &facilities = systemFacilities();
    if (facilities.nativeCommandLine) {
        // cmd.exe parses its own command line; handing it the text verbatim
        // keeps the user's quoting as typed.
        return outcomeOf(
            Platform::instance().startDetachedNative(facilities.commandInterpreter,
                                                     facilities.commandSwitch + u' ' + command),
            QObject::tr("command interpreter"), facilities.commandInterpreter);
    }
    return startProcess(facilities.commandInterpreter, {facilities.commandSwitch, command},
                        QString(), QObject::tr("command interpreter"), processId);
}

LaunchOutcome startItem(const LaunchItem &item, qint64 *processId)
{
    switch (item.type) {
    case ItemType::Program:
        // The argument text is one argument, never split at its spaces.
        return startProcess(programItemPath(item.location), {item.args},
                            QFileInfo(item.location).path(), QObject::tr("program"), processId);
    case ItemType::File:
        return openUrl(fileItemUrl(item.location), QObject::tr("file"));
    case ItemType::Command:
        return runCommand(item.location, processId);
    case ItemType::Website:
        return openUrl(websiteItemUrl(item.location), QObject::tr("address"));
    }
    // A code from a newer or hand-edited file.
    return LaunchOutcome::failed(QObject::tr("unknown item type %1").arg(qint32(item.type)));
}

QString describeItem(const LaunchItem &item)
{
    if (item.type == ItemType::Program && !item.args.isEmpty())
        return item.location + u' ' + item.args;
    return item.location;
}

// Whether a program item that should not run twice runs already. The user's
// own processes only: another user's copy is no reason to start none.
bool alreadyRuns(const LaunchItem &item)
{
    if (!item.options.skipIfRunning || item.type != ItemType::Program)
        return false;
    const QString executable = RunningProcesses::resolvedExecutable(programItemPath(item.location));
    return RunningProcesses::isRunningForThisUser(executable);
}

// The one-click run's share of the list: the manual items not switched off.
bool takesPart(const LaunchItem &item)
{
    return item.method == LaunchMethod::Manual && item.options.enabled;
}

// The pause after an item of the one-click run: its own when it has one.
int pauseAfter(const LaunchItem &item, qint32 globalPauseSec)
{
    return pauseMilliseconds(item.options.hasGlobalPause() ? globalPauseSec
                                                           : item.options.pauseAfterSec);
}

// The longest the one-click run can spend on an item: a wait for the
// network comes before its pause, a wait for its window in the pause's
// place (or, where windows cannot be watched, the pause itself). Web sites
// wait for the network together, so this may count more than they take.
qint64 longestAfter(const LaunchItem &item, qint32 globalPauseSec)
{
    const qint64 pause = pauseAfter(item, globalPauseSec);
    const qint64 limit = pauseMilliseconds(item.options.waitLimitSec);
    switch (item.options.waitFor) {
    case ItemOptions::WaitFor::Network:
        return pause + limit;
    case ItemOptions::WaitFor::Window:
        return item.type == ItemType::Website ? pause : qMax(pause, limit);
    case ItemOptions::WaitFor::None:
        break;
    }
    return pause;
}

bool writeInternetExplorerScript(const QString &path, const QStringList &urls)
{
    QFile script(path);
    bool written = script.open(QIODevice::WriteOnly);
    if (written)
        written = script.write(internetExplorerScript(urls)) >= 0;
    script.close();
    return written && script.error() == QFileDevice::NoError;
}

} // namespace

namespace {

// launchItem(), telling the id of the process it started where there is one.
LaunchOutcome launchItemProcess(const LaunchItem &item, LaunchContext context, qint64 *processId)
{
    if (context != LaunchContext::Manual && alreadyRuns(item)) {
        LaunchOutcome outcome;
        outcome.alreadyRunning = true;
        outcome.reason = QObject::tr("already running");
        qCInfo(lcLaunch).noquote().nospace()
            << QDateTime::currentDateTime().toString(Qt::ISODate) << ' ' << contextName(context)
            << ' ' << typeName(item.type) << ' ' << describeItem(item) << ": already running";
        return outcome;
    }
    const LaunchOutcome outcome = startItem(item, processId);
    journal(context, typeName(item.type), describeItem(item), outcome);
    return outcome;
}

QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}

QString seconds(qint64 milliseconds)
{
    return QString::number(double(milliseconds) / 1000.0, 'f', 1);
}

// The waits of one one-click run. What cannot be watched here is said once
// a run, not once an item: the same reason would fill the journal.
class RunWaits
{
public:
    explicit RunWaits(OneClickControl *control_)
        : control(control_)
    {}

    // Before starting what: until the network is online, at most limitSec.
    // Where the network cannot be watched the run goes on at once.
    PauseEnd forNetwork(const QString &what, const QString &name, qint32 limitSec)
    {
        StartWatch &watch = StartWatch::instance();
        bool unobservable = false;
        const auto online = [&] {
            const StartWatch::Network network = watch.network();
            unobservable = network == StartWatch::Network::Unobservable;
            return unobservable || network == StartWatch::Network::Online;
        };
        if (control)
            emit control->waiting(QObject::tr("Waiting for the network before %1").arg(name));
        QElapsedTimer clock;
        clock.start();
        const PauseEnd end = waitInEventLoop(pauseMilliseconds(limitSec), control, online);
        if (unobservable) {
            if (!networkTold)
                qCInfo(lcLaunch).noquote().nospace()
                    << now() << " one-click run cannot wait for the network ("
                    << watch.networkUnobservable() << "): going on without waiting";
            networkTold = true;
        } else if (end == PauseEnd::Satisfied) {
            qCInfo(lcLaunch).noquote().nospace()
                << now() << " one-click " << what << ": network online after "
                << seconds(clock.elapsed()) << " s";
        } else if (end == PauseEnd::Elapsed) {
            qCInfo(lcLaunch).noquote().nospace()
                << now() << " one-click " << what << ": network not online within " << limitSec
                << " s, starting anyway";
        }
        return end;
    }

    // Before a start that waits for its window: remembers the windows there
    // are, so that only a new one counts. False where windows cannot be
    // watched; the run then takes its pause.
    bool watchWindows()
    {
        StartWatch &watch = StartWatch::instance();
        const QString whyNot = watch.windowsUnobservable();
        if (!whyNot.isEmpty()) {
            if (!windowsTold)
                qCInfo(lcLaunch).noquote().nospace()
                    << now() << " one-click run cannot wait for windows (" << whyNot
                    << "): pausing instead";
            windowsTold = true;
            return false;
        }
        const QHash<quint32, qint64> windows = watch.clientWindows();
        before = QSet<quint32>(windows.keyBegin(), windows.keyEnd());
        return true;
    }

    // After what was started as process processId: until a new top-level
    // window of it or of a process below it is listed, at most limitSec.
    PauseEnd forWindow(const QString &what, const QString &name, qint64 processId, qint32 limitSec)
    {
        StartWatch &watch = StartWatch::instance();
        // Kept from look to look: a child that went on while its parent
        // ended is still the program's.
        QSet<qint64> family{processId};
        const auto shown = [&] {
            const QHash<quint32, qint64> windows = watch.clientWindows();
            family.unite(RunningProcesses::descendants(family));
            for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
                if (!before.contains(it.key()) && family.contains(it.value()))
                    return true;
            }
            return false;
        };
        if (control)
            emit control->waiting(QObject::tr("Waiting for %1's window").arg(name));
        QElapsedTimer clock;
        clock.start();
        const PauseEnd end = waitInEventLoop(pauseMilliseconds(limitSec), control, shown);
        if (end == PauseEnd::Satisfied) {
            qCInfo(lcLaunch).noquote().nospace()
                << now() << " one-click " << what << ": window shown after "
                << seconds(clock.elapsed()) << " s";
        } else if (end == PauseEnd::Elapsed) {
            qCInfo(lcLaunch).noquote().nospace()
                << now() << " one-click " << what << ": no window within " << limitSec
                << " s, going on";
        }
        return end;
    }

private:
    OneClickControl *control;
    QSet<quint32> before;
    bool windowsTold = false;
    bool networkTold = false;
};

} // namespace

LaunchOutcome launchItem(const LaunchItem &item, LaunchContext context)
{
    return launchItemProcess(item, context, nullptr);
}

QList<LaunchOutcome> openWebsites(const QStringList &urls, const LaunchSettings &settings,
                                  LaunchContext context)
{
    QList<LaunchOutcome> outcomes;
    outcomes.reserve(urls.size());
    const auto together = [&](const LaunchOutcome &outcome, const char *how) {
        for (const QString &url : urls) {
            outcomes.append(outcome);
            journal(context, how, url, outcome);
        }
    };

    if (settings.browserType == BrowserType::Firefox) {
        LaunchOutcome outcome =
            startProcess(settings.browserPath, urls, QString(), QObject::tr("browser"));
        if (!outcome.started && settings.browserPath.isEmpty())
            outcome.reason = QObject::tr("no browser chosen in the settings");
        together(outcome, "web site in the browser");
        return outcomes;
    }

    const SystemFacilities &facilities = systemFacilities();
    if (facilities.scriptHost.isEmpty()) {
        // No script host and no Internet Explorer here: the desktop's default
        // browser gets the addresses in the order the script would have
        // opened them, and no script is written that nothing would read.
        for (const QString &url : urls) {
            const LaunchOutcome outcome = openUrl(websiteItemUrl(url), QObject::tr("address"));
            outcomes.append(outcome);
            journal(context, "web site", url, outcome);
        }
        return outcomes;
    }

    const QString scriptPath = QDir::currentPath() + QStringLiteral("/ie.js");
    const bool written = writeInternetExplorerScript(scriptPath, urls);
    // Started even without a fresh script, as it always was.
    LaunchOutcome outcome =
        startProcess(facilities.scriptHost, {scriptPath}, QString(), QObject::tr("script host"));
    if (outcome.started && !written)
        outcome = LaunchOutcome::failed(QObject::tr("could not write %1").arg(scriptPath));
    together(outcome, "web site in Internet Explorer");
    return outcomes;
}

void OneClickControl::requestStop()
{
    if (stopRequest)
        return;
    stopRequest = true;
    emit stopRequested();
}

OneClickReport oneClickLaunch(const QList<LaunchItem> &items, const LaunchSettings &settings,
                              OneClickControl *control)
{
    return oneClickLaunch(
        items, [settings] { return settings; }, control);
}

OneClickReport oneClickLaunch(const QList<LaunchItem> &listed, const LaunchSettingsSource &settings,
                              OneClickControl *control)
{
    if (control)
        control->clearStopRequest();
    OneClickReport report;
    QList<LaunchItem> websites;
    // A copy, so items added or removed during a pause leave this run alone.
    const QList<LaunchItem> items = listed;
    for (const LaunchItem &item : items) {
        if (takesPart(item))
            ++report.total;
    }
    const auto tell = [control](const LaunchItem &item, const LaunchOutcome &outcome) {
        if (control)
            emit control->itemTried(item.identity, itemDisplayName(item), outcome.started,
                                    outcome.reason);
    };
    // Checked before every start as well: opening a file or address may
    // itself wait in an event loop, where a stop can come.
    const auto stopRequested = [control, &report] {
        if (!control || !control->isStopRequested())
            return false;
        report.stopped = true;
        qCInfo(lcLaunch) << "one-click run stopped by the user";
        return true;
    };
    const auto exiting = [&report] {
        report.stoppedByExit = true;
        qCInfo(lcLaunch) << "one-click run stopped: the program is exiting";
        return report;
    };
    RunWaits waits(control);
    for (const LaunchItem &item : items) {
        if (!takesPart(item)) {
            if (item.method == LaunchMethod::Manual)
                qCInfo(lcLaunch).noquote().nospace()
                    << QDateTime::currentDateTime().toString(Qt::ISODate) << " one-click "
                    << typeName(item.type) << ' ' << describeItem(item)
                    << ": passed over, disabled";
            continue;
        }
        if (item.type != ItemType::Website && stopRequested())
            return report;
        const ItemOptions &options = item.options;
        const QString what = QLatin1String(typeName(item.type)) + u' ' + describeItem(item);
        bool waitedForWindow = false;
        PauseEnd end = PauseEnd::Elapsed;
        if (item.type == ItemType::Website) {
            websites.append(item);
        } else {
            if (options.waitFor == ItemOptions::WaitFor::Network) {
                end = waits.forNetwork(what, itemDisplayName(item), options.waitLimitSec);
                if (end == PauseEnd::Exiting)
                    return exiting();
                if (end == PauseEnd::Stopped && stopRequested())
                    return report;
            }
            ++report.attempted;
            if (control)
                emit control->starting(report.attempted, report.attempted, report.total,
                                       {itemDisplayName(item)});
            const bool watching =
                options.waitFor == ItemOptions::WaitFor::Window && waits.watchWindows();
            qint64 processId = 0;
            const LaunchOutcome outcome =
                launchItemProcess(item, LaunchContext::OneClick, &processId);
            if (!outcome.started)
                report.failures.append({itemDisplayName(item), outcome.reason});
            else if (outcome.alreadyRunning)
                report.alreadyRunning.append(itemDisplayName(item));
            tell(item, outcome);
            // A program that already ran, or a file the desktop opens
            // through a handler of its own, gives no process of this start
            // to look for: the pause stands in.
            if (watching && outcome.started && processId > 0) {
                waitedForWindow = true;
                end = waits.forWindow(what, itemDisplayName(item), processId, options.waitLimitSec);
            }
        }

        if (!waitedForWindow) {
            // Read after every item: the settings may change during a pause.
            const int milliseconds = pauseAfter(item, settings().oneClickPauseSec);
            end = milliseconds > 0 ? waitInEventLoop(milliseconds, control) : PauseEnd::Elapsed;
        }
        if (end == PauseEnd::Exiting) {
            // Closing the window ends the pause early; going on would start
            // everything that is left at once, while the program goes away.
            return exiting();
        }
        // Stopped in the pause after the last start, the run is simply over.
        const bool nothingLeft = websites.isEmpty() && report.attempted == report.total;
        if (end == PauseEnd::Stopped && !nothingLeft && stopRequested())
            return report;
    }
    // The web sites open together: one of them that waits for the network
    // holds them all, up to the longest limit among those that wait.
    qint32 networkLimitSec = -1;
    for (const LaunchItem &site : std::as_const(websites)) {
        if (site.options.waitFor == ItemOptions::WaitFor::Network)
            networkLimitSec = qMax(networkLimitSec, site.options.waitLimitSec);
    }
    if (networkLimitSec >= 0 && !stopRequested()) {
        const PauseEnd end = waits.forNetwork(QStringLiteral("web sites"),
                                              QObject::tr("the web sites"), networkLimitSec);
        if (end == PauseEnd::Exiting)
            return exiting();
    }
    if (!websites.isEmpty() && !stopRequested()) {
        QStringList urls;
        QStringList names;
        for (const LaunchItem &site : std::as_const(websites)) {
            urls.append(site.location);
            names.append(itemDisplayName(site));
        }
        // Numbered in the order of starting: the web sites open last.
        if (control)
            emit control->starting(report.attempted + 1, report.attempted + int(names.size()),
                                   report.total, names);
        const QList<LaunchOutcome> outcomes =
            openWebsites(urls, settings(), LaunchContext::OneClick);
        report.attempted += int(websites.size());
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            if (!outcomes.at(i).started)
                report.failures.append({names.at(i), outcomes.at(i).reason});
            tell(websites.at(i), outcomes.at(i));
        }
    }
    return report;
}

int oneClickRunMilliseconds(const Configuration &config)
{
    constexpr qint64 day = 24 * 3600000;
    qint64 total = 0;
    for (const LaunchItem &item : config.launchList) {
        if (takesPart(item))
            total = qMin(total + longestAfter(item, config.oneClickPauseSec), day);
    }
    return int(total);
}

QString oneClickStatusText(const OneClickReport &report)
{
    if (report.stopped) {
        if (report.failures.isEmpty())
            return QObject::tr("One-click launch stopped after %1 of %2 items")
                .arg(report.attempted)
                .arg(report.total);
        return QObject::tr("One-click launch stopped after %1 of %2 items; %3 could not be "
                           "started")
            .arg(report.attempted)
            .arg(report.total)
            .arg(report.failures.size());
    }
    // Scheduled items are not the one-click run's to start.
    if (report.total == 0 && report.attempted == 0)
        return QObject::tr("Nothing to start: the list has no manual items");
    if (report.failures.isEmpty() && !report.alreadyRunning.isEmpty())
        return QObject::tr("One-click launch activated; %n already running", nullptr,
                           int(report.alreadyRunning.size()));
    if (report.failures.isEmpty())
        return QObject::tr("One-click launch activated!");
    return QObject::tr("One-click launch: %1 of %2 items could not be started")
        .arg(report.failures.size())
        .arg(report.attempted);
}

QString oneClickFailureText(const OneClickReport &report)
{
    if (report.failures.isEmpty())
        return QString();
    // A notification has room for a few lines only.
    constexpr qsizetype Named = 3;
    QStringList lines;
    lines << QObject::tr("%1 of %2 items could not be started:")
                 .arg(report.failures.size())
                 .arg(report.attempted);
    for (qsizetype i = 0; i < report.failures.size() && i < Named; ++i) {
        const OneClickReport::Failure &failure = report.failures.at(i);
        lines << failure.name + QStringLiteral(": ") + failure.reason;
    }
    if (report.failures.size() > Named)
        lines << QObject::tr("and %1 more").arg(report.failures.size() - Named);
    return lines.join(u'\n');
}

QString itemDisplayName(const LaunchItem &item)
{
    return item.title.isEmpty() ? item.location : item.title;
}

QByteArray internetExplorerScript(const QStringList &urls)
{
    QStringList lines;
    lines << QStringLiteral("var navOpenInBackgroundTab = 0x1000;")
          << QStringLiteral("var oIE = new ActiveXObject(\"InternetExplorer.Application\");");
    for (qsizetype i = 0; i < urls.size(); ++i) {
        // The first address loads into the new window, the rest into
        // background tabs of it.
        if (i == 0)
            lines << QStringLiteral("oIE.Navigate2(%1);").arg(scriptString(urls.at(i)));
        else
            lines << QStringLiteral("oIE.Navigate2(%1, navOpenInBackgroundTab);")
                         .arg(scriptString(urls.at(i)));
    }
    lines << QStringLiteral("oIE.Visible = true;");
    return lines.join(u'\n').toLatin1();
}

QUrl fileItemUrl(const QString &location)
{
    // Handlers cannot open "file:rel.txt" or "file:~/doc.txt": a relative
    // path is the working directory's, "~/" the home folder's, as in a shell.
    QString path = location;
    if (path == QLatin1String("~"))
        path = QDir::homePath();
    else if (path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    else if (!path.isEmpty() && !isAbsolute(path))
        path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // Unlike "file:///" + location this keeps '#', '%' and '?' in file names
    // and gives absolute Unix paths three slashes rather than four.
    return QUrl::fromLocalFile(path);
}

QUrl websiteItemUrl(const QString &location)
{
    // "localhost:3000" and "www.example.org:8080/x" parse as the schemes
    // "localhost" and "www.example.org"; a real scheme is a known one or is
    // followed by "//", whereas a host is followed by its port.
    static const QRegularExpression hostAndPort(
        QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:[0-9]+(?:[/?#].*)?$"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QStringList knownSchemes{QStringLiteral("http"), QStringLiteral("https"),
                                          QStringLiteral("file"), QStringLiteral("mailto"),
                                          QStringLiteral("ftp")};
    const QString trimmed = location.trimmed();
    const QUrl url(location, QUrl::TolerantMode);
    const bool portNotScheme = hostAndPort.match(trimmed).hasMatch() &&
                               !knownSchemes.contains(url.scheme(), Qt::CaseInsensitive);
    // The desktop cannot open "www.example.org" without a scheme; browsers
    // guess one, and so does fromUserInput.
    if (url.scheme().isEmpty() || portNotScheme)
        return QUrl::fromUserInput(location);
    return url;
}

QString programItemPath(const QString &location)
{
    // Started in its own folder, "sub dir/tool.sh" would be looked for as
    // "sub dir/sub dir/tool.sh".
    if (location.isEmpty() || isAbsolute(location) || !hasFolder(location))
        return location;
    return QDir::cleanPath(QDir::current().absoluteFilePath(location));
}

int pauseMilliseconds(qint32 seconds)
{
    constexpr qint32 maxSeconds = std::numeric_limits<int>::max() / 1000;
    if (seconds <= 0)
        return 0;
    return qMin(seconds, maxSeconds) * 1000;
}
