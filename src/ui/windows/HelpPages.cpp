#include "ui/windows/HelpPages.h"

#include "ui/kit/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

namespace HelpPages {

namespace {

QString readPage(const QString &path, bool *ok = nullptr)
{
    QFile file(path);
    if (ok)
        *ok = file.open(QIODevice::ReadOnly);
    else
        file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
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

QString pageFor(bool french)
{
    return french ? QStringLiteral("fr.html") : QStringLiteral("en.html");
}

bool load(QTextDocument &document, const QString &helpDir, const QString &page)
{
    document.clear();
    bool ok = false;
    const QString html = readPage(QDir(helpDir).filePath(page), &ok);
    if (!ok)
        return false;
    document.setBaseUrl(QUrl::fromLocalFile(QDir(helpDir).absolutePath() + QLatin1Char('/')));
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
