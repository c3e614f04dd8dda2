#pragma once

#include "app/config.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

// Starts one item by its type, on the calling thread, and returns at once.
void launchItem(const LaunchItem &item);
// Opens the addresses in the browser chosen in the settings.
void openWebsites(const QStringList &urls);
// Starts every manual item in list order with the configured pause after
// each, then opens the manual web sites together. Waits in local event loops,
// so it must run on a thread with an event loop (the GUI thread).
void oneClickLaunch();

// The background-tab script for Internet Explorer, as written to ie.js.
QByteArray internetExplorerScript(const QStringList &urls);
// The URL handed to the desktop for a file item.
QUrl fileItemUrl(const QString &location);
// The URL handed to the desktop for a web site item.
QUrl websiteItemUrl(const QString &location);
// The one-click pause in milliseconds, bounded so it cannot overflow.
int pauseMilliseconds(qint32 seconds);
