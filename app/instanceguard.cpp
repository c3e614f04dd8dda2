#include "app/instanceguard.h"

#include "app/instancekey.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTimer>

#include <cstring>
#include <functional>
#include <limits>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace InstanceMessage {

Request requestFor(int argc, char *argv[])
{
    Request request;
    for (int i = 0; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("-oneclick"))
            request.kind = Kind::OneClick;
    }
    const QByteArray wayland = qgetenv("XDG_ACTIVATION_TOKEN");
    request.activationToken = wayland.isEmpty() ? qgetenv("DESKTOP_STARTUP_ID") : wayland;
    const QByteArray handedOn = qgetenv(InstanceKey::RequestIdVariable);
    request.id = InstanceKey::isRequestId(handedOn.toStdString())
                     ? handedOn
                     : QByteArray::fromStdString(InstanceKey::newRequestId());
    return request;
}

namespace {

const QByteArray Prefix = QByteArray(InstanceKey::RequestPrefix);
const QByteArray ShowWord = QByteArray(InstanceKey::ShowWord);
const QByteArray OneClickWord = QByteArray(InstanceKey::OneClickWord);
constexpr qsizetype IdLength = qsizetype(InstanceKey::RequestIdLength);

bool isTokenText(const QByteArray &token)
{
    return token.isEmpty() ||
           InstanceKey::isTokenText(token.constData(), std::size_t(token.size()));
}

bool isId(const QByteArray &id)
{
    return InstanceKey::isRequestId(id.toStdString());
}

// Whether the first bytes of a line can still begin a request: the prefix,
// then the id's digits, then a space.
bool canBegin(const QByteArray &line)
{
    if (!Prefix.startsWith(line.left(Prefix.size())))
        return false;
    const QByteArray id = line.mid(Prefix.size(), IdLength);
    for (const char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return line.size() <= Prefix.size() + IdLength || line.at(Prefix.size() + IdLength) == ' ';
}

} // namespace

QByteArray encode(const Request &request)
{
    if (!isId(request.id) || !isTokenText(request.activationToken))
        return QByteArray();
    const QByteArray start = Prefix + request.id + ' ';
    if (request.kind == Kind::OneClick)
        return start + OneClickWord + '\n';
    QByteArray line = start + ShowWord;
    if (!request.activationToken.isEmpty())
        line += ' ' + request.activationToken;
    return line + '\n';
}

Parse decode(const QByteArray &received, Request *request)
{
    const qsizetype end = received.indexOf('\n');
    const QByteArray line = end < 0 ? received : received.left(end);
    // Judged as early as possible, so that garbage is dropped at its first
    // bytes instead of when the time-out ends.
    if (!canBegin(line))
        return Parse::Invalid;
    if (end < 0)
        return received.size() < MaxRequestBytes ? Parse::Incomplete : Parse::Invalid;
    const qsizetype restAt = Prefix.size() + IdLength + 1;
    if (end != received.size() - 1 || end > MaxRequestBytes - 1 || line.size() < restAt)
        return Parse::Invalid;

    Request result;
    result.id = line.mid(Prefix.size(), IdLength);
    const QByteArray rest = line.mid(restAt);
    if (rest == OneClickWord) {
        result.kind = Kind::OneClick;
    } else if (rest == ShowWord) {
        result.kind = Kind::Show;
    } else if (rest.startsWith(ShowWord + ' ')) {
        result.kind = Kind::Show;
        result.activationToken = rest.mid(ShowWord.size() + 1);
        if (result.activationToken.isEmpty() || !isTokenText(result.activationToken))
            return Parse::Invalid;
    } else {
        return Parse::Invalid;
    }
    *request = result;
    return Parse::Complete;
}

} // namespace InstanceMessage

using namespace InstanceMessage;

