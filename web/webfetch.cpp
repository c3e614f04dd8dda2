#include "web/webfetch.h"

#include "web/htmlentities.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTimer>

namespace {
// Failures of the connection or of the protocol, as opposed to an HTTP
// status that Qt also reports as an error (404, 500, ...). Qt reports some
// complete answers (400, 418, statuses it does not know) with protocol error
// codes too; an answer that got as far as a status line and was not broken
// off by a protocol failure keeps its status and body.
bool isTransferError(const QNetworkReply &reply)
{
    const int code = int(reply.error());
    if (code > 0 && code < 100)
        return true;
    if (code < 300 || code >= 400)
        return false;
    const bool hasStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    return !hasStatus || reply.error() == QNetworkReply::ProtocolFailure;
}

// Whether a finished reply holds less body than its server announced. Qt
// can finish such a reply without an error when it notices the closed
// connection only after the last data, as if the close ended a body of
// unknown length. A chunked body's length is its chunks'; bodiless answers
// may announce the length of what they stand for. Compressed bodies arrive
// as they were sent (see buildRequest), so their length can be checked too.
bool endedShort(const QNetworkReply &reply)
{
    if (reply.hasRawHeader("Transfer-Encoding"))
        return false;
    bool announced = false;
    const qint64 length = reply.rawHeader("Content-Length").trimmed().toLongLong(&announced);
    if (!announced || length < 0)
        return false;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if ((status >= 100 && status < 200) || status == 204 || status == 304)
        return false;
    return reply.bytesAvailable() < length;
}

} // namespace

Webfetch::Webfetch(const QUrl &url, WebfetchResult *preset)
    : result(preset)
    , currentUrl(url)
    , userAgent(preset->userAgent)
    , referer(preset->url.toString())
    , proxy(preset->proxy)
{
    // Qt would follow redirects on its own and take a proxy from http_proxy
    // in the environment; this client does the one and uses only the proxy
    // it is given.
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager.setProxy(QNetworkProxy::NoProxy);
}

Webfetch::Webfetch(const QString &url, WebfetchResult *preset)
    : Webfetch(QUrl(url), preset)
{}

Webfetch::~Webfetch() = default;

void Webfetch::setUrl(const QString &url)
{
    currentUrl = QUrl(url);
}

void Webfetch::setUrl(const QUrl &url)
{
    currentUrl = url;
}

QUrl Webfetch::url() const
{
    return currentUrl;
}

void Webfetch::setUserAgent(const QString &agent)
{
    userAgent = agent;
}

void Webfetch::setReferer(const QString &address)
{
    referer = address;
}

void Webfetch::setTimeout(int milliseconds)
{
    timeout = milliseconds;
}

void Webfetch::setProxy(const ProxyRecord &record)
{
    proxy = record;
}

void Webfetch::setPing(const QString &name, const QString &url)
{
    pingName = name;
    pingUrl = url;
}

void Webfetch::setStallInterval(int milliseconds)
{
    stallInterval = milliseconds;
}

void Webfetch::setMaxBodySize(qint64 bytes)
{
    maxBodySize = bytes;
}

void Webfetch::setDeadline(int milliseconds)
{
    deadline = milliseconds;
}

void Webfetch::fetch()
{
    deadlineClock.start();
    while (fetchOnce() && followRedirect()) {
    }
    redirectCount = 0;
}

bool Webfetch::fetchOnce()
{
    reply.reset();
    clearResponse();
    buildRequest();
    applyProxy();
    sendRequest();
    const ResponseState state = awaitResponse();
    consumeOneShotInputs();
    storeResponse(state);
    decodeTextContent();
    return state != ResponseState::Failed;
}

void Webfetch::buildRequest()
{
    request = std::make_unique<QNetworkRequest>(currentUrl);
    request->setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::ManualRedirectPolicy);

    // Cookies without a domain of their own become cookies of this host.
    manager.cookieJar()->setCookiesFromUrl(result->cookies, currentUrl);

    request->setRawHeader("User-Agent", userAgent.toLatin1());
    if (!referer.isEmpty())
        request->setRawHeader("Referer", referer.toLatin1());
    else if (!result->url.isEmpty())
        request->setRawHeader("Referer", result->url.toString().toLatin1());
    request->setRawHeader("Pragma", "no-cache");
    request->setRawHeader(
        "Accept", "text/html,application/xhtml+xml,application/xml,image/jpeg;q=0.9,*/*;q=0.8");
    // Qt would ask for gzip or deflate and unpack the body itself, dropping
    // the announced length and taking a compressed body that was cut short
    // for a complete one. Asking for the body as it is keeps every cut
    // visible; a header set here also turns Qt's unpacking off.
    request->setRawHeader("Accept-Encoding", "identity");
}

void Webfetch::clearResponse()
{
    result->contentLength = 0;
    result->contentType.clear();
    result->headers.clear();
    result->statusCode = 0;
    result->content.clear();
}

void Webfetch::applyProxy()
{
    if (proxy != ProxyRecord()) {
        manager.setProxy(QNetworkProxy(QNetworkProxy::ProxyType(proxy.type), proxy.host,
                                       quint16(proxy.port), proxy.user, proxy.password));
    }
}

void Webfetch::sendRequest()
{
    responseTimer.invalidate();
    if (!pingName.isEmpty()) {
        postData.buildPing(*request, pingName, pingUrl);
        reply.reset(manager.post(*request, postData.data()));
    } else if (!postData.isEmpty()) {
        postData.buildMultipart(*request);
        reply.reset(manager.post(*request, postData.data()));
    } else {
        reply.reset(manager.get(*request));
    }
}

