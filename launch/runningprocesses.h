#pragma once

#include <QList>
#include <QSet>
#include <QString>

// What the launcher asks the operating system about processes that run now.
// Linux answers from /proc; elsewhere nothing can be asked, and the answers
// say so rather than guess.
namespace RunningProcesses {

// Whether processes can be looked at here at all.
bool available();

// The file a program item would run: an absolute path as it is, a bare name
// as the search path finds it, then with every link resolved. Empty when
// there is no such file.
QString resolvedExecutable(const QString &program);

// Whether a process of this user (its real user id) runs executable, a
// resolved path. A program replaced on disk while it runs still counts as
// that program.
bool isRunningForThisUser(const QString &executable);

// The ids of the processes below any of roots now: their children, theirs,
// and so on.
QSet<qint64> descendants(const QSet<qint64> &roots);

} // namespace RunningProcesses
