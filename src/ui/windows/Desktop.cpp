/*
 * Routes every open through one replaceable opener. While it holds a function, both calls hand it
 * the path or address, and openFolder reports success; otherwise QDesktopServices does the work.
 */
#include "ui/windows/Desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace Desktop {

namespace {
Opener &opener()
{
    static Opener o;
    return o;
}
} // namespace

bool openFolder(const QString &path)
{
    if (!opener())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    opener()(path);
    return true;
}

void openUrl(const QString &url)
{
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(QUrl(url));
}

void setOpener(Opener o)
{
    opener() = std::move(o);
}

} // namespace Desktop