Webfetch::ResponseState Webfetch::awaitResponse()
{
    QEventLoop loop(this);
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(reply.get(), &QNetworkReply::readyRead, &loop, &QEventLoop::quit);
    connect(reply.get(), &QNetworkReply::readyRead, this, &Webfetch::catchResponseTime);

    responseTimer.start();
    const bool withinLimits = waitForReply(loop);
    // Closing alone would leave the connection downloading in the background.
    const bool finished = reply->isFinished();
    if (!finished)
        reply->abort();
    // A transfer that broke off (say, closed before the promised length) is
    // no response at all, rather than a successful one with part of a body.
    if (!withinLimits || (finished && (isTransferError(*reply) || endedShort(*reply))))
        return ResponseState::Failed;
    return finished ? ResponseState::Complete : ResponseState::Unfinished;
}

bool Webfetch::waitForReply(QEventLoop &loop)
{
    // A coarse timer may fire up to 5 % early; a precise one, checked
    // against the clock and armed again for what is left, never does.
    QTimer waitTimer;
    waitTimer.setSingleShot(true);
    waitTimer.setTimerType(Qt::PreciseTimer);
    connect(&waitTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool arrived = false;
    const auto noteArrival = [&arrived] {
        arrived = true;
    };
    const QMetaObject::Connection onData =
        connect(reply.get(), &QNetworkReply::readyRead, &loop, noteArrival);
    const QMetaObject::Connection onEnd =
        connect(reply.get(), &QNetworkReply::finished, &loop, noteArrival);
    const auto disconnectArrivals = qScopeGuard([&] {
        disconnect(onData);
        disconnect(onEnd);
    });

    bool deadlineBound = false;
    // True when the time ran out.
    auto wait = [&](qint64 ms) {
        ms = withinDeadline(ms, &deadlineBound);
        arrived = false;
        return runUntilArrival(loop, waitTimer, arrived, ms);
    };

    bool ranOut = wait(timeout);
    while (!ranOut && !reply->isFinished() && !overBodyLimit())
        ranOut = wait(stallInterval);
    return !overBodyLimit() && !(ranOut && deadlineBound);
}

qint64 Webfetch::withinDeadline(qint64 ms, bool *bound) const
{
    *bound = false;
    if (deadline > 0) {
        const qint64 left = qMax<qint64>(0, deadline - deadlineClock.elapsed());
        if (left < ms) {
            ms = left;
            *bound = true;
        }
    }
    return ms;
}

bool Webfetch::runUntilArrival(QEventLoop &loop, QTimer &waitTimer, const bool &arrived, qint64 ms)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (reply->isFinished() || arrived)
            return false;
        const qint64 leftNs = ms * 1000000 - waited.nsecsElapsed();
        if (leftNs <= 0)
            return true;
        waitTimer.start(int((leftNs + 999999) / 1000000));
        // Once the application has been told to exit, every new event loop
        // returns at once and nothing can arrive any more: give up as on a
        // time-out rather than spin.
        const bool exiting = loop.exec() < 0;
        waitTimer.stop();
        if (exiting && !arrived && !reply->isFinished())
            return true;
    }
}

bool Webfetch::overBodyLimit() const
{
    return maxBodySize > 0 && reply->bytesAvailable() > maxBodySize;
}

void Webfetch::consumeOneShotInputs()
{
    pingName.clear();
    pingUrl.clear();
    referer.clear();
    postData = WebfetchPostData();
}

void Webfetch::storeResponse(ResponseState state)
{
    result->cookies = QNetworkCookie::parseCookies(reply->rawHeader("Set-Cookie"));
    result->contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toInt();
    result->statusCode = state != ResponseState::Failed
                             ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                             : 0;
    result->contentType = QString::fromLatin1(reply->rawHeader("Content-Type"));
    result->headers = reply->rawHeaderList();
    result->url = currentUrl;
    result->userAgent = userAgent;
    result->proxy = proxy;
    if (state == ResponseState::Complete)
        result->content = reply->readAll();
}

void Webfetch::decodeTextContent()
{
    const QString &type = result->contentType;
    if (type.startsWith(QLatin1String("text"), Qt::CaseInsensitive) ||
        type.contains(QLatin1String("rss"), Qt::CaseInsensitive) ||
        type.contains(QLatin1String("xml"), Qt::CaseInsensitive)) {
        result->content = decodeEntities(result->content);
    }
}

bool Webfetch::followRedirect()
{
    QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isEmpty() || redirectCount >= maxRedirects)
        return false;
    // A target without a host stays on this server: a relative one keeps
    // the scheme, host and port it came from, and so does one that names
    // only this scheme ("http:/final", as lenient browsers read it). One
    // that names another scheme takes the host alone.
    const QString targetScheme = target.scheme().toLower();
    if (target.host().isEmpty() &&
        (targetScheme == QLatin1String("http") || targetScheme == QLatin1String("https"))) {
        if (targetScheme == currentUrl.scheme().toLower()) {
            target.setScheme(QString());
        } else {
            QString path = target.path();
            if (!path.startsWith(QLatin1Char('/')))
                path.prepend(QLatin1Char('/'));
            target.setPath(path);
            target.setHost(currentUrl.host());
        }
    }
    const QUrl next = currentUrl.resolved(target);
    // A server must not lead the client to local files or other schemes.
    const QString scheme = next.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (next.host().isEmpty())
        return false;
    referer = currentUrl.toString();
    currentUrl = next;
    ++redirectCount;
    return true;
}

void Webfetch::catchResponseTime()
{
    if (!responseTimer.isValid())
        return;
    result->responseTime = qint32(responseTimer.elapsed());
    responseTimer.invalidate();
}

QByteArray Webfetch::decodeEntities(const QByteArray &content)
{
    return decodeHtmlEntities(content);
}
