#pragma once

#include "web/proxyrecord.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>

// What the last fetch brought back, plus the browsing state (user agent,
// last URL, cookies, proxy) that carries over to the next fetch. A caller
// may preset that state before handing the result to a Webfetch.
class WebfetchResult : public QObject
{
    Q_OBJECT

public:
    WebfetchResult();

    // Content-Length of the response; 0 when there was none.
    qint32 contentLength = 0;
    QString contentType;
    // Set by the last response; offered to the next request.
    QList<QNetworkCookie> cookies;
    ProxyRecord proxy;
    // Names only, in the order the network layer lists them.
    QList<QByteArray> headers;
    // 0 when no HTTP response arrived.
    qint32 statusCode = 0;
    // The URL last requested; after redirects, the last one followed.
    QUrl url;
    // Milliseconds from sending the request to the first response data.
    qint32 responseTime = 0;
    // The body; character references decoded for text, rss and xml types.
    QByteArray content;
    QString userAgent = QStringLiteral("Mozilla/5.0");
};
