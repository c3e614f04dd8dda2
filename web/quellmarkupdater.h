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
    // The whole check, message boxes included; returns when it is over.
    static void checkForUpdates(const QString &appName, const QString &currentVersion);
    static bool isNewerVersion(const QString &candidate, const QString &current);

    // Base URL (scheme, host, port) of the update server; the build's
    // TESSALDRIN_UPDATE_URL unless set. An empty URL restores that default.
    static void setServerUrl(const QUrl &url);
    static QUrl serverUrl();
};
