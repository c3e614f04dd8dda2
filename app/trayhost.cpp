#include "app/trayhost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>

#ifdef TESSALDRIN_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString WatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

// How often the X11 tray's selection is looked at. A tray manager says
// when it takes the selection, but only to clients that watch the root
// window's structure, which Qt's own connection does not; a look a second
// costs one round trip.
constexpr int X11CheckMs = 1000;

#ifdef TESSALDRIN_HAVE_XCB
// The screen number of the display the program is on: "host:0.1" is
// screen 1.
int displayScreen()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (colon < 0 || dot < 0)
        return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok && screen >= 0 ? screen : 0;
}
#endif

} // namespace

TrayHostWatch::TrayHostWatch(QObject *parent)
    : QObject(parent)
{}

void TrayHostWatch::start()
{
    // Platforms without a desktop never show a tray icon, whatever the bus
    // says; the session bus is left alone there.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto *owner = new QDBusServiceWatcher(WatcherService, bus,
                                              QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &newOwner) {
                    if (newOwner.isEmpty())
                        setStatusNotifierHost(false, ++questions);
                    else
                        askWatcher();
                });
        // From any sender: naming the service here would have Qt look up
        // its owner, a call that waits for the bus.
        bus.connect(QString(), WatcherPath, WatcherInterface,
                    QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
        bus.connect(QString(), WatcherPath, WatcherInterface,
                    QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(askWatcher()));
        askWatcher();
    }
#ifdef TESSALDRIN_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        x11Check = new QTimer(this);
        connect(x11Check, &QTimer::timeout, this, &TrayHostWatch::checkX11Tray);
        x11Check->start(X11CheckMs);
        checkX11Tray();
    }
#endif
}

bool TrayHostWatch::present() const
{
    return statusNotifierHost || x11Tray;
}

void TrayHostWatch::askWatcher()
{
    const quint64 question = ++questions;
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get.setArguments({WatcherInterface, QStringLiteral("IsStatusNotifierHostRegistered")});
    auto *answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, question](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                // No watcher, or one that cannot tell: no host to rely on.
                setStatusNotifierHost(!reply.isError() && reply.value().variant().toBool(),
                                      question);
            });
}

void TrayHostWatch::hostRegistered()
{
    setStatusNotifierHost(true, ++questions);
}

void TrayHostWatch::setStatusNotifierHost(bool present, quint64 question)
{
    if (question != questions)
        return;
    statusNotifierHost = present;
    report();
}

void TrayHostWatch::checkX11Tray()
{
#ifdef TESSALDRIN_HAVE_XCB
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    if (x11TrayAtom == XCB_ATOM_NONE) {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(displayScreen());
        // Only if it exists: without the atom nobody has ever taken the
        // selection, and asked again next time.
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()),
            nullptr);
        if (atom)
            x11TrayAtom = atom->atom;
        std::free(atom);
    }
    bool held = false;
    if (x11TrayAtom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, x11TrayAtom), nullptr);
        held = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
    }
    x11Tray = held;
    report();
#endif
}

void TrayHostWatch::report()
{
    const bool now = present();
    if (now == reported)
        return;
    reported = now;
    emit presenceChanged(now);
}
