#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The update server's version list, read without any dialog.

// One record "APP-<name> VER-<version> LNK-<link>>" of the version list.
struct VersionRecord
{
    QString version;
    QString link;
};

// The records of the version list (Latin-1, up to its first zero byte) whose
// name field is exactly name, in list order. Each field ends at the first
// occurrence of the next marker and none is empty.
QList<VersionRecord> findVersionRecords(const QByteArray &list, const QString &name);

// Compares up to four dot-separated numeric components.
bool isNewerVersion(const QString &candidate, const QString &current);
