/*
 * Maps Apertium mode names to transcript language pairs and finds a route between two languages.
 * parseMode splits a name into its pair and its variant, and maps each half through
 * TranslationLanguages; parseModeList reads the `apertium -l` listing; packages holds a fixed
 * table of pair packages and the modes each one installs. plan tries routes in a set order: an
 * installed direct mode, then two installed modes through a pivot language, then one uninstalled
 * package for the direct mode, then pivot routes that need one package, then two. If none fits, it
 * returns the default Unsupported value.
 */
#include "translation/ApertiumRoutes.h"

#include "translation/TranslationLanguages.h"

#include <algorithm>

namespace ApertiumRoutes {

std::optional<Mode> parseMode(const QString &name)
{
    // Only the first underscore splits the name: "eng-cat_valencia" gives the pair "eng-cat" and
    // the variant "valencia", and any later underscore stays in the variant.
    const qsizetype underscore = name.indexOf(u'_');
    const QString pair = underscore < 0 ? name : name.left(underscore);
    const QString variant = underscore < 0 ? QString() : name.mid(underscore + 1);
    // The pair must split into exactly two parts. "eco-fr-es" gives three parts and so yields no
    // mode.
    const QStringList parts = pair.split(u'-');
    if (parts.size() != 2)
        return std::nullopt;
    const TranslationLanguages::Language *from = TranslationLanguages::fromApertium(parts.at(0));
    const TranslationLanguages::Language *to = TranslationLanguages::fromApertium(parts.at(1));
    // The two halves are compared by table entry, so two codes that resolve to the same language
    // are also rejected.
    if (!from || !to || from == to)
        return std::nullopt;
    return Mode{name, from->code, to->code, variant};
}

QStringList parseModeList(const QString &text)
{
    QStringList modes;
    for (const QString &line : text.split(u'\n')) {
        const QString mode = line.trimmed();
        // Blank lines are dropped. So is any line that still holds a space after trimming, since a
        // mode name never contains one.
        if (!mode.isEmpty() && !mode.contains(u' '))
            modes.append(mode);
    }
    return modes;
}

const QList<Package> &packages()
{
    auto p = [](const char *name, std::initializer_list<const char *> modes) {
        Package package{QString::fromLatin1(name), {}};
        for (const char *mode : modes)
            package.modes.append(QString::fromLatin1(mode));
        return package;
    };
    // A function-local static, so the table is built once, on the first call, and every caller
    // shares that same list.
    static const QList<Package> table = {
        p("apertium-afr-nld", {"afr-nld", "nld-afr"}),
        p("apertium-arg-cat", {"arg-cat", "cat-arg"}),
        p("apertium-bel-rus", {"bel-rus", "rus-bel"}),
        p("apertium-br-fr", {"br-fr"}),
        p("apertium-cat-ita", {"cat-ita", "ita-cat"}),
        p("apertium-cat-srd", {"cat-srd", "srd-cat"}),
        p("apertium-dan-nor", {"dan-nor", "nor-dan"}),
        p("apertium-en-gl", {"en-gl", "gl-en"}),
        p("apertium-eng-cat", {"eng-cat", "cat-eng"}),
        p("apertium-eng-spa", {"eng-spa", "spa-eng"}),
        p("apertium-eo-ca", {"ca-eo"}),
        p("apertium-eo-en", {"en-eo"}),
        p("apertium-eo-es", {"es-eo"}),
        p("apertium-eo-fr", {"fr-eo"}),
        p("apertium-es-gl", {"es-gl", "gl-es"}),
        p("apertium-es-pt", {"es-pt", "pt-es"}),
        p("apertium-es-ro", {"es-ro", "ro-es"}),
        p("apertium-eu-en", {"eu-en"}),
        p("apertium-eu-es", {"eu-es"}),
        p("apertium-fr-es", {"fr-es", "es-fr"}),
        p("apertium-fra-cat", {"fra-cat", "cat-fra"}),
        p("apertium-fra-frp", {"fra-frp", "frp-fra"}),
        p("apertium-hbs-eng", {"hbs-eng", "eng-hbs"}),
        p("apertium-hbs-mkd", {"hbs-mkd", "mkd-hbs"}),
        p("apertium-hbs-slv", {"hbs-slv", "slv-hbs"}),
        p("apertium-ind-zlm", {"ind-zlm", "zlm-ind"}),
        p("apertium-isl-eng", {"isl-eng"}),
        p("apertium-isl-swe", {"isl-swe", "swe-isl"}),
        p("apertium-mkd-bul", {"mkd-bul", "bul-mkd"}),
        p("apertium-mkd-eng", {"mkd-eng"}),
        p("apertium-nno-nob", {"nno-nob", "nob-nno"}),
        p("apertium-oc-ca", {"oc-ca", "ca-oc"}),
        p("apertium-oc-es", {"oc-es", "es-oc"}),
        p("apertium-oci-fra", {"oci-fra", "fra-oci"}),
        p("apertium-pol-szl", {"pol-szl", "szl-pol"}),
        p("apertium-por-cat", {"por-cat", "cat-por"}),
        p("apertium-pt-gl", {"pt-gl", "gl-pt"}),
        p("apertium-rus-ukr", {"rus-ukr", "ukr-rus"}),
        p("apertium-spa-arg", {"spa-arg", "arg-spa"}),
        p("apertium-spa-ast", {"spa-ast"}),
        p("apertium-spa-cat", {"spa-cat", "cat-spa"}),
        p("apertium-spa-ita", {"spa-ita", "ita-spa"}),
        p("apertium-srd-ita", {"srd-ita", "ita-srd"}),
        p("apertium-swe-dan", {"swe-dan", "dan-swe"}),
        p("apertium-swe-nor", {"swe-nor", "nor-swe"}),
        p("apertium-urd-hin", {"urd-hin", "hin-urd"}),
    };
    return table;
}

QStringList targetLanguages(const QStringList &installedModes)
{
    // The targets come from both installed modes and the package table, so a language is offered
    // before its package is installed. The set drops codes that appear more than once.
    QSet<QString> targets;
    for (const QString &name : installedModes)
        if (const std::optional<Mode> mode = parseMode(name))
            targets.insert(mode->target);
    for (const Package &package : packages())
        for (const QString &name : package.modes)
            if (const std::optional<Mode> mode = parseMode(name))
                targets.insert(mode->target);
    QStringList ordered;
    // The output follows the order of TranslationLanguages::all(), not the set's order. A code
    // missing from that list never appears.
    for (const TranslationLanguages::Language &language : TranslationLanguages::all())
        if (targets.contains(language.code))
            ordered.append(language.code);
    return ordered;
}

namespace {

// The installed mode from one language to another: the plain one when it
// exists, else the first variant by name.
std::optional<QString> installedMode(const QString &from, const QString &to, const QStringList &installed)
{
    std::optional<QString> variant;
    for (const QString &name : installed) {
        const std::optional<Mode> mode = parseMode(name);
        if (!mode || mode->source != from || mode->target != to)
            continue;
        // A plain mode returns at once, even if variants appeared earlier in the list. Without
        // one, the smallest variant name wins: with "a-b_y" then "a-b_x", the result is "a-b_x".
        if (mode->variant.isEmpty())
            return name;
        if (!variant || name < *variant)
            variant = name;
    }
    return variant;
}

// A package, not installed yet, that gives the direction.
std::optional<QString> packageFor(const QString &from, const QString &to, const QSet<QString> &installedPackages)
{
    // The first matching package in table order wins. Packages already installed are skipped, so
    // one whose modes failed to list is never proposed again.
    for (const Package &package : packages()) {
        if (installedPackages.contains(package.name))
            continue;
        for (const QString &name : package.modes) {
            const std::optional<Mode> mode = parseMode(name);
            if (mode && mode->source == from && mode->target == to)
                return package.name;
        }
    }
    return std::nullopt;
}

// Shared languages tried in this order: the best-covered pairs meet there.
QStringList pivots()
{
    QStringList order{QStringLiteral("es"), QStringLiteral("ca"), QStringLiteral("en"), QStringLiteral("fr")};
    // After the four preferred pivots, every other known language follows in table order, and each
    // code appears once.
    for (const TranslationLanguages::Language &language : TranslationLanguages::all())
        if (!order.contains(language.code))
            order.append(language.code);
    return order;
}

} // namespace

TranslationAvailability plan(const QString &source, const QString &target, const QStringList &installedModes,
                             const QSet<QString> &installedPackages)
{
    using Status = TranslationAvailability::Status;
    TranslationAvailability result;
    // The default result is Unsupported with empty lists, and the same value is returned for
    // identical or unknown languages.
    if (source == target || !TranslationLanguages::find(source) || !TranslationLanguages::find(target))
        return result;

    if (const std::optional<QString> mode = installedMode(source, target, installedModes))
        return {Status::Installed, {*mode}, {}, {}};
    const QStringList shared = pivots();
    // A pivot equal to either end is skipped, because that would only repeat the direct leg.
    for (const QString &pivot : shared) {
        if (pivot == source || pivot == target)
            continue;
        const std::optional<QString> first = installedMode(source, pivot, installedModes);
        const std::optional<QString> second = installedMode(pivot, target, installedModes);
        if (first && second)
            return {Status::Installed, {*first, *second}, pivot, {}};
    }

    if (const std::optional<QString> package = packageFor(source, target, installedPackages))
        return {Status::ToInstall, {}, {}, {*package}};
    // Every pivot is tried with one missing package before any with two. If "es" needs two
    // packages but "ca" needs one, "ca" is chosen even though "es" comes first.
    for (int wanted = 1; wanted <= 2; ++wanted) {
        for (const QString &pivot : shared) {
            if (pivot == source || pivot == target)
                continue;
            QStringList missing;
            bool possible = true;
            // Each leg counts as present if its mode is installed. Otherwise it needs a package,
            // and if no package exists the whole pivot fails.
            for (const auto &[from, to] : {std::pair{source, pivot}, std::pair{pivot, target}}) {
                if (installedMode(from, to, installedModes))
                    continue;
                if (const std::optional<QString> package = packageFor(from, to, installedPackages))
                    missing.append(*package);
                else
                    possible = false;
            }
            // A package named for both legs is counted once before the count is compared.
            missing.removeDuplicates();
            // A count of zero cannot occur here, because a route with both legs installed was
            // already returned by the pivot loop above.
            if (possible && missing.size() == wanted)
                return {Status::ToInstall, {}, pivot, missing};
        }
    }
    return result;
}

} // namespace ApertiumRoutes
