/*
 * Checks the program's .ts translation files in four ways: a fresh lupdate run over copies, a
 * comparison of each translation with its source text, a lookup through the compiled .qm
 * resources, and the choice Translations::install makes for a list of languages. The list of .ts
 * files comes from the command file named by TESSALDRIN_LUPDATE_COMMAND, so the tests cover the
 * same files as the build target. messagesOf turns such a file into Message values, which the
 * first three tests walk and filter. The first two gather their findings in a list and fail once
 * at the end, so one run shows them together.
 */
#include "app/translations.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// One message element of a .ts file. The tests take an empty type to mean finished. The
// translations list has one entry for plain text, even if that text is empty, and otherwise one
// entry per plural form.
struct Message
{
    QString context;
    QString source;
    QString type;             // "unfinished", "vanished", "obsolete" or empty
    QStringList translations; // one, or one per plural form
};

// The messages of a .ts file; an unreadable file fails the running test.
QList<Message> messagesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // qFail only records the failure and does not leave the function, hence the return after
        // it. The caller goes on with an empty list in a test that has already failed.
        QTest::qFail(qPrintable(path + QLatin1String(": ") + file.errorString()), __FILE__,
                     __LINE__);
        return {};
    }
    QList<Message> messages;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            // A context's name comes before its messages in the file, so the value is kept and
            // given to the messages that follow until the next name element.
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // The message is added before its source and translation are known. The two branches
            // below fill in the last entry, and their isEmpty checks keep last() from being called
            // on an empty list.
            messages.append({context, {}, {}, {}});
        } else if (xml.name() == QLatin1String("source") && !messages.isEmpty()) {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation") && !messages.isEmpty()) {
            // The reference stays valid because nothing is appended to messages until this branch
            // is done.
            Message &message = messages.last();
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            // Plural forms come as numerusform children; plain text otherwise.
            QString text;
            // Reads on to the closing translation tag. Each numerusform is consumed whole by
            // readElementText, so text collects only what lies outside the forms. A parse error
            // makes atEnd() true, which ends this loop and the outer one.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("translation"))
                    break;
                if (xml.isCharacters())
                    text += xml.text();
                else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                    message.translations.append(xml.readElementText());
            }
            // With plural forms, text holds just the white space between them and is dropped.
            // Without them it becomes the single entry: an empty translation element gives {""},
            // which the check for empty texts can then see.
            if (message.translations.isEmpty())
                message.translations.append(text);
        }
    }
    if (xml.hasError())
        QTest::qFail(qPrintable(path + QLatin1String(": ") + xml.errorString()), __FILE__,
                     __LINE__);
    return messages;
}

// lupdate, its arguments, "-ts" and the project's .ts files, as the build
// wrote them for the tessaldrin_lupdate target.
QStringList lupdateCommand()
{
    // The file holds one argument per line, so a path with spaces stays one argument. If it cannot
    // be opened the list is empty, and everyTextHasAFinishedTranslation turns that into a failure.
    QFile file(QStringLiteral(TESSALDRIN_LUPDATE_COMMAND));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Takes what follows "-ts" in the command. For {"lupdate", "src", "-ts", "a.ts"} the index is 2
// and mid(3) gives {"a.ts"}; without "-ts" the list is empty.
QStringList tsFiles()
{
    const QStringList command = lupdateCommand();
    const qsizetype ts = command.indexOf(QLatin1String("-ts"));
    return ts < 0 ? QStringList() : command.mid(ts + 1);
}

// The placeholders of text: %1 to %99 and %n, each once however often used.
QSet<QString> placeholdersOf(const QString &text)
{
    // Up to two digits are taken together, so "%10" is found as %10 and not as %1 followed by a
    // zero. As a set, "%2 of %1" equals "%1: %2": a translation may reorder or repeat
    // placeholders.
    static const QRegularExpression placeholder(QStringLiteral("%(?:L?n|\\d{1,2})"));
    QSet<QString> found;
    for (auto match = placeholder.globalMatch(text); match.hasNext();)
        found.insert(match.next().captured());
    return found;
}

// Counts each "&" that marks an access key. In "Save && &Quit" the first pair is a literal
// ampersand and is not counted, while "&Q" is, so the result is 1. An "&" before a space or at the
// very end does not count either.
int mnemonicCount(const QString &text)
{
    int count = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) != QLatin1Char('&') && !text.at(i + 1).isSpace())
            ++count;
        // Skips the character after the "&" as well; otherwise the second half of "&&" would be
        // taken for the start of a new pair.
        ++i;
    }
    return count;
}

