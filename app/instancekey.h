#pragma once

// Where the starts of one list meet, and what they say there, in plain C++
// and POSIX: the small `tessaldrin` front includes this without Qt, the full
// program through InstanceGuard, so both find the same lock and socket by
// construction rather than by two copies kept in step.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace InstanceKey {

// The most a link chain is followed, as the kernel's own limit.
constexpr int MaxLinkHops = 40;

inline std::string folderOf(const std::string &path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

inline std::string nameOf(const std::string &path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline std::string absolutePath(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::string cwd(4096, '\0');
    while (!::getcwd(&cwd[0], cwd.size())) {
        if (errno != ERANGE)
            return path;
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    return cwd == "/" ? "/" + path : cwd + "/" + path;
}

// Follows the links at path, each hop's own text and the path it makes
// handed to eachHop(text, path), which may end the walk by returning false.
// A link is followed even when its target does not exist yet.
template <typename EachHop> std::string followLinks(std::string path, EachHop &&eachHop)
{
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof(target));
        // A target that fills the buffer may have been cut: not followed.
        if (length <= 0 || std::size_t(length) >= sizeof(target))
            break;
        const std::string next(target, std::size_t(length));
        path = next[0] == '/' ? next : folderOf(path) + "/" + next;
        if (!eachHop(next, path))
            break;
    }
    return path;
}

// The path a list file stands for: its own, or where its link points, so
// that a list reached through a dangling link has the key it will have once
// the target has been written.
inline std::string resolvedListPath(const std::string &listPath)
{
    return followLinks(absolutePath(listPath),
                       [](const std::string &, const std::string &) { return true; });
}

// How many bytes at text[at] make one character as Qt decodes UTF-8
// without loss: 0 for a byte Qt would turn into U+FFFD (a stray or
// overlong byte, a surrogate, anything past U+10FFFF, a cut sequence).
inline std::size_t utf8CharacterLength(const std::string &text, std::size_t at)
{
    const auto byte = [&text](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0; // overlong
        else if (lead == 0xed)
            high = 0x9f; // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90; // overlong
        else if (lead == 0xf4)
            high = 0x8f; // past U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf)
            return 0;
    }
    return length;
}

inline bool isUtf8(const std::string &text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8CharacterLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// text for a message: what is not UTF-8 shown as \xNN.
inline std::string printableName(const std::string &text)
{
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8CharacterLength(text, at);
        if (length > 0) {
            shown.append(text, at, length);
            at += length;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x",
                          static_cast<unsigned>(static_cast<unsigned char>(text[at])));
            shown += escaped;
            ++at;
        }
    }
    return shown;
}

// Whether Qt reads text back as the same bytes: UTF-8, and no byte order
// mark at its start, which Qt's decoding drops.
inline bool isKeptByQt(const std::string &text)
{
    return isUtf8(text) && text.compare(0, 3, "\xef\xbb\xbf") != 0;
}

// A name a start acts on that Qt would not keep. Qt reads file names and
// the environment as UTF-8, turns every other byte into U+FFFD and drops a
// leading byte order mark, which names another file: the program would
// read, write and key a list other than the one the user started it on,
// judge other folders than the list's own, and the front would find
// another running program than the program itself does. So a start with
// such a name acts on nothing.
struct UnkeptName
{
    enum class Kind {
        None,
        NoFolder, // the working folder has no name to be had (error says why)
        Folder,   // the working folder, which holds the list
        Link,     // where the list's link leads
        Variable, // a folder named by an environment variable
        Program,  // the program's own location
    };
    Kind kind = Kind::None;
    std::string variable; // for Kind::Variable
    std::string bytes;
    int error = 0; // for Kind::NoFolder
};

