#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QNetworkRequest;

// The body of the next POST: form fields and files to send as
// multipart/form-data, or an XML-RPC ping. The builders write the body and
// the request headers that go with it.
struct WebfetchPostData
{
    QByteArray body;
    QStringList fieldNames;
    QStringList fieldValues;
    // One entry per file, at the same index in each list.
    QStringList fileFieldNames;
    QStringList fileNames;
    QStringList fileTypes;
    QList<QByteArray> fileData;

    void addField(const QString &name, const QString &value);
    void addFile(const QString &fieldName, const QByteArray &data, const QString &fileName,
                 const QString &contentType);
    // True when there is neither a form field nor a file.
    bool isEmpty() const;
    QByteArray data() const;

    // Builds a multipart/form-data body from the fields and files, which are
    // emptied, and sets the request's Content-Type and Content-Length.
    void buildMultipart(QNetworkRequest &request);
    // Builds a weblogUpdates.ping XML-RPC call and sets the Content-Type.
    void buildPing(QNetworkRequest &request, const QString &name, const QString &url);
};
