#include "BareText.h"
#include "PdfReading.h"
#include "WindowsFixture.h"

#include "ui/kit/KitButton.h"
#include "ui/windows/HelpModel.h"
#include "ui/windows/HelpPages.h"
#include "ui/windows/HelpView.h"
#include "ui/windows/PagedText.h"

#include <QProcess>
#include <QRegularExpression>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>

// The PDFs made from the help pages, read back with pdftotext as a reader's
// viewer reads them: every piece of text of the page is there, in order, and
// the page breaks neither print a line twice nor leave a heading alone at the
// foot of a page.

namespace {

using PdfReading::run;

// Runs of white space as one space.
QString flat(QString text)
{
    for (QChar &c : text)
        if (c.isSpace())
            c = u' ';
    return text.simplified();
}

// A piece of text of a help page, as it shows it: a heading, a paragraph, a
// list item or a table cell.
struct Piece {
    QString text;
    bool heading = false;
};

QList<Piece> piecesOf(bool french)
{
    QTextDocument page;
    EXPECT_TRUE(HelpPages::load(page, HelpModel::defaultHelpDir(), HelpPages::pageFor(french)));
    QList<Piece> pieces;
    for (QTextBlock b = page.begin(); b.isValid(); b = b.next()) {
        QString text = b.text();
        text.remove(QChar::ObjectReplacementCharacter); // the picture
        text = flat(text);
        if (!text.isEmpty())
            pieces.append({text, b.blockFormat().headingLevel() > 0});
    }
    return pieces;
}

// The lines of each page of a PDF; the manual's footers ("Palomet x bêta ·
// beta" and the page number) left out.
QList<QStringList> pagesOf(const QString &pdf)
{
    const int count = PdfReading::pageCount(pdf);
    EXPECT_GT(count, 0) << pdf.toStdString();
    QList<QStringList> pages;
    for (int p = 1; p <= count; ++p) {
        // In the order drawn, hyphens at the ends of lines kept.
        const QString text = PdfReading::pageText(pdf, p, true);
        QStringList lines;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const QString t = flat(line);
            if (!t.isEmpty() && !t.contains(QStringLiteral(" bêta · beta")) && t != QString::number(p))
                lines.append(t);
        }
        pages.append(lines);
    }
    return pages;
}

// What a reader finds in the pages, one text.
QString textOf(const QList<QStringList> &pages)
{
    QString all;
    for (const QStringList &lines : pages)
        all += bare(lines.join(QString()));
    return all;
}

// Every piece of the page stands in the text, in the page's order, from
// `from` on; where the last one ended.
qsizetype expectWholePage(const QString &text, const QList<Piece> &pieces, qsizetype from, const char *what)
{
    qsizetype at = from;
    for (const Piece &piece : pieces) {
        const qsizetype found = text.indexOf(bare(piece.text), at);
        EXPECT_GE(found, 0) << what << ": \"" << piece.text.toStdString() << "\" is missing"
                            << (text.indexOf(bare(piece.text)) >= 0 ? " where it should stand" : "");
        if (found >= 0)
            at = found + bare(piece.text).size();
    }
    return at;
}

// A page break neither prints the previous page's last line again nor leaves
// a heading as the last line of a page.
void expectCleanBreaks(const QList<QStringList> &pages, const QList<Piece> &pieces, const char *what)
{
    QStringList headings;
    for (const Piece &piece : pieces)
        if (piece.heading)
            headings.append(piece.text);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (pages[i].isEmpty())
            continue;
        EXPECT_FALSE(headings.contains(pages[i].last()))
            << what << ": the heading \"" << pages[i].last().toStdString() << "\" ends page " << i + 1;
        if (i > 0 && !pages[i - 1].isEmpty()) {
            EXPECT_NE(pages[i].first(), pages[i - 1].last()) << what << ": page " << i + 1;
        }
    }
}

struct ManualPdfText : WindowsFixture {
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        WindowsFixture::TearDown();
    }

    // The shipped help pages exported from the help window of one language,
    // with its own button.
    QString exportFromHelpWindow(bool french, const QString &name)
    {
        LanguageGuard lang(french ? QStringLiteral("fr") : QStringLiteral("en"));
        const QString out = dir.filePath(name);
        HelpModel help(HelpModel::defaultHelpDir());
        HelpView view(help, [out](const QString &) { return std::optional<QString>(out); });
        view.resize(1000, 700);
        view.show();
        QTest::mouseClick(view.exportButton(), Qt::LeftButton);
        EXPECT_TRUE(view.toasts().message().has_value());
        return out;
    }
};

} // namespace

