/*
 * Tests the export of the manual to PDF: how the --export-manual argument is read, the layout of
 * cover, printed pages and back cover, the page number given to the English part, failures that
 * leave no file behind, the headless run's output line and exit status, and the cover waveform
 * art. The fixture writes a small bilingual.html into a temporary Help folder so that page counts
 * are known. PdfReading reads the page count and per-page text back from the written file.
 */
#include "PdfReading.h"
#include "WindowsFixture.h"

#include "ui/windows/ManualExport.h"
#include "ui/windows/ManualPages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

using PdfReading::run;

struct ManualExportTest : WindowsFixture {
    QString help() const { return dir.filePath(QStringLiteral("Help")); }

    // A bilingual page whose French part fills `frenchPages` printed pages
    // and whose English part starts on a fresh page with the marker.
    void makeHelp(int frenchPages)
    {
        // Each French paragraph after the first starts a new page, so frenchPages paragraphs fill
        // exactly frenchPages printed pages. The marker paragraph then forces the English part
        // onto the next page. makeHelp(5) puts French on printed pages 0 to 4 and English on 5.
        QDir().mkpath(help());
        QString html = QStringLiteral("<html><body>");
        for (int i = 0; i < frenchPages; ++i)
            html += QStringLiteral("<p%1>Page française %2</p>")
                        .arg(i > 0 ? QStringLiteral(" style=\"page-break-before: always\"") : QString())
                        .arg(i + 1);
        html += QStringLiteral("<p style=\"page-break-before: always\">PART 2 · ENGLISH</p><p>English part.</p>");
        html += QStringLiteral("</body></html>");
        QFile f(QDir(help()).filePath(QStringLiteral("bilingual.html")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html.toUtf8());
    }
};

} // namespace

TEST(ManualSwitch, TheFirstSwitchAndTheArgumentAfterItCount)
{
    const QString p = QStringLiteral("palomet");
    const QString s = QStringLiteral("--export-manual");
    // A switch with nothing after it asks for no export.
    EXPECT_EQ(ManualExport::requestedPath({p, s}), std::nullopt); // last argument: a normal launch
    EXPECT_EQ(ManualExport::requestedPath({p}), std::nullopt);
    // Only the first switch counts, together with the argument right after it. Later pairs are
    // ignored.
    EXPECT_EQ(ManualExport::requestedPath({p, s, QStringLiteral("a.pdf"), s, QStringLiteral("b.pdf")}),
              QStringLiteral("a.pdf"));
}

TEST_F(ManualExportTest, CoverPrintedPagesAndBackCoverWithTheEnglishPageNumbered)
{
    makeHelp(5); // the marker stands on printed page index 5 (the sixth)
    const QString out = dir.filePath(QStringLiteral("manual.pdf"));
    const ManualExport::Result result = ManualExport::write(help(), out, QStringLiteral("1.2.3"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // Five French pages and one English: six printed, the English one numbered 7.
    const int printed = 6;
    EXPECT_EQ(result.englishPage, 7);
    // The PDF has the cover, then the six printed pages, then the back cover: 1 + 6 + 1 = 8.
    // Printed index 5 is shifted by one for the cover, becoming PDF page 7.
    EXPECT_EQ(result.pages, printed + 2);
    EXPECT_EQ(PdfReading::pageCount(out), printed + 2);
    EXPECT_EQ(ManualExport::resultLine(result), QStringLiteral("MANUAL PDF OK (8 pages)"));

    const QString cover = PdfReading::pageText(out, 1);
    EXPECT_TRUE(cover.contains(QStringLiteral("VERSION 1.2.3 BÊTA · LINUX")));
    EXPECT_TRUE(cover.contains(QStringLiteral("Partie 1 · page 2")));
    EXPECT_TRUE(cover.contains(QStringLiteral("Part 2 · page %1").arg(result.englishPage)));
    const QString english = PdfReading::pageText(out, result.englishPage);
    EXPECT_TRUE(english.contains(QStringLiteral("PART 2 · ENGLISH"))) << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("Palomet 1.2.3 bêta · beta")));
    // The English page's footer shows its number on a line of its own.
    EXPECT_TRUE(english.contains(QStringLiteral("\n%1\n").arg(result.englishPage))); // its footer number
    EXPECT_FALSE(PdfReading::pageText(out, result.englishPage - 1).contains(QStringLiteral("PART 2")));
    // The last PDF page, page 8, is the back cover, and its footer ends with its own number.
    EXPECT_TRUE(PdfReading::pageText(out, printed + 2).contains(QRegularExpression(QStringLiteral("bêta · beta\\s+·\\s+8\\b"))));
    // The pattern "*.pdf*" with hidden files included would also catch any leftover temporary or
    // partial files, so only the finished PDF may remain.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("manual.pdf")});
}

