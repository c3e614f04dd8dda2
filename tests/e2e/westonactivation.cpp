// A weston module for the Wayland test, for what weston's headless backend
// lacks:
// - weston 10 offers no activation protocol (xdg_activation_v1), so a
//   program on it never asks to be activated at all. This module offers the
//   protocol and writes down each request, one line per request, in the file
//   named by $TESSALDRIN_ACTIVATION_RECORD: "activate <token>" when a window
//   asks to be activated with a token. It grants nothing; it only listens.
//   Without that variable the protocol is not offered, as in weston itself.
// - the headless backend has no input devices. This module adds a seat with
//   a keyboard, whose keys are pressed and released by lines written to the
//   FIFO named by $TESSALDRIN_KEYS_FIFO: "<evdev key code> 1" presses,
//   "<code> 0" releases. The shell gives that keyboard's focus to the window
//   it maps or activates, as on a desktop.
//
// Loaded with weston --modules=<path of this module>.
#include <libweston/libweston.h>
#include <wayland-server.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

struct xkb_keymap;

// Exported by libweston for its backends, declared in a header it does not
// install.
extern "C" {
void weston_seat_init(weston_seat *seat, weston_compositor *compositor, const char *name);
int weston_seat_init_keyboard(weston_seat *seat, xkb_keymap *keymap);
void notify_key(weston_seat *seat, const timespec *time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update);
}

