/*
 * Replaces a file by filling a hidden temporary one in the same folder and renaming it over the
 * target, and checks or makes folders private to the user. The steps of a replacement share one
 * error number: the first failure is kept, later steps are skipped, and the temporary file is
 * unlinked before the failure is returned. Until the rename, the old file is untouched.
 */
#include "app/filewriting.h"

#include "app/instancekey.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileWriting {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

// write may take fewer bytes than offered, so the loop resumes at done. Empty bytes succeed
// without a call.
bool writeAll(int fd, const QByteArray &bytes, int *error)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno; it is reported as a full disk instead of being tried
        // for ever.
        if (wrote <= 0) {
            *error = wrote < 0 ? errno : ENOSPC;
            return false;
        }
        done += wrote;
    }
    return true;
}

// Flushes the folder's entries: the rename is only lasting once they are.
// Some file systems cannot flush a folder; nothing is lost by that.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

Outcome failed(const QString &where, int error)
{
    Outcome outcome;
    outcome.error = error;
    outcome.where = where;
    outcome.problem = QStringLiteral("%1: %2").arg(where, systemError(error));
    return outcome;
}

} // namespace

bool privateFolder(const QString &path, QString *problem)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (problem)
            *problem = QStringLiteral("%1: %2").arg(path, systemError(errno));
        return false;
    }
    struct stat info
    {
    };
    // lstat does not follow a link, so a link to a folder fails here. 022 is write access for
    // group and others: 0755 passes, 0775 does not.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 022) != 0) {
        if (problem)
            *problem = QStringLiteral("%1 is not a folder of this user's alone").arg(path);
        return false;
    }
    return true;
}

Outcome replace(const QString &path, const QByteArray &bytes, const Options &options)
{
    QByteArray target = QFile::encodeName(path);
    if (options.links == Options::Links::WriteTarget)
        target = QByteArray::fromStdString(InstanceKey::resolvedListPath(target.toStdString()));
    const QByteArray folder =
        QByteArray::fromStdString(InstanceKey::folderOf(target.toStdString()));
    const QString where = QFile::decodeName(target);

    // rename asks for write access to the folder, not to the file, so it would replace a read-only
    // file. A file not there yet gives ENOENT and goes on.
    if (options.honourReadOnly &&
        ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
        return failed(where, EACCES);

    mode_t mode = options.newMode;
    if (options.keepMode) {
        struct stat existing
        {
        };
        // The mask drops the file type bits: 0100644 becomes 0644. A link keeps newMode.
        if (::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
            mode = existing.st_mode & 07777;
    }

    // Hidden while written; mkostemp makes it new (O_EXCL), mode 0600.
    QByteArray temporary = folder + "/." +
                           QByteArray::fromStdString(InstanceKey::nameOf(target.toStdString())) +
                           "-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failed(QFile::decodeName(folder), errno);
    int error = 0;
    // fchmod ignores the umask, so the file gets exactly this mode.
    if (mode != 0600 && ::fchmod(fd, mode) != 0)
        error = errno;
    if (error == 0)
        writeAll(fd, bytes, &error);
    // Flushed before the rename, or a power cut could leave the new name on a file without its
    // contents.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // Closed even after an error, whose number then wins over one from close.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return failed(where, error);
    }
    if (options.beforeReplacing) {
        Outcome refused;
        refused.where = where;
        if (!options.beforeReplacing(QFile::decodeName(temporary), &refused.problem)) {
            ::unlink(temporary.constData());
            return refused;
        }
    }
    // rename() puts the new file in place of whatever is there, a link
    // included, and never writes through it.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        // Saved first, since unlink may change errno.
        error = errno;
        ::unlink(temporary.constData());
        return failed(where, error);
    }
    syncFolder(folder);
    Outcome outcome;
    outcome.written = true;
    outcome.where = where;
    return outcome;
}

} // namespace FileWriting
