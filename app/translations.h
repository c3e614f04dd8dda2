#pragma once

#include <QList>
#include <QStringList>

class QTranslator;

// The program speaks the user's language where it has a translation for it,
// and Qt's standard buttons and dialogs then speak it too.
namespace Translations {

// Installs the program's translation for the first of languages (as
// QLocale::uiLanguages() names them) that it has one for, and Qt's own
// translation for that language. An English or C entry before it means the
// source texts: nothing is looked up or installed. Needs the application
// object; the translators installed are its children.
QList<QTranslator *> install(const QStringList &languages);

// install() for the user's languages, once; later calls do nothing.
void installForUser();

} // namespace Translations
