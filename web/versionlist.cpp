/*
 * Extracts version records from the downloaded list and compares dotted version numbers. The
 * search walks the text once from front to back and keeps records whose name matches exactly, case
 * included; the comparison works on its own and finds equal versions not newer.
 */
#include "web/versionlist.h"

#include <QRegularExpression>
#include <QStringList>

QList<VersionRecord> findVersionRecords(const QByteArray &list, const QString &name)
{
    const qsizetype zero = list.indexOf('\0');
    const QString text = QString::fromLatin1(zero < 0 ? list : list.left(zero));

    // Each field ends at the first occurrence of the next marker, even
    // across line breaks.
    static const QRegularExpression record(QStringLiteral("APP-(.+?) VER-(.+?) LNK-(.+?)>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QList<VersionRecord> records;
    qsizetype position = 0;
    for (;;) {
        const QRegularExpressionMatch match = record.match(text, position);
        if (!match.hasMatch())
            return records;
        // A match is never empty, so continuing from its end moves forward and the loop ends.
        position = match.capturedEnd();
        if (match.captured(1) == name)
            records.append({match.captured(2), match.captured(3)});
    }
}

bool isNewerVersion(const QString &candidate, const QString &current)
{
    const QStringList candidateParts = candidate.split(QLatin1Char('.'));
    const QStringList currentParts = current.split(QLatin1Char('.'));
    // Missing, empty and non-numeric components all count as 0.
    for (int i = 0; i < 4; ++i) {
        // For "1.10" against "1.9" the first components tie, then 10 beats 9 as numbers; compared
        // as text, "1.9" would win.
        const int candidateComponent = candidateParts.value(i).toInt();
        const int currentComponent = currentParts.value(i).toInt();
        if (candidateComponent != currentComponent)
            return candidateComponent > currentComponent;
    }
    return false;
}
