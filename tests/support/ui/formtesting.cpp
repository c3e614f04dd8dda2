/*
 * Lets tests check forms without looking at pixels: it finds missing or clashing mnemonics, turns
 * a layout into lines of text that can be compared, and ends dialogs the way a user would. The
 * mnemonic check first collects the texts that compete for Alt+letter into scopes and then looks
 * for repeated letters within each scope. The layout description walks the items recursively and
 * writes one line for each layout, widget or spacer. The helpers keep no state between calls;
 * addEndingRows() supplies the data rows whose endings endDialog() then carries out.
 */
#include "support/ui/formtesting.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTest>
#include <QWidget>

namespace FormTesting {

// Each '&' is dropped and the character after it is copied unseen, so "&Save && quit" becomes
// "Save & quit". An '&' at the very end has nothing to mark and is kept.
QString plainText(const QString &text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain.append(text.at(i));
    }
    return plain;
}

// The first single '&' decides: "Save && &Quit" gives 'q', "R&&D" gives none. Lower case makes
// "&Save" and "&send" count as the same letter, as they do for Alt+S.
QChar mnemonicOf(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) != QLatin1Char('&'))
            return text.at(i + 1).toLower();
        // Steps over the second '&' of a pair, which would otherwise be taken for the mark of the
        // character after it.
        ++i;
    }
    return QChar();
}

namespace {

// One place where Alt+letter is looked up: a window (its buttons, labels
// and the menu bar's titles) or one menu (its entries).
struct Scope
{
    QString name;
    QStringList texts; // as set, with their '&'
};

// The window's own scope comes first, then one for each QMenu found at any depth below it. Menu
// bar titles go into the window's scope because they compete with its buttons and labels; a menu's
// entries compete only with each other.
QList<Scope> scopesOf(QWidget *window)
{
    Scope own{window->objectName(), {}};
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->text().isEmpty())
            continue;
        // The platform's OK and Cancel come with Enter and Escape; where
        // the platform gives them a mnemonic it must not clash either.
        auto *box = qobject_cast<QDialogButtonBox *>(button->parentWidget());
        if (box && mnemonicOf(button->text()).isNull())
            continue;
        own.texts.append(button->text());
    }
    // Labels sitting directly in a status bar only show information, so no mnemonic is asked of
    // them.
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text().isEmpty() || qobject_cast<QStatusBar *>(label->parentWidget()))
            continue;
        // A mnemonic on a label works only through its buddy.
        own.texts.append(label->buddy() ? label->text() : label->text() + " (no buddy)");
    }
    QList<Scope> scopes;
    if (auto *menuBar = window->findChild<QMenuBar *>()) {
        for (QAction *action : menuBar->actions())
            own.texts.append(action->text());
    }
    scopes.append(own);
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        Scope entries{menu->objectName(), {}};
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                entries.texts.append(action->text());
        }
        scopes.append(entries);
    }
    return scopes;
}

} // namespace

QStringList mnemonicProblems(QWidget *window)
{
    QStringList problems;
    for (const Scope &scope : scopesOf(window)) {
        QHash<QChar, QString> taken;
        for (const QString &text : scope.texts) {
            const QChar letter = mnemonicOf(text);
            // The suffix comes from scopesOf(). A label "&Name" without a buddy has a letter but
            // nothing to move the focus to, so it is reported like a text without a mnemonic and
            // does not occupy the letter.
            if (letter.isNull() || text.endsWith(QLatin1String(" (no buddy)"))) {
                problems.append(scope.name + ": no usable mnemonic: " + text);
                continue;
            }
            if (taken.contains(letter)) {
                problems.append(QStringLiteral("%1: %2 and %3 share Alt+%4")
                                    .arg(scope.name, taken.value(letter), text, letter));
            }
            // Replaces the earlier holder of the letter. With "&Open", "&Options" and "&Other" the
            // problems are Open with Options and then Options with Other, one line for each
            // further clash.
            taken.insert(letter, text);
        }
    }
    return problems;
}