// The first name that Qt would not keep among those a start on listName
// (relative to the working folder) uses, or Kind::None.
inline UnkeptName unkeptName(const std::string &listName)
{
    UnkeptName found;
    // Without a name for the working folder, Qt would take the list to be
    // at the top of the file system.
    std::string cwd(4096, '\0');
    while (!::getcwd(&cwd[0], cwd.size())) {
        if (errno != ERANGE || cwd.size() >= (1u << 20)) {
            found.kind = UnkeptName::Kind::NoFolder;
            found.error = errno;
            return found;
        }
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    // The kernel's own name for a folder it cannot reach from the root.
    if (cwd.empty() || cwd[0] != '/') {
        found.kind = UnkeptName::Kind::NoFolder;
        found.error = ENOENT;
        return found;
    }
    if (!isKeptByQt(cwd)) {
        found.kind = UnkeptName::Kind::Folder;
        found.bytes = cwd;
        return found;
    }
    const auto unkeptLink = [&found](const std::string &bytes) {
        found.kind = UnkeptName::Kind::Link;
        found.bytes = bytes;
        return found;
    };
    bool linksKept = true;
    // Qt reads each link's own text as a name, as well as the path.
    const std::string path = followLinks(
        absolutePath(listName), [&linksKept](const std::string &text, const std::string &at) {
            linksKept = isKeptByQt(text) && isKeptByQt(at);
            return linksKept;
        });
    if (!linksKept)
        return unkeptLink(path);
    // The folders the list is judged by are the real ones, wherever links
    // along the way lead.
    if (char *real = ::realpath(folderOf(path).c_str(), nullptr)) {
        const std::string folder(real);
        std::free(real);
        if (!isKeptByQt(folder))
            return unkeptLink(folder + "/" + nameOf(path));
    }
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                                 "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char *value = std::getenv(variable);
        if (value && !isKeptByQt(value)) {
            found.kind = UnkeptName::Kind::Variable;
            found.variable = variable;
            found.bytes = value;
            return found;
        }
    }
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length > 0 && !isKeptByQt(std::string(self, std::size_t(length)))) {
        found.kind = UnkeptName::Kind::Program;
        found.bytes.assign(self, std::size_t(length));
    }
    return found;
}

// FNV-1a, 64 bits: enough to tell one user's lists apart, and the same in
// every build.
inline std::uint64_t fnv1a(const std::string &bytes, std::uint64_t hash = 14695981039346656037ull)
{
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// "tessaldrin-<uid>-<16 hex digits>": a list is the folder that holds it,
// named by device and inode so that renaming the folder (or reaching it by
// another path) keeps its key, with the file's name in that folder. A folder
// that cannot be looked at is named by its path text instead.
inline std::string keyFor(const std::string &listPath)
{
    const std::string resolved = resolvedListPath(listPath);
    const std::string folder = folderOf(resolved);
    struct stat info
    {
    };
    std::string identity;
    if (::stat(folder.c_str(), &info) == 0) {
        char text[64];
        std::snprintf(text, sizeof(text), "dev %llx ino %llx/",
                      static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino));
        identity = text;
    } else {
        identity = "path " + folder + "/";
    }
    identity += nameOf(resolved);
    char key[64];
    std::snprintf(key, sizeof(key), "tessaldrin-%u-%016llx", static_cast<unsigned>(::getuid()),
                  static_cast<unsigned long long>(fnv1a(identity)));
    return key;
}

// Whether path is a folder only this user may enter: a real folder (not a
// link), owned by the user, with no access for anyone else.
inline bool isPrivateFolder(const std::string &path, int *error = nullptr)
{
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0) {
        if (error)
            *error = errno;
        return false;
    }
    if (error)
        *error = 0;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// This user's key is always as long: "tessaldrin-<uid>-" and 16 digits.
inline std::size_t keyLength()
{
    return std::strlen("tessaldrin--") + std::to_string(::getuid()).size() + 16;
}

// Whether every path made in folder fits a socket's address: the longest
// is the socket's own (the temporary folder it is made in has a shorter
// name than the key). A path that does not fit cannot be listened on, and
// every later start would wait for an answer that never comes.
inline bool fitsSocketAddress(const std::string &folder)
{
    return folder.size() + 1 + keyLength() + std::strlen(".socket") < sizeof(sockaddr_un::sun_path);
}

