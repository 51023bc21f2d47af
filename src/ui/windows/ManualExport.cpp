#include "ui/windows/ManualExport.h"

#include "ui/windows/BuildInfo.h"
#include "ui/windows/HelpPages.h"
#include "ui/windows/ManualPages.h"
#include "ui/windows/PagedText.h"
#include "ui/windows/PdfOutput.h"
#include "ui/windows/ResourceFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace ManualExport {

namespace {

// The printed area of a page: A4 less 50 points left and right, 46 on top
// and 54 at the bottom (where the footer goes).
constexpr qreal bodyLeft = 50, bodyTop = 46;
const QSizeF bodySize(495, 842 - 46 - 54);

constexpr int watchdogSeconds = 90;

Result failed(const QString &error)
{
    Result r;
    r.error = error;
    return r;
}

QImage loadScreenshot(const QString &helpDir)
{
    QImageReader reader(QDir(helpDir).filePath(QStringLiteral("img/editor-fr.jpg")));
    reader.setAutoTransform(true);
    return reader.read(); // null when missing: the cover goes without it
}

// Headless results go to standard output at once, whole, in UTF-8.
void printLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

[[noreturn]] void finish(const QString &line, int status)
{
    printLine(line);
    std::fflush(stderr);
    _exit(status);
}

} // namespace

std::optional<QString> requestedPath(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--export-manual"));
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

bool isRequested(const QStringList &arguments)
{
    return requestedPath(arguments).has_value();
}

QString version()
{
    return BuildInfo::version(QStringLiteral("0.3"));
}

QString resultLine(const Result &result)
{
    return result.ok ? QStringLiteral("MANUAL PDF OK (%1 pages)").arg(result.pages)
                     : QStringLiteral("MANUAL PDF FAILED");
}

Result write(const QString &helpDir, const QString &outPath, const QString &version)
{
    QTextDocument body;
    const QString page = QDir(helpDir).filePath(QStringLiteral("bilingual.html"));
    if (!HelpPages::load(body, helpDir, QStringLiteral("bilingual.html")))
        return failed(page);

    PdfOutput pdf(outPath, QSizeF(ManualPages::pageWidth, ManualPages::pageHeight),
                  QStringLiteral("Palomet — Manuel d'utilisation · User Manual"));
    if (!pdf.begin())
        return failed(pdf.error());

    // Laid out with the PDF's own metrics, so that the pages counted here are
    // the pages drawn.
    HelpPages::prepareForPrint(body, &pdf.writer());
    const int printed = PagedText::paginate(body, bodySize);

    const QTextCursor marker = body.find(HelpPages::englishMarker());
    Result result;
    result.englishPage = (marker.isNull() ? 0 : PagedText::pageOf(body, marker.selectionStart())) + 2;

    QPainter &painter = pdf.painter();
    ManualPages::drawCover(painter, ManualPages::Art{version, loadScreenshot(helpDir)}, 2, result.englishPage);
    for (int j = 0; j < printed; ++j) {
        if (!pdf.newPage())
            return failed(pdf.error());
        PagedText::drawPage(painter, body, j, QPointF(bodyLeft, bodyTop));
        ManualPages::drawFooter(painter, version, pdf.pages());
    }
    if (!pdf.newPage())
        return failed(pdf.error());
    ManualPages::drawBack(painter, version, pdf.pages());
    if (!pdf.finish())
        return failed(pdf.error());
    result.ok = true;
    result.pages = pdf.pages();
    return result;
}

bool runIfRequested()
{
    const std::optional<QString> path = requestedPath(QCoreApplication::arguments());
    if (!path)
        return false;
    const QString out = QFileInfo(*path).absoluteFilePath();

    // A watchdog of its own thread: it ends the process even if the export
    // itself hangs the main thread.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(watchdogSeconds));
        finish(QStringLiteral("MANUAL EXPORT TIMEOUT"), 2);
    }).detach();

    QTimer::singleShot(0, qApp, [out] {
        const Result result = write(ResourceFolders::helpDir(), out, version());
        finish(resultLine(result), result.ok ? 0 : 1);
    });
    return true;
}

} // namespace ManualExport
