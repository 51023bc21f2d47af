#include "export/DocumentBuilder.h"

#include "PdfReadback.h"
#include "Pixels.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Keycap emoji (1️⃣ #️⃣ *️⃣) printed in right-to-left lines and at the start
// of a wrapped line, as a reader draws the PDF at 200 dpi: each keycap whole
// (its frame around its digit, # or *), clear of the words on both sides,
// given back whole by the text layer, and never in a margin.

using namespace PdfReadback;

namespace {

constexpr int kKeycapDpi = 200;

const QRegularExpression &directionControls()
{
    static const QRegularExpression controls(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    return controls;
}

// The text without the direction marks and isolates a reader or the writer
// sets around runs of one direction.
QString withoutDirectionControls(QString text)
{
    return text.remove(directionControls());
}

// The words of a line of the text layer: the reader sets direction marks
// around a right-to-left run, at times in place of its space.
QStringList tokensOf(QString line)
{
    return line.replace(directionControls(), QStringLiteral(" ")).split(u' ', Qt::SkipEmptyParts);
}

QFont keycapFont(qreal points)
{
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("Lato")))
        font.setFamily(QStringLiteral("Lato"));
    font.setPointSizeF(points);
    return font;
}

// Where a keycap's ink lies on its line: the run of inked columns holding
// the middle of its box, and the blank columns on either side of it up to
// the next ink of the line (or the page's edge).
using pixels::InkRun;

InkRun inkRunAt(const QImage &page, const QRect &box)
{
    const int top = std::max(0, box.top()), bottom = std::min(page.height() - 1, box.bottom());
    auto inked = [&](int x) {
        if (x < 0 || x >= page.width())
            return false;
        for (int y = top; y <= bottom; ++y)
            if (255 - qGray(page.pixel(x, y)) > 60)
                return true;
        return false;
    };
    int middle = box.center().x();
    // The middle of the box may fall between the frame and what it frames.
    for (int d = 0; d < box.width() / 2 && !inked(middle); ++d)
        middle = inked(box.center().x() - d) ? box.center().x() - d : box.center().x() + d;
    return pixels::inkRunAround(page.width(), middle, inked);
}

} // namespace

// In a right-to-left paragraph and a right-to-left italic translation line:
// "#" stays in its frame, no frame covers a neighbouring letter, each keycap
// has room on both sides, and the text layer gives each keycap back whole.
TEST(PdfKeycaps, KeycapsOfRightToLeftLinesStayWholeWithRoomOnBothSides)
{
    if (QFontDatabase::families(QFontDatabase::Hebrew).isEmpty())
        GTEST_SKIP() << "no Hebrew font installed (scripts/setup installs fonts-dejavu-core)";
    const QString one = QStringLiteral("1\uFE0F\u20E3"), two = QStringLiteral("2\uFE0F\u20E3"),
                  three = QStringLiteral("3\uFE0F\u20E3"), hash = QStringLiteral("#\uFE0F\u20E3"),
                  star = QStringLiteral("*\uFE0F\u20E3");
    const struct {
        DocBlock block;
        QStringList keycaps;
        qreal points;
        // The least blank beside a keycap, in spaces: a plain space leaves
        // about one; a letter of the italic line leans into it.
        double gap;
    } lines[] = {
        {DocBlock::paragraph({{QStringLiteral("שלום ") + one + QStringLiteral(" עולם ") + two + QStringLiteral(" ו ") + hash
                                   + QStringLiteral(" סוף."),
                               false}}),
         {one, two, hash},
         11.5,
         0.8},
        {DocBlock::translation(QStringLiteral("תרגום: שלום ") + star + QStringLiteral(" עולם ") + three + QStringLiteral(" סוף.")),
         {star, three},
         10.5,
         0.6},
    };
    // In a document that reads left to right, as the reader finds it: its
    // text layer then gives a right-to-left line's runs in the order they
    // are printed, and keeps the characters of a left-to-right run in theirs.
    QList<DocBlock> blocks{DocBlock::title(QStringLiteral("Transcript — Interview with the Levi family.mov")),
                           DocBlock::meta(QStringLiteral("Source: Interview with the Levi family.mov · TC 10:00:00:00 · 25 fps · Hebrew")),
                           DocBlock::label(QStringLiteral("[10:00:01:00]  Dana"), 1)};
    for (const auto &line : lines)
        blocks.append(line.block);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("keycaps.pdf"));
    DocumentBuilder::writePDF(blocks, pdf);

    // The text layer: each keycap a word of its own, whole, on its line.
    // (The reader gives a * in a right-to-left run, neither a letter nor a
    // digit to it, after its marks, as it does any character it reads right
    // to left.)
    const QStringList extracted = textLines(pdf);
    EXPECT_EQ(extracted.size(), 5) << extracted.join(u'\n').toStdString();
    const QList<WordBox> words = wordBoxes(pdf);
    const QImage page = pageImage(pdf, 1, kKeycapDpi);
    for (qsizetype l = 0; l < 2; ++l) {
        const QString printed = extracted.value(3 + l);
        const QStringList tokens = tokensOf(printed);
        SCOPED_TRACE(printed.toStdString());
        for (const QString &keycap : lines[l].keycaps)
            if (keycap != star) {
                EXPECT_EQ(tokens.count(keycap), 1) << keycap.toStdString();
            }
        EXPECT_FALSE(tokens.contains(QStringLiteral("#")));

        const double space = QFontMetricsF(keycapFont(lines[l].points)).horizontalAdvance(u' ') * kKeycapDpi / 72.0;
        for (const QString &keycap : lines[l].keycaps) {
            SCOPED_TRACE(keycap.toStdString());
            // The box of its character (the reader boxes right-to-left
            // lines piece by piece, the frame apart).
            QRectF box;
            for (const WordBox &word : words)
                if (withoutDirectionControls(word.text).startsWith(keycap.left(2)))
                    box = word.points;
            ASSERT_TRUE(box.isValid()) << "no keycap in the text layer";
            const InkRun ink = inkRunAt(page, pixelsOf(box, 0, kKeycapDpi));
            // As wide as the keycap drawn alone: its frame around its
            // character, nothing beside it joined to it.
            const QImage control = drawnDirectly(dir.filePath(QStringLiteral("control.pdf")), keycap,
                                                 keycapFont(lines[l].points), Qt::black);
            const QRect controlInk = inkBounds(control, control.rect());
            EXPECT_NEAR(ink.right - ink.left + 1, controlInk.width() * kKeycapDpi / double(dpi), 3);
            EXPECT_GE(ink.blankLeft, lines[l].gap * space);
            EXPECT_GE(ink.blankRight, lines[l].gap * space);
        }
    }
}

