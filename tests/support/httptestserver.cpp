/*
 * Accepts local TCP connections, reads one HTTP request from each and plays back the answer
 * scripted for its path. Control is driven by signals: accept registers a socket, readFrom gathers
 * bytes until the request is complete, answer writes the head, and sendNextPiece feeds out Whole
 * and endless bodies. The connections hash is the shared state: a socket found there is live, and
 * drop is the one place that takes it out. Since signal receivers and socket calls can lead to
 * drop, code looks the socket up again or returns before touching a connection that may be gone.
 */
#include "support/httptestserver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace {
// How much an endless answer keeps queued; the client's reading pace sets
// the rest.
constexpr qint64 endlessBacklog = 64 * 1024;

// A status outside the table, such as 418, gets the phrase "Status", so the status line always has
// one. Response::reason takes precedence when set.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Both kinds repeat the body without using Connection::pending, and the server never closes them
// by itself.
bool isEndless(const HttpTestServer::Response &response)
{
    using Delivery = HttpTestServer::Response::Delivery;
    return response.delivery == Delivery::Endless || response.delivery == Delivery::EndlessHeaders;
}

bool hasHeader(const HttpTestServer::HeaderList &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
} // namespace

// Created in accept and freed in drop. The hash, the bytesWritten handler and the pacer all hold
// the raw pointer, so all three must let go of it when it is deleted.
struct HttpTestServer::Connection
{
    QTcpSocket *socket = nullptr;
    QByteArray buffer;
    bool answered = false;
    // A copy, so a later setResponse does not alter an answer already under way.
    Response response;
    // Body bytes of a Whole answer still to go out in pieces.
    QByteArray pending;
    QTimer *pacer = nullptr;
};

QByteArray HttpTestServer::Request::path() const
{
    if (target.startsWith("http://") || target.startsWith("https://"))
        return QUrl::fromEncoded(target).path(QUrl::FullyEncoded).toLatin1();
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

QByteArray HttpTestServer::Request::header(const QByteArray &name) const
{
    // A missing header and one with an empty value both come back empty; hasHeader tells them
    // apart.
    return headerValues(name).value(0);
}

bool HttpTestServer::Request::hasHeader(const QByteArray &name) const
{
    // The leading :: is needed because this member hides the free function of the same name.
    return ::hasHeader(headers, name);
}

QList<QByteArray> HttpTestServer::Request::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            values.append(header.second);
    }
    return values;
}

HttpTestServer::Response &HttpTestServer::Response::header(const QByteArray &name,
                                                           const QByteArray &value)
{
    // Appends without replacing, so setting a name twice sends two header lines.
    headers.append({name, value});
    return *this;
}

HttpTestServer::Response HttpTestServer::Response::ok(const QByteArray &body,
                                                      const QByteArray &contentType)
{
    Response response;
    response.body = body;
    response.header("Content-Type", contentType);
    return response;
}

HttpTestServer::Response HttpTestServer::Response::redirect(const QByteArray &location, int status)
{
    Response response;
    response.status = status;
    response.header("Location", location);
    return response;
}

HttpTestServer::HttpTestServer(QObject *parent)
    : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, &HttpTestServer::accept);
}

HttpTestServer::~HttpTestServer()
{
    // Must run while the members still exist: the hash holds plain pointers and would not free the
    // Connection objects itself.
    close();
}

bool HttpTestServer::listen()
{
    return server.listen(QHostAddress::LocalHost);
}

void HttpTestServer::close()
{
    server.close();
    // Works on a copy of the keys because drop removes entries from the hash during the loop.
    const QList<QTcpSocket *> sockets = connections.keys();
    for (QTcpSocket *socket : sockets) {
        socket->abort();
        // When abort() emits disconnected, drop has already run and this call does nothing;
        // otherwise it does the cleanup.
        drop(socket);
    }
}

quint16 HttpTestServer::port() const
{
    return server.serverPort();
}

QUrl HttpTestServer::url(const QString &path) const
{
    // The path goes in last, so an escape such as %20 in it is not taken for a place marker by a
    // later arg(). It should start with a slash, as nothing separates it from the port.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void HttpTestServer::setResponse(const QString &path, const Response &response)
{
    responses.insert(path.toLatin1(), response);
}

QList<HttpTestServer::Request> HttpTestServer::requests() const
{
    return received;
}

void HttpTestServer::clearRequests()
{
    received.clear();
}

int HttpTestServer::openConnections() const
{
    return int(connections.size());
}

void HttpTestServer::accept()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        auto *connection = new Connection;
        connection->socket = socket;
        // Has to come before readFrom, which ignores sockets that are not in the hash.
        connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, connection] {
            if (isEndless(connection->response) && connection->response.intervalMs == 0)
                sendNextPiece(connection);
        });
        // Data may have come with the connection itself.
        readFrom(socket);
    }
}

