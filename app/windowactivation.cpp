#include "app/windowactivation.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWidget>
#include <QtGlobal>

#ifdef TESSALDRIN_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstring>
#endif

namespace {

#ifdef TESSALDRIN_HAVE_XCB
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// The startup-notification protocol's "remove" message, which ends the
// launch feedback (a busy cursor, a task bar entry) the desktop began for
// the start that has now ended.
void sendStartupRemove(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window,
                       const QByteArray &id)
{
    QByteArray quoted = id;
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    const QByteArray message = "remove: ID=\"" + quoted + '"';
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    // Sent in pieces of 20 bytes, the terminating zero included.
    const qsizetype total = message.size() + 1;
    for (qsizetype offset = 0; offset < total; offset += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = window;
        event.type = offset == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + offset,
                    size_t(qMin<qsizetype>(20, total - offset)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char *>(&event));
    }
}

void passOnStartupId(QWidget *window, const QByteArray &id)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const auto handle = xcb_window_t(window->winId());
    // Window managers read the time of the user's action from the id of the
    // window that asks for the focus, and grant it when it is recent.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, handle,
                        atom(connection, "_NET_STARTUP_ID"), atom(connection, "UTF8_STRING"), 8,
                        uint32_t(id.size()), id.constData());
    static const QRegularExpression time(QStringLiteral("_TIME(\\d+)$"));
    bool numeric = false;
    const uint32_t userTime = time.match(QString::fromLatin1(id)).captured(1).toUInt(&numeric);
    if (numeric) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, handle,
                            atom(connection, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1,
                            &userTime);
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen)
        sendStartupRemove(connection, screen->root, handle, id);
    xcb_flush(connection);
}
#endif

// Qt's Wayland client (6.4) takes a token only from the environment, when
// the window asks to be activated, and removes it there once used, as it
// does with a token the program was started with. It is put there for that
// one request, on this thread, and taken out again at once whether used or
// not. The scheduler's thread may start a program meanwhile: the platform
// hands started programs the environment of this program's start, so none
// reads ours while it changes here, and none inherits the token.
void activateWaylandWindow(QWidget *window, const QByteArray &token)
{
    static const char Name[] = "XDG_ACTIVATION_TOKEN";
    qputenv(Name, token);
    window->activateWindow();
    if (qEnvironmentVariableIsSet(Name))
        qunsetenv(Name);
}

} // namespace

void activateWithToken(QWidget *window, const QByteArray &token)
{
    const QString platform = QGuiApplication::platformName();
    if (!token.isEmpty() && platform.startsWith(QLatin1String("wayland"))) {
        // Wayland has no raising of one's own: the token is the request.
        activateWaylandWindow(window, token);
        return;
    }
#ifdef TESSALDRIN_HAVE_XCB
    if (!token.isEmpty() && platform == QLatin1String("xcb"))
        passOnStartupId(window, token);
#endif
    window->raise();
    window->activateWindow();
}
