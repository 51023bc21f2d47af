#include "ui/windows/ManualExport.h"

bool ManualExport::isRequested(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--export-manual"));
    return at >= 0 && at + 1 < arguments.size();
}

bool ManualExport::runIfRequested()
{
    // The manual export is not built yet: a normal launch follows.
    return false;
}
