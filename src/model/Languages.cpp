/*
 * Holds the built-in table of transcription language codes with their French and English names,
 * and maps a code to its name in the interface language. The table is built on the first call and
 * the same list is returned to every caller. languageName scans that list in order.
 */
#include "model/Languages.h"

#include "base/L.h"

const QList<TranscriptionLanguage> &transcriptionLanguages()
{
    // A function-local static, built once on first use. Each row holds the code, then the French
    // name, then the English name, and callers see the rows in this order.
    static const QList<TranscriptionLanguage> table = {
        {QStringLiteral("auto"), QStringLiteral("Détection automatique"), QStringLiteral("Automatic detection")},
        {QStringLiteral("fr"), QStringLiteral("Français"), QStringLiteral("French")},
        {QStringLiteral("en"), QStringLiteral("Anglais"), QStringLiteral("English")},
        {QStringLiteral("es"), QStringLiteral("Espagnol"), QStringLiteral("Spanish")},
        {QStringLiteral("de"), QStringLiteral("Allemand"), QStringLiteral("German")},
        {QStringLiteral("it"), QStringLiteral("Italien"), QStringLiteral("Italian")},
        {QStringLiteral("pt"), QStringLiteral("Portugais"), QStringLiteral("Portuguese")},
        {QStringLiteral("nl"), QStringLiteral("Néerlandais"), QStringLiteral("Dutch")},
        {QStringLiteral("ar"), QStringLiteral("Arabe"), QStringLiteral("Arabic")},
        {QStringLiteral("zh"), QStringLiteral("Chinois"), QStringLiteral("Chinese")},
        {QStringLiteral("ja"), QStringLiteral("Japonais"), QStringLiteral("Japanese")},
        {QStringLiteral("ko"), QStringLiteral("Coréen"), QStringLiteral("Korean")},
        {QStringLiteral("ru"), QStringLiteral("Russe"), QStringLiteral("Russian")},
        {QStringLiteral("pl"), QStringLiteral("Polonais"), QStringLiteral("Polish")},
        {QStringLiteral("tr"), QStringLiteral("Turc"), QStringLiteral("Turkish")},
        {QStringLiteral("uk"), QStringLiteral("Ukrainien"), QStringLiteral("Ukrainian")},
        {QStringLiteral("sv"), QStringLiteral("Suédois"), QStringLiteral("Swedish")},
        {QStringLiteral("da"), QStringLiteral("Danois"), QStringLiteral("Danish")},
        {QStringLiteral("no"), QStringLiteral("Norvégien"), QStringLiteral("Norwegian")},
        {QStringLiteral("fi"), QStringLiteral("Finnois"), QStringLiteral("Finnish")},
        {QStringLiteral("el"), QStringLiteral("Grec"), QStringLiteral("Greek")},
        {QStringLiteral("he"), QStringLiteral("Hébreu"), QStringLiteral("Hebrew")},
        {QStringLiteral("hi"), QStringLiteral("Hindi"), QStringLiteral("Hindi")},
        {QStringLiteral("ro"), QStringLiteral("Roumain"), QStringLiteral("Romanian")},
        {QStringLiteral("ca"), QStringLiteral("Catalan"), QStringLiteral("Catalan")},
        {QStringLiteral("vi"), QStringLiteral("Vietnamien"), QStringLiteral("Vietnamese")},
        {QStringLiteral("id"), QStringLiteral("Indonésien"), QStringLiteral("Indonesian")},
        {QStringLiteral("cs"), QStringLiteral("Tchèque"), QStringLiteral("Czech")},
        {QStringLiteral("hu"), QStringLiteral("Hongrois"), QStringLiteral("Hungarian")},
    };
    return table;
}

QString languageName(const QString &code)
{
    // A linear scan with an exact, case-sensitive comparison of the code; the first matching row
    // wins.
    for (const TranscriptionLanguage &row : transcriptionLanguages()) {
        // L::isFrench() is read on every call, so a change of interface language shows at the next
        // lookup.
        if (row.code == code)
            return L::isFrench() ? row.fr : row.en;
    }
    return code;
}