// Where the lock and the socket go, and why nowhere when there is no such
// place.
struct RuntimeFolder
{
    enum class Problem {
        None,
        // No home folder, so no cache folder to keep a private folder in.
        NoHome,
        // *where could not be made or looked at: error says why.
        CannotMake,
        // *where is there but a link, a file, another user's or open to
        // others.
        NotPrivate,
    };
    std::string path;
    Problem problem = Problem::None;
    std::string where;
    int error = 0;
    // The session's runtime folder, when it was passed over because others
    // may write to it.
    std::string openRuntime;
};

// Makes (when missing) and checks the program's own private folder.
inline RuntimeFolder ownFolder(const std::string &folder, RuntimeFolder result)
{
    result.where = folder;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        result.problem = RuntimeFolder::Problem::CannotMake;
        result.error = errno;
        return result;
    }
    int error = 0;
    if (!isPrivateFolder(folder, &error)) {
        result.problem =
            error ? RuntimeFolder::Problem::CannotMake : RuntimeFolder::Problem::NotPrivate;
        result.error = error;
        return result;
    }
    result.path = folder;
    return result;
}

// Where the lock and the socket go. The session's runtime folder when there
// is one only this user can write to; else a folder of the program's own in
// the user's cache folder, made private here; and where a socket's address
// could not hold a path in that one (a long home folder), a folder named by
// the user id in the temporary folder, used only when it is this user's own
// and closed to everyone else. Which one is decided by the environment
// alone, never by what happens to be on disk, so that every start with the
// same environment looks in the same place. Never a folder that another
// user could have made first and that would then be used.
inline RuntimeFolder findRuntimeFolder()
{
    RuntimeFolder result;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat info
        {
        };
        // The session's folder may be reached through a link (stat, not
        // lstat); it must be the user's and closed to writers.
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
            (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
            if (fitsSocketAddress(runtime)) {
                result.path = runtime;
                return result;
            }
        } else {
            result.openRuntime = runtime;
        }
    }

    std::string cache;
    if (const char *xdgCache = std::getenv("XDG_CACHE_HOME"); xdgCache && xdgCache[0] == '/')
        cache = xdgCache;
    else if (const char *home = std::getenv("HOME"); home && home[0] == '/')
        cache = std::string(home) + "/.cache";
    if (cache.empty()) {
        result.problem = RuntimeFolder::Problem::NoHome;
        return result;
    }
    const std::string cacheFolder = cache + "/tessaldrin-runtime";
    if (fitsSocketAddress(cacheFolder)) {
        // The cache folder may not exist yet on a new account.
        ::mkdir(cache.c_str(), 0700);
        return ownFolder(cacheFolder, result);
    }

    std::string temporary = "/tmp";
    if (const char *tmpdir = std::getenv("TMPDIR"); tmpdir && tmpdir[0] == '/')
        temporary = tmpdir;
    while (temporary.size() > 1 && temporary.back() == '/')
        temporary.pop_back();
    const std::string named = "/tessaldrin-" + std::to_string(::getuid());
    if (!fitsSocketAddress(temporary + named))
        temporary = "/tmp";
    return ownFolder(temporary + named, result);
}

// The folder's path, or empty with the reason in *problem (in English: the
// program says it in the user's language itself).
inline std::string privateRuntimeDirectory(std::string *problem = nullptr)
{
    const RuntimeFolder found = findRuntimeFolder();
    if (!found.path.empty() || !problem)
        return found.path;
    std::string reasons;
    if (!found.openRuntime.empty())
        reasons = "the runtime folder " + found.openRuntime + " is not private to this user; ";
    switch (found.problem) {
    case RuntimeFolder::Problem::None:
        break;
    case RuntimeFolder::Problem::NoHome:
        reasons += "there is no home folder to keep a private folder in";
        break;
    case RuntimeFolder::Problem::CannotMake:
        reasons += found.where + ": " + std::strerror(found.error);
        break;
    case RuntimeFolder::Problem::NotPrivate:
        reasons += found.where + " is not a folder private to this user";
        break;
    }
    *problem = reasons;
    return std::string();
}

