/*
 * Shell text is put together from the chosen fields, and the same object later parses what the
 * script recorded. The setters only store values, so they must come before writeTo(). That builds
 * either a block filling one file per call or a single printf appending a line, then adds the
 * extra shell. lines() reads the appended record and needs the same fields to know whether a time
 * stands first.
 */
#include "support/recordingscript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Single quotes keep every character as it is, but for the quote itself.
QByteArray quoted(const QString &text)
{
    // A quote in the text closes the string, adds an escaped quote and opens it again: it's
    // becomes 'it'\''s'.
    return '\'' + text.toUtf8().replace('\'', "'\\''") + '\'';
}

// Not passed through quoted(), so the shell expands these anew on each call; the double quotes
// keep a folder with spaces one word. %3N needs GNU date.
constexpr char Now[] = "\"$(date +%s%3N)\"";
constexpr char WorkingFolder[] = "\"$(pwd -P)\"";

} // namespace

RecordingScript::RecordingScript(const QString &record)
    : RecordingScript(record, false)
{}

RecordingScript::RecordingScript(const QString &recordTo, bool filePerCall)
    : target(recordTo)
    , perCall(filePerCall)
{}

RecordingScript RecordingScript::filePerCall(const QString &folder)
{
    return RecordingScript(folder, true);
}

RecordingScript &RecordingScript::recording(Fields recorded)
{
    // Replaces the whole set, so Arguments, the default, is dropped unless given again.
    fields = recorded;
    return *this;
}

RecordingScript &RecordingScript::named(const QString &scriptName)
{
    name = scriptName;
    return *this;
}

RecordingScript &RecordingScript::followedBy(const QByteArray &shell)
{
    after = shell;
    return *this;
}

QString RecordingScript::writeTo(const QString &path) const
{
    const QByteArray ownName = quoted(name.isEmpty() ? QFileInfo(path).fileName() : name);
    QByteArray script = "#!/bin/sh\n";
    if (perCall) {
        // Written beside and renamed, so that a call still running is not
        // read as one without its arguments.
        const QByteArray folder = quoted(target);
        // $$ is the shell's process id, so calls running at once write to different files.
        script += "tmp=" + folder + "/.$$.tmp\n{\n";
        if (fields & Time)
            script += QByteArray("  printf 'time=%s\\n' ") + Now + '\n';
        if (fields & Name)
            script += "  printf 'name=%s\\n' " + ownName + '\n';
        if (fields & Folder)
            script += QByteArray("  printf 'cwd=%s\\n' ") + WorkingFolder + '\n';
        if (fields & Arguments)
            script += "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n";
        script += "} > \"$tmp\" && mv \"$tmp\" " + folder + "/$$.txt\n";
    } else {
        QByteArrayList values;
        if (fields & Time)
            values.append(Now);
        if (fields & Name)
            values.append(ownName);
        if (fields & Folder)
            values.append(WorkingFolder);
        QByteArray format = QByteArrayList(values.size(), "%s").join(' ');
        if (fields & Arguments) {
            // Behind other fields, the separating space only where there are
            // arguments: a call without any leaves no trailing space.
            format += "%s";
            // With the arguments a and b, ${1+ $*} gives " a b"; with none it gives an empty word,
            // which the last %s prints as nothing. Time, Name and Arguments together make the
            // format "%s %s%s".
            values.append(values.isEmpty() ? "\"$*\"" : "\"${1+ $*}\"");
        }
        script += "printf '" + format + "\\n' " + values.join(' ') + " >> " + quoted(target) + '\n';
    }
    script += after;
    if (!after.isEmpty() && !after.endsWith('\n'))
        script += '\n';

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(script) != script.size() || !file.flush())
        return QString();
    // Closed before anything can run it: Linux refuses to execute a file that is open for writing.
    file.close();
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner))
        return QString();
    return path;
}

QList<RecordingScript::Line> RecordingScript::lines() const
{
    QList<Line> result;
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // Even an empty file splits into one row, so removeLast() has something to take.
    QList<QByteArray> rows = file.readAll().split('\n');
    // What follows the last line break is a line still being written.
    rows.removeLast();
    for (const QByteArray &row : std::as_const(rows)) {
        Line line;
        if (fields & Time) {
            // The row "1700 a b" gives atMs 1700 and the text "a b".
            const qsizetype space = row.indexOf(' ');
            line.atMs = row.left(space).toLongLong();
            line.text = space < 0 ? QString() : QString::fromUtf8(row.mid(space + 1)).trimmed();
        } else {
            line.text = QString::fromUtf8(row).trimmed();
        }
        result.append(line);
    }
    return result;
}

QStringList RecordingScript::texts() const
{
    QStringList result;
    for (const Line &line : lines())
        result.append(line.text);
    return result;
}
