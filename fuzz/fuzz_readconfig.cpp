// Feeds arbitrary bytes to the configuration reader as if they were
// settings.tsdat. Whatever the bytes, reading must end, stay in bounds and
// give a list that writes back without trouble. The bounded text reader is
// also checked against QDataStream's own on the same bytes: both must give
// the same texts, stream status and position.

#include "app/config.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void compareTextReaders(const QByteArray &bytes)
{
    QBuffer ours(const_cast<QByteArray *>(&bytes));
    QBuffer qts(const_cast<QByteArray *>(&bytes));
    ours.open(QIODevice::ReadOnly);
    qts.open(QIODevice::ReadOnly);
    QDataStream a(&ours);
    QDataStream b(&qts);
    for (int i = 0; i < 64 && !qts.atEnd(); ++i) {
        QString x;
        QString y;
        readText(a, x);
        b >> y;
        if (x != y || x.isNull() != y.isNull() || a.status() != b.status() ||
            ours.pos() != qts.pos())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    compareTextReaders(bytes);

    QBuffer in(const_cast<QByteArray *>(&bytes));
    in.open(QIODevice::ReadOnly);
    QDataStream reader(&in);
    Configuration config;
    readConfig(reader, config);

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    QDataStream writer(&out);
    writeConfig(writer, config);
    return 0;
}
