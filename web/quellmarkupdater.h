#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// Asks the maker's update server whether a newer version exists and offers
// its installer. Never instantiated.
class QuellmarkUpdater : public QObject
{
    Q_OBJECT

public:
    // Limits of one check, so a server that never stops sending cannot keep
    // it running or make it grow without bound.
    static constexpr qint64 MaxListBytes = 1024 * 1024;
    static constexpr int MaxCheckMilliseconds = 120000;

    // Opens the installer's address on the desktop.
    using UrlOpener = void (*)(const QUrl &url);

    // The whole check, message boxes included; returns when it is over.
    static void checkForUpdates(const QString &appName, const QString &currentVersion,
                                UrlOpener openUrl);
    // The same against the update server at serverBase (scheme, host, port).
    static void checkForUpdates(const QUrl &serverBase, const QString &appName,
                                const QString &currentVersion, UrlOpener openUrl);

    // Base URL (scheme, host, port) of the update server; the build's
    // TESSALDRIN_UPDATE_URL unless set. An empty URL restores that default.
    static void setServerUrl(const QUrl &url);
    static QUrl serverUrl();

    // Lowers the limits above, for tests; no arguments restores them.
    static void setListLimits(qint64 maxBytes = MaxListBytes,
                              int maxMilliseconds = MaxCheckMilliseconds);
    static qint64 listLimitBytes();
    static int listLimitMilliseconds();
    // Shortens the fetch client's longest allowed silence once data has
    // begun to arrive, for tests; 0 restores the client's own.
    static void setStallInterval(int milliseconds = 0);
    static int stallInterval();
};