// A keycap that begins a wrapped line, left to right or right to left,
// keeps its frame out of the margin.
TEST(PdfKeycaps, AKeycapBeginningAWrappedLineInksNoMargin)
{
    if (QFontDatabase::families(QFontDatabase::Hebrew).isEmpty())
        GTEST_SKIP() << "no Hebrew font installed (scripts/setup installs fonts-dejavu-core)";
    // Words of growing length before each keycap, so that some line of each
    // paragraph begins with one.
    QString leftToRight, rightToLeft;
    for (int i = 0; i < 60; ++i) {
        const QString keycap = QString(QChar(u'0' + i % 10)) + QStringLiteral("\uFE0F\u20E3");
        leftToRight += QString(1 + i % 7, QLatin1Char('w')) + u' ' + keycap + u' ';
        rightToLeft += QString(1 + i % 7, QChar(0x05D0)) + u' ' + keycap + u' ';
    }
    const QList<DocBlock> blocks{DocBlock::paragraph({{leftToRight.trimmed(), false}}),
                                 DocBlock::paragraph({{rightToLeft.trimmed(), false}})};
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("wrapped.pdf"));
    DocumentBuilder::writePDF(blocks, pdf, QPageSize(QPageSize::A4));

    // Lines that begin with a keycap, on either side.
    const QList<WordBox> words = wordBoxes(pdf);
    ASSERT_FALSE(words.isEmpty());
    qreal leftmost = 1e9, rightmost = -1e9;
    for (const WordBox &word : words)
        leftmost = std::min(leftmost, word.points.left()), rightmost = std::max(rightmost, word.points.right());
    int beginLeft = 0, beginRight = 0;
    for (const WordBox &word : words) {
        const QString text = withoutDirectionControls(word.text);
        if (!text.contains(QChar(0xFE0F)))
            continue;
        beginLeft += word.points.left() < leftmost + 3;
        beginRight += word.points.right() > rightmost - 3;
    }
    EXPECT_GT(beginLeft, 0) << "no left-to-right line begins with a keycap";
    EXPECT_GT(beginRight, 0) << "no right-to-left line begins with a keycap";

    const QImage page = pageImage(pdf, 1, kKeycapDpi);
    const QRect ink = inkBounds(page, page.rect());
    const double scale = kKeycapDpi / 72.0;
    EXPECT_GE(ink.left(), int(std::floor(60 * scale)));
    EXPECT_LE(ink.right(), int(std::ceil((QPageSize(QPageSize::A4).size(QPageSize::Point).width() - 60) * scale)));
}
