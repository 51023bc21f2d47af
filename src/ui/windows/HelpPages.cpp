#include "ui/windows/HelpPages.h"

#include "ui/kit/Theme.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/shell/KeyNames.h"
#include "ui/shell/MenuBar.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace HelpPages {

QString pageFor(bool french)
{
    return french ? QStringLiteral("fr.html") : QStringLiteral("en.html");
}

namespace {

// A command and its keys, each named as the menus name keys.
struct Keyed {
    QStringList keys;
    QString description;
    QString id;
};

QStringList keyNames(const QList<QKeySequence> &keys, bool french)
{
    QStringList out;
    for (const QKeySequence &k : keys)
        out.append(KeyNames::text(k, french));
    return out;
}

// The menus' commands with keys, in menu order; after play/pause the keys
// that play and pause in edit mode, and after the 5-second jumps the frame
// steps: keys the editor answers without a menu item.
QList<Keyed> keyedCommands(bool french)
{
    QList<Keyed> out;
    for (const MenuBar::Shortcut &s : MenuBar::shortcuts(french)) {
        out.append({{s.keys}, s.description, s.id});
        if (s.id == QLatin1String("play"))
            out.append({keyNames(editModePlayKeys(), french),
                        french ? QStringLiteral("Lecture / Pause en mode édition")
                               : QStringLiteral("Play / Pause in Edit Mode"),
                        QStringLiteral("editPlay")});
        else if (s.id == QLatin1String("forward5"))
            out.append({keyNames(frameStepKeys(), french),
                        french ? QStringLiteral("Image précédente / suivante") : QStringLiteral("Previous / Next Frame"),
                        QStringLiteral("frameStep")});
    }
    return out;
}

// The table of keys, from the menus themselves. Keys and descriptions in
// one typeface, so that each row reads on one line.
QString shortcutTable(bool french)
{
    QString html = QStringLiteral("<table class=\"keys\">\n");
    for (const Keyed &k : keyedCommands(french))
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>\n")
                    .arg(k.keys.join(QStringLiteral(", ")).toHtmlEscaped(), k.description.toHtmlEscaped());
    return html + QStringLiteral("</table>");
}

// Each "<!-- key name -->" of the text, the keys of the menu command of that
// name as the menus show them; so the text names them as the menus do.
QString namedKeys(const QString &html, bool french)
{
    static const QRegularExpression marker(QStringLiteral("<!--\\s*key\\s+(\\w+)\\s*-->"));
    const QList<Keyed> commands = keyedCommands(french);
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = marker.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += html.mid(from, m.capturedStart() - from);
        const auto c = std::find_if(commands.cbegin(), commands.cend(),
                                    [&](const Keyed &c) { return c.id == m.captured(1); });
        // An unknown name stays a comment: nothing shows.
        if (c == commands.cend()) {
            out += m.captured(0);
        } else {
            QStringList keys;
            for (const QString &k : c->keys)
                keys.append(QStringLiteral("<kbd>%1</kbd>").arg(k.toHtmlEscaped()));
            out += keys.join(french ? QStringLiteral(" ou ") : QStringLiteral(" or "));
        }
        from = m.capturedEnd();
    }
    return out + html.mid(from);
}

QString readPage(const QString &path, bool *ok = nullptr)
{
    QFile file(path);
    if (ok)
        *ok = file.open(QIODevice::ReadOnly);
    else
        file.open(QIODevice::ReadOnly);
    const bool french = QFileInfo(path).fileName() == pageFor(true);
    QString html = namedKeys(QString::fromUtf8(file.readAll()), french);
    static const QRegularExpression marker(QStringLiteral("<!--\\s*shortcuts\\s*-->"));
    if (html.contains(marker))
        html.replace(marker, shortcutTable(french));
    return html;
}

// What lies inside a page's <body> element (the whole text when it has none).
QString bodyOf(const QString &html)
{
    static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                         QRegularExpression::DotMatchesEverythingOption
                                             | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = body.match(html);
    return m.hasMatch() ? m.captured(1) : html;
}

} // namespace

QList<QKeySequence> editModePlayKeys()
{
    return {QKeySequence(Qt::CTRL | Qt::Key_Space), QKeySequence(TranscriptTextView::secondPlayKey)};
}

QList<QKeySequence> frameStepKeys()
{
    return {QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_Right)};
}

QString expandIncludes(const QString &html, const QString &helpDir)
{
    // Plain page names of the same folder only, one level deep.
    static const QRegularExpression include(QStringLiteral("<!--\\s*include\\s+([a-z]+\\.html)\\s*-->"));
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = include.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += html.mid(from, m.capturedStart() - from);
        out += bodyOf(readPage(QDir(helpDir).filePath(m.captured(1))));
        from = m.capturedEnd();
    }
    return out + html.mid(from);
}

bool load(QTextDocument &document, const QString &helpDir, const QString &page, bool dark)
{
    document.clear();
    bool ok = false;
    const QString html = readPage(QDir(helpDir).filePath(page), &ok);
    if (!ok)
        return false;
    const QUrl base = QUrl::fromLocalFile(QDir(helpDir).absolutePath() + QLatin1Char('/'));
    document.setBaseUrl(base);
    if (dark) {
        // The style sheet's colours are chosen for a light page; on a dark one
        // they take the theme's dark values, so headings and notes stay legible.
        QFile css(QDir(helpDir).filePath(QStringLiteral("help.css")));
        if (css.open(QIODevice::ReadOnly)) {
            QString sheet = QString::fromUtf8(css.readAll());
            sheet.replace(QStringLiteral("#4F46E5"), Theme::primary.resolve(true).name(), Qt::CaseInsensitive);
            sheet.replace(QStringLiteral("#64748B"), Theme::text2.resolve(true).name(), Qt::CaseInsensitive);
            document.addResource(QTextDocument::StyleSheetResource, base.resolved(QUrl(QStringLiteral("help.css"))),
                                 sheet);
        }
    }
    document.setHtml(expandIncludes(html, helpDir));
    return true;
}

void prepareForPrint(QTextDocument &document, QPaintDevice *device)
{
    document.documentLayout()->setPaintDevice(device);
    QFont font = Theme::font(10.5);
    font.setPointSizeF(10.5);
    font.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(font);
}

} // namespace HelpPages
