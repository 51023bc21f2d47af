/*
 * Checks that Qt's own texts, a standard button's label and file dialog strings, follow the
 * uiLanguage setting while a QtTranslations object lives. It also checks that they go back to the
 * untranslated source text once that object is gone. Each check looks the text up anew, so it sees
 * the translators installed at that moment.
 */
#include "LanguageGuard.h"

#include "app/QtTranslations.h"
#include "base/Settings.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

QString qtText(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

// The standard buttons' text, as a dialog built now shows it.
QString cancelText()
{
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    return buttons.button(QDialogButtonBox::Cancel)->text();
}

TEST(QtTranslations, QtTextsFollowTheInterfaceLanguage)
{
    // The French Qt catalogue has to be in the folder QtTranslations reads, or the French
    // expectations below would fail for a setup reason.
    ASSERT_TRUE(QFile::exists(QtTranslations::folder() + QStringLiteral("/qtbase_fr.qm")))
        << "qt6-translations-l10n is missing (scripts/setup installs it)";
    LanguageGuard lang("fr");
    QtTranslations translations(Settings::shared());
    EXPECT_EQ(cancelText(), QStringLiteral("Annuler"));
    EXPECT_EQ(qtText("QFileDialog", "File &name:"), QStringLiteral("&Nom de fichier :"));
    // Debian's translation runs the two sentences together.
    EXPECT_EQ(qtText("QFileDialog", "%1 already exists.\nDo you want to replace it?").arg(QStringLiteral("notes.docx")),
              QStringLiteral("Le fichier notes.docx existe déjà.\nVoulez-vous l'écraser ?"));

    // The setting changes on the same shared Settings the object was given, and no new
    // QtTranslations is built, so the switch to English and back comes from the live object.
    Settings::shared().setValue(QStringLiteral("uiLanguage"), QStringLiteral("en"));
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
    EXPECT_EQ(qtText("QFileDialog", "File &name:"), QStringLiteral("File &name:"));
    Settings::shared().setValue(QStringLiteral("uiLanguage"), QStringLiteral("fr"));
    EXPECT_EQ(cancelText(), QStringLiteral("Annuler"));
}

TEST(QtTranslations, GoneWithItsOwner)
{
    LanguageGuard lang("fr");
    {
        QtTranslations translations(Settings::shared());
        EXPECT_NE(qtText("QFileDialog", "File &name:"), QStringLiteral("File &name:"));
    }
    // Past the closing brace the object is destroyed, and the same lookup gives the source text
    // back.
    EXPECT_EQ(qtText("QFileDialog", "File &name:"), QStringLiteral("File &name:"));
}

} // namespace
