// A whole session with the program from the keyboard alone, on a real X
// display under a real window manager: add, edit, move, run, remove and
// bring back, quit. The list file is read after every step, as another
// program (or the next start) would see it.
#include "app/config.h"
#include "e2esupport.h"
#include "support/recordingscript.h"
#include "support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace E2E;

namespace {

// The list as stored: "title|location|args" for each item, in list order.
QStringList storedList()
{
    QByteArray bytes = TestSupport::readFile(configFilePath());
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    Configuration stored;
    readConfig(stream, stored);
    QStringList result;
    for (const LaunchItem &item : std::as_const(stored.launchList))
        result.append(item.title + u'|' + item.location + u'|' + item.args);
    return result;
}

} // namespace

class TestKeyboardSession : public TestCase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aWholeSessionFromTheKeyboard();

private:
    QString recorder(const QString &name) const
    {
        return RecordingScript(sandbox->filePath(name + QStringLiteral(".record")))
            .writeTo(sandbox->filePath(name));
    }
    // The program's dialog titled title, once it is open.
    QString waitForDialog(const QString &title);
    void waitUntilClosed(const QString &window);

    std::unique_ptr<DisplaySession> display;
};

void TestKeyboardSession::initTestCase()
{
    TestCase::initTestCase();
    if (QTest::currentTestFailed())
        return;
    display = std::make_unique<DisplaySession>(home->environment(), home->path());
    display->start(DisplaySession::WindowManager);
}

QString TestKeyboardSession::waitForDialog(const QString &title)
{
    const QStringList criteria{
        QStringLiteral("--all"),  QStringLiteral("--onlyvisible"),
        QStringLiteral("--pid"),  QString::number(program->processId()),
        QStringLiteral("--name"), u'^' + QRegularExpression::escape(title) + u'$'};
    QString dialog;
    [&] {
        QTRY_VERIFY2_WITH_TIMEOUT(!(dialog = display->searchWindows(criteria).value(0)).isEmpty() ||
                                      (display->wakeWindowManager(), false),
                                  qPrintable(title + QStringLiteral(" did not open")),
                                  ActionTimeoutMs);
    }();
    return dialog;
}

void TestKeyboardSession::waitUntilClosed(const QString &window)
{
    QTRY_VERIFY2_WITH_TIMEOUT(display->mapState(window) != QLatin1String("IsViewable"),
                              "the dialog stayed open", ActionTimeoutMs);
}

void TestKeyboardSession::aWholeSessionFromTheKeyboard()
{
    QVERIFY2(display && display->isUp(), "no display");
    const QString first = recorder(QStringLiteral("first"));
    const QString second = recorder(QStringLiteral("second"));
    Configuration config;
    config.oneClickPauseSec = 0;
    // A browser is chosen, so no first-run notice stands before the window.
    config.browserType = BrowserType::Firefox;
    config.browserPath = recorder(QStringLiteral("firefox"));
    QVERIFY(saveConfig(config));

    display->releaseEverything();
    display->movePointerAway();
    program = startProgram(display->environment(), sandbox->path());
    QVERIFY2(program->waitForStarted(StartTimeoutMs), qPrintable(program->errorString()));
    QString mainId;
    display->waitForMainWindow(program->processId(), &mainId);
    if (QTest::currentTestFailed())
        return;
    // The window opens with the list focused: from here on only keys, sent
    // to whatever has the focus.
    display->tool(QStringLiteral("xdotool"),
                  {QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainId});

    // Insert: the Program dialog, its location field focused; Alt+T to the
    // title; Return adds.
    const auto addProgram = [&](const QString &location, const QString &title) {
        display->keys({QStringLiteral("Insert")});
        const QString dialog = waitForDialog(QStringLiteral("Add item..."));
        if (dialog.isEmpty())
            return;
        display->type(dialog, location);
        display->keys({QStringLiteral("alt+t")});
        display->type(dialog, title);
        display->keys({QStringLiteral("Return")});
        waitUntilClosed(dialog);
    };
    addProgram(first, QStringLiteral("first"));
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(storedList(), QStringList{QStringLiteral("first|%1|").arg(first)},
                              ActionTimeoutMs);
    addProgram(second, QStringLiteral("second"));
    if (QTest::currentTestFailed())
        return;
    // New items go to the top, and the new one is the current row.
    const QStringList bothAdded{QStringLiteral("second|%1|").arg(second),
                                QStringLiteral("first|%1|").arg(first)};
    QTRY_COMPARE_WITH_TIMEOUT(storedList(), bothAdded, ActionTimeoutMs);

    // Enter: Edit Item, filled in; Tab to the arguments, type, Return.
    display->keys({QStringLiteral("Return")});
    const QString editor = waitForDialog(QStringLiteral("Edit Item"));
    if (editor.isEmpty())
        return;
    display->keys({QStringLiteral("alt+a")});
    display->type(editor, QStringLiteral("work mode"));
    display->keys({QStringLiteral("Return")});
    waitUntilClosed(editor);
    if (QTest::currentTestFailed())
        return;
    const QStringList edited{QStringLiteral("second|%1|work mode").arg(second),
                             QStringLiteral("first|%1|").arg(first)};
    QTRY_COMPARE_WITH_TIMEOUT(storedList(), edited, ActionTimeoutMs);

    // Ctrl+Down: the current item one place down, and it stays current.
    display->keys({QStringLiteral("ctrl+Down")});
    const QStringList moved{edited.at(1), edited.at(0)};
    QTRY_COMPARE_WITH_TIMEOUT(storedList(), moved, ActionTimeoutMs);

    // Ctrl+Return: runs the current item alone, with its arguments.
    display->keys({QStringLiteral("ctrl+Return")});
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(second + QStringLiteral(".record")),
                              QByteArray("work mode\n"), ActionTimeoutMs);
    QVERIFY(!QFile::exists(first + QStringLiteral(".record")));

    // Delete removes it; Ctrl+Z brings it back at its place.
    display->keys({QStringLiteral("Delete")});
    QTRY_COMPARE_WITH_TIMEOUT(storedList(), QStringList{moved.at(0)}, ActionTimeoutMs);
    display->keys({QStringLiteral("ctrl+z")});
    QTRY_COMPARE_WITH_TIMEOUT(storedList(), moved, ActionTimeoutMs);

    // Ctrl+Q: the program ends, the list as it was left.
    display->keys({QStringLiteral("ctrl+q")});
    waitForExit(program.get());
    QCOMPARE(storedList(), moved);
}

QTEST_GUILESS_MAIN(TestKeyboardSession)
#include "tst_keyboardsession.moc"
