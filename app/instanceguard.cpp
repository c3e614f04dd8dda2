#include "app/instanceguard.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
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
    return request;
}

namespace {

const QByteArray Prefix = QByteArrayLiteral("tessaldrin 1 ");
const QByteArray ShowWord = QByteArrayLiteral("show");
const QByteArray OneClickWord = QByteArrayLiteral("oneclick");

bool isTokenText(const QByteArray &token)
{
    if (token.size() > MaxTokenBytes)
        return false;
    for (const char c : token) {
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

} // namespace

QByteArray encode(const Request &request)
{
    if (!isTokenText(request.activationToken))
        return QByteArray();
    if (request.kind == Kind::OneClick)
        return Prefix + OneClickWord + '\n';
    QByteArray line = Prefix + ShowWord;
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
    if (!Prefix.startsWith(line.left(Prefix.size())))
        return Parse::Invalid;
    if (end < 0)
        return received.size() < MaxRequestBytes ? Parse::Incomplete : Parse::Invalid;
    if (end != received.size() - 1 || end > MaxRequestBytes - 1 || !line.startsWith(Prefix))
        return Parse::Invalid;

    const QByteArray rest = line.mid(Prefix.size());
    Request result;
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

namespace {

// Whether the peer at the other end of a local socket is this user. The
// socket's permissions already keep others out; this also holds should the
// runtime directory ever be shared.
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

} // namespace

InstanceGuard::InstanceGuard(const QString &listPath, QObject *parent)
    : QObject(parent)
{
    const QString runtimeDir = privateRuntimeDirectory();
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
    // The file need not exist yet; its folder does. Resolving links on both
    // makes every way of naming one file one list.
    const QFileInfo file(listPath);
    QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty()) {
        const QString folder = file.absoluteDir().canonicalPath();
        canonical =
            (folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName();
    }
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QStringLiteral("tessaldrin-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

QString InstanceGuard::privateRuntimeDirectory(QString *problem)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const auto fail = [problem](const QString &reason) {
        if (problem)
            *problem = reason;
        return QString();
    };
    if (dir.isEmpty())
        return fail(QStringLiteral("there is no runtime directory"));
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(dir).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail(QStringLiteral("the runtime directory %1 cannot be used").arg(dir));
    // Anyone else who could write there could put a socket of their own in
    // place of ours, or take the lock away.
    if (info.st_uid != ::getuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return fail(
            QStringLiteral("the runtime directory %1 is not private to this user").arg(dir));
    return dir;
}

InstanceGuard::Claim InstanceGuard::claim(const Request &request, int unansweredLimitMs)
{
    if (lockPath.isEmpty())
        return Claim::Unguarded;
    lock = std::make_unique<QLockFile>(lockPath);
    // A running program may hold the list for days; only a holder that no
    // longer exists makes the lock stale.
    lock->setStaleLockTime(0);

    QDeadlineTimer unanswered(unansweredLimitMs);
    for (;;) {
        if (lock->tryLock(0))
            return Claim::Running;
        if (lock->error() != QLockFile::LockFailedError)
            return Claim::Unguarded;

        switch (ask(request, int(qMax<qint64>(unanswered.remainingTime(), 1)))) {
        case Reply::Accepted:
            return Claim::HandedOver;
        case Reply::Busy:
            // A one-click start holds the list and ends by itself.
            unanswered.setRemainingTime(unansweredLimitMs);
            QThread::msleep(100);
            break;
        case Reply::None:
            // Starting up, or just ending: either way the lock will say.
            if (unanswered.hasExpired())
                return Claim::NoAnswer;
            QThread::msleep(20);
            break;
        }
    }
}

bool InstanceGuard::handOver(const Request &request, int waitMs)
{
    return !socketPath.isEmpty() && ask(request, waitMs) == Reply::Accepted;
}

InstanceGuard::Reply InstanceGuard::ask(const Request &request, int waitMs)
{
    const QByteArray line = encode(request);
    QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(qMin<qint64>(deadline.remainingTime(), 500))))
        return Reply::None;
    socket.write(line.isEmpty() ? encode({request.kind, QByteArray()}) : line);
    QByteArray reply;
    while (!reply.endsWith('\n') && reply.size() <= Busy.size()) {
        if (!socket.bytesAvailable() &&
            !socket.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 0))))
            break;
        reply += socket.read(Busy.size() + 1 - reply.size());
    }
    if (reply == Accepted)
        return Reply::Accepted;
    if (reply == Busy)
        return Reply::Busy;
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
    connect(server, &QLocalServer::newConnection, this, &InstanceGuard::acceptPeer);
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
    const QList<QLocalSocket *> peers = server->findChildren<QLocalSocket *>();
    for (QLocalSocket *peer : peers)
        peer->abort();
    server->close();
    delete server;
    server = nullptr;
}

void InstanceGuard::acceptPeer()
{
    // Enough for any number of honest starts at once; a flood of idle
    // connections must not grow without end.
    constexpr int MaxPeers = 16;
    while (QLocalSocket *peer = server->nextPendingConnection()) {
        if (!peerIsThisUser(peer) || server->findChildren<QLocalSocket *>().size() > MaxPeers) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        auto *timeout = new QTimer(peer);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, peer, [peer] {
            peer->abort();
            peer->deleteLater();
        });
        timeout->start(peerTimeoutMs);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { readPeer(peer); });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        readPeer(peer);
    }
}

void InstanceGuard::readPeer(QLocalSocket *peer)
{
    if (peer->property("tessaldrinAnswered").toBool()) {
        // One request per connection: anything after it is garbage.
        peer->abort();
        peer->deleteLater();
        return;
    }
    QByteArray received = peer->property("tessaldrinReceived").toByteArray();
    received += peer->read(MaxRequestBytes + 1 - received.size());
    Request request;
    switch (decode(received, &request)) {
    case Parse::Incomplete:
        peer->setProperty("tessaldrinReceived", received);
        return;
    case Parse::Invalid:
        peer->abort();
        peer->deleteLater();
        return;
    case Parse::Complete:
        peer->setProperty("tessaldrinAnswered", true);
        // Answered from the event loop, not from inside this signal: should
        // the program be ending in this very pass, the peer hears nothing
        // and tries again, instead of being told "ok" for a request that
        // would never be carried out.
        QTimer::singleShot(0, peer, [this, peer, request] { answer(peer, request); });
        return;
    }
}

void InstanceGuard::answer(QLocalSocket *peer, const Request &request)
{
    if (peer->state() != QLocalSocket::ConnectedState || peer->bytesAvailable() > 0) {
        // Gone, or more than one request: nothing is done for it.
        peer->abort();
        peer->deleteLater();
        return;
    }
    const bool busy = request.kind == Kind::Show && oneClickHolder;
    peer->write(busy ? Busy : Accepted);
    peer->flush();
    peer->disconnectFromServer();
    if (peer->state() == QLocalSocket::UnconnectedState)
        peer->deleteLater();
    if (!busy)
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
