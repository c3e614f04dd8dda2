#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The source texts are English: such a user needs no translator at all,
// and start-up pays for no look-up.
bool isSourceLanguage(const QString &language)
{
    return language == QLatin1String("C") || language == QLatin1String("POSIX") ||
           language == QLatin1String("en") || language.startsWith(QLatin1String("en-")) ||
           language.startsWith(QLatin1String("en_"));
}

QTranslator *loaded(const QString &name, const QString &folder)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    // load() falls back from de_CH to de by itself.
    if (translator->load(name, folder) && QCoreApplication::installTranslator(translator))
        return translator;
    delete translator;
    return nullptr;
}

} // namespace

namespace Translations {

QList<QTranslator *> install(const QStringList &languages)
{
    QList<QTranslator *> installed;
    if (!QCoreApplication::instance())
        return installed;
    for (QString language : languages) {
        if (isSourceLanguage(language))
            return installed;
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        QTranslator *own =
            loaded(QStringLiteral("tessaldrin_") + language, QStringLiteral(":/i18n"));
        if (!own)
            continue;
        installed.append(own);
        // Qt's own is optional: without it only the standard buttons stay
        // English.
        if (QTranslator *qt = loaded(QStringLiteral("qtbase_") + language,
                                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            installed.append(qt);
        return installed;
    }
    return installed;
}

void installForUser()
{
    static bool done = false;
    if (done || !QCoreApplication::instance())
        return;
    done = true;
    install(QLocale::system().uiLanguages());
}

} // namespace Translations
