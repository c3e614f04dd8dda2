// Feeds arbitrary bytes to the update checker's scan of a version list. The
// first line is the application's name, the second the current version, the
// rest the list. The records found must be exactly those a plain search for
// the markers finds, and comparing their versions must behave as an order:
// never newer than itself, never newer both ways, and newer than newer is
// newer.

#include "web/versionlist.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

using Records = QList<VersionRecord>;

// The same records found without a pattern: a field is the shortest
// non-empty text up to the next marker, so it ends at the first marker after
// its first character; and where one marker is missing, no later record can
// be complete either.
Records markerScan(const QByteArray &list, const QString &name)
{
    const qsizetype zero = list.indexOf('\0');
    const QString text = QString::fromLatin1(zero < 0 ? list : list.left(zero));
    const QLatin1String app("APP-");
    const QLatin1String ver(" VER-");
    const QLatin1String lnk(" LNK-");
    Records records;
    qsizetype position = 0;
    for (;;) {
        const qsizetype start = text.indexOf(app, position);
        const qsizetype versionMarker = start < 0 ? -1 : text.indexOf(ver, start + app.size() + 1);
        const qsizetype linkMarker =
            versionMarker < 0 ? -1 : text.indexOf(lnk, versionMarker + ver.size() + 1);
        const qsizetype end =
            linkMarker < 0 ? -1 : text.indexOf(QLatin1Char('>'), linkMarker + lnk.size() + 1);
        if (end < 0)
            return records;
        position = end + 1;
        if (text.mid(start + app.size(), versionMarker - start - app.size()) != name)
            continue;
        const qsizetype versionStart = versionMarker + ver.size();
        const qsizetype linkStart = linkMarker + lnk.size();
        records.append({text.mid(versionStart, linkMarker - versionStart),
                        text.mid(linkStart, end - linkStart)});
    }
}

QByteArray takeLine(QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0)
        return std::exchange(bytes, QByteArray());
    const QByteArray line = bytes.left(end);
    bytes.remove(0, end + 1);
    return line;
}

void checkOrder(const QString &a, const QString &b)
{
    if (isNewerVersion(a, a) || (isNewerVersion(a, b) && isNewerVersion(b, a)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray list(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString name = QString::fromLatin1(takeLine(list)).trimmed();
    const QString current = QString::fromLatin1(takeLine(list)).trimmed();

    const Records records = findVersionRecords(list, name);
    const Records expected = markerScan(list, name);
    if (records.size() != expected.size())
        std::abort();
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records.at(i).version != expected.at(i).version ||
            records.at(i).link != expected.at(i).link)
            std::abort();
    }

    QString previous = current;
    for (const VersionRecord &record : records) {
        if (record.version.isEmpty() || record.link.isEmpty())
            std::abort();
        checkOrder(record.version, current);
        checkOrder(record.version, previous);
        if (isNewerVersion(record.version, previous) && isNewerVersion(previous, current) &&
            !isNewerVersion(record.version, current))
            std::abort();
        previous = record.version;
    }
    return 0;
}
