#include "app/QtTranslations.h"

#include "base/L.h"
#include "base/Settings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Texts of Qt's file dialog that Debian's French Qt translation lacks (the
// column titles of its file list) or gets wrong (the replace question has
// no full stop between its two sentences).
class MissingQtTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        static const struct {
            const char *context;
            const char *en;
            const char *fr;
        } texts[] = {{"QFileSystemModel", "Name", "Nom"},
                     {"QFileSystemModel", "Size", "Taille"},
                     {"QFileSystemModel", "Type", "Type"},
                     {"QFileSystemModel", "Kind", "Type"},
                     {"QFileSystemModel", "Date Modified", "Date de modification"},
                     {"QFileDialog", "%1 already exists.\nDo you want to replace it?",
                      "Le fichier %1 existe déjà.\nVoulez-vous l'écraser ?"}};
        for (const auto &t : texts)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(source, t.en) == 0)
                return QString::fromUtf8(t.fr);
        return {};
    }
};

} // namespace

QtTranslations::QtTranslations(Settings &settings, QObject *parent)
    : QObject(parent), m_translator(new QTranslator(this)), m_missing(new MissingQtTexts(this))
{
    connect(&settings, &Settings::changed, this, [this](const QString &key) {
        if (key == QLatin1String("uiLanguage"))
            apply();
    });
    apply();
}

QtTranslations::~QtTranslations()
{
    // Once the application object is gone its translators went with it.
    if (m_installed && QCoreApplication::instance()) {
        QCoreApplication::removeTranslator(m_translator);
        QCoreApplication::removeTranslator(m_missing);
    }
}

QString QtTranslations::folder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool QtTranslations::apply()
{
    if (m_installed) {
        QCoreApplication::removeTranslator(m_translator);
        QCoreApplication::removeTranslator(m_missing);
        m_installed = false;
    }
    if (!L::isFrench())
        return true;
    if (!m_translator->load(QStringLiteral("qtbase_fr"), folder()))
        return false;
    // Installing sends every widget a LanguageChange, so open dialogs follow.
    // The last installed is asked first; it answers only what the other lacks.
    m_installed = QCoreApplication::installTranslator(m_translator);
    if (m_installed)
        QCoreApplication::installTranslator(m_missing);
    return m_installed;
}
