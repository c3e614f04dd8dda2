// How every file the program keeps is written: whole or not at all, links
// replaced or written through as asked, modes kept or made private, and
// nothing left behind when a write fails or is refused.
#include "app/filewriting.h"
#include "support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Follows links, so for a link this is the mode of the file it leads to. A path that cannot be
// read gives 0, which matches no mode in the table.
mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Holds the file size limit at bytes (and SIGXFSZ ignored, so a write past
// it fails with EFBIG instead of ending the test) for as long as it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        // Only the soft limit moves. The hard one stays, so the destructor may raise the soft one
        // again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    // The limit and the signal handler belong to the whole process, so a copy would restore them a
    // second time, perhaps while another holder still counts on them.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

} // namespace

// The data table and QFETCH pass values through the meta-type system, which has to know this enum.
Q_DECLARE_METATYPE(FileWriting::Options::Links)

class TestFileWriting : public SandboxTestCase
{
    Q_OBJECT

private slots:
    void writesWholeOrNothing_data();
    void writesWholeOrNothing();
};

void TestFileWriting::writesWholeOrNothing_data()
{
    using Links = FileWriting::Options::Links;
    QTest::addColumn<QString>("before"); // "none", "file" (mode 0640), "link", "dangling link"
    QTest::addColumn<Links>("links");
    QTest::addColumn<bool>("keepMode");
    QTest::addColumn<QString>("failure"); // "", "too big", "refused"
    // In the rows that fail, this is the mode the old file must still have.
    QTest::addColumn<int>("mode");        // of the file written, where it is written

    QTest::newRow("new file") << "none" << Links::Replace << true << "" << 0600;
    QTest::newRow("a file replaced, its mode kept")
        << "file" << Links::Replace << true << "" << 0640;
    QTest::newRow("a file replaced by a private one")
        << "file" << Links::Replace << false << "" << 0600;
    // The file the link leads to has mode 0640, yet 0600 is expected with keepMode set: a replaced
    // link does not hand on its target's mode.
    QTest::newRow("a link replaced, where it leads untouched")
        << "link" << Links::Replace << true << "" << 0600;
    QTest::newRow("a link written through") << "link" << Links::WriteTarget << true << "" << 0640;
    QTest::newRow("a dangling link written through")
        << "dangling link" << Links::WriteTarget << true << "" << 0600;
    QTest::newRow("past the file size limit")
        << "file" << Links::Replace << true << "too big" << 0640;
    QTest::newRow("past the file size limit, through a link")
        << "link" << Links::WriteTarget << true << "too big" << 0640;
    QTest::newRow("refused before replacing")
        << "file" << Links::Replace << true << "refused" << 0640;
}

// Each row builds its starting state, lists the folder, calls replace() once and then compares
// contents, mode, kind of entry and folder listing with what the row expects.
void TestFileWriting::writesWholeOrNothing()
{
    QFETCH(QString, before);
    QFETCH(FileWriting::Options::Links, links);
    QFETCH(bool, keepMode);
    QFETCH(QString, failure);
    QFETCH(int, mode);

    // Two folders, so that a leftover beside the link can be told from one beside its target.
    const QString path = sandbox->filePath(QStringLiteral("kept/file.conf"));
    const QString target = sandbox->filePath(QStringLiteral("elsewhere/target.conf"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(QDir().mkpath(QFileInfo(target).path()));
    const QByteArray old = "old contents\n";
    if (before == QLatin1String("file"))
        QVERIFY(TestSupport::writeFile(path, old));
    if (before == QLatin1String("link"))
        QVERIFY(TestSupport::writeFile(target, old));
    // Matches both "link" and "dangling link". Only the first had its target written above, so the
    // second leads nowhere.
    if (before.endsWith(QLatin1String("link")))
        QVERIFY(QFile::link(target, path));
    // Set explicitly because the umask would otherwise decide. 0640 differs from the private 0600,
    // so a kept mode shows. isFile() follows links, so a dangling link is skipped.
    for (const QString &file : {path, target}) {
        if (QFileInfo(file).isFile())
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    }
    // QDir::System makes the dangling link show up here. Without it the list would lack file.conf,
    // and the comparison at the end would fail once the link leads to a file.
    const QStringList entriesBefore =
        QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    // 65536 bytes, sixteen times the 4096 allowed in the "too big" rows, so the write cannot fit.
    const QByteArray bytes(64 * 1024, 'n');
    FileWriting::Options options;
    options.links = links;
    options.keepMode = keepMode;
    QString asked;
    if (failure == QLatin1String("refused")) {
        // Notes the path it is asked about and refuses. Its text has to come back unchanged as the
        // outcome's problem.
        options.beforeReplacing = [&asked](const QString &written, QString *problem) {
            asked = written;
            *problem = QStringLiteral("not today");
            return false;
        };
    }
    FileWriting::Outcome outcome;
    {
        // The block ends the limit right after the call, since it would hold for any other file
        // this process writes. In the other rows the pointer stays null and nothing is limited.
        std::unique_ptr<FileSizeLimit> limit;
        if (failure == QLatin1String("too big"))
            limit = std::make_unique<FileSizeLimit>(4096);
        outcome = FileWriting::replace(path, bytes, options);
    }

    const bool throughLink = links == FileWriting::Options::Links::WriteTarget;
    const QString written = throughLink ? target : path;
    if (failure.isEmpty()) {
        QVERIFY2(outcome.written, qPrintable(outcome.problem));
        QCOMPARE(TestSupport::readFile(written), bytes);
        QCOMPARE(int(modeOf(written)), mode);
        // A link written through must still be a link; in the other rows a plain file must stand
        // at path, also where a link stood before.
        QCOMPARE(QFileInfo(path).isSymLink(), throughLink);
        if (before == QLatin1String("link") && !throughLink)
            QCOMPARE(TestSupport::readFile(target), old);
    } else {
        QVERIFY(!outcome.written);
        QCOMPARE(TestSupport::readFile(written), old);
        QCOMPARE(int(modeOf(written)), mode);
        if (failure == QLatin1String("too big")) {
            QCOMPARE(outcome.error, EFBIG);
            // The message names the file really written: through a link that is target.conf, not
            // file.conf.
            QCOMPARE(outcome.problem,
                     written + QStringLiteral(": ") + FileWriting::systemError(EFBIG));
        } else {
            QCOMPARE(outcome.problem, QStringLiteral("not today"));
            // The new contents must have been waiting in the same folder as the file, and be gone
            // after the refusal.
            QCOMPARE(QFileInfo(asked).path(), QFileInfo(path).path());
            QVERIFY(!QFileInfo(asked).exists());
        }
    }
    // Nothing half-written stays behind, in either folder.
    const QStringList made{QStringLiteral("."), QStringLiteral(".."), QStringLiteral("file.conf")};
    // Only the "new file" row adds a name, file.conf. Replacing, writing through and failing leave
    // the same names as before.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System),
             before == QLatin1String("none") && failure.isEmpty() ? made : entriesBefore);
    // Leftovers are told here by a dash in the name. target.conf has none, so the list is empty
    // whether or not the target exists.
    QCOMPARE(QDir(QFileInfo(target).path())
                 .entryList(QDir::Files | QDir::Hidden | QDir::System)
                 .filter(QStringLiteral("-")),
             QStringList());
}

QTEST_GUILESS_MAIN(TestFileWriting)
#include "tst_filewriting.moc"
