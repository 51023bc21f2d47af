/*
 * Holds a fixed table of the languages translation knows, built on the first call to all() and
 * returned by reference, so the row pointers handed out by find and fromApertium stay valid for
 * the rest of the program. find matches a row's transcript code exactly, while fromApertium
 * matches any entry of a row's Apertium list. Both scan in table order and return the first match.
 * name layers the lookups: the transcription table first, then this table's names in the interface
 * language, then the code itself.
 */
#include "translation/TranslationLanguages.h"

#include "base/L.h"
#include "model/Languages.h"

namespace TranslationLanguages {

namespace {
// Decodes the literal as UTF-8 so the accented names in the table arrive intact.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

// A function-local static, so the table is built once, on first use.
const QList<Language> &all()
{
    // Names are given only for languages that the transcription table lacks.
    static const QList<Language> table = {
        {s("af"), {s("afr"), s("af")}, s("Afrikaans"), s("Afrikaans")},
        {s("an"), {s("arg"), s("an")}, s("Aragonais"), s("Aragonese")},
        {s("ast"), {s("ast")}, s("Asturien"), s("Asturian")},
        {s("be"), {s("bel"), s("be")}, s("Biélorusse"), s("Belarusian")},
        {s("bg"), {s("bul"), s("bg")}, s("Bulgare"), s("Bulgarian")},
        {s("br"), {s("bre"), s("br")}, s("Breton"), s("Breton")},
        {s("ca"), {s("cat"), s("ca")}, {}, {}},
        {s("da"), {s("dan"), s("da")}, {}, {}},
        {s("en"), {s("eng"), s("en")}, {}, {}},
        {s("eo"), {s("epo"), s("eo")}, s("Espéranto"), s("Esperanto")},
        {s("es"), {s("spa"), s("es")}, {}, {}},
        {s("eu"), {s("eus"), s("eu")}, s("Basque"), s("Basque")},
        {s("fr"), {s("fra"), s("fr")}, {}, {}},
        {s("frp"), {s("frp")}, s("Arpitan"), s("Arpitan")},
        {s("gl"), {s("glg"), s("gl")}, s("Galicien"), s("Galician")},
        {s("hbs"), {s("hbs"), s("sh")}, s("Serbo-croate"), s("Serbo-Croatian")},
        {s("hi"), {s("hin"), s("hi")}, {}, {}},
        {s("id"), {s("ind"), s("id")}, {}, {}},
        {s("is"), {s("isl"), s("is")}, s("Islandais"), s("Icelandic")},
        {s("it"), {s("ita"), s("it")}, {}, {}},
        {s("mk"), {s("mkd"), s("mk")}, s("Macédonien"), s("Macedonian")},
        {s("ms"), {s("zlm"), s("msa"), s("ms")}, s("Malais"), s("Malay")},
        {s("nb"), {s("nob"), s("nb")}, s("Norvégien bokmål"), s("Norwegian Bokmål")},
        {s("nl"), {s("nld"), s("nl")}, {}, {}},
        {s("nn"), {s("nno"), s("nn")}, s("Norvégien nynorsk"), s("Norwegian Nynorsk")},
        {s("no"), {s("nor"), s("no")}, {}, {}},
        {s("oc"), {s("oci"), s("oc")}, s("Occitan"), s("Occitan")},
        {s("pl"), {s("pol"), s("pl")}, {}, {}},
        {s("pt"), {s("por"), s("pt")}, {}, {}},
        {s("ro"), {s("ron"), s("ro")}, {}, {}},
        {s("ru"), {s("rus"), s("ru")}, {}, {}},
        {s("sc"), {s("srd"), s("sc")}, s("Sarde"), s("Sardinian")},
        {s("sl"), {s("slv"), s("sl")}, s("Slovène"), s("Slovenian")},
        {s("sv"), {s("swe"), s("sv")}, {}, {}},
        {s("szl"), {s("szl")}, s("Silésien"), s("Silesian")},
        {s("uk"), {s("ukr"), s("uk")}, {}, {}},
        {s("ur"), {s("urd"), s("ur")}, s("Ourdou"), s("Urdu")},
    };
    return table;
}

const Language *find(const QString &code)
{
    // An unknown or empty code matches no row and gives nullptr.
    for (const Language &row : all())
        if (row.code == code)
            return &row;
    return nullptr;
}

const Language *fromApertium(const QString &apertiumCode)
{
    for (const Language &row : all())
        if (row.apertium.contains(apertiumCode))
            return &row;
    return nullptr;
}

QString name(const QString &code)
{
    const QString fromTable = languageName(code);
    // An answer equal to the code is taken to mean the transcription table does not know it. For
    // example, if "ast" comes back as "ast", the lookup falls through to this table's row.
    if (fromTable != code)
        return fromTable;
    // Only `fr` is tested: every row either fills both names or leaves both empty, so an empty
    // `fr` means the transcription table is meant to name the language.
    if (const Language *row = find(code); row && !row->fr.isEmpty())
        return L::isFrench() ? row->fr : row->en;
    return code;
}

} // namespace TranslationLanguages
