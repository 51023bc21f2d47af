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

void openFolder(const QString &path)
{
    if (opener())
        opener()(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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