void HttpTestServer::readFrom(QTcpSocket *socket)
{
    Connection *connection = connections.value(socket);
    if (!connection)
        return;
    // Still drained after the answer has begun, but anything beyond the first request is ignored.
    connection->buffer += socket->readAll();
    if (connection->answered)
        return;

    // An incomplete head stays in the buffer and is parsed afresh when more bytes arrive.
    const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = connection->buffer.left(headEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qint64 contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    const qsizetype bodyStart = headEnd + 4;
    // With a Content-Length of 5 and only "he" received, 2 < 5 waits for the next readyRead.
    // Without that header the length is 0 and the body is empty.
    if (connection->buffer.size() - bodyStart < contentLength)
        return;
    request.body = connection->buffer.mid(bodyStart, contentLength);

    connection->answered = true;
    received.append(request);
    // Emitted before the response is looked up, so a directly connected slot can still call
    // setResponse for this very request.
    emit requestReceived(request);
    // The signal's receivers may have closed the server.
    if (connections.contains(socket))
        answer(connection, request);
}

void HttpTestServer::answer(Connection *connection, const Request &request)
{
    Response response;
    const auto found = responses.constFind(request.path());
    if (found != responses.constEnd()) {
        response = found.value();
    } else {
        response = Response::ok("Not Found");
        response.status = 404;
    }
    connection->response = response;
    QTcpSocket *socket = connection->socket;

    using Delivery = Response::Delivery;
    if (response.delivery == Delivery::Silent)
        return;
    if (response.delivery == Delivery::Raw) {
        socket->write(response.body);
        socket->disconnectFromHost();
        return;
    }

    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
        (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
    for (const auto &header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    if (response.delivery == Delivery::EndlessHeaders) {
        socket->write(head);
        sendNextPiece(connection);
        return;
    }
    // Counts the full body even for Stall and CloseMidBody: 10 bytes with cutAt 4 announce 10 and
    // deliver 4, so the client sees a truncated answer. A scripted Content-Length is left as it
    // is.
    if (response.delivery != Delivery::Endless && !hasHeader(response.headers, "Content-Length"))
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!hasHeader(response.headers, "Connection"))
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);

    switch (response.delivery) {
    case Delivery::Whole:
        connection->pending = response.body;
        sendNextPiece(connection);
        break;
    case Delivery::Stall:
        socket->write(response.body.left(response.cutAt));
        break;
    case Delivery::CloseMidBody:
        socket->write(response.body.left(response.cutAt));
        socket->disconnectFromHost();
        break;
    case Delivery::Endless:
        sendNextPiece(connection);
        break;
    case Delivery::Silent:
    case Delivery::Raw:
    case Delivery::EndlessHeaders:
        break;
    }
}

void HttpTestServer::sendNextPiece(Connection *connection)
{
    QTcpSocket *socket = connection->socket;
    const Response &response = connection->response;
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;

    if (isEndless(response)) {
        // The limit is checked before writing, so the queue can exceed it by up to one body. An
        // empty body becomes a space, because writing nothing would bring no bytesWritten to
        // continue the loop.
        if (socket->bytesToWrite() < endlessBacklog)
            socket->write(response.body.isEmpty() ? QByteArray(" ") : response.body);
    } else {
        const qsizetype size =
            response.partSize > 0 ? response.partSize : connection->pending.size();
        // Ten bytes with partSize 4 go out as 4, 4 and 2; left and remove both stop at the end of
        // the data. An empty body closes at once.
        socket->write(connection->pending.left(size));
        connection->pending.remove(0, size);
        if (connection->pending.isEmpty()) {
            // Queued bytes are still sent before the socket closes.
            socket->disconnectFromHost();
            return;
        }
    }

    if (isEndless(response) && response.intervalMs == 0)
        return; // paced by bytesWritten
    // Created once and restarted after each piece. With intervalMs 0, the next part of a Whole
    // answer waits for the event loop.
    if (!connection->pacer) {
        connection->pacer = new QTimer(socket);
        connection->pacer->setSingleShot(true);
        connect(connection->pacer, &QTimer::timeout, this,
                [this, connection] { sendNextPiece(connection); });
    }
    connection->pacer->start(response.intervalMs);
}

void HttpTestServer::drop(QTcpSocket *socket)
{
    // Taking the entry out first makes a repeated call harmless.
    Connection *connection = connections.take(socket);
    if (!connection)
        return;
    delete connection->pacer;
    delete connection;
    socket->disconnect(this);
    // Deferred because drop can run inside one of this socket's own signals.
    socket->deleteLater();
}
