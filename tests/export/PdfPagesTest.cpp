#include "export/DocumentBuilder.h"

#include "ExportFixtures.h"
#include "LanguageGuard.h"
#include "PdfReadback.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Documents of many pages, read back page by page: each line of the
// transcript stands once in the PDF, on one page, whole, marks included.

using namespace ExportFixtures;
using namespace PdfReadback;

namespace {

// An hour-long interview of two speakers: paragraphs from a few words to
// several lines, a translation under every other one (one or two
// sentences), and words that carry marks above a capital (Vietnamese,
// Greek breathings).
MediaItem hourLongInterview()
{
    const QStringList vocabulary = QStringLiteral(
        "we filmed the whole interview in the old station and then talked about what the town looked like "
        "before the river changed its course, when the mill still ran Ễ Ộ Ữ Ặ Ἐν Ὅμηρος")
                                       .split(u' ');
    quint32 seed = 11;
    auto next = [&seed](quint32 below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    QList<Paragraph> paragraphs;
    double t = 0;
    for (int p = 0; p < 420; ++p) {
        QList<Word> words;
        const quint32 count = 4 + next(next(4) == 0 ? 160 : 60);
        for (quint32 i = 0; i < count; ++i, t += 0.4)
            words.append(word(vocabulary[next(quint32(vocabulary.size()))], t));
        QStringList translation;
        if (p % 2 == 0) {
            translation.append(QStringLiteral("We spoke of paragraph %1 and of the river.").arg(p));
            if (next(3) == 0)
                translation.append(QStringLiteral("Then of the mill, the station and the town as it was before the "
                                                  "water changed its course, long ago."));
        }
        paragraphs.append(paragraph(p % 3 == 0 ? QStringLiteral("S2") : QStringLiteral("S1"), words, translation));
        t += 1.5;
    }
    MediaItem item = ExportFixtures::item(paragraphs);
    item.transcript->translationLanguage = QStringLiteral("en");
    return item;
}

// A copy in the temporary folder's palomet-export-shots, for a look at it.
void keepForALook(const QString &pdf)
{
    const QDir shots(QDir::temp().filePath(QStringLiteral("palomet-export-shots")));
    QDir().mkpath(shots.path());
    const QString copy = shots.filePath(QFileInfo(pdf).fileName());
    QFile::remove(copy);
    QFile::copy(pdf, copy);
}

enum class LineKind { Label, Translation, OpensParagraph, ContinuesParagraph };

QRectF pointsOfPage(const QString &pdf)
{
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch m = size.match(output(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? QRectF(0, 0, m.captured(1).toDouble(), m.captured(2).toDouble()) : QRectF();
}

} // namespace

// Every line of a long transcript is in the PDF's text exactly once, in
// order, on the page where it is printed: page breaks fall before labels,
// after translation lines and paragraphs, and inside paragraphs, never
// between a label and its paragraph. Each line lies
// within its page's margins, and the ink of every page belongs to that
// page's own lines (nothing of the next page's first line at its foot).
TEST(PdfPages, EveryLineOnceInOrderOnItsOwnPage)
{
    LanguageGuard en(QStringLiteral("en"));
    const MediaItem interview = hourLongInterview();
    ExportOptions options;
    const QList<DocBlock> blocks = DocumentBuilder::blocks(project({interview}), {interview}, options, fixedNow());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("hour.pdf"));
    DocumentBuilder::writePDF(blocks, pdf);

    const int pages = pageCount(pdf);
    ASSERT_GT(pages, 30);
    keepForALook(pdf);
    QStringList expected;
    for (const QString &word : wordsOf(DocumentBuilder::text(blocks)))
        if (!word.contains(QRegularExpression(QStringLiteral("^=+$")))) // the text's title underline
            expected.append(word);

    // Page by page, word by word (the reader's word boxes: its plain text
    // at times joins two short words of a line).
    QStringList printed;
    const QList<QList<WordBox>> wordsOfPage = wordBoxesByPage(pdf);
    ASSERT_EQ(wordsOfPage.size(), pages);
    for (int page = 1; page <= pages; ++page) {
        ASSERT_FALSE(wordsOfPage[page - 1].isEmpty()) << "page " << page;
        for (const WordBox &word : wordsOfPage[page - 1]) {
            printed += wordsOf(word.text);
            if (printed.size() > expected.size() || printed.last() != expected[printed.size() - 1]) {
                const qsizetype from = std::max<qsizetype>(0, printed.size() - 9);
                FAIL() << "page " << page << " prints \"" << printed.mid(from).join(u' ').toStdString()
                       << "\" where the transcript has \""
                       << expected.mid(from, printed.size() - from).join(u' ').toStdString() << "\"";
            }
        }
    }
    EXPECT_EQ(printed.size(), expected.size()) << "missing at the end: "
                                               << expected.mid(printed.size()).join(u' ').toStdString();

    // Each kind of line begins a page somewhere in this document.
    auto lineOf = [](const QList<WordBox> &words, const WordBox &word) {
        QString line;
        for (const WordBox &other : words)
            if (std::abs(other.points.top() - word.points.top()) < 1)
                line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + other.text;
        return line;
    };
    static const QRegularExpression label(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\]"));
    QSet<LineKind> kinds;
    for (int page = 1; page < pages; ++page) {
        const QString first = lineOf(wordsOfPage[page], wordsOfPage[page].first());
        const QString before = lineOf(wordsOfPage[page - 1], wordsOfPage[page - 1].last());
        if (label.match(first).hasMatch())
            kinds.insert(LineKind::Label);
        else if (first.startsWith(QStringLiteral("Translation: ")))
            kinds.insert(LineKind::Translation);
        else if (label.match(before).hasMatch())
            kinds.insert(LineKind::OpensParagraph);
        else if (!before.startsWith(QStringLiteral("Translation: ")))
            kinds.insert(LineKind::ContinuesParagraph);
    }
    EXPECT_EQ(kinds, (QSet<LineKind>{LineKind::Label, LineKind::Translation, LineKind::ContinuesParagraph}));

    // Lines within the margins (54 points above and below), and every
    // page's ink within its own lines: stacked marks may rise a few points
    // above a line's box, never a line's height.
    const QRectF paper = pointsOfPage(pdf);
    ASSERT_TRUE(paper.isValid());
    constexpr int resolution = 100;
    const QList<QImage> images = pageImages(pdf, resolution);
    ASSERT_EQ(images.size(), pages);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        QRectF lines;
        for (const WordBox &word : wordsOfPage[page - 1])
            lines |= word.points;
        EXPECT_GE(lines.top(), 54 - 0.5);
        EXPECT_LE(lines.bottom(), paper.height() - 54 + 0.5);
        const QImage &image = images[page - 1];
        const QRect ink = inkBounds(image, image.rect());
        const QRect own = pixelsOf(lines, 0, resolution);
        EXPECT_GE(ink.top(), own.top() - 8);
        EXPECT_LE(ink.bottom(), own.bottom() + 2);
    }
}

namespace {

QList<DocBlock> oneLineParagraphs(int from, int to)
{
    QList<DocBlock> blocks;
    for (int i = from; i <= to; ++i)
        blocks.append(DocBlock::paragraph({{QStringLiteral("Line %1 of the filler.").arg(i), false}}));
    return blocks;
}

} // namespace

// Accents above a capital and Greek breathings are printed whole on the
// first line of a page and at the left margin, as the same words print in
// the middle of a page and of a line; the page before shows nothing of them.
TEST(PdfPages, MarksPrintWholeAtTheTopOfAPageAndAtTheLeftMargin)
{
    const QString marked = QStringLiteral("Ἐν Ὅμηρος Ễ Ộ Ữ Ặ Ẫ Ỡ");
    const QString midLine = QStringLiteral("Mid-line:");
    // The same words in the middle of the first page, after a word.
    const QList<DocBlock> head =
        oneLineParagraphs(1, 3) + QList<DocBlock>{DocBlock::paragraph({{midLine + u' ' + marked, false}})};

    QTemporaryDir dir;
    // How many filler lines the first page holds after the head.
    const QString probe = dir.filePath(QStringLiteral("probe.pdf"));
    DocumentBuilder::writePDF(head + oneLineParagraphs(4, 120), probe);
    const QStringList firstPage = textLines(probe, 1);
    const int last = firstPage.last().section(u' ', 1, 1).toInt();
    ASSERT_GT(last, 10) << firstPage.last().toStdString();

    // The marked line is the one that no longer fits: it begins page 2.
    const QString pdf = dir.filePath(QStringLiteral("marks.pdf"));
    DocumentBuilder::writePDF(head + oneLineParagraphs(4, last) + QList<DocBlock>{DocBlock::paragraph({{marked, false}})}
                                  + oneLineParagraphs(last + 1, last + 3),
                              pdf);
    EXPECT_EQ(textLines(pdf, 1).last().toStdString(), QStringLiteral("Line %1 of the filler.").arg(last).toStdString());
    EXPECT_EQ(textLines(pdf, 2).first().toStdString(), marked.toStdString());

    QList<WordBox> top;
    for (const WordBox &word : wordBoxes(pdf, 2))
        if (marked.split(u' ').contains(word.text))
            top.append(word);
    const QList<WordBox> firstPageWords = wordBoxes(pdf, 1);
    QRectF topLine, middle, lastLine, before;
    for (const WordBox &word : top)
        topLine |= word.points;
    for (const WordBox &word : firstPageWords) {
        if (word.text == midLine)
            before = word.points;
        else if (before.isValid() && std::abs(word.points.top() - before.top()) < 1)
            middle |= word.points;
    }
    for (const WordBox &word : firstPageWords)
        if (std::abs(word.points.top() - firstPageWords.last().points.top()) < 1)
            lastLine |= word.points;
    ASSERT_TRUE(topLine.isValid() && middle.isValid() && lastLine.isValid());

    const QImage page1 = pageImage(pdf, 1), page2 = pageImage(pdf, 2);
    // At the top of page 2 and the left margin: all of the margin above and
    // to the left is searched for ink, down to the line's own foot.
    const QRect topPixels = pixelsOf(topLine, 0);
    const QRect topInk = inkBounds(page2, QRect(QPoint(0, 0), QPoint(page2.width() - 1, topPixels.bottom() + 2)));
    // In the middle: from the end of the word before (a breathing reaches
    // into the space), with room above for the marks.
    QRect middlePixels = pixelsOf(middle, 0).adjusted(0, -14, 0, 6);
    middlePixels.setLeft(pixelsOf(before, 0).right() + 2);
    const QRect middleInk = inkBounds(page1, middlePixels);
    ASSERT_TRUE(topInk.isValid() && middleInk.isValid());
    EXPECT_NEAR(topInk.width(), middleInk.width(), 2);
    EXPECT_NEAR(topInk.height(), middleInk.height(), 2);
    EXPECT_GT(likeness(page2, topInk, page1, middleInk), 0.95);
    // The breathing of the first capital reaches left of the other lines' first letters.
    QRectF filler;
    for (const WordBox &word : wordBoxes(pdf, 2))
        if (word.text == QStringLiteral("Line") && word.points.top() > topLine.bottom() && !filler.isValid())
            filler = word.points;
    const QRect fillerInk = inkBounds(page2, pixelsOf(filler, 0));
    EXPECT_LE(topInk.left(), fillerInk.left());
    keepForALook(pdf);
    // Nothing below the last line of page 1.
    const QRect lastPixels = pixelsOf(lastLine, 0);
    const QRect foot = inkBounds(page1, QRect(QPoint(0, lastPixels.bottom() + 3), QPoint(page1.width() - 1, page1.height() - 1)));
    EXPECT_FALSE(foot.isValid()) << "ink at " << foot.y() << " below the last line's foot " << lastPixels.bottom();
}

namespace {

const char *const kPaper = "PALOMET_EXPECTED_PAPER";

// Two of five speakers with names that fill four lines of a label, and
// paragraphs of one line to several: over a hundred pages, paragraphs and
// labels meet the foot of a page at many heights.
MediaItem longNamesInterview()
{
    MediaItem item = ExportFixtures::item({});
    item.speakers.clear();
    for (int s = 0; s < 5; ++s) {
        QString name = QStringLiteral("Ana");
        if (s == 1 || s == 3) {
            name.clear();
            for (int i = 0; i < 20 + s; ++i)
                name += QStringLiteral("Longname%1 ").arg(i);
        }
        item.speakers.append(Speaker{QStringLiteral("S%1").arg(s), name.trimmed(), s});
    }
    quint32 seed = 8;
    auto next = [&seed](quint32 below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    double t = 0;
    for (int p = 0; p < 700; ++p) {
        QList<Word> words;
        const quint32 count = 2 + next(next(3) == 0 ? 150 : 40);
        for (quint32 i = 0; i < count; ++i, t += 0.4)
            words.append(word(QStringLiteral("mot%1").arg(next(100)), t));
        item.transcript->paragraphs.append(paragraph(QStringLiteral("S%1").arg(p % 5), words));
        t += 1;
    }
    return item;
}

// Runs `test` of this program with the system locale `locale` (which picks
// the paper) and says how it went.
QString runUnderLocale(const QString &test, const QString &locale, const QString &paper)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : {QStringLiteral("LC_ALL"), QStringLiteral("LC_PAPER"), QStringLiteral("LANG")})
        env.insert(variable, locale);
    env.insert(QString::fromLatin1(kPaper), paper);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForFinished(600000)) {
        child.kill();
        child.waitForFinished();
        return QStringLiteral("timed out");
    }
    const QString out = QString::fromUtf8(child.readAll());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !out.contains(QStringLiteral("[  PASSED  ] 1 test")))
        return out;
    return QString();
}

} // namespace

