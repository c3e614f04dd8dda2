#pragma once

#include <QByteArray>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// What a later start of the program says to the program already running on
// the same list, and what it hears back. One request per connection, one
// line each way, so that a peer can be judged by a few hundred bytes:
//
//   "tessaldrin 1 show\n", "tessaldrin 1 show <token>\n" or
//   "tessaldrin 1 oneclick\n"   answered by "ok\n" or "busy\n".
//
// The number is the version of this exchange; a running program drops a
// request of another version unanswered, like any other it cannot read.
namespace InstanceMessage {

enum class Kind { Show, OneClick };

struct Request
{
    Kind kind = Kind::Show;
    // The desktop's startup-notification id (X11) or activation token
    // (Wayland) of the later start, so the window manager lets the running
    // program take the focus. Printable ASCII without spaces, or empty.
    QByteArray activationToken;

    bool operator==(const Request &other) const
    {
        return kind == other.kind && activationToken == other.activationToken;
    }
};

// What a start asks for: a one-click run when its command line holds the
// exact switch "-oneclick" (as QCoreApplication::arguments() would show it),
// else the window; with the token the desktop gave this start.
Request requestFor(int argc, char *argv[]);

// A request never needs more; anything longer is not ours.
constexpr int MaxRequestBytes = 512;
constexpr int MaxTokenBytes = 400;

enum class Parse { Incomplete, Complete, Invalid };

// The line for request; empty when its token could not be sent as it is
// (too long, or with characters outside printable ASCII).
QByteArray encode(const Request &request);
// Reads what a peer has sent so far. Incomplete while it may still become a
// request, Invalid as soon as it cannot (bytes after the line included).
Parse decode(const QByteArray &received, Request *request);

// The running program has taken the request over.
inline const QByteArray Accepted = QByteArrayLiteral("ok\n");
// The list is held by a one-click start that will end by itself: a normal
// start waits until it has.
inline const QByteArray Busy = QByteArrayLiteral("busy\n");

} // namespace InstanceMessage

// Makes sure one list has one running program. A list is the canonical path
// of its settings file together with the user: the first start takes a lock
// file and answers a local socket, both in the user's runtime directory;
// later starts hand their request to it and end. The lock, not the socket,
// decides who runs: two starts at the same instant cannot both take it, and
// one left by a killed program is seen to be stale and taken over.
class InstanceGuard : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        // This process holds the list and must start the program.
        Running,
        // The running program has taken the request over; end with 0.
        HandedOver,
        // No private runtime directory to meet in: start as if alone.
        Unguarded,
        // A program holds the list but did not answer in time.
        NoAnswer,
    };

    // listPath: the settings file this start would use.
    explicit InstanceGuard(const QString &listPath, QObject *parent = nullptr);
    ~InstanceGuard() override;

    // "tessaldrin-<uid>-<hash of the canonical list path>"; the lock file and
    // the socket are this name with ".lock" and ".socket" in the runtime
    // directory.
    static QString keyFor(const QString &listPath);
    // The runtime directory when it is one only this user can enter,
    // otherwise empty with the reason in *problem.
    static QString privateRuntimeDirectory(QString *problem = nullptr);
    QString lockFilePath() const { return lockPath; }
    QString serverName() const { return socketPath; }

    // Takes the list or hands request over, before anything costly is built.
    // Needs no application object. Waits while the holder answers "busy";
    // gives up when the holder answers nothing for unansweredLimitMs.
    Claim claim(const InstanceMessage::Request &request, int unansweredLimitMs = 10000);

    // One attempt at handing request to a running program, taking no lock
    // and leaving nothing behind: true once the program has accepted it.
    // For a start that would rather hand over than load everything a
    // running program needs; any other outcome leaves the decision to
    // claim().
    bool handOver(const InstanceMessage::Request &request, int waitMs);

    // Once the application object exists and this process holds the list:
    // starts answering later starts. Requests are kept until
    // startDelivering().
    bool listen();
    // While set, show requests are answered "busy" and one-click requests
    // are taken: this process is a one-click start that ends by itself.
    void setOneClickHolder(bool holder) { oneClickHolder = holder; }
    // Emits what arrived before and everything that arrives from now on.
    void startDelivering();

    // How long a peer may take over its one request.
    void setPeerTimeout(int milliseconds) { peerTimeoutMs = milliseconds; }

public slots:
    // Closes the socket and drops every unanswered peer, which then tries
    // again and finds the list free once this process has ended.
    void stopListening();

signals:
    void showRequested(const QByteArray &activationToken);
    void oneClickRequested();

private:
    enum class Reply { Accepted, Busy, None };
    Reply ask(const InstanceMessage::Request &request, int waitMs);
    void acceptPeer();
    void readPeer(QLocalSocket *peer);
    void answer(QLocalSocket *peer, const InstanceMessage::Request &request);
    void deliver(const InstanceMessage::Request &request);

    QString lockPath;
    QString socketPath;
    std::unique_ptr<QLockFile> lock;
    QLocalServer *server = nullptr;
    bool oneClickHolder = false;
    bool delivering = false;
    QList<InstanceMessage::Request> held;
    int peerTimeoutMs = 2000;
};
