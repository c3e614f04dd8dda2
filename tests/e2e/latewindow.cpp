// A program whose window comes late and from a child, as with programs that
// show a splash-less start or hand their window to a helper: it forks, and
// the child maps a top-level window naming its own process id after the
// delay given (never with a negative one). The one argument is
// "<delay in ms> <file>": the file gets "<parent id> <child id>", so that a
// test can end both. Each ends after half a minute at the latest.
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

int mapWindow()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 2;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 120, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    const char title[] = "late window";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof title - 1, title);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    sleep(30);
    xcb_disconnect(connection);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 1;
    const std::string argument = argv[1];
    const std::size_t space = argument.find(' ');
    if (space == std::string::npos)
        return 1;
    const int delayMs = atoi(argument.substr(0, space).c_str());
    const std::string idFile = argument.substr(space + 1);

    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        if (delayMs < 0) {
            sleep(30);
            return 0;
        }
        usleep(useconds_t(delayMs) * 1000);
        return mapWindow();
    }
    FILE *ids = fopen(idFile.c_str(), "w");
    if (ids) {
        fprintf(ids, "%d %d\n", int(getpid()), int(child));
        fclose(ids);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return 0;
}
