/*
 * Keeps one help model for the whole run and prints the help page of the interface language into a
 * PDF. exportPDF loads the page, opens the writer, lays the page out for print and draws it page
 * by page. It stops at the first failure and returns that failure's message.
 */
#include "ui/windows/HelpModel.h"

#include "base/L.h"
#include "ui/windows/HelpPages.h"
#include "ui/windows/PagedText.h"
#include "ui/windows/PdfOutput.h"
#include "ui/windows/ResourceFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QPageSize>
#include <QTextDocument>

HelpModel &HelpModel::shared()
{
    // Created once and parented to the application object, so it is deleted with it; its query
    // lasts until quit.
    static HelpModel *instance = new HelpModel(defaultHelpDir(), qApp);
    return *instance;
}

HelpModel::HelpModel(QString helpDir, QObject *parent) : QObject(parent), m_helpDir(std::move(helpDir))
{
}

QString HelpModel::defaultHelpDir()
{
    return ResourceFolders::helpDir();
}

QString HelpModel::pagePath() const
{
    return QDir(m_helpDir).filePath(HelpPages::pageFor(L::isFrench()));
}

QString HelpModel::suggestedFileName()
{
    return L::tr(QStringLiteral("Manuel Palomet.pdf"), QStringLiteral("Palomet Manual.pdf"));
}

HelpModel::Export HelpModel::exportPDF(const QString &path) const
{
    Export result;
    QTextDocument page;
    if (!HelpPages::load(page, m_helpDir, HelpPages::pageFor(L::isFrench()))) {
        // When the page cannot be read, the error is the page's path in the platform's separators,
        // not a sentence.
        result.error = QDir::toNativeSeparators(pagePath());
        return result;
    }
    // The paper of the user's part of the world (the process's locale: the
    // system's unless one was set).
    const bool letter = QLocale().measurementSystem() == QLocale::ImperialUSSystem;
    const QSizeF paper = QPageSize(letter ? QPageSize::Letter : QPageSize::A4).size(QPageSize::Point);
    constexpr qreal margin = 36;
    PdfOutput pdf(path, paper, L::tr(QStringLiteral("Palomet — Manuel d'utilisation"), QStringLiteral("Palomet — User Manual")));
    if (!pdf.begin()) {
        result.error = pdf.error();
        return result;
    }
    HelpPages::prepareForPrint(page, &pdf.writer());
    const int pages = PagedText::paginate(page, paper - QSizeF(2 * margin, 2 * margin));
    for (int i = 0; i < pages; ++i) {
        // The first page needs no newPage, since begin() has already started it.
        if (i > 0 && !pdf.newPage()) {
            result.error = pdf.error();
            return result;
        }
        PagedText::drawPage(pdf.painter(), page, i, QPointF(margin, margin));
    }
    result.ok = pdf.finish();
    result.error = pdf.error();
    return result;
}
