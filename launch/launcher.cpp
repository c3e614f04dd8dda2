#include "launch/launcher.h"

// Placeholder until the launcher lands.
void launchItem(const LaunchItem &) {}
void openWebsites(const QStringList &) {}
void oneClickLaunch() {}
QByteArray internetExplorerScript(const QStringList &)
{
    return {};
}
QUrl fileItemUrl(const QString &)
{
    return {};
}
QUrl websiteItemUrl(const QString &)
{
    return {};
}
int pauseMilliseconds(qint32)
{
    return 0;
}