namespace {

// A value that is none of the named policies comes out as its number, so the description still
// shows it.
QString policyName(QSizePolicy::Policy policy)
{
    switch (policy) {
    case QSizePolicy::Fixed:
        return QStringLiteral("Fixed");
    case QSizePolicy::Minimum:
        return QStringLiteral("Minimum");
    case QSizePolicy::Maximum:
        return QStringLiteral("Maximum");
    case QSizePolicy::Preferred:
        return QStringLiteral("Preferred");
    case QSizePolicy::Expanding:
        return QStringLiteral("Expanding");
    case QSizePolicy::MinimumExpanding:
        return QStringLiteral("MinimumExpanding");
    case QSizePolicy::Ignored:
        return QStringLiteral("Ignored");
    }
    return QString::number(policy);
}

// Builds, for example, nameLabel QLabel "Name" wrap. Texts go through plainText(), so a changed
// mnemonic does not alter the description; mnemonicProblems() looks after those.
QString describeWidget(const QWidget *widget, const QWidget *expectedParent)
{
    QString line = widget->objectName() + QLatin1Char(' ') + widget->metaObject()->className();
    // Labels must be tested before frames: QLabel derives from QFrame and would otherwise be
    // described without its text.
    if (auto label = qobject_cast<const QLabel *>(widget)) {
        line += QStringLiteral(" \"%1\"").arg(plainText(label->text()));
        if (label->wordWrap())
            line += QStringLiteral(" wrap");
    } else if (auto button = qobject_cast<const QAbstractButton *>(widget)) {
        line += QStringLiteral(" \"%1\"").arg(plainText(button->text()));
    } else if (auto frame = qobject_cast<const QFrame *>(widget)) {
        if (frame->frameShape() == QFrame::HLine)
            line += QStringLiteral(" HLine");
        if (frame->frameShadow() == QFrame::Sunken)
            line += QStringLiteral(" Sunken");
    }
    if (widget->parentWidget() != expectedParent)
        line += QStringLiteral(" parent=") + (widget->parentWidget()
                                                  ? widget->parentWidget()->objectName()
                                                  : QStringLiteral("none"));
    return line;
}

// Appends the layout's own line and then its items, one step of two spaces deeper. Empty layouts
// still get their line.
void describeInto(const QLayout *layout, int depth, QStringList &lines)
{
    const QString indent(depth * 2, QLatin1Char(' '));
    lines << indent + layout->objectName() + QLatin1Char(' ') + layout->metaObject()->className();
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        const QString itemIndent = indent + QStringLiteral("  ");
        if (QLayout *sub = item->layout()) {
            // The nested layout indents its own line by depth + 1, which puts it level with the
            // widgets beside it.
            describeInto(sub, depth + 1, lines);
        } else if (QWidget *widget = item->widget()) {
            lines << itemIndent + describeWidget(widget, layout->parentWidget());
        } else if (QSpacerItem *spacer = item->spacerItem()) {
            const QSize hint = spacer->sizeHint();
            // Width and horizontal policy come first, as in "spacer 20x40 Minimum/Expanding".
            lines << itemIndent + QStringLiteral("spacer %1x%2 %3/%4")
                                      .arg(hint.width())
                                      .arg(hint.height())
                                      .arg(policyName(spacer->sizePolicy().horizontalPolicy()),
                                           policyName(spacer->sizePolicy().verticalPolicy()));
        }
    }
}

} // namespace

// A null layout gives an empty list, so a form without one shows up as a difference in the
// comparison instead of a crash.
QStringList describeLayout(const QLayout *layout)
{
    QStringList lines;
    if (layout)
        describeInto(layout, 0, lines);
    return lines;
}

// By default a failed QCOMPARE or QVERIFY returns only from this function: the test is marked as
// failed, but its caller goes on. A caller that must stop has to ask QTest::currentTestFailed().
void verifyDialogFrame(const QDialog &dialog, const QString &name, const QString &title,
                       const QSize &size)
{
    QCOMPARE(dialog.objectName(), name);
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(dialog.size(), size);

    const QIcon logo(QStringLiteral(":/files/logo"));
    // Both icons must exist before their pictures are compared, since two empty images would be
    // equal.
    QVERIFY(!logo.isNull());
    QVERIFY(!dialog.windowIcon().isNull());
    // QIcon has no comparison of its own, so both are drawn at the same size and compared as
    // images.
    QCOMPARE(dialog.windowIcon().pixmap(32).toImage(), logo.pixmap(32).toImage());

    auto buttonBox = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttonBox);
    QCOMPARE(buttonBox->orientation(), Qt::Horizontal);
    QCOMPARE(buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

// Ok and Cancel need a button box named "buttonBox" that has these buttons; the other endings
// leave it alone. The key endings need a field inside the dialog, from which an unhandled key
// travels up to the dialog.
void endDialog(QDialog *dialog, QWidget *field, Ending ending)
{
    auto buttonBox = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    switch (ending) {
    case Ending::Ok:
        buttonBox->button(QDialogButtonBox::Ok)->click();
        break;
    case Ending::Cancel:
        buttonBox->button(QDialogButtonBox::Cancel)->click();
        break;
    case Ending::Return:
        QTest::keyClick(field, Qt::Key_Return);
        break;
    // Qt tells the keypad's key from the main one by key code and modifier, so it is tried apart
    // from Return.
    case Ending::Enter:
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case Ending::Escape:
        QTest::keyClick(field, Qt::Key_Escape);
        break;
    case Ending::Close:
        dialog->close();
        break;
    }
}

// fieldName only goes into the row tags, as in "Escape in the path" for "path"; the test itself
// passes the matching widget to endDialog().
void addEndingRows(const QString &fieldName)
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("OK") << Ending::Ok << true;
    QTest::addRow("Return in the %s", qPrintable(fieldName)) << Ending::Return << true;
    QTest::addRow("keypad Enter in the %s", qPrintable(fieldName)) << Ending::Enter << true;
    QTest::newRow("Cancel") << Ending::Cancel << false;
    QTest::addRow("Escape in the %s", qPrintable(fieldName)) << Ending::Escape << false;
    QTest::newRow("window closed") << Ending::Close << false;
}

} // namespace FormTesting
