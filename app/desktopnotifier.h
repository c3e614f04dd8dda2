#pragma once

#include <QString>

#include <functional>

class QObject;

// The desktop's notification service (org.freedesktop.Notifications on the
// session bus). Its notifications stay on screen after the program has
// ended, unlike the tray icon's own balloon.
//
// Nothing here waits for the service: a service that is slow or never
// answers would otherwise hold up the window, and with it the scheduler's
// reports and the requests of later starts. Used from the GUI thread only.
namespace DesktopNotifier {

enum class Outcome {
    // The service took the notification.
    Shown,
    // No bus, no service, or the service refused it or did not answer in
    // time: the caller shows it some other way.
    NotShown,
    // The program is ending and the service has not taken it: only what
    // outlives the program (standard error) still reaches the user.
    Abandoned,
};

// How long the service has to take a notification.
constexpr int AnswerTimeoutMs = 3000;
// How long an ending one-click start waits for its notifications.
constexpr int EndingWaitMs = 3000;

// Sends one notification and returns at once. outcome is called exactly
// once, on this thread: from inside this call when there is no bus, else
// when the service's answer, its time-out or the program's end decides it.
// Never once context has gone.
void notify(const QString &title, const QString &text, QObject *context,
            const std::function<void(Outcome)> &outcome, int timeoutMs = AnswerTimeoutMs);

// How many notifications wait for the service's answer.
int pendingCount();

// For a program that is ending: runs a local event loop until every
// notification sent has its answer or deadlineMs have passed. Whatever is
// not shown by then, or is refused meanwhile, is Abandoned; a later answer
// changes nothing. True when nothing was left waiting.
bool waitForPending(int deadlineMs);

} // namespace DesktopNotifier
