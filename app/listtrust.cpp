#include "app/listtrust.h"

#include "app/filewriting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>
#include <QtEndian>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

QString groupName(gid_t gid)
{
    if (const group *gr = getgrgid(gid))
        return QString::fromLocal8Bit(gr->gr_name);
    return QString::number(gid);
}

// The access ACL of a file or folder, as the kernel keeps it in the
// system.posix_acl_access attribute: a version (2), then entries of a tag,
// the permission bits and, for named entries, the user or group id, all
// little-endian. Read without libacl, which would be one more library for
// the sake of one attribute.
struct Acl
{
    enum Tag : quint16 {
        UserObj = 0x01,
        NamedUser = 0x02,
        GroupObj = 0x04,
        NamedGroup = 0x08,
        Mask = 0x10,
        Other = 0x20,
    };
    struct Entry
    {
        quint16 tag;
        quint16 perm;
        quint32 id;
    };
    // No ACL: the mode bits tell everything.
    bool present = false;
    // Why it could not be read (EINVAL: a form not understood); 0 if it was.
    int error = 0;
    QVarLengthArray<Entry, 8> entries;

    // The permission bits of the entry with tag as it stands, before the
    // mask; -1 where there is none (which, for a group, reads as all).
    int permissions(quint16 tag) const
    {
        for (const Entry &entry : entries) {
            if (entry.tag == tag)
                return entry.perm;
        }
        return -1;
    }
    int mask() const
    {
        const int bits = permissions(Mask);
        return bits < 0 ? 07 : bits;
    }
};

// The ACL from the descriptor when there is one, so that what is judged is
// what is read, else from the path.
Acl readAcl(int fd, const QByteArray &path)
{
    static const char attribute[] = "system.posix_acl_access";
    auto get = [&](void *buffer, size_t size) {
        return fd >= 0 ? ::fgetxattr(fd, attribute, buffer, size)
                       : ::getxattr(path.constData(), attribute, buffer, size);
    };
    Acl acl;
    // Room for a dozen entries; a longer ACL says how long it is.
    QByteArray bytes(4 + 8 * 12, Qt::Uninitialized);
    ssize_t length = -1;
    for (int attempt = 0; attempt < 4; ++attempt) {
        length = get(bytes.data(), size_t(bytes.size()));
        if (length >= 0 || errno != ERANGE)
            break;
        const ssize_t needed = get(nullptr, 0);
        if (needed < 0)
            break;
        bytes.resize(qsizetype(needed) + 8 * 4);
    }
    if (length < 0) {
        // Not there, or a file system without extended attributes: no ACL.
        if (errno != ENODATA && errno != ENOTSUP)
            acl.error = errno;
        return acl;
    }
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    if (length < 4 || (length - 4) % 8 != 0 || qFromLittleEndian<quint32>(data) != 2) {
        acl.error = EINVAL;
        return acl;
    }
    acl.present = true;
    for (ssize_t at = 4; at < length; at += 8) {
        acl.entries.append({qFromLittleEndian<quint16>(data + at),
                            quint16(qFromLittleEndian<quint16>(data + at + 2) & 07),
                            qFromLittleEndian<quint32>(data + at + 4)});
    }
    return acl;
}

QString aclPermissionText(int bits)
{
    return QString(QLatin1Char(bits & 04 ? 'r' : '-')) + QLatin1Char(bits & 02 ? 'w' : '-') +
           QLatin1Char(bits & 01 ? 'x' : '-');
}

// Whether anyone but the user has the user's group as the primary group.
// The private group's member list does not show such accounts (useradd -g
// puts them in with no mention in the group), so every account is looked
// at.
enum class Sharing { Alone, Shared, Unknown };
struct GroupSharing
{
    Sharing sharing = Sharing::Unknown;
    QString account; // Shared: one account that shares the group
};

// The walk over the user database, once per thread and effective user: a
// start checks many files, and a directory service may be slow to list.
GroupSharing primaryGroupSharing(uid_t uid, gid_t gid)
{
    struct Entry
    {
        uid_t uid;
        gid_t gid;
        GroupSharing answer;
    };
    thread_local std::optional<Entry> entry;
    if (entry && entry->uid == uid && entry->gid == gid)
        return entry->answer;

    // The database's listing is one stream for the whole process.
    static std::mutex walking;
    const std::lock_guard<std::mutex> lock(walking);
    GroupSharing answer;
    bool seenSelf = false;
    bool failed = false;
    setpwent();
    for (;;) {
        errno = 0;
        const passwd *pw = getpwent();
        if (!pw) {
            failed = errno != 0 && errno != ENOENT;
            break;
        }
        // Another name for the same uid is the same user to the kernel.
        if (pw->pw_uid == uid) {
            seenSelf = true;
        } else if (pw->pw_gid == gid && answer.account.isEmpty()) {
            answer.account = QString::fromLocal8Bit(pw->pw_name);
        }
    }
    endpwent();
    // A listing that leaves out the user does not list everyone, as a
    // directory service with listing turned off does: nothing it leaves
    // out can be ruled out.
    if (!answer.account.isEmpty())
        answer.sharing = Sharing::Shared;
    else if (failed || !seenSelf)
        answer.sharing = Sharing::Unknown;
    else
        answer.sharing = Sharing::Alone;
    entry = Entry{uid, gid, answer};
    return answer;
}

