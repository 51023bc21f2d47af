#include "export/ExportFileNames.h"

#include <QTextBoundaryFinder>

namespace ExportFileNames {

QString fit(const QString &stem, const QString &tail, qsizetype maxBytes)
{
    const qsizetype room = maxBytes - tail.toUtf8().size();
    if (stem.toUtf8().size() <= room)
        return stem + tail;
    // Cut between user-perceived characters, so that no letter loses its
    // accent and no pair of surrogates is split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stem);
    qsizetype keep = 0;
    qsizetype bytes = 0;
    for (qsizetype from = 0, to = finder.toNextBoundary(); to > 0; from = to, to = finder.toNextBoundary()) {
        bytes += stem.mid(from, to - from).toUtf8().size();
        if (bytes > room)
            break;
        keep = to;
    }
    return stem.left(keep) + tail;
}

} // namespace ExportFileNames
