#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 inside the test process, for testing
// clients against real sockets. Each path is given a scripted Response;
// every request that arrives is recorded with its method, target, headers
// and body.
//
// The server lives on the thread that made it and serves while that thread
// runs an event loop (a fetch's local loop, a message box, QTRY_*, a
// QSignalSpy wait). Every connection carries one request: the server closes
// it after a complete answer, or keeps it open and silent where the Response
// says so, until the client goes.
//
//     HttpTestServer server;
//     QVERIFY(server.listen());
//     server.setResponse("/list", HttpTestServer::Response::ok("APP-x VER-1 LNK-x>"));
//     ... client fetches server.url("/list") ...
//     QCOMPARE(server.requests().size(), 1);
class HttpTestServer : public QObject
{
    Q_OBJECT

public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method;
        // As on the request line: a path (with any query), or an absolute
        // URL when the client took the server for a proxy.
        QByteArray target;
        // In arrival order, names as the client wrote them.
        HeaderList headers;
        // Read by the request's Content-Length (chunked bodies are not
        // understood).
        QByteArray body;

        // The path part of target, still percent-encoded.
        QByteArray path() const;
        // First value of the header; names compare case-insensitively.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
        QList<QByteArray> headerValues(const QByteArray &name) const;
    };

    struct Response
    {
        enum class Delivery {
            // Status line, headers and the whole body, then close.
            Whole,
            // Status line, headers and the first cutAt body bytes, then
            // silence with the connection open (cutAt 0: headers only).
            Stall,
            // Like Stall, but closes the connection instead of going silent.
            CloseMidBody,
            // Status line and headers without Content-Length, then the body
            // over and over until the client goes.
            Endless,
            // Status line and headers, then the body over and over as more
            // of the header block, which never ends.
            EndlessHeaders,
            // Reads the request and never answers.
            Silent,
            // Writes body as the complete bytes on the wire, then closes;
            // for malformed answers.
            Raw,
        };

        int status = 200;
        // Empty: the usual phrase for status.
        QByteArray reason;
        // Sent as given and in this order. Content-Length and "Connection:
        // close" are added unless present (Content-Length not for Endless).
        HeaderList headers;
        QByteArray body;
        Delivery delivery = Delivery::Whole;
        int cutAt = 0;
        // Whole and the endless ones: the body goes out in pieces of
        // partSize bytes (0: all at once) with intervalMs between two pieces.
        int partSize = 0;
        int intervalMs = 0;

        Response &header(const QByteArray &name, const QByteArray &value);
        static Response ok(const QByteArray &body, const QByteArray &contentType = "text/plain");
        static Response redirect(const QByteArray &location, int status = 302);
    };

    explicit HttpTestServer(QObject *parent = nullptr);
    ~HttpTestServer() override;

    // Listens on 127.0.0.1 at a port the system picks.
    bool listen();
    // Stops listening and drops every connection; the port is then free.
    void close();
    quint16 port() const;
    // http://127.0.0.1:<port> followed by path.
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // The answer to every request whose path (without query, still
    // percent-encoded) is path. Other paths get 404 "Not Found".
    void setResponse(const QString &path, const Response &response);

    QList<Request> requests() const;
    void clearRequests();
    // Connections accepted and not yet closed by either side.
    int openConnections() const;

signals:
    void requestReceived(const HttpTestServer::Request &request);

private:
    struct Connection;

    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(Connection *connection, const Request &request);
    void sendNextPiece(Connection *connection);
    void drop(QTcpSocket *socket);

    QTcpServer server;
    QHash<QByteArray, Response> responses;
    QList<Request> received;
    QHash<QTcpSocket *, Connection *> connections;
};

// So responses and requests can be columns of data-driven tests.
Q_DECLARE_METATYPE(HttpTestServer::Request)
Q_DECLARE_METATYPE(HttpTestServer::Response)