// Everything after the first underscore, so a region stays attached: "tessaldrin_de.ts" gives "de"
// and "tessaldrin_pt_BR.ts" gives "pt_BR".
QString languageOf(const QString &tsPath)
{
    return QFileInfo(tsPath).completeBaseName().section(QLatin1Char('_'), 1);
}

} // namespace

// The translations: each complete for the texts in the code as it is,
// faithful to what the program fills in, compiled into the program, and
// chosen from the user's languages.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyTextHasAFinishedTranslation();
    void translationsKeepPlaceholdersAndAccessKeys_data();
    void translationsKeepPlaceholdersAndAccessKeys();
    void compiledIntoTheResources_data();
    void compiledIntoTheResources();
    void userLanguagesChooseTheTranslation_data();
    void userLanguagesChooseTheTranslation();

private:
    std::unique_ptr<ScopedWorkingDirectory> workingDirectory;
};

void TestTranslations::init()
{
    // Qt Test calls init before each test function and each data row, so the copies of one run
    // cannot meet those of another.
    workingDirectory = std::make_unique<ScopedWorkingDirectory>();
}

void TestTranslations::cleanup()
{
    workingDirectory.reset();
}

// What `cmake --build build --target tessaldrin_lupdate` would change, run
// into copies: a text added or changed in the code arrives unfinished, and is
// listed with its context so that it can be translated.
void TestTranslations::everyTextHasAFinishedTranslation()
{
    QStringList command = lupdateCommand();
    QVERIFY2(command.size() > 2, TESSALDRIN_LUPDATE_COMMAND " holds no lupdate command");
    const QString lupdate = command.takeFirst();
    const qsizetype ts = command.indexOf(QLatin1String("-ts"));
    // The program name has been taken off, so an index of 0 would mean that "-ts" comes first and
    // lupdate has no sources to scan.
    QVERIFY(ts > 0);
    const QStringList originals = command.mid(ts + 1);
    QVERIFY2(!originals.isEmpty(), "no .ts files");
    // Keeps "-ts" itself, so that the copies can be put where the original files stood.
    command = command.mid(0, ts + 1);
    QStringList copies;
    for (const QString &original : originals) {
        const QString copy = workingDirectory->filePath(QFileInfo(original).fileName());
        QVERIFY2(QFile::copy(original, copy), qPrintable(original));
        // QFile::copy carries the permissions over. From a read-only source tree the copy would be
        // read-only too, and lupdate could not rewrite it.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        copies.append(copy);
    }

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(lupdate, command + copies);
    // Also false if lupdate could not be started; errorString() then says why. The limit is two
    // minutes.
    QVERIFY2(process.waitForFinished(120000), qPrintable(process.errorString()));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAll().constData());

    QStringList problems;
    for (const QString &copy : std::as_const(copies)) {
        for (const Message &message : messagesOf(copy)) {
            // A plural form left empty shows nothing for its numbers.
            const bool empty =
                std::any_of(message.translations.cbegin(), message.translations.cend(),
                            [](const QString &text) { return text.isEmpty(); });
            // A non-empty type is reported whatever it says, so a text that has left the code and
            // is marked "vanished" fails the test just like an unfinished one.
            if (!message.type.isEmpty() || empty) {
                // The arg() call with several strings replaces in one pass, so a "%1" inside the
                // source text is printed as it stands.
                problems.append(
                    QStringLiteral("%1 [%2] %3: \"%4\"")
                        .arg(QFileInfo(copy).fileName(), message.context,
                             message.type.isEmpty() ? QStringLiteral("empty") : message.type,
                             message.source));
            }
        }
    }
    QVERIFY2(problems.isEmpty(),
             qPrintable(QLatin1String("Texts without a finished translation (run `cmake --build "
                                      "build --target tessaldrin_lupdate`, then translate "
                                      "them):\n") +
                        problems.join(QLatin1Char('\n'))));
}

void TestTranslations::translationsKeepPlaceholdersAndAccessKeys_data()
{
    QTest::addColumn<QString>("ts");
    for (const QString &ts : tsFiles())
        QTest::newRow(qPrintable(QFileInfo(ts).fileName())) << ts;
}

