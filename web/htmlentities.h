#pragma once

#include <QByteArray>

// What a text response's body becomes: cut at its first zero byte, the
// numeric character references of up to three digits decoded (a decoded "&"
// may begin the next one), then &lt; &gt; &amp; &quot; once each. Bytes are
// Latin-1 characters throughout.
QByteArray decodeHtmlEntities(const QByteArray &content);
