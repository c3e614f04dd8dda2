#pragma once

#include <QByteArray>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

class InstancePeer;

// What a later start of the program says to the program already running on
// the same list, and what it hears back. One request per connection, one
// line each way, so that a peer can be judged by a few hundred bytes:
//
//   "tessaldrin 2 <id> show\n", "tessaldrin 2 <id> show <token>\n" or
//   "tessaldrin 2 <id> oneclick\n"   answered by "ok\n" or "busy\n".
//
// The number is the version of this exchange; a running program drops a
// request of another version unanswered, like any other it cannot read. The
// id (app/instancekey.h) is the same every time one start asks, so a request
// asked twice is carried out once.
namespace InstanceMessage {

enum class Kind { Show, OneClick };

struct Request
{
    Kind kind = Kind::Show;
    // 32 lowercase hex digits, made once per start (or handed on by the
    // front through TESSALDRIN_REQUEST_ID).
    QByteArray id;
    // The desktop's startup-notification id (X11) or activation token
    // (Wayland) of the later start, so the window manager lets the running
    // program take the focus. Printable ASCII without spaces, or empty.
    QByteArray activationToken;

    bool operator==(const Request &other) const
    {
        return kind == other.kind && id == other.id && activationToken == other.activationToken;
    }
};

// What a start asks for: a one-click run when its command line holds the
// exact switch "-oneclick" (as QCoreApplication::arguments() would show it),
// else the window; with the token the desktop gave this start, and the id
// the front handed on in TESSALDRIN_REQUEST_ID when it is a sound one, else
// a new one.
Request requestFor(int argc, char *argv[]);

// A request never needs more; anything longer is not ours.
constexpr int MaxRequestBytes = 512;
constexpr int MaxTokenBytes = 400;

enum class Parse { Incomplete, Complete, Invalid };

// The line for request; empty when its id is not one or its token could
// not be sent as it is (too long, or with characters outside printable
// ASCII).
QByteArray encode(const Request &request);
// Reads what a peer has sent so far. Incomplete while it may still become a
// request, Invalid as soon as it cannot (bytes after the line included).
Parse decode(const QByteArray &received, Request *request);

// The running program has taken the request over.
inline const QByteArray Accepted = QByteArrayLiteral("ok\n");
// The list is held by a start that will end by itself (a one-click start,
// or a program that is closing): the asker waits until it has.
inline const QByteArray Busy = QByteArrayLiteral("busy\n");

} // namespace InstanceMessage

