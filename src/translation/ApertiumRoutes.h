#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Whether a pair of languages can be translated here, and how.
struct TranslationAvailability {
    enum class Status { Installed, ToInstall, Unsupported };
    Status status = Status::Unsupported;
    QStringList modes;    // the Apertium modes to run, in order (installed)
    QString pivot;        // the shared language of a two-step route
    QStringList packages; // the Debian packages to install (to install)
    bool operator==(const TranslationAvailability &) const = default;
};

// The pure rules between Apertium's mode names, the Debian packages that
// provide them and the transcript's language codes.
namespace ApertiumRoutes {

struct Mode {
    QString name;    // "eng-cat_valencia"
    QString source;  // transcript codes: "en"
    QString target;  // "ca"
    QString variant; // "valencia", empty for the plain mode
    bool operator==(const Mode &) const = default;
};

// A mode name made of two known languages and an optional "_variant";
// anything else (debug modes such as "eco-fr-es") gives nothing.
std::optional<Mode> parseMode(const QString &name);
// The output of `apertium -l`: one mode per line, indented.
QStringList parseModeList(const QString &text);

struct Package {
    QString name;        // "apertium-eng-spa"
    QStringList modes;   // the modes it installs
};
// The language-pair packages of Debian 12.
const QList<Package> &packages();

// The transcript codes of every language that an installed mode or a known
// package can translate into, in table order.
QStringList targetLanguages(const QStringList &installedModes);

// The route from `source` to `target`: an installed mode, else two installed
// modes that meet in a shared language, else the fewest packages that would
// give either, else unsupported. An unknown source ("?") is unsupported.
// A package named in `installedPackages` is never proposed.
TranslationAvailability plan(const QString &source, const QString &target, const QStringList &installedModes,
                             const QSet<QString> &installedPackages);

} // namespace ApertiumRoutes
