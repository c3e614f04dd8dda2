#pragma once

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

// Writes executable shell scripts that write down how they were called,
// for tests that start real processes and then look at what reached them:
// a program on the list, a browser, the desktop's URL handler.
//
// By default a script appends its arguments, joined by spaces, as one line
// to a record file. It can put a time stamp, a name and its working folder
// in front, leave one whole file per call in a folder instead, and run more
// shell after it has recorded.
class RecordingScript
{
public:
    // What a call writes down, always in this order.
    enum Field {
        Time = 0x1,      // milliseconds since the epoch
        Name = 0x2,      // named(), or the script's file name
        Folder = 0x4,    // the working folder, links resolved
        Arguments = 0x8, // the arguments
    };
    Q_DECLARE_FLAGS(Fields, Field)

    // Each call appends one line to record: the fields separated by single
    // spaces, the arguments joined by spaces as the shell's "$*".
    explicit RecordingScript(const QString &record);
    // Each call leaves a file of its own in folder, put in place whole, so a
    // reader never sees half of one: a "time=", "name=" and "cwd=" line for
    // the fields recorded and an "arg=" line for each argument.
    static RecordingScript filePerCall(const QString &folder);

    RecordingScript &recording(Fields fields);
    RecordingScript &named(const QString &name);
    // Shell run once the call is recorded (to fail, linger or exit with a
    // code of its own).
    RecordingScript &followedBy(const QByteArray &shell);

    // Writes the script to path, making its folder as needed, executable by
    // its owner. Returns path, or an empty text when it could not be written.
    QString writeTo(const QString &path) const;

    // One line of the record.
    struct Line
    {
        qint64 atMs = -1; // when Time is recorded
        // The rest, without the spaces around it: a single empty argument
        // reads as none.
        QString text;
    };
    // The lines in the record, in the order they were written.
    QList<Line> lines() const;
    // Their texts alone.
    QStringList texts() const;

    QString record() const { return target; }

private:
    RecordingScript(const QString &recordTo, bool filePerCall);

    QString target;
    bool perCall = false;
    Fields fields = Arguments;
    QString name;
    QByteArray after;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(RecordingScript::Fields)