// Makes sure one list has one running program. A list is its settings file
// (app/instancekey.h) together with the user: the first start takes a lock
// file and answers a local socket, both in the user's private runtime
// folder; later starts hand their request to it and end. The lock, not the
// socket, decides who runs: two starts at the same instant cannot both take
// it, and one left by a killed program is seen to be stale and taken over.
class InstanceGuard : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        // This process holds the list and must start the program.
        Running,
        // The running program has taken the request over; end with 0.
        HandedOver,
        // No private runtime folder to meet in: start as if alone.
        Unguarded,
        // A program holds the list but did not answer in time; advice()
        // says what to do.
        NoAnswer,
        // Something that is not a lock file (a folder, a named pipe) sits
        // where the lock belongs: nothing can tell who holds the list, so
        // this start must not run. advice() says what to remove, and how.
        Obstructed,
        // The program holding the list answered "busy" for longer than the
        // caller would wait.
        StillBusy,
    };

    // What the running program answers to a request that it cannot carry
    // out now but that will be possible once this process has ended.
    enum class Busy {
        Never,
        // A one-click start: it ends by itself, and a window asked for
        // would go with it.
        ForShow,
        // Closing has begun: nothing handed over would be carried out.
        Always,
    };

    // listPath: the settings file this start would use.
    explicit InstanceGuard(const QString &listPath, QObject *parent = nullptr);
    ~InstanceGuard() override;

    // "tessaldrin-<uid>-<16 hex digits>"; the lock file and the socket are
    // this name with ".lock" and ".socket" in the runtime folder.
    static QString keyFor(const QString &listPath);
    // The session's runtime folder when only this user can write to it,
    // else a folder of the program's own in the user's cache folder; empty,
    // with the reason in *problem, when there is no private place at all.
    static QString privateRuntimeDirectory(QString *problem = nullptr);
    QString lockFilePath() const { return lockPath; }
    QString serverName() const { return socketPath; }
    // Why this guard is unguarded, when it is.
    QString problem() const { return unguardedReason; }
    // What the user can do once claim() has ended with NoAnswer or
    // Obstructed, in a whole sentence that names the list. A lock is only
    // ever said to be removable when the process it names is gone: removing
    // a live program's lock lets a second program start on its list.
    QString advice() const { return adviceText; }

    // Takes the list or hands request over, before anything costly is built.
    // Needs no application object and makes no Qt socket or timer, so it
    // may run before one exists. Waits while the holder answers "busy" for
    // at most what busyLimitMs gives (no limit when it gives a negative
    // value or is empty), asked only once a holder is busy; gives up when
    // the holder answers nothing for unansweredLimitMs.
    Claim claim(const InstanceMessage::Request &request, int unansweredLimitMs = 10000,
                const std::function<int()> &busyLimitMs = {});
    // A number would turn into an empty function, which sets no limit at all.
    Claim claim(const InstanceMessage::Request &request, int unansweredLimitMs,
                int busyLimitMs) = delete;

    // One attempt at handing request to a running program, taking no lock
    // and leaving nothing behind: true once the program has accepted it.
    bool handOver(const InstanceMessage::Request &request, int waitMs);

    // Once the application object exists and this process holds the list:
    // starts answering later starts. Requests are kept until
    // startDelivering().
    bool listen();
    void setBusy(Busy when) { busy = when; }
    // Emits what arrived before and everything that arrives from now on.
    void startDelivering();

    // How long a peer may take over its one request.
    void setPeerTimeout(int milliseconds) { peerTimeoutMs = milliseconds; }

    // The most connections kept at once; beyond it the one that has been
    // idle longest goes, never one with a complete request.
    static constexpr int MaxPeers = 64;
    // How many of the last carried-out ids are remembered.
    static constexpr int RememberedIds = 256;
    // A process of this user that floods the socket with connections must
    // not keep the window from answering: at most this many connections
    // are taken in per turn of the event loop, so that the window's own
    // events come in between...
    static constexpr int AcceptsPerTurn = 32;
    // ...and at most this many per second may wait for their request. Over
    // that, a connection whose request has not already arrived in full is
    // closed at once (its asker tries again); one that has is answered, so
    // that a real start still gets through a flood.
    static constexpr int WaitingPeersPerSecond = 200;

signals:
    // Emitted once, when a normal start first hears that the list is held
    // by a one-click start (or one that is closing) and begins to wait.
    void waitingForBusyHolder();

    void showRequested(const QByteArray &activationToken);
    void oneClickRequested();

public slots:
    // Closes the socket and drops every unanswered peer, which then tries
    // again and finds the list free once this process has ended.
    void stopListening();

private:
    enum class Reply { Accepted, Busy, None };
    Reply ask(const InstanceMessage::Request &request, int waitMs);
    bool takeOverBrokenLock();
    // Removes a link at the lock's place; says what to do about anything
    // else there that is not a plain file, without opening it.
    bool lockPlaceIsUsable();
    QString unansweredAdvice() const;
    bool withinBudget();
    bool acceptOne();
    void acceptPeers();
    void answer(InstancePeer *peer, const InstanceMessage::Request &request);
    void deliver(const InstanceMessage::Request &request);

    QString lockPath;
    QString socketPath;
    QString listFile;
    QString unguardedReason;
    QString adviceText;
    std::unique_ptr<QLockFile> lock;
    // The listening socket, and what its file was when made, so that only
    // that file is removed again.
    int listenFd = -1;
    dev_t socketDevice = 0;
    ino_t socketInode = 0;
    // Owns the notifier and the peers.
    QObject *listener = nullptr;
    Busy busy = Busy::Never;
    bool delivering = false;
    QList<InstanceMessage::Request> held;
    // Oldest first.
    QList<QByteArray> carriedOut;
    int peerTimeoutMs = 2000;
    // The current second of the connection budget, on the monotonic clock,
    // and the peers let wait in it.
    qint64 budgetSecond = -1;
    int budgetUsed = 0;
};
