#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Stands for the desktop's notification service on a test's own bus,
// records what it is sent and answers as the test asks: at once, late,
// never, or with a refusal. It answers from the thread it lives on, so the
// test's events must flow for any answer to leave.
class FakeNotifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    enum class Answer {
        AtOnce,
        // After answerDelayMs.
        Late,
        Never,
        Refusal,
    };

    struct Received
    {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
        // The caller's unique name on the bus.
        QString sender;
    };

    // Serves on connection (registered under the service's name until
    // withdraw()).
    bool serveOn(const QDBusConnection &connection);
    // The bus then has no such service: a call is refused by the bus itself.
    void withdraw();
    // Back on the bus, answering at once, nothing recorded.
    bool reset();

    Answer answer = Answer::AtOnce;
    int answerDelayMs = 0;
    QList<Received> received;
    // Answers sent later than the call (Late).
    int lateAnswersSent = 0;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

private:
    QString connectionName;
    bool registered = false;
    // Late answers of an earlier test go out but are not counted.
    int generation = 0;
    // Calls left without an answer (Never), kept so that the bus sees the
    // caller's own time-out rather than a dropped call.
    QList<QDBusMessage> unanswered;
};