TEST_F(ManualExportTest, WithoutTheMarkerTheCoverAnnouncesPageTwo)
{
    QDir().mkpath(help());
    QFile f(QDir(help()).filePath(QStringLiteral("bilingual.html")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<p>Seulement du français.</p>");
    f.close();
    const QString out = dir.filePath(QStringLiteral("m.pdf"));
    const ManualExport::Result result = ManualExport::write(help(), out, QStringLiteral("0.3"));
    ASSERT_TRUE(result.ok);
    // With no marker, the single printed page is followed at once by the English position: cover,
    // page 1, English page 2, three PDF pages in all.
    EXPECT_EQ(result.englishPage, 2);
    EXPECT_EQ(result.pages, 3);
    EXPECT_TRUE(PdfReading::pageText(out, 1).contains(QStringLiteral("Part 2 · page 2")));
}

TEST_F(ManualExportTest, UnwritableOutputOrMissingPageFailsAndLeavesNothing)
{
    makeHelp(1);
    const QString out = dir.filePath(QStringLiteral("no/such/folder/m.pdf"));
    EXPECT_FALSE(ManualExport::write(help(), out, QStringLiteral("0.3")).ok);
    EXPECT_FALSE(QFile::exists(out));
    // A Help folder that doesn't exist must fail just as an unwritable output does.
    const ManualExport::Result missing = ManualExport::write(dir.filePath(QStringLiteral("nowhere")),
                                                             dir.filePath(QStringLiteral("m.pdf")), QStringLiteral("0.3"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(ManualExport::resultLine(missing), QStringLiteral("MANUAL PDF FAILED"));
    // Neither failure may leave a PDF, or any partial one, behind.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(ManualExportTest, HeadlessRunPrintsItsLineAndExitStatus)
{
    const PdfReading::HeadlessManual &manual = PdfReading::headlessManual();
    EXPECT_EQ(manual.status, 0);
    const int pages = PdfReading::pageCount(manual.pdf);
    EXPECT_GT(pages, 4);
    // The printed line ends with a newline, and its page count must match the file actually
    // written.
    EXPECT_EQ(manual.line, QStringLiteral("MANUAL PDF OK (%1 pages)\n").arg(pages));
    EXPECT_TRUE(PdfReading::pageText(manual.pdf, 2).contains(QStringLiteral("Manuel d'utilisation")));

    int status = -1;
    const QString line = run(QStringLiteral(PALOMET_EXE),
                             {QStringLiteral("--export-manual"), dir.filePath(QStringLiteral("missing/m.pdf"))}, &status);
    // A failed headless export exits with status 1 and prints the FAILED line.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(line, QStringLiteral("MANUAL PDF FAILED\n"));
}

TEST(ManualArt, TheWaveformIsTheSameForEveryRectangleOfOneSize)
{
    const QList<qreal> a = ManualPages::waveformHeights(QRectF(10, 632, 575, 170));
    // The same size at another position must give the same heights, so the art depends only on the
    // rectangle's size.
    EXPECT_EQ(a, ManualPages::waveformHeights(QRectF(300, 0, 575, 170)));
    ASSERT_FALSE(a.isEmpty());
    // Bars start at 6 and must stay below 575 - 6 = 569, one every 15. So 6 + 15k < 569 gives k
    // from 0 to 37, which is 38 bars.
    EXPECT_EQ(a.size(), 38); // from x + 6 while below the right edge - 6, every 15
    for (qreal f : a) {
        EXPECT_GE(f, 0.18);
        EXPECT_LE(f, 0.89928 + 1e-9);
    }
}
