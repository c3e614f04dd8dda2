/*
 * Downloads the version list from the update server with a blocking Webfetch, picks out the
 * application's records with findVersionRecords, weighs them with isNewerVersion and tells the
 * user the outcome in message boxes. The list and the installer address are built on the same
 * server base. The server address and fetch limits are file-level variables shared by all checks
 * and read as a check starts, so the setters must run before it.
 */
#include "web/quellmarkupdater.h"

#include "buildconfig.h"
#include "web/versionlist.h"
#include "web/webfetch.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {
QUrl configuredServerUrl;
qint64 listByteLimit = QuellmarkUpdater::MaxListBytes;
int checkTimeLimit = QuellmarkUpdater::MaxCheckMilliseconds;
int configuredStallInterval = 0;

// fileName is already percent-encoded.
QUrl archiveUrl(const QUrl &serverBase, const QString &fileName)
{
    QString path = serverBase.path(QUrl::FullyEncoded);
    // Without this, a base ending in "/" would give "//quellware-archive/"; a path of "/" becomes
    // empty here.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QUrl url = serverBase;
    // The path is already encoded, and TolerantMode keeps its escapes; the default mode would
    // encode "%20" again as "%2520".
    url.setPath(path + QLatin1String("/quellware-archive/") + fileName, QUrl::TolerantMode);
    return url;
}

// A link of "a b/c" gives the last segment "a%20b%2Fc-install.exe".
QUrl installerUrl(const QUrl &serverBase, const QString &link)
{
    // One path segment: a record can name only a file in the installers'
    // folder, never a path elsewhere on the server or a query.
    return archiveUrl(serverBase, QString::fromLatin1(QUrl::toPercentEncoding(
                                      link + QLatin1String("-install.exe"))));
}
} // namespace

void QuellmarkUpdater::checkForUpdates(const QString &appName, const QString &currentVersion,
                                       UrlOpener openUrl)
{
    checkForUpdates(serverUrl(), appName, currentVersion, openUrl);
}

void QuellmarkUpdater::checkForUpdates(const QUrl &serverBase, const QString &appName,
                                       const QString &currentVersion, UrlOpener openUrl)
{
    // Webfetch takes ownership, so this pointer must not be deleted here and is valid only while
    // webfetch lives.
    auto *result = new WebfetchResult;
    Webfetch webfetch(archiveUrl(serverBase, QStringLiteral("versions.dat")), result);
    webfetch.setUserAgent(QStringLiteral("Quellmark-Updater"));
    // This bounds the wait for the first data of each request; the deadline below covers the whole
    // fetch.
    webfetch.setTimeout(60000);
    webfetch.setMaxBodySize(listByteLimit);
    webfetch.setDeadline(checkTimeLimit);
    if (configuredStallInterval > 0)
        webfetch.setStallInterval(configuredStallInterval);
    webfetch.fetch();

    // A failed transfer or an exceeded limit leaves status 0, so it ends here just as a 404 does.
    if (result->statusCode != 200) {
        QMessageBox::information(
            nullptr, tr("Warning"),
            tr("Update information could not be found, make sure you are connected to the "
               "internet."));
        return;
    }

    // The record search compares names exactly, so stray spaces around the name would hide its
    // records.
    const QString name = appName.trimmed();
    const QString current = currentVersion.trimmed();
    for (const VersionRecord &record : findVersionRecords(result->content, name)) {
        if (!isNewerVersion(record.version, current)) {
            QMessageBox::information(nullptr, tr("Notice"), tr("Your %1 is up-to-date.").arg(name));
            return;
        }
        QMessageBox question(QMessageBox::NoIcon, QString(),
                             tr("An update has been found for %1.\nWould you like to download "
                                "it now?\nThe application will be updated to v%2.")
                                 .arg(name, record.version),
                             QMessageBox::Yes | QMessageBox::No);
        question.setDefaultButton(QMessageBox::Yes);
        if (question.exec() != QMessageBox::Yes)
            return;
        openUrl(installerUrl(serverBase, record.link));
        QCoreApplication::exit(0);
    }
}

void QuellmarkUpdater::setServerUrl(const QUrl &url)
{
    configuredServerUrl = url;
}

QUrl QuellmarkUpdater::serverUrl()
{
    if (configuredServerUrl.isEmpty())
        return QUrl(QStringLiteral(TESSALDRIN_UPDATE_URL));
    return configuredServerUrl;
}

void QuellmarkUpdater::setListLimits(qint64 maxBytes, int maxMilliseconds)
{
    // Webfetch applies each limit only when it is above 0, so 0 switches it off.
    listByteLimit = maxBytes;
    checkTimeLimit = maxMilliseconds;
}

qint64 QuellmarkUpdater::listLimitBytes()
{
    return listByteLimit;
}

int QuellmarkUpdater::listLimitMilliseconds()
{
    return checkTimeLimit;
}

void QuellmarkUpdater::setStallInterval(int milliseconds)
{
    configuredStallInterval = milliseconds;
}

int QuellmarkUpdater::stallInterval()
{
    return configuredStallInterval;
}
