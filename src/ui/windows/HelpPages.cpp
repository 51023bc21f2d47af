#include "ui/windows/HelpPages.h"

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

} // namespace HelpPages
