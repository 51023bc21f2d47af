/*
 * Draws a PDF through a QPdfWriter into a SafeWrite::File. begin() opens the file and the painter,
 * newPage() adds pages, and finish() ends the painter and commits the file. Any failing step goes
 * through fail(), which records an error and cancels the file.
 */
#include "ui/windows/PdfOutput.h"

#include "base/L.h"

#include <QPageLayout>

PdfOutput::PdfOutput(const QString &path, const QSizeF &pagePoints, const QString &title)
    : m_file(path), m_writer(&m_file)
{
    // At 72 dots per inch, one painter unit is one point, the unit of pagePoints.
    m_writer.setResolution(72);
    m_writer.setPageLayout(QPageLayout(QPageSize(pagePoints, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                       QPageLayout::Portrait, QMarginsF()));
    m_writer.setCreator(QStringLiteral("Palomet"));
    m_writer.setTitle(title);
}

bool PdfOutput::fail()
{
    if (m_painter.isActive())
        m_painter.end();
    // The first message recorded is kept; a commit error set by finish() is not replaced.
    if (m_error.isEmpty())
        m_error = m_file.error();
    if (m_error.isEmpty())
        m_error = L::tr(QStringLiteral("l'impression a échoué"), QStringLiteral("printing failed"));
    m_file.cancel();
    return false;
}

bool PdfOutput::begin()
{
    if (!m_file.open())
        return fail();
    if (!m_painter.begin(&m_writer))
        return fail();
    m_pages = 1;
    return true;
}

bool PdfOutput::newPage()
{
    if (!m_writer.newPage())
        return fail();
    ++m_pages;
    return true;
}

bool PdfOutput::finish()
{
    if (!m_painter.isActive())
        return fail();
    if (!m_painter.end())
        return fail();
    if (!m_file.commit()) {
        m_error = m_file.error();
        return fail();
    }
    return true;
}
