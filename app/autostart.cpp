#include "app/autostart.h"

#include "app/filewriting.h"
#include "app/instancekey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Autostart {

namespace {

// Seconds the desktop waits before starting the entry, so that the panel
// usually comes first; a later panel is waited for anyway.
constexpr int LoginDelaySeconds = 5;

QString tr(const char *text)
{
    return QCoreApplication::translate("Autostart", text);
}

QString configHome()
{
    // Relative values are to be ignored, as the base directory rules say.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// A value of type string: backslash, and a leading space, escaped.
QString escapedValue(const QString &value)
{
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    if (escaped.startsWith(u' '))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    // Readers may drop white space at the end of a line: escaped, it stays.
    qsizetype end = escaped.size();
    while (end > 0 && (escaped.at(end - 1) == u' ' || escaped.at(end - 1) == u'\t'))
        --end;
    QString tail;
    for (const QChar c : QStringView(escaped).sliced(end))
        tail += c == u' ' ? QStringLiteral("\\s") : QStringLiteral("\\t");
    return escaped.left(end) + tail;
}

// One argument of Exec: quoted where the shell-like rules need it, with
// '%' doubled so that it is not read as a field code.
QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || reserved.contains(c);
    QString text = argument;
    if (quote) {
        QString inner;
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                inner += u'\\';
            inner += c;
        }
        text = u'"' + inner + u'"';
    }
    text.replace(u'%', QStringLiteral("%%"));
    // The string escape applies on top of the quoting.
    return text.replace(u'\\', QStringLiteral("\\\\"));
}

// The keys of the [Desktop Entry] group, as the desktop reads them.
QHash<QString, QString> entryKeys(const QByteArray &text)
{
    QHash<QString, QString> keys;
    bool inEntry = false;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntry || line.startsWith(u'#') || equals < 0)
            continue;
        keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

// A value of type string as the desktop reads it.
QString unescapedValue(const QString &value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) != u'\\' || i + 1 == value.size()) {
            text += value.at(i);
            continue;
        }
        switch (value.at(++i).unicode()) {
        case 's':
            text += u' ';
            break;
        case 'n':
            text += u'\n';
            break;
        case 't':
            text += u'\t';
            break;
        case 'r':
            text += u'\r';
            break;
        default:
            text += value.at(i);
        }
    }
    return text;
}

} // namespace

QString entryPath(const QString &listPath)
{
    const std::string key = InstanceKey::keyFor(QFile::encodeName(listPath).toStdString());
    return configHome() + QStringLiteral("/autostart/") + QString::fromStdString(key) +
           QStringLiteral(".desktop");
}

QString commandPath()
{
    const QDir own(QCoreApplication::applicationDirPath());
    for (const char *relative : {TESSALDRIN_FRONT_FROM_GUI, TESSALDRIN_FRONT_FROM_BUILT_GUI}) {
        const QFileInfo front(QDir::cleanPath(own.filePath(QString::fromUtf8(relative))));
        if (front.isFile() && front.isExecutable())
            return front.filePath();
    }
    return QCoreApplication::applicationFilePath();
}

QByteArray entryText(const QString &command, const QString &folder, bool oneClick)
{
    QString exec = execArgument(command) + u' ' + QString::fromLatin1(HiddenSwitch);
    if (oneClick)
        exec += QStringLiteral(" -oneclick");
    QStringList lines = {
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=Tessaldrin"),
        QStringLiteral("Comment=") +
            escapedValue(tr("Starts Tessaldrin in the tray with the list in %1").arg(folder)),
        QStringLiteral("Icon=tessaldrin"),
        QStringLiteral("Exec=") + exec,
        QStringLiteral("Path=") + escapedValue(folder),
        QStringLiteral("Terminal=false"),
        QStringLiteral("X-GNOME-Autostart-Delay=%1").arg(LoginDelaySeconds),
        QStringLiteral("X-KDE-autostart-after=panel"),
        QStringLiteral("X-LXQt-Need-Tray=true"),
    };
    return lines.join(u'\n').toUtf8() + '\n';
}

