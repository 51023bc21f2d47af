/*
 * Decodes one frame of a movie with ffmpeg as raw one-byte grey pixels, and scores how far two
 * such frames differ.
 */
#include "GrayPictures.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>

QByteArray grayPicture(const QString &movie, int index, const QString &filter)
{
    QStringList filters;
    // The comma is escaped so joining filters with ',' does not split this expression; index 0
    // needs no select, since one frame is taken anyway.
    if (index > 0)
        filters << QStringLiteral("select=eq(n\\,%1)").arg(index);
    if (!filter.isEmpty())
        filters << filter;
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), movie};
    if (!filters.isEmpty())
        args << QStringLiteral("-vf") << filters.join(u',');
    args << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-f") << QStringLiteral("rawvideo")
         << QStringLiteral("-pix_fmt") << QStringLiteral("gray") << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

double meanDifference(const QByteArray &a, const QByteArray &b)
{
    // 1e9 is far above any real mean, which cannot exceed 255, so a failed read never passes.
    if (a.size() != b.size() || a.isEmpty())
        return 1e9;
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        sum += std::abs(int(quint8(a[i])) - int(quint8(b[i])));
    return sum / double(a.size());
}
