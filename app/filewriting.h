#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/types.h>

// How the program writes its files: whole or not at all. A new file is
// made beside the old one, written, flushed to the disk and renamed over
// it, so that a crash, a full disk or a kill at any moment leaves either the
// old file or the new one, never a mix; the folder is flushed after the
// rename so that the new name survives a power cut too.
namespace FileWriting {

// The system's words for error, as strerror gives them in the user's
// language.
QString systemError(int error);

struct Options
{
    // What a link at the path means: one the user put there to keep the
    // file elsewhere is written through (the file it leads to is
    // replaced); one anywhere else is replaced itself and never followed.
    enum class Links { Replace, WriteTarget };
    Links links = Links::Replace;
    // A file made new gets this mode; a file replaced keeps its own when
    // keepMode is set.
    mode_t newMode = 0600;
    bool keepMode = false;
    // A file the user made read-only is not replaced (EACCES), as an
    // editor would not: for the files the user owns and sees.
    bool honourReadOnly = false;
    // Asked about the complete new file (its path) before it takes the old
    // one's place: false, with *problem set, leaves everything as it was.
    std::function<bool(const QString &written, QString *problem)> beforeReplacing;
};

struct Outcome
{
    bool written = false;
    // The system's error when not written (0 when beforeReplacing refused),
    // and the path it concerns: the file, or its folder when no new file
    // could be made there.
    int error = 0;
    QString where;
    // "<where>: <system error>", or what beforeReplacing said.
    QString problem;
};

// Whether path is a real folder (not a link) of this user's that no one
// else may write to, making it (mode 0700) when it is not there; *problem
// says why not.
bool privateFolder(const QString &path, QString *problem = nullptr);

// Puts bytes at path as described above. The folder must exist.
Outcome replace(const QString &path, const QByteArray &bytes, const Options &options = {});

} // namespace FileWriting
