/*
 * Checks the transcription language table: 29 rows, distinct codes, "auto" first and "hu" last.
 * Also checks that languageName gives a code's name in the interface language set by LanguageGuard
 * and returns any unknown code unchanged.
 */
#include "Samples.h"

#include "model/Languages.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Samples;

namespace {

TEST(TranscriptionLanguages, TwentyNineUniqueCodesAutoFirst)
{
    const auto &table = transcriptionLanguages();
    ASSERT_EQ(table.size(), 29);
    EXPECT_EQ(table.first().code, QStringLiteral("auto"));
    EXPECT_EQ(table.last().code, QStringLiteral("hu"));
    QSet<QString> codes;
    for (const auto &row : table)
        codes.insert(row.code);
    EXPECT_EQ(codes.size(), 29);
}

TEST(TranscriptionLanguages, NamesInTheInterfaceLanguageAndUnknownCodesUnchanged)
{
    {
        // This guard's block closes before the English guard is made, so each check runs under one
        // language.
        LanguageGuard fr(QStringLiteral("fr"));
        EXPECT_EQ(languageName(QStringLiteral("auto")), QStringLiteral("Détection automatique"));
        EXPECT_EQ(languageName(QStringLiteral("he")), QStringLiteral("Hébreu"));
    }
    LanguageGuard en(QStringLiteral("en"));
    EXPECT_EQ(languageName(QStringLiteral("auto")), QStringLiteral("Automatic detection"));
    EXPECT_EQ(languageName(QStringLiteral("no")), QStringLiteral("Norwegian"));
    // Codes are matched exactly: an empty code, upper case or a region suffix is not recognised.
    for (const char *unknown : {"?", "", "FR", "fr-FR", "xx"})
        EXPECT_EQ(languageName(QString::fromLatin1(unknown)), QString::fromLatin1(unknown)) << unknown;
}

} // namespace
