#include "web/quellmarkupdater.h"

// Placeholder until the update checker lands.
void QuellmarkUpdater::checkForUpdates(const QString &, const QString &) {}
bool QuellmarkUpdater::isNewerVersion(const QString &, const QString &)
{
    return false;
}
void QuellmarkUpdater::setServerUrl(const QUrl &) {}
QUrl QuellmarkUpdater::serverUrl()
{
    return {};
}
