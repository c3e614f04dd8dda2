/*
 * Compares records by exact host string and port; inequality negates equality.
 */
#include "web/proxyrecord.h"

bool ProxyRecord::operator==(const ProxyRecord &other) const
{
    return host == other.host && port == other.port;
}

bool ProxyRecord::operator!=(const ProxyRecord &other) const
{
    return !(*this == other);
}
