#include "ui/windows/HelpPages.h"

#include "ui/kit/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QTextDocument>
#include <QUrl>

namespace HelpPages {

QString pageFor(bool french)
{
    return french ? QStringLiteral("fr.html") : QStringLiteral("en.html");
}

bool load(QTextDocument &document, const QString &helpDir, const QString &page)
{
    document.clear();
    QFile file(QDir(helpDir).filePath(page));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    document.setBaseUrl(QUrl::fromLocalFile(QDir(helpDir).absolutePath() + QLatin1Char('/')));
    document.setHtml(QString::fromUtf8(file.readAll()));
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
