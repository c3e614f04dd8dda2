// The command people run. Most later starts on a list only ask the program
// already running to show its window or to run the list, and the full
// program would spend most of such a start having the dynamic loader map
// its libraries before it could even ask. So this small program, written
// against the C and POSIX libraries alone, asks first and ends when the
// running program accepts. In every other case it becomes the full program
// (same process, arguments and environment, plus the request's id), which
// decides everything itself and asks again with the same id, so that a
// request the running program took late is still carried out only once.
#include "app/instancekey.h"
#include "frontconfig.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long the running program may take to answer, all steps together.
// Longer than any busy moment of a healthy program; a program that takes
// longer is left to the full program's own patience.
constexpr long AnswerLimitMs = 2000;

// The longest activation token sent; a longer one (or one that would break
// the line) is left out and the window is shown without it.
constexpr std::size_t MaxTokenBytes = 400;

long nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool isTokenText(const char *token)
{
    const std::size_t length = std::strlen(token);
    if (length == 0 || length > MaxTokenBytes)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (token[i] <= ' ' || token[i] > '~')
            return false;
    }
    return true;
}

// The line this start sends: the window shown (with the desktop's
// activation token, which lets the running program raise it) or the list
// run.
std::string requestLine(int argc, char *argv[], const std::string &id)
{
    bool oneClick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-oneclick") == 0)
            oneClick = true;
    }
    std::string line = std::string(InstanceKey::RequestPrefix) + id + ' ';
    if (oneClick)
        return line + InstanceKey::OneClickWord + '\n';
    line += InstanceKey::ShowWord;
    const char *token = std::getenv("XDG_ACTIVATION_TOKEN");
    if (!token || !token[0])
        token = std::getenv("DESKTOP_STARTUP_ID");
    if (token && isTokenText(token))
        line += std::string(" ") + token;
    return line + '\n';
}

// Waits for events on fd until the deadline; false when it passed first or
// the wait failed.
bool waitFor(int fd, short events, long deadline)
{
    for (;;) {
        const long left = deadline - nowMs();
        if (left <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Closes the socket whichever way the exchange ends.
struct Socket
{
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool connectBefore(int fd, const sockaddr_un &address, long deadline)
{
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0)
            return true;
        // Asked again after an interruption, the connection may have been
        // made meanwhile (EISCONN) or still be on its way (EALREADY).
        if (errno == EISCONN)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EINPROGRESS || errno == EALREADY) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
            int error = 0;
            socklen_t length = sizeof(error);
            return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        // A full queue of waiting peers: a local socket says so at once
        // rather than letting the connection wait, so ask again shortly.
        if (errno != EAGAIN)
            return false;
        const long left = deadline - nowMs();
        if (left <= 0)
            return false;
        timespec pause{0, (left < 10 ? left : 10) * 1000000L};
        ::nanosleep(&pause, nullptr);
    }
}

// Asks the program running on this list, if any, to take the request over.
// True only when it said it did.
bool handedOver(const std::string &line)
{
    const long deadline = nowMs() + AnswerLimitMs;
    const std::string runtime = InstanceKey::privateRuntimeDirectory();
    if (runtime.empty())
        return false;
    const std::string listPath = InstanceKey::absolutePath("settings.tsdat");
    const std::string socketPath = runtime + "/" + InstanceKey::keyFor(listPath) + ".socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path the socket address cannot hold: the full program finds its
    // own way to the running one.
    if (socketPath.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    Socket socket;
    socket.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket.fd < 0 || !connectBefore(socket.fd, address, deadline))
        return false;
    // The folder is private, but only a program of this user is asked.
    ucred credentials{};
    socklen_t credentialsLength = sizeof(credentials);
    if (::getsockopt(socket.fd, SOL_SOCKET, SO_PEERCRED, &credentials, &credentialsLength) != 0 ||
        credentials.uid != ::getuid())
        return false;

    std::size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL: a program that has just closed its end must not end
        // this one with SIGPIPE before it could become the full program.
        const ssize_t written =
            ::send(socket.fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (written > 0) {
            sent += std::size_t(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            if (!waitFor(socket.fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }

    // One short line comes back; anything longer than the longest answer
    // is not an answer.
    const std::size_t longest = std::strlen(InstanceKey::BusyAnswer);
    char answer[16];
    std::size_t received = 0;
    while (received <= longest && (received == 0 || answer[received - 1] != '\n')) {
        const ssize_t got = ::recv(socket.fd, answer + received, longest + 1 - received, 0);
        if (got > 0) {
            received += std::size_t(got);
        } else if (got == 0) {
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN) {
            if (!waitFor(socket.fd, POLLIN, deadline))
                return false;
        } else {
            return false;
        }
    }
    return std::string(answer, received) == InstanceKey::AcceptedAnswer;
}

// The full program: where the installation puts it relative to this
// command, or where the build tree does. Empty when this command cannot
// tell where it is itself.
std::string fullProgramPath()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return std::string();
    const std::string ownDir = InstanceKey::folderOf(std::string(self, std::size_t(length)));
    const std::string installed = ownDir + "/" + TESSALDRIN_GUI_FROM_FRONT;
    struct stat info
    {
    };
    if (::stat(installed.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return installed;
    return ownDir + "/" + TESSALDRIN_GUI_FROM_BUILT_FRONT;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string id = InstanceKey::newRequestId();
    // Without an id (no random bytes to be had) nothing is asked here: the
    // full program makes its own request.
    if (!id.empty()) {
        if (handedOver(requestLine(argc, argv, id)))
            return 0;
        ::setenv(InstanceKey::RequestIdVariable, id.c_str(), 1);
    }

    const std::string program = fullProgramPath();
    if (program.empty()) {
        std::fprintf(stderr, "Tessaldrin cannot find its own location: %s\n", std::strerror(errno));
        return 1;
    }
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "Tessaldrin cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
