#include "ui/shell/KeyNames.h"

#include <QLibraryInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTranslator>

namespace KeyNames {

namespace {

const QTranslator &qtFrench()
{
    static const QTranslator *catalogue = [] {
        auto *t = new QTranslator;
        // Without it Qt's texts stay in English, the menus' keys too.
        (void)t->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        return t;
    }();
    return *catalogue;
}

// A word of Qt's key names, translated as Qt translates it for its menus.
QString word(const char *source, bool french)
{
    const QString english = QString::fromLatin1(source);
    if (!french)
        return english;
    const QString translated = qtFrench().translate("QShortcut", source);
    return translated.isEmpty() ? english : translated;
}

// One key with its modifiers, from Qt's portable text ("Ctrl+Shift+Left"),
// which has the menus' order of modifiers.
QString combination(const QKeyCombination &key, bool french)
{
    QString portable = QKeySequence(key).toString(QKeySequence::PortableText);
    QStringList parts;
    static const char *const modifiers[] = {"Meta", "Ctrl", "Alt", "Shift", "Num"};
    for (bool found = true; found;) {
        found = false;
        for (const char *m : modifiers) {
            const QString prefix = QString::fromLatin1(m) + QLatin1Char('+');
            if (portable.size() > prefix.size() && portable.startsWith(prefix)) {
                parts.append(word(m, french));
                portable.remove(0, prefix.size());
                found = true;
            }
        }
    }
    static const QRegularExpression function(QStringLiteral("^F(\\d+)$"));
    if (const QRegularExpressionMatch f = function.match(portable); f.hasMatch())
        parts.append(word("F%1", french).arg(f.captured(1)));
    else if (portable.size() > 1)
        parts.append(word(portable.toLatin1().constData(), french)); // a named key: "Left", "Space"…
    else
        parts.append(portable); // a character stands for itself
    return parts.join(word("+", french));
}

} // namespace

QString text(const QKeySequence &keys, bool french)
{
    QStringList out;
    for (int i = 0; i < keys.count(); ++i)
        out.append(combination(keys[i], french));
    return out.join(QStringLiteral(", "));
}

} // namespace KeyNames
