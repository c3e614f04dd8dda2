#pragma once

#include <QString>

// Whether a file that decides what the program runs may be used by the user
// running it: a file that other users can change would let them run
// commands as this user. The rules are those of sshd's StrictModes and cron:
// - the file is a regular file, owned by the user or root and not writable
//   by group or others;
// - its folder and every parent up to the user's home folder (or up to /
//   outside it) is owned by the user or root and not writable by group or
//   others, except a sticky folder (like /tmp) whose entry on the way is
//   owned by the user or root;
// - write access for the group is accepted where the group is the user's
//   own private group: named as the user, the user's primary group, with no
//   other members and the primary group of no other account (where the user
//   database cannot be listed in full, that cannot be told, and group write
//   is refused);
// - an access ACL counts as the mode does: a named user other than the user
//   or root, or a named group other than the user's private group, that may
//   write (within the ACL's mask) lets others change it; the owning group is
//   judged by its own entry, as the mode's group bits are then the mask.
//   Default ACLs grant nothing by themselves and are not looked at;
// - a file reached through a link is judged by its target, and the link by
//   its owner and folder.
// The home folder is $HOME, or the password database's where that is unset.
struct TrustVerdict
{
    bool trusted = true;
    QString path; // the file the verdict is about, as given
    // why it is refused, e.g. "it can be changed by other users (mode 0666)" or
    // "it can be changed by other users (ACL entry user:mallory:rw-)"
    QString reason;
    QString fix; // the sentence with the command that fixes it
    // "Tessaldrin will not use <path>: <reason>. <fix>"
    QString message() const;
};

// The file at path opened for reading where its verdict allows it.
struct TrustedFile
{
    TrustVerdict verdict;
    int fd = -1;       // read-only, close-on-exec; -1 when refused or not opened
    int openError = 0; // errno of opening a trusted file (ENOENT: not there)
    bool link = false; // path itself is a symbolic link
    qint64 size = 0;   // of the opened file
    TrustedFile() = default;
    TrustedFile(TrustedFile &&other) noexcept;
    TrustedFile &operator=(TrustedFile &&) = delete;
    TrustedFile(const TrustedFile &) = delete;
    ~TrustedFile();
    // Hands the descriptor over; the caller closes it.
    int take();
};

// Judges the file at path (made absolute) and, where it may be used and is
// there, opens it. The verdict is taken on the opened descriptor, so what is
// judged is what is read. A file that is not there is judged by its folders:
// a new one may be made there.
TrustedFile openTrusted(const QString &path);
// The verdict alone.
TrustVerdict checkTrust(const QString &path);
