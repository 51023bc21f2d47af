#include "app/QtTranslations.h"

#include "base/L.h"
#include "base/Settings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QtTranslations::QtTranslations(Settings &settings, QObject *parent)
    : QObject(parent), m_translator(new QTranslator(this))
{
    connect(&settings, &Settings::changed, this, [this](const QString &key) {
        if (key == QLatin1String("uiLanguage"))
            apply();
    });
    apply();
}

QtTranslations::~QtTranslations()
{
    if (m_installed)
        QCoreApplication::removeTranslator(m_translator);
}

QString QtTranslations::folder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool QtTranslations::apply()
{
    if (m_installed) {
        QCoreApplication::removeTranslator(m_translator);
        m_installed = false;
    }
    if (!L::isFrench())
        return true;
    if (!m_translator->load(QStringLiteral("qtbase_fr"), folder()))
        return false;
    // Installing sends every widget a LanguageChange, so open dialogs follow.
    m_installed = QCoreApplication::installTranslator(m_translator);
    return m_installed;
}