// Who besides the user and root can change a file or folder.
struct Writers
{
    enum class Kind {
        None,
        Mode,          // by its mode bits
        SharedGroup,   // by its group, the user's own but primary group of another account
        UnknownGroup,  // by its group, the user's own, which may be shared unseen
        AclEntries,    // by named entries of its ACL
        AclUnreadable, // its ACL could not be read
    };
    Kind kind = Kind::None;
    QString group;          // SharedGroup, UnknownGroup
    QString account;        // SharedGroup: who shares the group
    QStringList entries;    // AclEntries: as getfacl shows them, e.g. user:mallory:rw-
    QStringList qualifiers; // AclEntries: as setfacl -x takes them, e.g. user:mallory
    int error = 0;          // AclUnreadable

    bool any() const { return kind != Kind::None; }
};

// Whom the check is for.
struct User
{
    uid_t uid = 0;
    QString name;
    gid_t primaryGroup = 0;
    QString home;

    bool trustsOwner(uid_t owner) const { return owner == uid || owner == 0; }

    // A group that holds the user alone may write what the user writes: the
    // user's primary group, named as the user, without members, and the
    // primary group of no other account.
    std::optional<GroupSharing> ownPrivateGroup(gid_t gid) const
    {
        if (gid != primaryGroup)
            return std::nullopt;
        const group *gr = getgrgid(gid);
        if (!gr || QString::fromLocal8Bit(gr->gr_name) != name || (gr->gr_mem && gr->gr_mem[0]))
            return std::nullopt;
        return primaryGroupSharing(uid, gid);
    }

