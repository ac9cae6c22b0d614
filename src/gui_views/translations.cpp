/*
 * Sets Spanish (Spain) as the default locale and installs Qt's own Spanish translation. It tries
 * the "qtbase" catalogue first and then "qt", both from Qt's translations directory.
 */
#include "gui_views/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vaskel {

void install_spanish_translation(QCoreApplication &app)
{
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    QLocale::setDefault(spanish);
    // The translator is parented to `app`, so it lives as long as the application. When neither
    // file loads it is deleted, and no empty translator is installed.
    auto *translator = new QTranslator(&app);
    const QString dir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (translator->load(spanish, QStringLiteral("qtbase"), QStringLiteral("_"), dir)
        || translator->load(spanish, QStringLiteral("qt"), QStringLiteral("_"), dir))
        app.installTranslator(translator);
    else
        delete translator;
}

}  // namespace vaskel
