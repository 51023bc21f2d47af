#pragma once

#include <QPainter>
#include <QPdfWriter>
#include "base/SafeWrite.h"

#include <QSizeF>
#include <QString>

// A PDF file being drawn, one unit per point. The file appears under its
// name only when finish() succeeds; until then it is written beside it
// under a temporary name, which goes away on every other path.
class PdfOutput
{
public:
    PdfOutput(const QString &path, const QSizeF &pagePoints, const QString &title);

    // Opens the file and starts the first page; false with error() set.
    bool begin();
    QPainter &painter() { return m_painter; }
    QPdfWriter &writer() { return m_writer; }
    bool newPage();
    // Pages started so far (the first one included).
    int pages() const { return m_pages; }
    // Ends the drawing and publishes the file.
    bool finish();
    QString error() const { return m_error; }

private:
    bool fail();

    SafeWrite::File m_file;
    QPdfWriter m_writer;
    QPainter m_painter;
    int m_pages = 0;
    QString m_error;
};