State read(const QString &listPath)
{
    State state;
    QFile file(entryPath(listPath));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return state;
    const QHash<QString, QString> keys = entryKeys(file.read(64 * 1024));
    // Switched off in the desktop's own settings, it does not start.
    if (keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
        keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false") ||
        !keys.contains(QStringLiteral("Exec")))
        return state;
    state.atLogin = true;
    state.oneClick = keys.value(QStringLiteral("Exec"))
                         .split(u' ', Qt::SkipEmptyParts)
                         .contains(QStringLiteral("-oneclick"));
    return state;
}

bool enable(const QString &listPath, bool oneClick, QString *error)
{
    const QString folder = QFileInfo(listPath).absolutePath();
    const QString command = commandPath();
    // A line break cannot be told apart from the entry's next line.
    if (hasControlCharacter(folder) || hasControlCharacter(command)) {
        *error = tr("the name of %1 holds a control character, which a start at login cannot "
                    "carry; move the list to a folder with a plain name")
                     .arg(folder);
        return false;
    }
    const QString path = entryPath(listPath);
    const QString autostartFolder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(autostartFolder)) {
        *error = tr("the folder %1 could not be made").arg(autostartFolder);
        return false;
    }
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
        *error = tr("%1 is a folder").arg(path);
        return false;
    }
    // Hidden while written: the desktop reads only names ending in .desktop.
    // A link in the entry's place is replaced, never written through.
    const FileWriting::Outcome written =
        FileWriting::replace(path, entryText(command, folder, oneClick));
    if (!written.written) {
        *error = FileWriting::systemError(written.error);
        return false;
    }
    return true;
}

bool disable(const QString &listPath, QString *error)
{
    const QString path = entryPath(listPath);
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink())
        return true;
    if (entry.isDir() && !entry.isSymLink()) {
        *error = tr("%1 is a folder").arg(path);
        return false;
    }
    // unlink(): a link goes, whatever it points to stays.
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        *error = FileWriting::systemError(errno);
        return false;
    }
    return true;
}

namespace {

// The value of key in the [Desktop Entry] group as written: only the white
// space after the '=' is dropped, so that a folder whose name ends in a
// space is not taken for the one without it.
std::optional<QString> exactValue(const QByteArray &text, const QByteArray &key)
{
    bool inEntry = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inEntry || equals < 0 || line.left(equals).trimmed() != key)
            continue;
        qsizetype start = equals + 1;
        while (start < line.size() && (line.at(start) == ' ' || line.at(start) == '\t'))
            ++start;
        return unescapedValue(QString::fromUtf8(line.mid(start)));
    }
    return std::nullopt;
}

// The start of an entry at path: a regular file of this user's, opened
// without waiting on a FIFO or following a link; empty otherwise.
QByteArray entryStart(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes;
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()) {
        bytes.resize(64 * 1024);
        const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
        bytes.truncate(got < 0 ? 0 : got);
    }
    ::close(fd);
    return bytes;
}

} // namespace

void followList(const QString &listPath)
{
    const QString own = entryPath(listPath);
    const QString folder = QFileInfo(listPath).absolutePath();
    const QDir autostart(QFileInfo(own).absolutePath());
    // Only names this program gives: "tessaldrin-<uid>-" and 16 digits.
    const QRegularExpression ours(
        QStringLiteral("^tessaldrin-%1-[0-9a-f]{16}\\.desktop$").arg(::getuid()));
    QStringList found;
    for (const QFileInfo &entry :
         autostart.entryInfoList({QStringLiteral("tessaldrin-*.desktop")},
                                 QDir::Files | QDir::Hidden | QDir::System, QDir::Time)) {
        if (entry.absoluteFilePath() == own || !ours.match(entry.fileName()).hasMatch())
            continue;
        if (exactValue(entryStart(entry.absoluteFilePath()), "Path") == folder)
            found << entry.absoluteFilePath();
    }
    if (found.isEmpty())
        return;
    struct stat ownInfo
    {
    };
    if (::lstat(QFile::encodeName(own).constData(), &ownInfo) != 0) {
        // The newest one is what the user chose last. Left as they are
        // when it cannot take the list's name: better started twice than
        // not at all.
        if (::rename(QFile::encodeName(found.first()).constData(),
                     QFile::encodeName(own).constData()) != 0)
            return;
        found.removeFirst();
    } else if (!S_ISREG(ownInfo.st_mode)) {
        // The list's own name is taken by something that does not start
        // it: the others are what starts it now.
        return;
    }
    for (const QString &stale : found)
        ::unlink(QFile::encodeName(stale).constData());
}

} // namespace Autostart
