#include "launch/launcher.h"

#include "launch/platform.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <limits>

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

// The pause of the one-click run: a local event loop, so the window keeps
// repainting and reacting while it waits.
void waitInEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(milliseconds);
    loop.exec();
}

void runCommand(const QString &command)
{
    const SystemFacilities &facilities = systemFacilities();
    if (facilities.nativeCommandLine) {
        // cmd.exe parses its own command line; handing it the text verbatim
        // keeps the user's quoting as typed.
        Platform::instance().startDetachedNative(facilities.commandInterpreter,
                                                 facilities.commandSwitch + u' ' + command);
    } else {
        Platform::instance().startDetached(facilities.commandInterpreter,
                                           {facilities.commandSwitch, command});
    }
}

} // namespace

void launchItem(const LaunchItem &item)
{
    switch (item.type) {
    case ItemType::Program:
        // The argument text is one argument, never split at its spaces.
        Platform::instance().startDetached(item.location, {item.args},
                                           QFileInfo(item.location).path());
        break;
    case ItemType::File:
        Platform::instance().openUrl(fileItemUrl(item.location));
        break;
    case ItemType::Command:
        runCommand(item.location);
        break;
    case ItemType::Website:
        Platform::instance().openUrl(websiteItemUrl(item.location));
        break;
    default:
        // A code from a newer or hand-edited file: nothing to start.
        break;
    }
}

void openWebsites(const QStringList &urls)
{
    if (AppConfig.browserType == BrowserType::Firefox) {
        Platform::instance().startDetached(AppConfig.browserPath, urls);
        return;
    }

    const QString scriptPath = QDir::currentPath() + QStringLiteral("/ie.js");
    QFile script(scriptPath);
    if (script.open(QIODevice::WriteOnly))
        script.write(internetExplorerScript(urls));
    script.close();

    const SystemFacilities &facilities = systemFacilities();
    if (facilities.scriptHost.isEmpty()) {
        // No script host here: the desktop's browser gets the addresses in
        // the order the script would have opened them.
        for (const QString &url : urls)
            Platform::instance().openUrl(websiteItemUrl(url));
        return;
    }
    Platform::instance().startDetached(facilities.scriptHost, {scriptPath});
}

void oneClickLaunch()
{
    QStringList websites;
    // A copy, so items added or removed during a pause leave this run alone.
    const QList<LaunchItem> items = AppConfig.launchList;
    for (const LaunchItem &item : items) {
        if (item.method != LaunchMethod::Manual)
            continue;
        if (item.type == ItemType::Website)
            websites.append(item.location);
        else
            launchItem(item);

        // Read after every item: the settings may change during a pause.
        const int milliseconds = pauseMilliseconds(AppConfig.oneClickPauseSec);
        if (milliseconds > 0)
            waitInEventLoop(milliseconds);
    }
    if (!websites.isEmpty())
        openWebsites(websites);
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
    // Unlike "file:///" + location this keeps '#', '%' and '?' in file names
    // and gives absolute Unix paths three slashes rather than four.
    return QUrl::fromLocalFile(location);
}

QUrl websiteItemUrl(const QString &location)
{
    const QUrl url(location, QUrl::TolerantMode);
    // The desktop cannot open "www.example.org" without a scheme; browsers
    // guess one, and so does fromUserInput.
    if (url.scheme().isEmpty())
        return QUrl::fromUserInput(location);
    return url;
}

int pauseMilliseconds(qint32 seconds)
{
    constexpr qint32 maxSeconds = std::numeric_limits<int>::max() / 1000;
    if (seconds <= 0)
        return 0;
    return qMin(seconds, maxSeconds) * 1000;
}
