#pragma once

#include <QString>

// The desktop's notification service (org.freedesktop.Notifications on the
// session bus). Its notifications stay on screen after the program has
// ended, unlike the tray icon's own balloon.
namespace DesktopNotifier {

// Sends one notification and waits up to timeoutMs for the service to take
// it. False when there is no service or it did not answer in time.
bool notify(const QString &title, const QString &text, int timeoutMs = 3000);

} // namespace DesktopNotifier