// Run by PdfPages.NoLineOrInkBelowTheTextAreaOnLetterOrA4, in the locale
// that chooses the paper.
TEST(PdfPages, DISABLED_NoLineOrInkBelowTheTextAreaOfThisPaper)
{
    if (qEnvironmentVariableIsEmpty(kPaper))
        GTEST_SKIP() << "run by PdfPages.NoLineOrInkBelowTheTextAreaOnLetterOrA4";
    LanguageGuard en(QStringLiteral("en"));
    const MediaItem interview = longNamesInterview();
    QTemporaryDir dir;
    const QString paperName = qEnvironmentVariable(kPaper).remove(u'(').remove(u')');
    const QString pdf = dir.filePath(QStringLiteral("names-%1.pdf").arg(paperName));
    const QList<DocBlock> blocks = DocumentBuilder::blocks(project({interview}), {interview}, ExportOptions{}, fixedNow());
    DocumentBuilder::writePDF(blocks, pdf);
    ASSERT_TRUE(output(QStringLiteral("pdfinfo"), {pdf}).contains(qEnvironmentVariable(kPaper)));
    keepForALook(pdf);

    const int pages = pageCount(pdf);
    ASSERT_GT(pages, 90);
    const QRectF paper = pointsOfPage(pdf);
    const qreal foot = paper.height() - 54; // the text area's lower edge
    const QList<QList<WordBox>> wordsOfPage = wordBoxesByPage(pdf);
    ASSERT_EQ(wordsOfPage.size(), pages);
    constexpr int resolution = 100;
    const QList<QImage> images = pageImages(pdf, resolution);
    ASSERT_EQ(images.size(), pages);
    // Every word once, in order: a line moved off a page's foot is the next page's first.
    QStringList expected, printed;
    for (const QString &word : wordsOf(DocumentBuilder::text(blocks)))
        if (!word.contains(QRegularExpression(QStringLiteral("^=+$"))))
            expected.append(word);
    for (const QList<WordBox> &words : wordsOfPage)
        for (const WordBox &word : words)
            printed += wordsOf(word.text);
    EXPECT_TRUE(printed == expected) << "the PDF's words differ from the text export's";
    int faults = 0;
    for (int page = 1; page <= pages && faults < 5; ++page) {
        qreal bottom = 0;
        QString lowest;
        for (const WordBox &word : wordsOfPage[page - 1])
            if (word.points.bottom() > bottom)
                bottom = word.points.bottom(), lowest = word.text;
        // The ink of the margin below the text area, a point of leeway.
        const QImage &image = images[page - 1];
        const int marginTop = int(std::ceil((foot + 1) * resolution / 72.0));
        const QRect ink = inkBounds(image, QRect(0, marginTop, image.width(), image.height() - marginTop));
        if (bottom > foot + 0.5 || ink.isValid()) {
            ++faults;
            ADD_FAILURE() << "page " << page << ": \"" << lowest.toStdString() << "\" ends at " << bottom
                          << " pt, the text area at " << foot << " pt"
                          << (ink.isValid() ? ", ink in the bottom margin" : "");
        }
    }
}

// On Letter as on A4, every page of a long transcript keeps its lines, and
// their ink, within the text area: a line that would cross the foot of a
// page begins the next one.
TEST(PdfPages, NoLineOrInkBelowTheTextAreaOnLetterOrA4)
{
    const QString test = QStringLiteral("PdfPages.DISABLED_NoLineOrInkBelowTheTextAreaOfThisPaper");
    EXPECT_EQ(runUnderLocale(test, QStringLiteral("en_US.UTF-8"), QStringLiteral("(letter)")).toStdString(), "");
    EXPECT_EQ(runUnderLocale(test, QStringLiteral("fr_FR.UTF-8"), QStringLiteral("(A4)")).toStdString(), "");
}
