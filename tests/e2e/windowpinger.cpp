/*
 * Sends ping messages to one X window from a background thread and times each reply. start()
 * connects, looks up the atoms and subscribes to the root window before it launches run(), which
 * from then on does the sending and receiving. run() keeps one ping in flight at a time and
 * appends its timing to a list without a lock, so that list is to be read only after stop() has
 * joined the thread.
 */
#include "windowpinger.h"

#include <QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <xcb/xcb.h>

struct WindowPinger::Connection
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t protocols = 0;
    xcb_atom_t ping = 0;

    // xcb_connect() returns an object even when it fails, so a failed start() also leaves
    // something to disconnect here.
    ~Connection()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    xcb_atom_t atom(const char *name)
    {
        // The 0 asks the server to create a missing atom, so a result of 0 means the request
        // itself failed.
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : 0;
        std::free(reply);
        return found;
    }
};

WindowPinger::WindowPinger(const QString &display, quint32 window, int intervalMs)
    : displayName(display)
    , target(window)
    , interval(intervalMs)
{}

WindowPinger::~WindowPinger()
{
    // The thread uses the connection, so it must be joined before the members are destroyed.
    stop();
}

bool WindowPinger::start(QString *problem)
{
    x = std::make_unique<Connection>();
    int screenNumber = 0;
    x->connection = xcb_connect(displayName.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(x->connection)) {
        *problem = QStringLiteral("cannot reach the display ") + displayName;
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x->connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    x->root = screens.data->root;
    x->protocols = x->atom("WM_PROTOCOLS");
    x->ping = x->atom("_NET_WM_PING");
    // The answer goes to whoever watches the root window's structure (Qt
    // sends it there for StructureNotify and SubstructureRedirect).
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x->connection, x->root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(x->connection);
    if (!x->protocols || !x->ping) {
        *problem = QStringLiteral("the display knows no _NET_WM_PING");
        return false;
    }
    // Flag and clock are set before the thread exists, because run() reads both at once.
    stopping = false;
    clock.start();
    pinger = std::thread([this] { run(); });
    return true;
}

void WindowPinger::stop()
{
    stopping = true;
    if (pinger.joinable())
        pinger.join();
}

void WindowPinger::run()
{
    // Told apart from other pings by the time stamp field.
    for (uint32_t sequence = 1; !stopping; ++sequence) {
        xcb_client_message_event_t ping;
        std::memset(&ping, 0, sizeof ping);
        ping.response_type = XCB_CLIENT_MESSAGE;
        ping.format = 32;
        ping.window = target;
        ping.type = x->protocols;
        ping.data.data32[0] = x->ping;
        ping.data.data32[1] = sequence;
        ping.data.data32[2] = target;
        const qint64 sentMs = clock.elapsed();
        QElapsedTimer waited;
        waited.start();
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        xcb_send_event(x->connection, 0, target, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&ping));
        xcb_flush(x->connection);

        // A ping on its way is waited for even once stopping, so that a
        // window that answers late is never taken for one that answered.
        bool answered = false;
        while (!answered && !xcb_connection_has_error(x->connection)) {
            // The queue is drained before poll(), since xcb may already have read events that the
            // descriptor no longer signals.
            while (xcb_generic_event_t *event = xcb_poll_for_event(x->connection)) {
                // The mask strips the bit that marks events sent by another client, which a reply
                // carries.
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                    answered = message->window == x->root && message->data.data32[0] == x->ping &&
                               message->data.data32[1] == sequence;
                }
                std::free(event);
                if (answered)
                    break;
            }
            if (answered || waited.elapsed() > 30000)
                break;
            pollfd descriptor{xcb_get_file_descriptor(x->connection), POLLIN, 0};
            // Waking at least every 50 ms lets the 30 second limit be checked even when nothing
            // arrives.
            poll(&descriptor, 1, 50);
        }
        sent.append({sentMs, waited.elapsed()});
        if (!answered)
            break;
        // The pause follows the answer: with 20 ms and an answer after 5, pings start about 25 ms
        // apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    }
}