TEST_F(ManualPdfText, TheManualHoldsBothPagesWholeWithCleanPageBreaks)
{
    const PdfReading::HeadlessManual &manual = PdfReading::headlessManual();
    ASSERT_EQ(manual.status, 0) << manual.line.toStdString();

    const QList<QStringList> pages = pagesOf(manual.pdf);
    ASSERT_GT(pages.size(), 2);
    EXPECT_EQ(manual.line, QStringLiteral("MANUAL PDF OK (%1 pages)\n").arg(pages.size()));
    // The printed pages, between the covers.
    const QList<QStringList> printed = pages.mid(1, pages.size() - 2);
    const QString text = textOf(printed);
    const QList<Piece> french = piecesOf(true), english = piecesOf(false);
    const qsizetype frenchEnd = expectWholePage(text, french, 0, "French part");
    const qsizetype marker = text.indexOf(bare(HelpPages::englishMarker()));
    ASSERT_GE(marker, 0);
    EXPECT_GE(marker, frenchEnd);
    expectWholePage(text, english, marker, "English part");

    QList<Piece> both = french + english;
    expectCleanBreaks(printed, both, "manual");

    // The cover sends the reader to the page that holds the marker.
    qsizetype englishPage = -1;
    for (qsizetype i = 0; i < pages.size() && englishPage < 0; ++i)
        if (pages[i].join(u' ').contains(HelpPages::englishMarker()))
            englishPage = i + 1;
    EXPECT_TRUE(pages.first().contains(QStringLiteral("Part 2 · page %1").arg(englishPage)))
        << pages.first().join(u'|').toStdString();
}

TEST_F(ManualPdfText, TheHelpWindowsExportHoldsItsWholePageInEachLanguageOnEachPaper)
{
    // The paper follows the user's part of the world: the breaks fall elsewhere.
    const struct {
        const char *locale;
        const char *paper;
    } papers[] = {{"fr_FR", "595 x 842 pts (A4)"}, {"en_US", "612 x 792 pts (letter)"}};
    for (const auto &paper : papers) {
        QLocale::setDefault(QLocale(QString::fromLatin1(paper.locale)));
        for (const bool french : {true, false}) {
            const char *what = french ? "French help" : "English help";
            SCOPED_TRACE(paper.locale);
            const QString out = exportFromHelpWindow(
                french, QStringLiteral("%1-%2.pdf").arg(QLatin1String(paper.locale), QLatin1String(what)));
            EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {out}).contains(QLatin1String(paper.paper)));
            const QList<QStringList> pages = pagesOf(out);
            ASSERT_GT(pages.size(), 1);
            const QList<Piece> pieces = piecesOf(french);
            expectWholePage(textOf(pages), pieces, 0, what);
            expectCleanBreaks(pages, pieces, what);
        }
    }
}

TEST(PagedTextBreaks, AHeadingGoesWithWhatFollowsItAndNoBlockIsLost)
{
    // The headings fall at every height of a small page in turn.
    for (int lead = 0; lead < 14; ++lead) {
        SCOPED_TRACE(lead);
        QString html;
        for (int i = 0; i < lead; ++i)
            html += QStringLiteral("<p>Line %1</p>").arg(i);
        html += QStringLiteral("<h2>Heading</h2><h3>Subheading</h3><p>First paragraph, long enough to wrap on "
                               "three lines or more of this narrow page, which it does.</p>");
        for (int i = 0; i < 200; ++i)
            html += QStringLiteral("<p>End %1</p>").arg(i);
        QTextDocument document;
        document.setHtml(html);
        const int pages = PagedText::paginate(document, QSizeF(220, 260));

        const auto pageOfText = [&](const QString &text) {
            return PagedText::pageOf(document, document.find(text).selectionStart());
        };
        const int heading = pageOfText(QStringLiteral("Heading"));
        EXPECT_EQ(pageOfText(QStringLiteral("Subheading")), heading);
        EXPECT_EQ(pageOfText(QStringLiteral("First paragraph")), heading);
        EXPECT_EQ(pageOfText(QStringLiteral("which it does")), heading);
        // Every block is laid out and drawn, the last one on the last page.
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
            document.documentLayout()->blockBoundingRect(b);
            ASSERT_TRUE(b.layout() && b.layout()->lineCount() > 0) << b.text().toStdString();
        }
        EXPECT_EQ(pageOfText(QStringLiteral("End 199")), pages - 1);
    }
}
