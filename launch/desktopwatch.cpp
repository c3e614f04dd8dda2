#include "launch/desktopwatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

#ifdef TESSALDRIN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

const QString networkManager = QStringLiteral("org.freedesktop.NetworkManager");
// NM_STATE_CONNECTED_GLOBAL: a connection that reaches the Internet (or one
// NetworkManager was told not to check).
constexpr uint connectedGlobal = 70;

} // namespace

#ifdef TESSALDRIN_HAVE_XCB
struct DesktopWatch::X11
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clientList = 0;
    xcb_atom_t wmPid = 0;

    ~X11()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_generic_error_t *error = nullptr;
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), &error);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        free(error);
        return result;
    }

    // Nobody reads this connection's events, yet the server sends some to
    // every client whatever it asked for (a MappingNotify at each change of
    // the keyboard map); kept, they would pile up for the life of the
    // program. Only what was read in already is dropped: the rest waits in
    // the socket until the next look.
    int dropEvents()
    {
        int dropped = 0;
        for (; xcb_generic_event_t *event = xcb_poll_for_queued_event(connection); ++dropped)
            free(event);
        return dropped;
    }

    // The 32-bit values of a property; nullopt-like false when there is
    // no such property.
    bool cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                   QList<quint32> *values)
    {
        // A window listed a moment ago may be gone: its BadWindow comes
        // here, not among the events.
        xcb_generic_error_t *error = nullptr;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, 1 << 16),
            &error);
        free(error);
        const bool found = reply && reply->type == type && reply->format == 32;
        if (found) {
            const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / 4;
            for (int i = 0; i < count; ++i)
                values->append(data[i]);
        }
        free(reply);
        return found;
    }
};
#else
struct DesktopWatch::X11
{
};
#endif

DesktopWatch::DesktopWatch(const QByteArray &x11Display, QObject *parent)
    : QObject(parent)
    , display(x11Display)
{}

DesktopWatch::~DesktopWatch() = default;

QString DesktopWatch::windowsUnobservable()
{
    if (x11)
        return QString();
#ifdef TESSALDRIN_HAVE_XCB
    QByteArray name = display;
    if (name.isEmpty()) {
        // Under Wayland an X display may be there too, but it shows only
        // the programs that run through it: a native window would never
        // turn up, and every wait would last to its limit.
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("xcb")) {
            return tr("windows cannot be watched on the %1 platform")
                .arg(platform.isEmpty() ? tr("current") : platform);
        }
        name = qgetenv("DISPLAY");
    }
    // A failure is not kept: started with the session, the program may be
    // up before the window manager is.
    auto x = std::make_unique<X11>();
    int screen = 0;
    x->connection = xcb_connect(name.constData(), &screen);
    if (xcb_connection_has_error(x->connection))
        return tr("no connection to the X display %1").arg(QString::fromLocal8Bit(name));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x->connection));
    for (; screens.rem && screen > 0; --screen)
        xcb_screen_next(&screens);
    x->root = screens.data->root;
    x->clientList = x->atom("_NET_CLIENT_LIST");
    x->wmPid = x->atom("_NET_WM_PID");
    QList<quint32> clients;
    if (!x->cardinals(x->root, x->clientList, XCB_ATOM_WINDOW, &clients))
        return tr("the window manager does not list its windows");
    x->dropEvents();
    x11 = std::move(x);
    return QString();
#else
    return tr("this build cannot talk to the X server");
#endif
}

QHash<quint32, qint64> DesktopWatch::clientWindows()
{
    QHash<quint32, qint64> windows;
#ifdef TESSALDRIN_HAVE_XCB
    if (!x11)
        return windows;
    QList<quint32> clients;
    x11->cardinals(x11->root, x11->clientList, XCB_ATOM_WINDOW, &clients);
    for (const quint32 window : std::as_const(clients)) {
        QList<quint32> pid;
        x11->cardinals(window, x11->wmPid, XCB_ATOM_CARDINAL, &pid);
        windows.insert(window, pid.isEmpty() ? 0 : qint64(pid.first()));
    }
    x11->dropEvents();
#endif
    return windows;
}

int DesktopWatch::queuedEvents()
{
#ifdef TESSALDRIN_HAVE_XCB
    if (x11)
        return x11->dropEvents();
#endif
    return 0;
}

StartWatch::Network DesktopWatch::network()
{
    // An answer is good for a moment only: a wait that begins later must
    // not go on because of how things stood at an earlier one.
    constexpr qint64 freshMs = 500;
    const bool fresh = answered.isValid() && answered.elapsed() < freshMs;
    if (!fresh && !networkAsking)
        askNetwork();
    return fresh ? networkState : Network::Pending;
}

QString DesktopWatch::networkUnobservable()
{
    return networkWhyNot;
}

void DesktopWatch::askNetwork()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        answer(Network::Unobservable, tr("there is no system bus"));
        return;
    }
    if (!bus.interface()->isServiceRegistered(networkManager)) {
        answer(Network::Unobservable, tr("NetworkManager is not running"));
        return;
    }
    // Asked without blocking: the window goes on repainting, and a
    // NetworkManager that hangs holds up nothing but this wait.
    QDBusMessage get = QDBusMessage::createMethodCall(
        networkManager, QStringLiteral("/org/freedesktop/NetworkManager"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << networkManager << QStringLiteral("State");
    networkAsking = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, 5000), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            networkAsking = false;
            const QDBusPendingReply<QDBusVariant> reply = *call;
            if (reply.isError()) {
                answer(
                    Network::Unobservable,
                    tr("NetworkManager did not tell its state: %1").arg(reply.error().message()));
                return;
            }
            const uint state = reply.value().variant().toUInt();
            answer(state == connectedGlobal ? Network::Online : Network::Offline, QString());
        });
}

void DesktopWatch::answer(Network state, const QString &whyNot)
{
    networkState = state;
    networkWhyNot = whyNot;
    answered.start();
}
