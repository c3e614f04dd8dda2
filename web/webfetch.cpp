#include "web/webfetch.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

namespace {
// Failures of the connection or of the protocol, as opposed to an HTTP
// status that Qt also reports as an error (404, 500, ...).
bool isTransferError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code > 0 && code < 100) || (code >= 300 && code < 400);
}

QByteArray upToFirstZero(const QByteArray &bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}
} // namespace

Webfetch::Webfetch(const QUrl &url, WebfetchResult *result)
    : result(result)
    , currentUrl(url)
    , userAgent(result->userAgent)
    , referer(result->url.toString())
    , proxy(result->proxy)
{
    // Qt would follow redirects on its own and take a proxy from http_proxy
    // in the environment; this client does the one and uses only the proxy
    // it is given.
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager.setProxy(QNetworkProxy::NoProxy);
}

Webfetch::Webfetch(const QString &url, WebfetchResult *result)
    : Webfetch(QUrl(url), result)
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

void Webfetch::setUserAgent(const QString &userAgent)
{
    this->userAgent = userAgent;
}

void Webfetch::setReferer(const QString &referer)
{
    this->referer = referer;
}

void Webfetch::setTimeout(int milliseconds)
{
    timeout = milliseconds;
}

void Webfetch::setProxy(const ProxyRecord &proxy)
{
    this->proxy = proxy;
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
    request = std::make_unique<QNetworkRequest>(currentUrl);
    request->setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::ManualRedirectPolicy);

    result->contentLength = 0;
    result->contentType.clear();
    result->headers.clear();
    result->statusCode = 0;
    result->content.clear();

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

    if (proxy != ProxyRecord()) {
        manager.setProxy(QNetworkProxy(QNetworkProxy::ProxyType(proxy.type), proxy.host,
                                       quint16(proxy.port), proxy.user, proxy.password));
    }

    QEventLoop loop(this);
    QTimer waitTimer;
    waitTimer.setSingleShot(true);
    connect(&waitTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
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

    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(reply.get(), &QNetworkReply::readyRead, &loop, &QEventLoop::quit);
    connect(reply.get(), &QNetworkReply::readyRead, this, &Webfetch::catchResponseTime);

    responseTimer.start();
    const bool withinLimits = waitForReply(loop, waitTimer);
    // Closing alone would leave the connection downloading in the background.
    const bool finished = reply->isFinished();
    if (!finished)
        reply->abort();
    // A transfer that broke off (say, closed before the promised length) is
    // no response at all, rather than a successful one with part of a body.
    const bool usable = withinLimits && !(finished && isTransferError(reply->error()));

    pingName.clear();
    pingUrl.clear();
    referer.clear();
    postData = WebfetchPostData();

    result->cookies = QNetworkCookie::parseCookies(reply->rawHeader("Set-Cookie"));
    result->contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toInt();
    result->statusCode =
        usable ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    result->contentType = QString::fromLatin1(reply->rawHeader("Content-Type"));
    result->headers = reply->rawHeaderList();
    result->url = currentUrl;
    result->userAgent = userAgent;
    result->proxy = proxy;
    if (usable && finished)
        result->content = reply->readAll();

    const QString &type = result->contentType;
    if (type.startsWith(QLatin1String("text"), Qt::CaseInsensitive) ||
        type.contains(QLatin1String("rss"), Qt::CaseInsensitive) ||
        type.contains(QLatin1String("xml"), Qt::CaseInsensitive)) {
        decodeEntities();
    }
    return usable;
}

bool Webfetch::waitForReply(QEventLoop &loop, QTimer &waitTimer)
{
    bool deadlineBound = false;
    // Runs the loop until data arrives, the reply ends or ms pass; true
    // when the time ran out.
    auto wait = [&](int ms) {
        deadlineBound = false;
        if (deadline > 0) {
            const qint64 left = qMax<qint64>(0, deadline - deadlineClock.elapsed());
            if (left < ms) {
                ms = int(left);
                deadlineBound = true;
            }
        }
        waitTimer.start(ms);
        if (!reply->isFinished())
            loop.exec();
        const bool ranOut = !waitTimer.isActive();
        waitTimer.stop();
        return ranOut;
    };
    auto overSize = [this] {
        return maxBodySize > 0 && reply->bytesAvailable() > maxBodySize;
    };

    bool ranOut = wait(timeout);
    while (!ranOut && !reply->isFinished() && !overSize())
        ranOut = wait(stallInterval);
    return !overSize() && !(ranOut && deadlineBound);
}

bool Webfetch::followRedirect()
{
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isEmpty() || redirectCount >= maxRedirects)
        return false;
    // A relative target keeps the scheme, host and port it came from.
    const QUrl next = currentUrl.resolved(target);
    // A server must not lead the client to local files or other schemes.
    const QString scheme = next.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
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

void Webfetch::decodeEntities()
{
    QString text = QString::fromLatin1(upToFirstZero(result->content));

    // A decoded "&" may start a new reference, so the search resumes where
    // the last one began.
    static const QRegularExpression numericReference(QStringLiteral("[&][#]([0-9]{1,3})[;]"));
    qsizetype position = 0;
    for (;;) {
        const QRegularExpressionMatch match = numericReference.match(text, position);
        if (!match.hasMatch())
            break;
        const QString digits = match.captured(1);
        const QChar character(digits.toInt() & 0xFF);
        text.replace(QLatin1String("&#") + digits + QLatin1Char(';'), QString(character));
        position = match.capturedStart();
    }

    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    result->content = text.toLatin1();
}