// One later start's connection: what it has sent so far, and the time it
// has left to send its one request. It owns its socket and its timer, so
// whatever ends it (a time-out, garbage, the peer going, the answer, the
// guard closing) ends all of it at once. The socket is non-blocking: a peer
// that sends nothing, or half a line, only ever costs a wake-up.
class InstancePeer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(InstancePeer *, const Request &)>;

    InstancePeer(int connection, int timeoutMs, Handler requestHandler, QObject *parent)
        : QObject(parent)
        , fd(connection)
        , readable(connection, QSocketNotifier::Read)
        , onRequest(std::move(requestHandler))
    {
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, this, &InstancePeer::drop);
        timeout.start(timeoutMs);
        connect(&readable, &QSocketNotifier::activated, this, &InstancePeer::read);
        read();
    }

    ~InstancePeer() override { closeSocket(); }

    // Still waiting for its request: the first to go when there are too
    // many peers.
    bool isIdle() const { return !complete && !dropped; }
    bool isDropped() const { return dropped; }

    // Sends reply and ends the connection. True only when the whole reply
    // has gone out to a peer that is still there and asked nothing more.
    bool reply(const QByteArray &bytes)
    {
        if (dropped || fd < 0)
            return false;
        char more = 0;
        ssize_t peeked;
        do {
            peeked = ::recv(fd, &more, 1, MSG_PEEK | MSG_DONTWAIT);
        } while (peeked < 0 && errno == EINTR);
        // Bytes after the request, or the end of the peer's side: either
        // way it is not waiting for this answer.
        if (peeked >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        ssize_t sent;
        do {
            // MSG_NOSIGNAL: a peer that has just gone must not end this
            // program with SIGPIPE.
            sent = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (sent < 0 && errno == EINTR);
        finish();
        return sent == bytes.size();
    }

    void drop() { finish(); }

private:
    void closeSocket()
    {
        if (fd < 0)
            return;
        readable.setEnabled(false);
        ::close(fd);
        fd = -1;
    }

    void finish()
    {
        if (dropped)
            return;
        dropped = true;
        timeout.stop();
        closeSocket();
        deleteLater();
    }

    void read()
    {
        if (dropped)
            return;
        if (complete) {
            // One request per connection: anything after it, or the peer
            // going before its answer, ends it.
            drop();
            return;
        }
        char buffer[MaxRequestBytes + 1];
        const qsizetype room = MaxRequestBytes + 1 - received.size();
        ssize_t got;
        do {
            got = ::recv(fd, buffer, size_t(room), MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            drop();
            return;
        }
        received.append(buffer, got);
        Request request;
        switch (decode(received, &request)) {
        case Parse::Incomplete:
            return;
        case Parse::Invalid:
            drop();
            return;
        case Parse::Complete:
            complete = true;
            // Answered from the event loop, not from inside this signal:
            // should the program be ending in this very pass, the peer hears
            // nothing and tries again, instead of being told "ok" for a
            // request that would never be carried out.
            QTimer::singleShot(0, this, [this, request] {
                if (!dropped)
                    onRequest(this, request);
            });
            return;
        }
    }

    int fd;
    QSocketNotifier readable;
    QTimer timeout;
    QByteArray received;
    Handler onRequest;
    bool complete = false;
    bool dropped = false;
};

namespace {

// Whether the peer at the other end of a local socket is this user. The
// socket's permissions already keep others out; this also holds should the
// runtime folder ever be shared.
bool peerIsThisUser(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// path as one word for a shell, whatever it holds.
QString shellQuoted(const QString &path)
{
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool processIsAlive(qint64 pid)
{
    // Zero and negative numbers would name process groups.
    return pid > 0 && pid <= qint64(std::numeric_limits<pid_t>::max()) &&
           (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The process holding an flock on the file at path, from the kernel's
// table of locks; 0 when none does (or the table cannot be read).
qint64 flockHolder(const QByteArray &path)
{
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QByteArray file = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') +
                            ':' +
                            QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') +
                            ':' + QByteArray::number(quint64(info.st_ino));
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line
    // has "->" after the number.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(1) == "FLOCK" && fields.at(5) == file)
            return fields.at(4).toLongLong();
    }
    return 0;
}

void sleepMs(int milliseconds)
{
    timespec pause{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

} // namespace

InstanceGuard::InstanceGuard(const QString &listPath, QObject *parent)
    : QObject(parent)
    , listFile(listPath)
{
    const QString runtimeDir = privateRuntimeDirectory(&unguardedReason);
    if (runtimeDir.isEmpty())
        return;
    const QString base = runtimeDir + QLatin1Char('/') + keyFor(listPath);
    lockPath = base + QStringLiteral(".lock");
    socketPath = base + QStringLiteral(".socket");
}

InstanceGuard::~InstanceGuard()
{
    stopListening();
}

QString InstanceGuard::keyFor(const QString &listPath)
{
    return QString::fromStdString(InstanceKey::keyFor(QFile::encodeName(listPath).toStdString()));
}

QString InstanceGuard::privateRuntimeDirectory(QString *problem)
{
    using Problem = InstanceKey::RuntimeFolder::Problem;
    const InstanceKey::RuntimeFolder found = InstanceKey::findRuntimeFolder();
    const auto local = [](const std::string &text) {
        return QFile::decodeName(QByteArray::fromStdString(text));
    };
    if (!found.path.empty() || !problem)
        return local(found.path);
    QString reasons;
    if (!found.openRuntime.empty())
        reasons =
            tr("the runtime folder %1 is not private to this user; ").arg(local(found.openRuntime));
    switch (found.problem) {
    case Problem::None:
        break;
    case Problem::NoHome:
        reasons += tr("there is no home folder to keep a private folder in");
        break;
    case Problem::CannotMake:
        reasons += local(found.where) + QStringLiteral(": ") + systemError(found.error);
        break;
    case Problem::NotPrivate:
        reasons += tr("%1 is not a folder private to this user").arg(local(found.where));
        break;
    }
    *problem = reasons;
    return QString();
}

InstanceGuard::Claim InstanceGuard::claim(const Request &request, int unansweredLimitMs,
                                          const std::function<int()> &busyLimitMs)
{
    if (lockPath.isEmpty())
        return Claim::Unguarded;
    lock = std::make_unique<QLockFile>(lockPath);
    // A running program may hold the list for days; only a holder that no
    // longer exists makes the lock stale.
    lock->setStaleLockTime(0);

    QDeadlineTimer unanswered(unansweredLimitMs);
    QDeadlineTimer busyFor(QDeadlineTimer::Forever);
    bool toldWaiting = false;
    for (;;) {
        if (!lockPlaceIsUsable())
            return Claim::Obstructed;
        if (lock->tryLock(0))
            return Claim::Running;
        if (lock->error() != QLockFile::LockFailedError) {
            unguardedReason = tr("the lock %1 cannot be taken").arg(lockPath);
            return Claim::Unguarded;
        }
        if (takeOverBrokenLock())
            continue;

        switch (ask(request, int(qMax<qint64>(unanswered.remainingTime(), 1)))) {
        case Reply::Accepted:
            return Claim::HandedOver;
        case Reply::Busy:
            // A one-click start holds the list and ends by itself, or the
            // program is closing.
            if (!toldWaiting) {
                toldWaiting = true;
                const int limitMs = busyLimitMs ? busyLimitMs() : -1;
                if (limitMs >= 0)
                    busyFor.setRemainingTime(limitMs);
                emit waitingForBusyHolder();
            }
            if (busyFor.hasExpired())
                return Claim::StillBusy;
            unanswered.setRemainingTime(unansweredLimitMs);
            sleepMs(100);
            break;
        case Reply::None:
            // Starting up, or just ending: either way the lock will say.
            if (unanswered.hasExpired()) {
                adviceText = unansweredAdvice();
                return Claim::NoAnswer;
            }
            sleepMs(20);
            break;
        }
    }
}

// QLockFile reads the lock by its path to learn who holds it: a named pipe
// there would keep that read waiting for good, and a link would be read
// wherever it points. So what is there is looked at first, without opening
// it.
bool InstanceGuard::lockPlaceIsUsable()
{
    const QByteArray path = QFile::encodeName(lockPath);
    struct stat info
    {
    };
    // Nothing there, or a plain file: QLockFile can go ahead. Anything it
    // cannot look at, it reports itself.
    if (::lstat(path.constData(), &info) != 0 || S_ISREG(info.st_mode))
        return true;
    // A link was never written by a live program.
    if (S_ISLNK(info.st_mode) && (::unlink(path.constData()) == 0 || errno == ENOENT))
        return true;
    const QString quoted = shellQuoted(lockPath);
    if (S_ISDIR(info.st_mode)) {
        // rmdir would refuse a folder with anything in it; a move never does.
        adviceText =
            tr("Tessaldrin cannot start on %1: a folder sits where its lock belongs, %2. "
               "Move it away, then start Tessaldrin again: mv %3 %4")
                .arg(listFile, lockPath, quoted, shellQuoted(lockPath + QStringLiteral(".moved")));
        return false;
    }
    QString kind;
    if (S_ISFIFO(info.st_mode))
        kind = tr("a named pipe");
    else if (S_ISSOCK(info.st_mode))
        kind = tr("a socket");
    else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        kind = tr("a device file");
    else
        kind = tr("a link that cannot be removed");
    adviceText = tr("Tessaldrin cannot start on %1: %2 should be its lock file but is %3. "
                    "Remove it, then start Tessaldrin again: rm %4")
                     .arg(listFile, lockPath, kind, quoted);
    return false;
}

// Said when the list's holder does not answer. Its lock names its process:
// a live one is named, so that the user ends it rather than removing its
// lock, which would let a second program start beside it.
QString InstanceGuard::unansweredAdvice() const
{
    const QByteArray path = QFile::encodeName(lockPath);
    const QString quoted = shellQuoted(lockPath);
    qint64 pid = 0;
    QString host;
    QString application;
    struct stat info
    {
    };
    const bool plainFile = ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
    if (plainFile && lock->getLockInfo(&pid, &host, &application) && pid > 0) {
        if (!host.isEmpty() && host != QSysInfo::machineHostName())
            return tr("Tessaldrin on the computer %2 (process %3) holds the list %1 and does not "
                      "answer. If it no longer runs there, remove its lock: rm %4")
                .arg(listFile, host, QString::number(pid), quoted);
        if (processIsAlive(pid))
            return tr("Tessaldrin is already running on %1 (process %2) but does not answer. If "
                      "it hangs, end it, then start Tessaldrin again: kill %2")
                .arg(listFile, QString::number(pid));
    } else if (const qint64 holder = flockHolder(path); holder > 0 && processIsAlive(holder)) {
        return tr("The lock %2 of the list %1 names no program, but process %3 keeps it locked. "
                  "End that process, then start Tessaldrin again: kill %3")
            .arg(listFile, lockPath, QString::number(holder));
    }
    return tr("Tessaldrin is already running on %1 but does not answer. If no Tessaldrin runs on "
              "this list, remove its lock: rm %2")
        .arg(listFile, quoted);
}

// QLockFile takes a lock over only when the process it names is gone. A
// lock file that names nobody (empty, cut short, garbage) was never written
// by a live program; it would otherwise hold the list for good.
bool InstanceGuard::takeOverBrokenLock()
{
    const QByteArray path = QFile::encodeName(lockPath);
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISREG(info.st_mode))
        return false;
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock->getLockInfo(&pid, &host, &application))
        return false;
    // A lock file is empty for the moment between its making and its
    // writing: only one that stayed unreadable for a while is broken.
    if (::time(nullptr) - info.st_mtime < 2)
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened
    {
    };
    struct stat now
    {
    };
    // The holder keeps an flock on its lock file for as long as it lives.
    // What is at the path is looked at again once the flock is held, not
    // before: another start may have taken the broken lock over in between
    // and made a new one in its place, held by a live program, which must
    // stay. Held here, the file at the path cannot change hands again until
    // it is unlinked.
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
                       ::lstat(path.constData(), &now) == 0 && S_ISREG(now.st_mode) &&
                       now.st_ino == opened.st_ino && now.st_dev == opened.st_dev &&
                       ::time(nullptr) - now.st_mtime >= 2 && ::unlink(path.constData()) == 0;
    ::close(fd);
    return taken;
}

bool InstanceGuard::handOver(const Request &request, int waitMs)
{
    return !socketPath.isEmpty() && ask(request, waitMs) == Reply::Accepted;
}

// Plain POSIX rather than QLocalSocket: this runs before the application
// object exists, where a Qt socket that has to wait (a full backlog under
// load) makes a socket notifier that has no event loop to belong to.
InstanceGuard::Reply InstanceGuard::ask(const Request &request, int waitMs)
{
    QByteArray line = encode(request);
    if (line.isEmpty())
        line = encode({request.kind, request.id, QByteArray()});
    // Connecting gets a moment only: the lock, asked again in between,
    // tells a program that has just ended from one that is busy.
    switch (InstanceKey::ask(QFile::encodeName(socketPath).toStdString(), line.toStdString(),
                             waitMs, 500)) {
    case InstanceKey::Answer::Accepted:
        return Reply::Accepted;
    case InstanceKey::Answer::Busy:
        return Reply::Busy;
    case InstanceKey::Answer::None:
        break;
    }
    return Reply::None;
}

namespace {

bool fitsAddress(const QByteArray &path)
{
    return path.size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

sockaddr_un addressOf(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
    return address;
}

} // namespace

bool InstanceGuard::listen()
{
    if (!lock || !lock->isLocked() || listenFd >= 0)
        return false;
    const QByteArray finalPath = QFile::encodeName(socketPath);
    // The socket is made in a fresh folder only this user can enter, given
    // the owner's permissions there, and then moved into place: no one else
    // can connect, not even for a moment, whatever the umask. Its name is
    // shorter than the key, so that the socket's final path is the longest
    // made (InstanceKey::fitsSocketAddress).
    QByteArray folder = QFile::encodeName(QFileInfo(socketPath).path()) + "/tessaldrin-XXXXXX";
    const QByteArray madePath = folder + "/s";
    QString failure;
    int fd = -1;
    if (!fitsAddress(finalPath) || !fitsAddress(madePath)) {
        failure = QStringLiteral("the path %1 is too long for a socket").arg(socketPath);
    } else if (!::mkdtemp(folder.data())) {
        failure = systemError(errno);
    } else {
        const QByteArray tempPath = folder + "/s";
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const sockaddr_un made = addressOf(tempPath);
        struct stat info
        {
        };
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&made), sizeof(made)) != 0 ||
            ::chmod(tempPath.constData(), S_IRWXU) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
            ::lstat(tempPath.constData(), &info) != 0 ||
            // Holding the lock, any socket already there is a killed
            // program's: the rename takes its place in one step.
            ::rename(tempPath.constData(), finalPath.constData()) != 0) {
            failure = systemError(errno);
            if (fd >= 0)
                ::close(fd);
            fd = -1;
            ::unlink(tempPath.constData());
        } else {
            socketDevice = info.st_dev;
            socketInode = info.st_ino;
        }
        ::rmdir(folder.constData());
    }
    if (fd < 0) {
        qWarning("Other starts of this program cannot reach it: %s", qPrintable(failure));
        return false;
    }
    listenFd = fd;
    listener = new QObject(this);
    auto *incoming = new QSocketNotifier(fd, QSocketNotifier::Read, listener);
    connect(incoming, &QSocketNotifier::activated, this, &InstanceGuard::acceptPeers);
    return true;
}

void InstanceGuard::startDelivering()
{
    delivering = true;
    const QList<Request> waiting = std::exchange(held, {});
    for (const Request &request : waiting)
        deliver(request);
}

void InstanceGuard::stopListening()
{
    if (listenFd < 0)
        return;
    // Unanswered peers see their connection end and try again.
    const QList<InstancePeer *> peers = listener->findChildren<InstancePeer *>();
    for (InstancePeer *peer : peers)
        peer->drop();
    delete listener;
    listener = nullptr;
    ::close(listenFd);
    listenFd = -1;
    // Still holding the lock, the socket in place is this program's unless
    // something else has taken its name since.
    const QByteArray path = QFile::encodeName(socketPath);
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) == 0 && info.st_dev == socketDevice &&
        info.st_ino == socketInode)
        ::unlink(path.constData());
}

void InstanceGuard::acceptPeers()
{
    // The rest of a flood waits in the queue; the notifier fires again once
    // the window's own events have had their turn.
    for (int taken = 0; taken < AcceptsPerTurn && listenFd >= 0; ++taken) {
        if (!acceptOne())
            return;
    }
}

bool InstanceGuard::withinBudget()
{
    const qint64 second = InstanceKey::monotonicMs() / 1000;
    if (second != budgetSecond) {
        budgetSecond = second;
        budgetUsed = 0;
    }
    return ++budgetUsed <= WaitingPeersPerSecond;
}

namespace {

// Whether a whole request has already arrived on a connection just taken
// in: a real start sends it at once, so by the time it is taken in from
// behind a flood it is there.
bool requestArrived(int fd)
{
    char buffer[MaxRequestBytes + 1];
    ssize_t got;
    do {
        got = ::recv(fd, buffer, sizeof(buffer), MSG_PEEK | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    Request request;
    return got > 0 && decode(QByteArray(buffer, got), &request) == Parse::Complete;
}

} // namespace

// False once nothing more can be taken in for now.
bool InstanceGuard::acceptOne()
{
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED)
            return true;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // The waiting connection stays in the queue and would wake
            // this loop at once again: look again a little later.
            auto *incoming =
                listener->findChild<QSocketNotifier *>(QString(), Qt::FindDirectChildrenOnly);
            incoming->setEnabled(false);
            QTimer::singleShot(100, incoming, [incoming] { incoming->setEnabled(true); });
        }
        return false;
    }
    if (!peerIsThisUser(fd) || (!withinBudget() && !requestArrived(fd))) {
        ::close(fd);
        return true;
    }
    // Idle connections must not grow without end, nor keep a real start
    // out: the one waiting longest for its request makes room.
    QList<InstancePeer *> peers =
        listener->findChildren<InstancePeer *>(QString(), Qt::FindDirectChildrenOnly);
    peers.removeIf([](InstancePeer *peer) { return peer->isDropped(); });
    if (peers.size() >= MaxPeers) {
        for (InstancePeer *peer : std::as_const(peers)) {
            if (peer->isIdle()) {
                peer->drop();
                break;
            }
        }
    }
    new InstancePeer(
        fd, peerTimeoutMs,
        [this](InstancePeer *peer, const Request &request) { answer(peer, request); }, listener);
    return true;
}

void InstanceGuard::answer(InstancePeer *peer, const Request &request)
{
    // Asked again by the same start (its front gave up waiting before this
    // program could answer): it was carried out, and is not again.
    const bool known = carriedOut.contains(request.id);
    const bool isBusy =
        !known && (busy == Busy::Always || (busy == Busy::ForShow && request.kind == Kind::Show));
    // Nothing is done for a request whose answer did not reach its asker:
    // it asks again, with the same id, or starts its own program.
    if (!peer->reply(isBusy ? InstanceMessage::Busy : Accepted)) {
        peer->drop();
        return;
    }
    if (isBusy || known)
        return;
    carriedOut.append(request.id);
    if (carriedOut.size() > RememberedIds)
        carriedOut.removeFirst();
    deliver(request);
}

void InstanceGuard::deliver(const Request &request)
{
    if (!delivering) {
        held.append(request);
        return;
    }
    if (request.kind == Kind::OneClick)
        emit oneClickRequested();
    else
        emit showRequested(request.activationToken);
}

#include "instanceguard.moc"
