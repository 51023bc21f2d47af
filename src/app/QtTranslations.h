#pragma once

#include <QObject>
#include <QString>

class QTranslator;
class Settings;

// Qt's own texts (file dialogs, standard buttons, text fields' context menus)
// in the interface language, from the Qt translations installed on the
// system. Follows the "uiLanguage" setting while it lives.
class QtTranslations : public QObject
{
    Q_OBJECT
public:
    QtTranslations(Settings &settings, QObject *parent = nullptr);
    ~QtTranslations() override;

    // Loads the translation for the current interface language, or removes
    // it for English (Qt's own language). False when French was asked for
    // and no translation could be loaded: Qt's texts stay in English.
    bool apply();
    // Where Qt's translations are looked up.
    static QString folder();

private:
    QTranslator *m_translator;
    QTranslator *m_missing;
    bool m_installed = false;
};
