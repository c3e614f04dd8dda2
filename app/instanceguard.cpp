#include "app/instanceguard.h"

#include "app/instancekey.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstring>
#include <functional>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
// guard closing) ends all of it at once.
class InstancePeer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(InstancePeer *, const Request &)>;

    InstancePeer(QLocalSocket *connection, int timeoutMs, Handler requestHandler, QObject *parent)
        : QObject(parent)
        , socket(connection)
        , onRequest(std::move(requestHandler))
    {
        socket->setParent(this);
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, this, &InstancePeer::drop);
        timeout.start(timeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, &InstancePeer::read);
        connect(socket, &QLocalSocket::disconnected, this, [this] {
            if (!answered)
                drop();
        });
        read();
    }

    // Still waiting for its request: the first to go when there are too
    // many peers.
    bool isIdle() const { return !complete && !dropped; }
    bool isDropped() const { return dropped; }

    // Sends reply and ends the connection. True only when the whole reply
    // has gone out to a peer that asked nothing more.
    bool reply(const QByteArray &bytes)
    {
        if (dropped || socket->state() != QLocalSocket::ConnectedState ||
            socket->bytesAvailable() > 0)
            return false;
        answered = true;
        socket->write(bytes);
        socket->flush();
        const bool written =
            socket->state() == QLocalSocket::ConnectedState && socket->bytesToWrite() == 0;
        socket->disconnectFromServer();
        finish();
        return written;
    }

    void drop()
    {
        socket->abort();
        finish();
    }

private:
    void finish()
    {
        if (dropped)
            return;
        dropped = true;
        timeout.stop();
        deleteLater();
    }

    void read()
    {
        if (dropped)
            return;
        if (complete) {
            // One request per connection: anything after it is garbage.
            drop();
            return;
        }
        received += socket->read(MaxRequestBytes + 1 - received.size());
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

    QLocalSocket *socket;
    QTimer timeout;
    QByteArray received;
    Handler onRequest;
    bool complete = false;
    bool answered = false;
    bool dropped = false;
};

namespace {

// Whether the peer at the other end of a local socket is this user. The
// socket's permissions already keep others out; this also holds should the
// runtime folder ever be shared.
bool peerIsThisUser(QLocalSocket *peer)
{
#ifdef SO_PEERCRED
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) != 0)
        return false;
    return credentials.uid == ::getuid();
#else
    Q_UNUSED(peer);
    return true;
#endif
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
    std::string why;
    const std::string folder = InstanceKey::privateRuntimeDirectory(&why);
    if (folder.empty() && problem)
        *problem = QFile::decodeName(QByteArray::fromStdString(why));
    return QFile::decodeName(QByteArray::fromStdString(folder));
}

InstanceGuard::Claim InstanceGuard::claim(const Request &request, int unansweredLimitMs,
                                          int busyLimitMs)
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
        if (lock->tryLock(0))
            return Claim::Running;
        if (lock->error() != QLockFile::LockFailedError) {
            unguardedReason = QStringLiteral("the lock %1 cannot be taken").arg(lockPath);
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
                if (busyLimitMs >= 0)
                    busyFor.setRemainingTime(busyLimitMs);
                emit waitingForBusyHolder();
            }
            if (busyFor.hasExpired())
                return Claim::StillBusy;
            unanswered.setRemainingTime(unansweredLimitMs);
            sleepMs(100);
            break;
        case Reply::None:
            // Starting up, or just ending: either way the lock will say.
            if (unanswered.hasExpired())
                return Claim::NoAnswer;
            sleepMs(20);
            break;
        }
    }
}

// QLockFile takes a lock over only when the process it names is gone. A
// lock file that names nobody (empty, cut short, garbage) or is a link was
// never written by a live program; it would otherwise hold the list for
// good.
bool InstanceGuard::takeOverBrokenLock()
{
    const QByteArray path = QFile::encodeName(lockPath);
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0)
        return errno == ENOENT;
    if (S_ISLNK(info.st_mode))
        return ::unlink(path.constData()) == 0 || errno == ENOENT;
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
    // The holder keeps an flock on its lock file for as long as it lives.
    bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
                 opened.st_ino == info.st_ino && opened.st_dev == info.st_dev &&
                 ::unlink(path.constData()) == 0;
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

bool InstanceGuard::listen()
{
    if (!lock || !lock->isLocked())
        return false;
    server = new QLocalServer(this);
    // Qt makes the socket in a folder of its own, gives it the owner's
    // permissions only, and then moves it into place: no one else can
    // connect, not even for a moment.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &InstanceGuard::acceptPeers);
    // Holding the lock, any socket already there is a killed program's.
    QLocalServer::removeServer(socketPath);
    if (!server->listen(socketPath)) {
        qWarning("Other starts of this program cannot reach it: %s",
                 qPrintable(server->errorString()));
        delete server;
        server = nullptr;
        return false;
    }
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
    if (!server)
        return;
    // Unanswered peers see their connection end and try again.
    const QList<InstancePeer *> peers = server->findChildren<InstancePeer *>();
    for (InstancePeer *peer : peers)
        peer->drop();
    server->close();
    delete server;
    server = nullptr;
}

void InstanceGuard::acceptPeers()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Idle connections must not grow without end, nor keep a real start
        // out: the one waiting longest for its request makes room.
        QList<InstancePeer *> peers = server->findChildren<InstancePeer *>();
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
            socket, peerTimeoutMs,
            [this](InstancePeer *peer, const Request &request) { answer(peer, request); }, server);
    }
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
