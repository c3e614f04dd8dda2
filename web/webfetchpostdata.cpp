/*
 * Collects form fields and files, then turns them into the bytes and headers of one POST. Fields
 * and files wait in parallel lists until buildMultipart joins them, fields first, and empties the
 * lists. buildPing ignores those lists and writes an XML call from its arguments. Both builders
 * overwrite the same body, so data() returns whatever the latest one produced and must be called
 * after it.
 */
#include "web/webfetchpostdata.h"

#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QXmlStreamWriter>

#include <limits>

namespace {
const QByteArray crlf = QByteArrayLiteral("\r\n");

QByteArray quoted(const QString &text)
{
    return '"' + text.toLatin1() + '"';
}
} // namespace

void WebfetchPostData::addField(const QString &name, const QString &value)
{
    fieldNames.append(name);
    fieldValues.append(value);
}

void WebfetchPostData::addFile(const QString &fieldName, const QByteArray &data,
                               const QString &fileName, const QString &contentType)
{
    fileFieldNames.append(fieldName);
    fileData.append(data);
    fileNames.append(fileName);
    fileTypes.append(contentType);
}

bool WebfetchPostData::isEmpty() const
{
    return fieldNames.isEmpty() && fileFieldNames.isEmpty();
}

QByteArray WebfetchPostData::data() const
{
    return body;
}

void WebfetchPostData::buildMultipart(QNetworkRequest &request)
{
    // Draws of 12, 7 and 305 give "------127305"; each delimiter line then adds two more dashes in
    // front.
    QByteArray boundary = QByteArrayLiteral("------");
    for (int i = 0; i < 3; ++i)
        boundary += QByteArray::number(
            QRandomGenerator::global()->bounded(std::numeric_limits<qint32>::max()));
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);

    body.clear();
    // Every delimiter but the first ends the previous part's data line.
    int parts = 0;
    auto startPart = [&] {
        if (parts++ > 0)
            body += crlf;
        body += "--" + boundary + crlf;
    };
    for (int i = 0; i < fieldNames.size(); ++i) {
        startPart();
        body += "Content-Disposition: form-data; name=" + quoted(fieldNames.at(i)) + crlf;
        body += crlf;
        // value(i) yields an empty string if the index is out of range, where at(i) would assert.
        body += fieldValues.value(i).toLatin1();
    }
    for (int i = 0; i < fileFieldNames.size(); ++i) {
        startPart();
        body += "Content-Disposition: form-data; name=" + quoted(fileFieldNames.at(i)) +
                "; filename=" + quoted(fileNames.value(i)) + crlf;
        body += "Content-Type: " + fileTypes.value(i).toLatin1() + crlf;
        body += crlf;
        body += fileData.value(i);
    }
    // No further part follows to end the last data line, so the closing delimiter brings its own
    // line break.
    body += crlf + "--" + boundary + "--" + crlf;

    fieldNames.clear();
    fieldValues.clear();
    fileFieldNames.clear();
    fileNames.clear();
    fileTypes.clear();
    fileData.clear();
    // Counted in bytes, and only once the closing delimiter is in the body.
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));
}

void WebfetchPostData::buildPing(QNetworkRequest &request, const QString &name, const QString &url)
{
    body.clear();
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("methodCall"));
    xml.writeTextElement(QStringLiteral("methodName"), QStringLiteral("weblogUpdates.ping"));
    xml.writeStartElement(QStringLiteral("params"));
    // Parameters are positional: the name goes first, then the URL.
    for (const QString &value : {name, url}) {
        xml.writeStartElement(QStringLiteral("param"));
        // The writer escapes markup characters, so an ampersand in the URL keeps the XML well
        // formed.
        xml.writeTextElement(QStringLiteral("value"), value);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    request.setRawHeader("Content-Type", "text/xml");
}