// A translation that drops %2 shows the wrong value or none; one without
// the access key leaves a menu entry without its Alt+letter; a lost leading
// space runs two words together where the text is appended.
void TestTranslations::translationsKeepPlaceholdersAndAccessKeys()
{
    QFETCH(QString, ts);
    QStringList problems;
    for (const Message &message : messagesOf(ts)) {
        for (const QString &translation : message.translations) {
            // Empty texts are the business of everyTextHasAFinishedTranslation. Skipping them also
            // keeps front() and back() below from being called on an empty translation.
            if (translation.isEmpty())
                continue;
            const QString where = message.context + QLatin1String(": \"") + message.source +
                                  QLatin1String("\" -> \"") + translation + QLatin1Char('"');
            if (placeholdersOf(translation) != placeholdersOf(message.source))
                problems.append(QLatin1String("placeholders differ: ") + where);
            // Compares the number of access keys and not the letters: "&File" and "&Datei" match,
            // "&File" and "Datei" do not.
            if (mnemonicCount(translation) != mnemonicCount(message.source))
                problems.append(QLatin1String("access keys differ: ") + where);
            if (translation.front().isSpace() != message.source.front().isSpace() ||
                translation.back().isSpace() != message.source.back().isSpace())
                problems.append(QLatin1String("spaces at the ends differ: ") + where);
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestTranslations::compiledIntoTheResources_data()
{
    translationsKeepPlaceholdersAndAccessKeys_data();
}

// Every finished message of the .ts file comes out of the compiled-in
// translation as written.
void TestTranslations::compiledIntoTheResources()
{
    QFETCH(QString, ts);
    // "tessaldrin_de.ts" leads to ":/i18n/tessaldrin_de.qm", so the two file names must keep the
    // same language part.
    const QString qm = QStringLiteral(":/i18n/tessaldrin_%1.qm").arg(languageOf(ts));
    QTranslator translator;
    QVERIFY2(translator.load(qm), qPrintable(qm));
    int checked = 0;
    for (const Message &message : messagesOf(ts)) {
        // A text with several plural forms needs a number to choose one, and none is passed here.
        // The size check also makes first() valid.
        if (!message.type.isEmpty() || message.translations.size() != 1)
            continue;
        // Asks this translator directly without installing it, so no other translation can answer.
        // A message it lacks gives a null string and fails the comparison.
        QCOMPARE(translator.translate(message.context.toUtf8().constData(),
                                      message.source.toUtf8().constData()),
                 message.translations.first());
        ++checked;
    }
    // Without this a .ts file with no finished single-form message would pass without a single
    // comparison.
    QVERIFY(checked > 0);
}

void TestTranslations::userLanguagesChooseTheTranslation_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("chosen"); // what "Warning" becomes; empty: nothing installed

    QTest::newRow("German") << QStringList{"de-DE", "de"} << "Warnung";
    QTest::newRow("Swiss German falls back to German") << QStringList{"de-CH"} << "Warnung";
    QTest::newRow("a language without one, then German")
        << QStringList{"xx-YY", "de-AT"} << "Warnung";
    QTest::newRow("English") << QStringList{"en-US", "en"} << "";
    // The source texts are English, so English needs no translator, yet it ends the search: the
    // German that follows is not used.
    QTest::newRow("English before German") << QStringList{"en-GB", "de-DE"} << "";
    QTest::newRow("C") << QStringList{"C"} << "";
    QTest::newRow("no language it has") << QStringList{"xx-YY"} << "";
    QTest::newRow("none") << QStringList{} << "";
}

void TestTranslations::userLanguagesChooseTheTranslation()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, chosen);

    const QList<QTranslator *> installed = Translations::install(languages);
    // Looked up while the translators are still installed. They are removed and deleted before the
    // checks, because a failing check returns at once and would leave them active for the next
    // row.
    const QString warning = QCoreApplication::translate("MainWindow", "Warning");
    for (QTranslator *translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    if (chosen.isEmpty()) {
        QVERIFY(installed.isEmpty());
        // With no translator installed, translate() gives back the source text.
        QCOMPARE(warning, QStringLiteral("Warning"));
    } else {
        QVERIFY(!installed.isEmpty());
        QCOMPARE(warning, chosen);
    }
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
