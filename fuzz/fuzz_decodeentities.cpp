// Feeds arbitrary bytes to the fetch client's character-reference decoding
// as if they were a text response's body. The decoder must give exactly what
// the plain loop below gives: search, replace every occurrence of the
// reference found in the whole text, search again from where it began. That
// loop is the definition; the decoder only makes it fast.

#include "web/webfetch.h"

#include <QRegularExpression>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray plainDecode(const QByteArray &content)
{
    const qsizetype zero = content.indexOf('\0');
    QString text = QString::fromLatin1(zero < 0 ? content : content.left(zero));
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
    return text.toLatin1();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QByteArray decoded = Webfetch::decodeEntities(bytes);
    // Every replacement shortens the text.
    if (decoded.size() > bytes.size())
        std::abort();
    // The plain loop is quadratic in the worst case; beyond this size a
    // hostile input would spend the run's time in the reference instead.
    if (size <= 8 * 1024 && decoded != plainDecode(bytes))
        std::abort();
    return 0;
}