// A request's id: 32 hex digits from the kernel's random source. The
// running program carries out each id once, so a request that is asked
// again (by the front's full program after the front gave up waiting) is
// never carried out twice.
inline std::string newRequestId()
{
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof(bytes)) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::string();
        }
        filled += std::size_t(got);
    }
    std::string id;
    static const char digits[] = "0123456789abcdef";
    for (const unsigned char b : bytes) {
        id += digits[b >> 4];
        id += digits[b & 15];
    }
    return id;
}

// The environment variable through which the front hands its request's id
// to the full program it becomes.
constexpr const char *RequestIdVariable = "TESSALDRIN_REQUEST_ID";
constexpr std::size_t RequestIdLength = 32;

inline bool isRequestId(const std::string &id)
{
    if (id.size() != RequestIdLength)
        return false;
    for (const char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The exchange, one line each way:
//   "tessaldrin 2 <id> show\n", "tessaldrin 2 <id> show <token>\n" or
//   "tessaldrin 2 <id> oneclick\n"   answered by "ok\n" or "busy\n".
constexpr const char *RequestPrefix = "tessaldrin 2 ";
constexpr const char *ShowWord = "show";
constexpr const char *OneClickWord = "oneclick";
constexpr const char *AcceptedAnswer = "ok\n";
constexpr const char *BusyAnswer = "busy\n";

// The longest activation token sent; a longer one, or one that would break
// the line, is left out and the window is shown without it.
constexpr std::size_t MaxTokenBytes = 400;

inline bool isTokenText(const char *token, std::size_t length)
{
    if (length == 0 || length > MaxTokenBytes)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (token[i] <= ' ' || token[i] > '~')
            return false;
    }
    return true;
}

inline long monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for events on fd until the deadline (monotonicMs()); false when it
// passed first or the wait failed.
inline bool waitFor(int fd, short events, long deadline)
{
    for (;;) {
        const long left = deadline - monotonicMs();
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

inline bool connectBefore(int fd, const sockaddr_un &address, long deadline)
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
        const long left = deadline - monotonicMs();
        if (left <= 0)
            return false;
        timespec pause{0, (left < 10 ? left : 10) * 1000000L};
        ::nanosleep(&pause, nullptr);
    }
}

enum class Answer { Accepted, Busy, None };

// Sends line to the program listening at socketPath and reads its answer,
// all within waitMs, connecting within connectMs of that. Plain sockets and
// poll, no event loop: it runs before any application object exists. Only
// a program of this user is asked, whatever the folder's permissions.
inline Answer ask(const std::string &socketPath, const std::string &line, long waitMs,
                  long connectMs)
{
    const long deadline = monotonicMs() + waitMs;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (line.empty() || socketPath.size() >= sizeof(address.sun_path))
        return Answer::None;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    struct Socket
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ~Socket()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } socket;
    const long connectDeadline = monotonicMs() + (connectMs < waitMs ? connectMs : waitMs);
    if (socket.fd < 0 || !connectBefore(socket.fd, address, connectDeadline))
        return Answer::None;
    ucred credentials{};
    socklen_t credentialsLength = sizeof(credentials);
    if (::getsockopt(socket.fd, SOL_SOCKET, SO_PEERCRED, &credentials, &credentialsLength) != 0 ||
        credentials.uid != ::getuid())
        return Answer::None;

    std::size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL: a program that has just closed its end must not end
        // this one with SIGPIPE.
        const ssize_t written =
            ::send(socket.fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (written > 0) {
            sent += std::size_t(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            if (!waitFor(socket.fd, POLLOUT, deadline))
                return Answer::None;
        } else {
            return Answer::None;
        }
    }

    // One short line comes back; anything longer than the longest answer
    // is not an answer.
    const std::size_t longest = std::strlen(BusyAnswer);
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
                return Answer::None;
        } else {
            return Answer::None;
        }
    }
    const std::string text(answer, received);
    if (text == AcceptedAnswer)
        return Answer::Accepted;
    return text == BusyAnswer ? Answer::Busy : Answer::None;
}

} // namespace InstanceKey
