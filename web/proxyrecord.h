#pragma once

#include <QString>

// The proxy a fetch client goes through, kept as plain values so that a
// caller can preset it in a result before the client exists. The default
// record means "no proxy of our own".
struct ProxyRecord
{
    QString host;
    qint32 port = 80;
    QString user;
    QString password;
    // A QNetworkProxy::ProxyType value; 4 is QNetworkProxy::HttpCachingProxy.
    qint32 type = 4;

    // Only where the proxy is counts; credentials and kind do not.
    bool operator==(const ProxyRecord &other) const;
    bool operator!=(const ProxyRecord &other) const;
};
