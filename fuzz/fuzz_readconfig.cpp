// Feeds arbitrary bytes to the configuration reader as if they were
// settings.tsdat. Whatever the bytes, reading must end, stay in bounds and
// give a list that writes back without trouble.

#include "app/config.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QDataStream reader(&in);
    readConfig(reader);

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    QDataStream writer(&out);
    writeConfig(writer);
    resetConfig();
    return 0;
}
