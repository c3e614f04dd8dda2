#include "app/listtrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Free functions: a class only to give their texts a context.
struct ListTrust
{
    Q_DECLARE_TR_FUNCTIONS(ListTrust)
};

QString userName(uid_t uid)
{
    if (const passwd *pw = getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

QString modeText(mode_t mode)
{
    return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0'));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A path as a command line takes it: quoted only where the shell would
// otherwise split or expand it.
QString shellWord(const QString &path)
{
    static const QString plain = QStringLiteral("/._-+,:@%=");
    bool quote = path.isEmpty();
    for (const QChar c : path) {
        if (!c.isLetterOrNumber() && !plain.contains(c))
            quote = true;
    }
    if (!quote)
        return path;
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Whom the check is for.
struct User
{
    uid_t uid = 0;
    QString name;
    gid_t primaryGroup = 0;
    QString home;

    bool trustsOwner(uid_t owner) const { return owner == uid || owner == 0; }

    // A group that holds the user alone may write what the user writes.
    bool ownPrivateGroup(gid_t gid) const
    {
        if (gid != primaryGroup)
            return false;
        const group *gr = getgrgid(gid);
        return gr && QString::fromLocal8Bit(gr->gr_name) == name && (!gr->gr_mem || !gr->gr_mem[0]);
    }

    bool othersCanWrite(const struct stat &st) const
    {
        if (st.st_mode & S_IWOTH)
            return true;
        return (st.st_mode & S_IWGRP) && !ownPrivateGroup(st.st_gid);
    }
};

// The effective user as the checks see them. What the user database says
// is read once per thread, not for each of the many files a start checks,
// and again only for another effective user; the home folder is worked out
// each time, as HOME and where it leads may change.
User currentUser()
{
    struct Entry
    {
        uid_t uid;
        QString name;
        gid_t primaryGroup;
        QString home;
    };
    thread_local std::optional<Entry> entry;
    const uid_t uid = geteuid();
    if (!entry || entry->uid != uid) {
        const passwd *pw = getpwuid(uid);
        entry =
            Entry{uid, pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid),
                  pw ? pw->pw_gid : getegid(), pw ? QString::fromLocal8Bit(pw->pw_dir) : QString()};
    }
    User user;
    user.uid = uid;
    user.name = entry->name;
    user.primaryGroup = entry->primaryGroup;
    QString homeText = qEnvironmentVariable("HOME");
    if (homeText.isEmpty())
        homeText = entry->home;
    if (!homeText.isEmpty())
        user.home = QFileInfo(homeText).canonicalFilePath();
    return user;
}

TrustVerdict refusal(const QString &path, const QString &reason, const QString &fix)
{
    TrustVerdict verdict;
    verdict.trusted = false;
    verdict.path = path;
    verdict.reason = reason;
    verdict.fix = fix;
    return verdict;
}

QString runFix(const QString &command)
{
    return ListTrust::tr("If you trust it, run: %1").arg(command);
}

// The file itself, as its descriptor (or, where it could not be opened, its
// path) shows it.
TrustVerdict judgeFile(const User &user, const QString &path, const struct stat &st)
{
    if (S_ISDIR(st.st_mode)) {
        return refusal(
            path, ListTrust::tr("a folder is in its place"),
            ListTrust::tr("To start a new list, move it aside: %1")
                .arg(QStringLiteral("mv %1 %2")
                         .arg(shellWord(path), shellWord(path + QStringLiteral(".old")))));
    }
    if (!S_ISREG(st.st_mode)) {
        return refusal(
            path, ListTrust::tr("it is not a regular file"),
            ListTrust::tr("To start a new list, move it aside: %1")
                .arg(QStringLiteral("mv %1 %2")
                         .arg(shellWord(path), shellWord(path + QStringLiteral(".old")))));
    }
    if (!user.trustsOwner(st.st_uid)) {
        // Only a copy of one's own stands in for a file of someone else.
        const QString copy = path + QStringLiteral(".copy");
        return refusal(
            path, ListTrust::tr("it belongs to another user (%1)").arg(userName(st.st_uid)),
            runFix(QStringLiteral("cp %1 %2 && mv %2 %1").arg(shellWord(path), shellWord(copy))));
    }
    if (user.othersCanWrite(st)) {
        return refusal(
            path,
            ListTrust::tr("it can be changed by other users (mode %1)").arg(modeText(st.st_mode)),
            runFix(QStringLiteral("chmod go-w %1").arg(shellWord(path))));
    }
    return TrustVerdict();
}

// The folders from folder up to the home folder or /. entryOwner owns the
// entry that folder holds on the way to the file.
TrustVerdict judgeFolders(const User &user, const QString &path, const QString &folder,
                          uid_t entryOwner)
{
    QString dir = QFileInfo(folder).canonicalFilePath();
    // A folder that is not there holds no file to judge; saving into it fails
    // on its own.
    if (dir.isEmpty())
        return TrustVerdict();
    const bool inHome =
        !user.home.isEmpty() && (dir == user.home || dir.startsWith(user.home + QLatin1Char('/')) ||
                                 user.home == QLatin1String("/"));
    for (;;) {
        struct stat st
        {
        };
        if (::stat(encoded(dir).constData(), &st) != 0)
            return TrustVerdict();
        if (!user.trustsOwner(st.st_uid)) {
            return refusal(path,
                           ListTrust::tr("its folder %1 belongs to another user (%2)")
                               .arg(dir, userName(st.st_uid)),
                           ListTrust::tr("Keep the list in a folder of your own."));
        }
        if (user.othersCanWrite(st)) {
            // In a sticky folder others may add files but not replace
            // ours.
            const bool sticky = st.st_mode & S_ISVTX;
            if (!(sticky && user.trustsOwner(entryOwner))) {
                QString command = QStringLiteral("chmod go-w %1").arg(shellWord(dir));
                if (!sticky && entryOwner == user.uid)
                    command +=
                        ListTrust::tr(" (or, to keep it shared, chmod +t %1)").arg(shellWord(dir));
                return refusal(
                    path,
                    ListTrust::tr("its folder %1 can be changed by other users (mode %2)")
                        .arg(dir, modeText(st.st_mode)),
                    runFix(command));
            }
        }
        if ((inHome && dir == user.home) || dir == QLatin1String("/"))
            return TrustVerdict();
        entryOwner = st.st_uid;
        dir = QFileInfo(dir).path();
    }
}

} // namespace

QString TrustVerdict::message() const
{
    if (trusted)
        return QString();
    return QCoreApplication::translate("ListTrust", "Tessaldrin will not use %1: %2. %3")
        .arg(QDir::toNativeSeparators(path), reason, fix);
}

TrustedFile::TrustedFile(TrustedFile &&other) noexcept
    : verdict(std::move(other.verdict))
    , fd(other.fd)
    , openError(other.openError)
    , link(other.link)
    , size(other.size)
{
    other.fd = -1;
}

TrustedFile::~TrustedFile()
{
    if (fd >= 0)
        ::close(fd);
}

int TrustedFile::take()
{
    const int taken = fd;
    fd = -1;
    return taken;
}

TrustedFile openTrusted(const QString &givenPath)
{
    const User user = currentUser();
    const QString path = QFileInfo(givenPath).absoluteFilePath();
    const QString folder = QFileInfo(path).path();
    TrustedFile result;

    struct stat entry
    {
    };
    if (::lstat(encoded(path).constData(), &entry) != 0) {
        result.openError = errno;
        // A new list is made here: its folders must keep others out of it.
        result.verdict = judgeFolders(user, path, folder, user.uid);
        return result;
    }

    result.link = S_ISLNK(entry.st_mode);
    if (result.link && !user.trustsOwner(entry.st_uid)) {
        result.verdict = refusal(
            path,
            ListTrust::tr("it is a link made by another user (%1)").arg(userName(entry.st_uid)),
            ListTrust::tr("If you did not expect it, remove it: %1")
                .arg(QStringLiteral("rm %1").arg(shellWord(path))));
        return result;
    }
    // The folder holding the path first: it decides what the name means.
    result.verdict = judgeFolders(user, path, folder, entry.st_uid);
    if (!result.verdict.trusted)
        return result;

    // Not blocking: a FIFO put in its place is told apart, not waited for. A
    // name that turned into a link since lstat is not followed.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (result.link ? 0 : O_NOFOLLOW);
    const int fd = ::open(encoded(path).constData(), flags);
    struct stat st
    {
    };
    if (fd < 0) {
        result.openError = errno;
        if (result.openError == ELOOP) {
            result.verdict = refusal(path, ListTrust::tr("it changed into a link while being read"),
                                     ListTrust::tr("Start the program again."));
            return result;
        }
        // Not readable: still judged by what the path shows, so a list
        // of someone else is refused rather than called unreadable.
        if (::stat(encoded(path).constData(), &st) != 0) {
            if (result.link) {
                // A dangling link: the list is made where it points.
                const QString target = QFileInfo(path).symLinkTarget();
                result.verdict = judgeFolders(user, path, QFileInfo(target).path(), user.uid);
            }
            return result;
        }
    } else if (::fstat(fd, &st) != 0) {
        result.openError = errno;
        ::close(fd);
        return result;
    }

    result.verdict = judgeFile(user, path, st);
    if (result.verdict.trusted && result.link) {
        // The target's own folders, wherever the link leads.
        const QString target = QFileInfo(path).canonicalFilePath();
        if (!target.isEmpty())
            result.verdict = judgeFolders(user, path, QFileInfo(target).path(), st.st_uid);
    }
    if (fd >= 0) {
        if (result.verdict.trusted) {
            result.fd = fd;
            result.size = st.st_size;
        } else {
            ::close(fd);
        }
    }
    return result;
}

TrustVerdict checkTrust(const QString &path)
{
    return openTrusted(path).verdict;
}