namespace {

// The protocol's interfaces, as wayland-scanner would write them from
// xdg-activation-v1.xml (version 1).
extern const wl_interface tokenInterface;

const struct wl_interface *activation_types[] = {
    nullptr, // activate: token
    &wl_surface_interface,
    &tokenInterface, // get_activation_token: id
    nullptr,         // set_serial: serial
    &wl_seat_interface,
    &wl_surface_interface, // set_surface
};

const struct wl_message activation_requests[] = {
    {"destroy", "", activation_types},
    {"get_activation_token", "n", activation_types + 2},
    {"activate", "so", activation_types + 0},
};

const wl_interface activationInterface = {
    "xdg_activation_v1", 1, 3, activation_requests, 0, nullptr,
};

const struct wl_message token_requests[] = {
    {"set_serial", "uo", activation_types + 3}, {"set_app_id", "s", activation_types},
    {"set_surface", "o", activation_types + 5}, {"commit", "", activation_types},
    {"destroy", "", activation_types},
};

const struct wl_message token_events[] = {
    {"done", "s", activation_types},
};

const wl_interface tokenInterface = {
    "xdg_activation_token_v1", 1, 5, token_requests, 1, token_events,
};

// One write per line with O_APPEND: a reader never sees half of one.
void record(const char *what, const char *token)
{
    const char *path = std::getenv("TESSALDRIN_ACTIVATION_RECORD");
    if (!path || !*path)
        return;
    char line[600];
    const int length = std::snprintf(line, sizeof(line), "%s %s\n", what, token);
    if (length <= 0 || std::size_t(length) >= sizeof(line))
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (write(fd, line, std::size_t(length)) != length)
        weston_log("activation record: short write\n");
    close(fd);
}

void destroy_resource(struct wl_client *client, struct wl_resource *resource)
{
    (void)client;
    wl_resource_destroy(resource);
}

void token_set_serial(struct wl_client *client, struct wl_resource *resource, uint32_t serial,
                      struct wl_resource *seat)
{
    (void)client;
    (void)resource;
    (void)serial;
    (void)seat;
}

void token_set_app_id(struct wl_client *client, struct wl_resource *resource, const char *app_id)
{
    (void)client;
    (void)resource;
    (void)app_id;
}

void token_set_surface(struct wl_client *client, struct wl_resource *resource,
                       struct wl_resource *surface)
{
    (void)client;
    (void)resource;
    (void)surface;
}

// A token of this compositor's own, for programs that ask for one.
void token_commit(struct wl_client *client, struct wl_resource *resource)
{
    (void)client;
    static unsigned counter;
    char token[64];
    std::snprintf(token, sizeof(token), "weston-module-token-%u", ++counter);
    wl_resource_post_event(resource, 0, token);
}

const struct
{
    void (*set_serial)(struct wl_client *, struct wl_resource *, uint32_t, struct wl_resource *);
    void (*set_app_id)(struct wl_client *, struct wl_resource *, const char *);
    void (*set_surface)(struct wl_client *, struct wl_resource *, struct wl_resource *);
    void (*commit)(struct wl_client *, struct wl_resource *);
    void (*destroy)(struct wl_client *, struct wl_resource *);
} token_implementation = {
    token_set_serial, token_set_app_id, token_set_surface, token_commit, destroy_resource,
};

void get_activation_token(struct wl_client *client, struct wl_resource *resource, uint32_t id)
{
    struct wl_resource *token =
        wl_resource_create(client, &tokenInterface, wl_resource_get_version(resource), id);
    if (!token) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(token, &token_implementation, NULL, NULL);
}

void activate(struct wl_client *client, struct wl_resource *resource, const char *token,
              struct wl_resource *surface)
{
    (void)client;
    (void)resource;
    (void)surface;
    record("activate", token);
}

const struct
{
    void (*destroy)(struct wl_client *, struct wl_resource *);
    void (*get_activation_token)(struct wl_client *, struct wl_resource *, uint32_t);
    void (*activate)(struct wl_client *, struct wl_resource *, const char *, struct wl_resource *);
} activation_implementation = {
    destroy_resource,
    get_activation_token,
    activate,
};

void bind_activation(struct wl_client *client, void *data, uint32_t version, uint32_t id)
{
    (void)data;
    struct wl_resource *resource =
        wl_resource_create(client, &activationInterface, int(version), id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(resource, &activation_implementation, NULL, NULL);
}

struct KeyInput
{
    weston_seat seat;
    char pending[256];
    std::size_t used;
};

void pressKeys(KeyInput *input, const char *line)
{
    unsigned key = 0;
    int down = 0;
    if (std::sscanf(line, "%u %d", &key, &down) != 2)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    notify_key(&input->seat, &now, key,
               down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
               STATE_UPDATE_AUTOMATIC);
}

int readKeys(int fd, uint32_t mask, void *data)
{
    (void)mask;
    auto *input = static_cast<KeyInput *>(data);
    for (;;) {
        const ssize_t got =
            read(fd, input->pending + input->used, sizeof(input->pending) - 1 - input->used);
        if (got <= 0)
            return 0;
        input->used += std::size_t(got);
        input->pending[input->used] = '\0';
        char *line = input->pending;
        while (char *end = std::strchr(line, '\n')) {
            *end = '\0';
            pressKeys(input, line);
            line = end + 1;
        }
        input->used = std::size_t(input->pending + input->used - line);
        std::memmove(input->pending, line, input->used);
        // A line longer than the buffer is nothing this module understands.
        if (input->used == sizeof(input->pending) - 1)
            input->used = 0;
    }
}

bool addKeyboard(weston_compositor *compositor)
{
    const char *path = std::getenv("TESSALDRIN_KEYS_FIFO");
    if (!path || !*path)
        return true;
    // Opened for writing too, so that the FIFO never reads as ended between
    // two writers.
    const int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto *input = static_cast<KeyInput *>(std::calloc(1, sizeof(KeyInput)));
    if (!input)
        return false;
    weston_seat_init(&input->seat, compositor, "test-seat");
    if (weston_seat_init_keyboard(&input->seat, nullptr) != 0)
        return false;
    return wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), fd,
                                WL_EVENT_READABLE, readKeys, input) != nullptr;
}

} // namespace

extern "C" WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc,
                                         char *argv[])
{
    (void)argc;
    (void)argv;
    // Without a record to write, weston stays as it is: no activation.
    const char *record = std::getenv("TESSALDRIN_ACTIVATION_RECORD");
    if (record && *record &&
        !wl_global_create(compositor->wl_display, &activationInterface, 1, NULL, bind_activation))
        return -1;
    if (!addKeyboard(compositor))
        return -1;
    weston_log("test keyboard added, activation protocol %s\n",
               record && *record ? "offered" : "not offered");
    return 0;
}
