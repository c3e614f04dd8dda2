#pragma once

#include "web/proxyrecord.h"
#include "web/webfetchpostdata.h"
#include "web/webfetchresult.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QEventLoop;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

// A synchronous, browser-like HTTP client. fetch() sends one request and
// returns only when the response is complete, has stalled or has timed out,
// waiting in a local event loop meanwhile. It sends fixed browser headers,
// the previous URL as referer and the previous response's cookies, follows
// up to two redirects itself and decodes character references in text.
// Everything that came back is in the result, which the client owns.
class Webfetch : public QObject
{
    Q_OBJECT

public:
    // Takes over result and starts from the browsing state preset in it.
    Webfetch(const QUrl &url, WebfetchResult *result);
    Webfetch(const QString &url, WebfetchResult *result);
    ~Webfetch() override;

    void setUrl(const QString &url);
    void setUrl(const QUrl &url);
    QUrl url() const;
    void setUserAgent(const QString &userAgent);
    // For the next fetch only.
    void setReferer(const QString &referer);
    // How long to wait for the first sign of a response.
    void setTimeout(int milliseconds);
    void setProxy(const ProxyRecord &proxy);
    // Makes the next fetch a weblogUpdates.ping XML-RPC call.
    void setPing(const QString &name, const QString &url);

    // The longest silence allowed between two arrivals of data once the
    // response has begun (10 seconds unless set).
    void setStallInterval(int milliseconds);
    // Limits for servers that never stop sending, off (0) unless set. A body
    // of more than maxBodySize bytes, or a fetch (redirects included) that
    // lasts longer than deadline milliseconds, is given up: the reply is
    // closed and the result reports status 0 and no content.
    void setMaxBodySize(qint64 bytes);
    void setDeadline(int milliseconds);

    // Everything that came back is in the result; statusCode tells success.
    void fetch();

    // What a text response's body becomes: decodeHtmlEntities
    // (web/htmlentities.h).
    static QByteArray decodeEntities(const QByteArray &content);

    // Form fields and files for the next fetch, which then is a POST.
    WebfetchPostData postData;

private slots:
    void catchResponseTime();

private:
    // How far a response came.
    enum class ResponseState {
        // The transfer failed or a limit made it give up: no status, no body.
        Failed,
        // Still running when the time ran out: its status, but no body.
        Unfinished,
        Complete,
    };

    // One request and its response; false when the transfer failed or a
    // limit made it give up.
    bool fetchOnce();
    // A fresh request for the current URL, with the browser's headers and
    // the cookies and referer the browsing state carries.
    void buildRequest();
    // Forgets the previous response, keeping the browsing state.
    void clearResponse();
    void applyProxy();
    // A GET, or a POST of the ping or the form fields.
    void sendRequest();
    // Waits for the sent request's response and stops its transfer when
    // the wait ended first.
    ResponseState awaitResponse();
    // Waits as fetch() promises; false when a limit was reached.
    bool waitForReply(QEventLoop &loop);
    // ms, or less when the deadline comes first; bound tells which.
    qint64 withinDeadline(qint64 ms, bool *bound) const;
    // Runs the loop until data arrives (arrived is set), the reply ends or
    // ms have passed; true when the time ran out.
    bool runUntilArrival(QEventLoop &loop, QTimer &waitTimer, const bool &arrived, qint64 ms);
    bool overBodyLimit() const;
    // Ping, form fields and referer count for one fetch, whatever its end.
    void consumeOneShotInputs();
    void storeResponse(ResponseState state);
    void decodeTextContent();
    // Moves on to the redirect target, when there is one to follow.
    bool followRedirect();

    std::unique_ptr<WebfetchResult> result;
    QUrl currentUrl;
    // Declared before request and reply, so the replies it made are gone
    // before it is.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkRequest> request;
    std::unique_ptr<QNetworkReply> reply;
    QString userAgent;
    QString referer;
    ProxyRecord proxy;
    qint32 timeout = 30000;
    qint32 maxRedirects = 2;
    qint32 redirectCount = 0;
    QString pingName;
    QString pingUrl;
    QElapsedTimer responseTimer;
    qint32 stallInterval = 10000;
    qint64 maxBodySize = 0;
    qint32 deadline = 0;
    QElapsedTimer deadlineClock;
};