    Writers othersWhoCanWrite(const struct stat &st, const Acl &acl) const
    {
        Writers writers;
        if (acl.error != 0) {
            writers.kind = Writers::Kind::AclUnreadable;
            writers.error = acl.error;
            return writers;
        }
        if (st.st_mode & S_IWOTH) {
            writers.kind = Writers::Kind::Mode;
            return writers;
        }
        // With an ACL the mode's group bits are its mask; what the owning
        // group may do is its own entry, within the mask.
        const bool groupWrites = acl.present
                                     ? (acl.permissions(Acl::GroupObj) & acl.mask() & 02) != 0
                                     : (st.st_mode & S_IWGRP) != 0;
        if (groupWrites) {
            const std::optional<GroupSharing> own = ownPrivateGroup(st.st_gid);
            if (!own) {
                writers.kind = Writers::Kind::Mode;
                return writers;
            }
            if (own->sharing != Sharing::Alone) {
                writers.kind = own->sharing == Sharing::Shared ? Writers::Kind::SharedGroup
                                                               : Writers::Kind::UnknownGroup;
                writers.group = groupName(st.st_gid);
                writers.account = own->account;
                return writers;
            }
        }
        for (const Acl::Entry &entry : acl.entries) {
            if (!(entry.perm & acl.mask() & 02))
                continue;
            QString qualifier;
            if (entry.tag == Acl::NamedUser && !trustsOwner(uid_t(entry.id))) {
                qualifier = QStringLiteral("user:") + userName(uid_t(entry.id));
            } else if (entry.tag == Acl::NamedGroup) {
                const std::optional<GroupSharing> own = ownPrivateGroup(gid_t(entry.id));
                if (!own || own->sharing != Sharing::Alone)
                    qualifier = QStringLiteral("group:") + groupName(gid_t(entry.id));
            }
            if (qualifier.isEmpty())
                continue;
            writers.kind = Writers::Kind::AclEntries;
            writers.entries.append(qualifier + QLatin1Char(':') + aclPermissionText(entry.perm));
            writers.qualifiers.append(qualifier);
        }
        return writers;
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

// Why a file that others can change is refused, in the user's words.
QString fileWritersReason(const Writers &writers, const struct stat &st)
{
    const QString mode = modeText(st.st_mode);
    switch (writers.kind) {
    case Writers::Kind::None:
    case Writers::Kind::Mode:
        break;
    case Writers::Kind::SharedGroup:
        return ListTrust::tr("it can be changed by other users (mode %1; its group %2 is also the "
                             "primary group of %3)")
            .arg(mode, writers.group, writers.account);
    case Writers::Kind::UnknownGroup:
        return ListTrust::tr("it can be changed by other users (mode %1) unless its group %2 is "
                             "yours alone, which cannot be told: the user database cannot be "
                             "listed")
            .arg(mode, writers.group);
    case Writers::Kind::AclEntries:
        return writers.entries.size() == 1
                   ? ListTrust::tr("it can be changed by other users (ACL entry %1)")
                         .arg(writers.entries.first())
                   : ListTrust::tr("it can be changed by other users (ACL entries %1)")
                         .arg(writers.entries.join(QStringLiteral(", ")));
    case Writers::Kind::AclUnreadable:
        return ListTrust::tr("its access control list cannot be read (%1)")
            .arg(FileWriting::systemError(writers.error));
    }
    return ListTrust::tr("it can be changed by other users (mode %1)").arg(mode);
}

// The same for a folder on the way to it.
QString folderWritersReason(const Writers &writers, const QString &dir, const struct stat &st)
{
    const QString mode = modeText(st.st_mode);
    switch (writers.kind) {
    case Writers::Kind::None:
    case Writers::Kind::Mode:
        break;
    case Writers::Kind::SharedGroup:
        return ListTrust::tr("its folder %1 can be changed by other users (mode %2; its group %3 "
                             "is also the primary group of %4)")
            .arg(dir, mode, writers.group, writers.account);
    case Writers::Kind::UnknownGroup:
        return ListTrust::tr("its folder %1 can be changed by other users (mode %2) unless its "
                             "group %3 is yours alone, which cannot be told: the user database "
                             "cannot be listed")
            .arg(dir, mode, writers.group);
    case Writers::Kind::AclEntries:
        return writers.entries.size() == 1
                   ? ListTrust::tr("its folder %1 can be changed by other users (ACL entry %2)")
                         .arg(dir, writers.entries.first())
                   : ListTrust::tr("its folder %1 can be changed by other users (ACL entries %2)")
                         .arg(dir, writers.entries.join(QStringLiteral(", ")));
    case Writers::Kind::AclUnreadable:
        return ListTrust::tr("the access control list of its folder %1 cannot be read (%2)")
            .arg(dir, FileWriting::systemError(writers.error));
    }
    return ListTrust::tr("its folder %1 can be changed by other users (mode %2)").arg(dir, mode);
}

// The command that takes the write access of others away from target.
// With an ACL, chmod would only narrow its mask, which the next setfacl
// may widen again: the entries themselves go.
QString writersCommand(const Writers &writers, const QString &target)
{
    if (writers.kind == Writers::Kind::AclEntries) {
        return QStringLiteral("setfacl -x %1 %2")
            .arg(shellWord(writers.qualifiers.join(QLatin1Char(','))), shellWord(target));
    }
    return QStringLiteral("chmod go-w %1").arg(shellWord(target));
}

QString writersFix(const Writers &writers, const QString &target)
{
    if (writers.kind == Writers::Kind::AclUnreadable)
        return ListTrust::tr("Check it with: %1")
            .arg(QStringLiteral("getfacl %1").arg(shellWord(target)));
    return runFix(writersCommand(writers, target));
}

// The file itself, as its descriptor (or, where it could not be opened, fd
// is -1 and its path) shows it.
TrustVerdict judgeFile(const User &user, const QString &path, const struct stat &st, int fd)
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
    const Writers writers = user.othersWhoCanWrite(st, readAcl(fd, encoded(path)));
    if (writers.any())
        return refusal(path, fileWritersReason(writers, st), writersFix(writers, path));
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
        const Writers writers = user.othersWhoCanWrite(st, readAcl(-1, encoded(dir)));
        if (writers.any()) {
            // In a sticky folder others may add files but not replace
            // ours.
            const bool sticky = st.st_mode & S_ISVTX;
            if (!(sticky && user.trustsOwner(entryOwner))) {
                QString fix = writersFix(writers, dir);
                if (!sticky && entryOwner == user.uid &&
                    writers.kind != Writers::Kind::AclUnreadable)
                    fix +=
                        ListTrust::tr(" (or, to keep it shared, chmod +t %1)").arg(shellWord(dir));
                return refusal(path, folderWritersReason(writers, dir, st), fix);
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

    result.verdict = judgeFile(user, path, st, fd);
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
