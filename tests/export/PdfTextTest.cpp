#include "export/DocumentBuilder.h"

#include "PdfReadback.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

// What the PDF shows and what its text layer gives back, for characters
// that the writer's fonts draw only with help: letters of the italic line
// that the italic face lacks, Chinese, Japanese and Korean, and accents
// written as separate combining marks.

using namespace PdfReadback;

namespace {

// Bidirectional controls as word breaks (the reader sets them around a
// right-to-left run, at times in place of its space) and Arabic presentation
// forms (how the joined letters come back) folded to the letters, as a
// search does.
QString folded(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            out += u' ';
        else if ((u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF))
            out += QString(c).normalized(QString::NormalizationForm_KC);
        else
            out += c;
    }
    return out;
}

QFont uprightPdfFont(qreal points)
{
    QFont font;
    if (QFontDatabase::families().contains(QStringLiteral("Lato")))
        font.setFamily(QStringLiteral("Lato"));
    font.setPointSizeF(points);
    return font;
}

// Every character of the styled document is one the font of its piece can
// draw: none is left to an empty box.
void expectEveryCharacterDrawable(const QList<DocBlock> &blocks)
{
    const auto document = DocumentBuilder::attributed(blocks);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QFontMetricsF metrics(fragment.charFormat().font());
            for (const char32_t code : fragment.text().toUcs4()) {
                if (QChar::category(code) != QChar::Other_Format) {
                    EXPECT_TRUE(metrics.inFontUcs4(code))
                        << "U+" << QString::number(uint(code), 16).toStdString() << " in \""
                        << fragment.text().toStdString() << "\"";
                }
            }
        }
}

// The box of the printed line that holds `word`: the words whose middle is
// level with it (faces of other scripts have boxes of other heights).
QRectF lineHolding(const QList<WordBox> &words, const QString &word)
{
    QRectF line;
    for (const WordBox &box : words)
        if (box.text == word)
            for (const WordBox &other : words)
                if (other.points.center().y() > box.points.top() && other.points.center().y() < box.points.bottom())
                    line |= other.points;
    return line;
}

} // namespace

// Arabic passed through untranslated into an italic translation line: no
// italic face has it, so it is drawn upright, and is in the text layer. The
// Hebrew word, which an italic face has, stays italic; so does the English.
TEST(PdfText, TranslationLineKeepsTheWordsItsItalicFaceCannotDraw)
{
    if (QFontDatabase::families(QFontDatabase::Arabic).isEmpty() || QFontDatabase::families(QFontDatabase::Hebrew).isEmpty())
        GTEST_SKIP() << "no Arabic or Hebrew font installed (scripts/setup installs fonts-dejavu-core)";
    const QString arabic = QStringLiteral("مرحبا");
    const QString line = QStringLiteral("Translation: It has said ") + arabic
                         + QStringLiteral(" to all the invited, שלום עליכם, in action.");
    const QList<DocBlock> blocks{DocBlock::translation(line)};
    expectEveryCharacterDrawable(blocks);
    const auto document = DocumentBuilder::attributed(blocks);
    const QTextFragment first = document->begin().begin().fragment();
    EXPECT_TRUE(first.text().startsWith(QStringLiteral("Translation: It has said")));
    EXPECT_TRUE(first.charFormat().font().italic());

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("translation.pdf"));
    DocumentBuilder::writePDF(blocks, pdf);
    // The whole line, word for word (the reader orders the right-to-left
    // words around punctuation as they lie on the page).
    const QStringList lines = textLines(pdf);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    static const QRegularExpression between(QStringLiteral("[^\\p{L}\\p{M}\\p{N}]+"));
    QStringList extracted = folded(lines.first()).split(between, Qt::SkipEmptyParts);
    QStringList written = line.split(between, Qt::SkipEmptyParts);
    extracted.sort();
    written.sort();
    EXPECT_EQ(extracted, written) << lines.first().toStdString();

    // Drawn as the upright face draws it, not as empty boxes. The reader
    // boxes right-to-left text letter by letter.
    const QImage page = pageImage(pdf);
    QRectF arabicBox;
    for (const WordBox &word : wordBoxes(pdf))
        if (QChar::script(word.text.toUcs4().value(0)) == QChar::Script_Arabic)
            arabicBox |= word.points;
    ASSERT_TRUE(arabicBox.isValid()) << "the Arabic word is not in the text layer";
    const QRect arabicInk = inkBounds(page, pixelsOf(arabicBox));
    const QImage control = drawnDirectly(dir.filePath(QStringLiteral("control.pdf")), arabic, uprightPdfFont(10.5), QColor(0x0E7490));
    const QRect controlInk = inkBounds(control, control.rect());
    EXPECT_NEAR(arabicInk.width(), controlInk.width(), 3);
    EXPECT_NEAR(arabicInk.height(), controlInk.height(), 3);
    EXPECT_GT(likeness(page, arabicInk, control, controlInk), 0.8);
}

// Emoji in an italic translation line have no italic face: they print
// upright, as the upright line prints them, with their space before and after
// them; the words around them stay italic. A keycap (a digit, # or * with its
// enclosing mark) is one such emoji, as wide as its frame, and the text layer
// gives it back whole. Lines as labelled in French and in English.
TEST(PdfText, EmojiOfATranslationLinePrintUprightWithTheirSpace)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString smile = QStringLiteral("\U0001F642");
    const QString one = QStringLiteral("1\uFE0F\u20E3"), hash = QStringLiteral("#\uFE0F\u20E3"),
                  star = QStringLiteral("*\uFE0F\u20E3");
    struct Between {
        QString emoji, before, after;
    };
    // Each line as written, and its emoji between the words around them.
    const struct {
        QStringList parts;
        QList<Between> emoji;
    } lines[] = {
        {{QStringLiteral("Traduction : la famille "), family, QStringLiteral(" vit ici "), smile, QStringLiteral(" heureuse.")},
         {{family, QStringLiteral("famille"), QStringLiteral("vit")}, {smile, QStringLiteral("ici"), QStringLiteral("heureuse.")}}},
        {{QStringLiteral("Translation: the family "), one, QStringLiteral(" lives at "), hash, QStringLiteral(" home "), smile,
          QStringLiteral(" or "), star, QStringLiteral(" there.")},
         {{smile, QStringLiteral("home"), QStringLiteral("or")},
          {one, QStringLiteral("family"), QStringLiteral("lives")},
          {hash, QStringLiteral("at"), QStringLiteral("home")},
          {star, QStringLiteral("or"), QStringLiteral("there.")}}},
        {{QStringLiteral("Traduction : la famille "), one, QStringLiteral(" vit au "), hash, QStringLiteral(" foyer "), smile,
          QStringLiteral(" ou "), star, QStringLiteral(" l\u00E0.")},
         {{smile, QStringLiteral("foyer"), QStringLiteral("ou")},
          {one, QStringLiteral("famille"), QStringLiteral("vit")},
          {hash, QStringLiteral("au"), QStringLiteral("foyer")},
          {star, QStringLiteral("ou"), QStringLiteral("l\u00E0.")}}}};
    QList<DocBlock> blocks;
    QStringList italic, upright;
    for (const auto &line : lines) {
        blocks.append(DocBlock::translation(line.parts.join(QString())));
        // The words are the even parts, the emoji the odd ones.
        italic.append(QString()), upright.append(QString());
        for (qsizetype i = 0; i < line.parts.size(); ++i)
            (i % 2 ? upright.last() += line.parts[i] + u' ' : italic.last() += line.parts[i]);
        italic.last().replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    expectEveryCharacterDrawable(blocks);
    const auto document = DocumentBuilder::attributed(blocks);
    QStringList italicPieces, uprightPieces;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        italicPieces.append(QString()), uprightPieces.append(QString());
        for (auto it = block.begin(); !it.atEnd(); ++it)
            (it.fragment().charFormat().font().italic() ? italicPieces : uprightPieces).last() += it.fragment().text();
    }
    EXPECT_EQ(italicPieces.join(u'\n').toStdString(), italic.join(u'\n').toStdString());
    EXPECT_EQ(uprightPieces.join(u'\n').toStdString(), upright.join(u'\n').toStdString());

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("emoji.pdf"));
    DocumentBuilder::writePDF(blocks, pdf);
    // The keycaps whole, between their words. (Qt's PDF text layer has no
    // text for glyphs of characters beyond U+FFFF, such as the smile.)
    const QString extracted = textLines(pdf).join(u'\n');
    for (const auto &line : lines)
        for (const Between &c : line.emoji)
            if (c.emoji.endsWith(QChar(0x20E3))) {
                const QString words = c.before + u' ' + c.emoji + u' ' + c.after;
                EXPECT_TRUE(extracted.contains(words)) << words.toStdString() << " not in:\n" << extracted.toStdString();
            }

    const QImage page = pageImage(pdf);
    const QList<WordBox> words = wordBoxes(pdf);
    const QFontMetricsF metrics(uprightPdfFont(10.5));
    const double space = metrics.horizontalAdvance(u' ') * dpi / 72.0;
    for (const auto &line : lines) {
        // The line is found by its last word.
        const QRectF row = lineHolding(words, line.emoji.last().after);
        const auto boxOf = [&](const QString &text) {
            for (const WordBox &word : words)
                if (word.text == text && row.contains(word.points.center()))
                    return word.points;
            ADD_FAILURE() << "no word " << text.toStdString() << " in the line of " << line.emoji.last().after.toStdString();
            return QRectF();
        };
        int plainGap = 0;
        for (const Between &c : line.emoji) {
            SCOPED_TRACE(c.before.toStdString() + " " + c.emoji.toStdString() + " " + c.after.toStdString());
            const QRect before = pixelsOf(boxOf(c.before), 0), after = pixelsOf(boxOf(c.after), 0);
            // The ink between the two words, the gaps of their spaces included.
            const QRect between(QPoint(before.right() + 1, before.top()), QPoint(after.left() - 1, before.bottom()));
            const QRect ink = inkBounds(page, between);
            ASSERT_TRUE(ink.isValid());
            EXPECT_GE(ink.left() - before.right(), 0.5 * space);
            EXPECT_GE(after.left() - ink.right(), 0.5 * space);
            // A keycap has as much room as the smile of its line.
            const int gap = std::min(ink.left() - before.right(), after.left() - ink.right());
            if (c.emoji == smile) {
                plainGap = gap;
            } else if (c.emoji.endsWith(QChar(0x20E3))) {
                EXPECT_GE(gap, plainGap - 0.25 * space);
            }
            // Upright: as wide and as tall as the upright face draws it, and
            // drawn alike (a slanted frame is wider, and leans).
            const QImage control = drawnDirectly(dir.filePath(QStringLiteral("control.pdf")), c.emoji, uprightPdfFont(10.5),
                                                 QColor(0x0E7490));
            const QRect controlInk = inkBounds(control, control.rect());
            EXPECT_NEAR(ink.width(), controlInk.width(), 3);
            EXPECT_NEAR(ink.height(), controlInk.height(), 3);
            // Thin strokes (the frame, the smile) are compared at the
            // placement that fits best: a pixel of rounding is no difference.
            double alike = 0;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    alike = std::max(alike, likeness(page, ink.translated(dx, dy), control, controlInk));
            EXPECT_GT(alike, 0.8);
        }
    }
}

// Chinese, Japanese kana and Korean hangul print as their letters and are
// all in the text layer.
TEST(PdfText, ChineseJapaneseAndKoreanPrintAsTheirLetters)
{
    for (const auto system : {QFontDatabase::SimplifiedChinese, QFontDatabase::Japanese, QFontDatabase::Korean})
        if (QFontDatabase::families(system).isEmpty())
            GTEST_SKIP() << "no Chinese, Japanese or Korean font installed (scripts/setup installs fonts-wqy-microhei)";
    const QString paragraph = QStringLiteral("我们今天讨论项目。ひらがなとカタカナ。한국어 문장입니다.");
    const QList<DocBlock> blocks{DocBlock::paragraph({{paragraph, false}})};
    expectEveryCharacterDrawable(blocks);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cjk.pdf"));
    DocumentBuilder::writePDF(blocks, pdf);
    EXPECT_EQ(textLines(pdf), QStringList{paragraph});

    // The line as the fonts draw it: an empty box for each letter looks
    // nothing like it.
    const QImage page = pageImage(pdf);
    const QRect ink = inkBounds(page, page.rect());
    const QImage control = drawnDirectly(dir.filePath(QStringLiteral("control.pdf")), paragraph, uprightPdfFont(11.5), Qt::black);
    const QRect controlInk = inkBounds(control, control.rect());
    EXPECT_NEAR(ink.width(), controlInk.width(), 4);
    EXPECT_NEAR(ink.height(), controlInk.height(), 3);
    EXPECT_GT(likeness(page, ink, control, controlInk), 0.8);
    // What the line would be without a font for them: a character that no
    // font has in place of each, drawn as the empty box.
    QString missing = paragraph;
    for (QChar &c : missing)
        if (c.unicode() > 0x7F)
            c = QChar(0xFDD0);
    const QImage boxes = drawnDirectly(dir.filePath(QStringLiteral("boxes.pdf")), missing, uprightPdfFont(11.5), Qt::black);
    EXPECT_LT(likeness(page, ink, boxes, inkBounds(boxes, boxes.rect())), 0.5);
}

// Accents written as separate marks (file names from some disks) are drawn
// as the composed letters are, and the text layer gives back the composed
// text.
TEST(PdfText, DecomposedAccentsSitOnTheirLetters)
{
    const QStringList decomposed{QStringLiteral("Tie\u0302\u0301ng Vie\u0323\u0302t"), QStringLiteral("o\u031b\u0300 phố"),
                                 QStringLiteral("A\u030Angstr\u00F6m fin")};
    QList<DocBlock> asStored, asComposed;
    QStringList composed;
    for (const QString &text : decomposed) {
        composed.append(text.normalized(QString::NormalizationForm_C));
        ASSERT_NE(composed.last(), text);
        asStored.append(DocBlock::paragraph({{text, false}}));
        asComposed.append(DocBlock::paragraph({{composed.last(), false}}));
    }
    QTemporaryDir dir;
    const QString stored = dir.filePath(QStringLiteral("nfd.pdf"));
    const QString reference = dir.filePath(QStringLiteral("nfc.pdf"));
    DocumentBuilder::writePDF(asStored, stored);
    DocumentBuilder::writePDF(asComposed, reference);
    EXPECT_EQ(textLines(stored), composed);
    const QImage page = pageImage(stored);
    const QImage expected = pageImage(reference);
    const QRect ink = inkBounds(page, page.rect());
    const QRect expectedInk = inkBounds(expected, expected.rect());
    EXPECT_EQ(ink, expectedInk);
    EXPECT_GT(likeness(page, ink, expected, expectedInk), 0.97);

    // No composed letter: every mark stays in the text layer as written,
    // also where the font would swap in a capital's accent (Q with a
    // tilde), and t before i with a line below makes no ligature; a mark
    // placed by shaping takes no room of its own (q with a tilde is as wide
    // as q).
    const QString uncomposable = QStringLiteral("Q\u0303 nq\u0303n nqn x\u0323\u0302 ti\u0331de action");
    ASSERT_EQ(uncomposable.normalized(QString::NormalizationForm_C), uncomposable);
    const QString marks = dir.filePath(QStringLiteral("marks.pdf"));
    DocumentBuilder::writePDF({DocBlock::paragraph({{uncomposable, false}})}, marks);
    EXPECT_EQ(textLines(marks), QStringList{uncomposable});
    const QList<WordBox> words = wordBoxes(marks);
    ASSERT_EQ(words.size(), 6);
    EXPECT_NEAR(words.at(1).points.width(), words.at(2).points.width(), 0.2);
}

namespace {

struct Beside {
    const char *script;
    QFontDatabase::WritingSystem system;
    QString name;
    QString word;
};

QString withoutIsolates(QString text)
{
    static const QRegularExpression isolates(QStringLiteral("[\\x{2066}-\\x{2069}]"));
    // Thai faces draw a tone mark moved aside or down with a glyph that
    // their character map also gives to a private-use character, which the
    // reader gives back: tone marks are left out of the comparison.
    static const QRegularExpression thaiMarks(QStringLiteral("[\\x{0E48}-\\x{0E4C}\\x{F700}-\\x{F71A}]"));
    return text.remove(isolates).remove(thaiMarks).simplified();
}

} // namespace

// A speaker, a title and a line in a script set-up installs a face for
// (Devanagari, Thai), and in one no installed face has: the timecode, the
// digits, the punctuation and the Latin words around the name print and are
// in the text layer; a letter no face has is printed and given back as
// U+FFFD, not as a box that takes its neighbours along.
TEST(PdfText, DigitsTimecodesAndLatinBesideAnotherScriptPrint)
{
    QList<Beside> cases{{"Devanagari", QFontDatabase::Devanagari, QStringLiteral("राम"), QStringLiteral("ने कहा")},
                        {"Thai", QFontDatabase::Thai, QStringLiteral("สมชาย"), QStringLiteral("พูดว่า")}};
    // The first of these scripts that no installed face has.
    const QList<Beside> faceless{{"Bengali", QFontDatabase::Bengali, QStringLiteral("রাম"), QStringLiteral("বলল")},
                                 {"Tamil", QFontDatabase::Tamil, QStringLiteral("ராம்"), QStringLiteral("சொன்னார்")},
                                 {"Khmer", QFontDatabase::Khmer, QStringLiteral("រាម"), QStringLiteral("និយាយ")},
                                 {"Sinhala", QFontDatabase::Sinhala, QStringLiteral("රාම"), QStringLiteral("කිව්වා")}};
    // One replacement character for each letter with its marks.
    auto replaced = [](const QString &word) {
        QString out;
        for (const char32_t code : word.toUcs4())
            if (QChar::category(code) != QChar::Mark_NonSpacing && QChar::category(code) != QChar::Mark_SpacingCombining)
                out += QChar(QChar::ReplacementCharacter);
        return out;
    };
    for (const Beside &candidate : faceless)
        if (QFontDatabase::families(candidate.system).isEmpty()) {
            cases.append(candidate);
            break;
        }
    for (const Beside &c : cases) {
        SCOPED_TRACE(c.script);
        const bool drawable = !QFontDatabase::families(c.system).isEmpty();
        if (!drawable && QString::fromLatin1(c.script) != QString::fromLatin1(cases.last().script)) {
            ADD_FAILURE() << "no " << c.script << " face installed (scripts/setup installs one)";
            continue;
        }
        const QString title = QStringLiteral("Transcript — ") + c.name + QStringLiteral(" 2024.mov");
        const QString source = QStringLiteral("Source : ") + c.name + QStringLiteral(" 2024.mov · TC 10:00:00:00 · 25 fps");
        const QString label = QStringLiteral("[00:00:00:12]  ") + c.name;
        const QString line = c.name + QStringLiteral(" 2024 ") + c.word + QStringLiteral(" 15:30 OK, (2023).");
        const QList<DocBlock> blocks{DocBlock::title(title), DocBlock::meta(source), DocBlock::label(label, 1),
                                     DocBlock::paragraph({{line, false}})};
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("beside.pdf"));
        DocumentBuilder::writePDF(blocks, pdf);

        // What the text layer must give: every character as written, or a
        // replacement character for each run of letters no face has.
        auto drawn = [&](QString text) {
            return drawable ? text : text.replace(c.name, replaced(c.name)).replace(c.word, replaced(c.word));
        };
        auto shown = [&](const QString &text) { return withoutIsolates(drawn(text)); };
        QStringList extracted;
        for (const QString &text : textLines(pdf))
            extracted.append(withoutIsolates(text));
        EXPECT_EQ(extracted.join(u'\n').toStdString(),
                  QStringList({shown(title), shown(source), shown(label), shown(line)}).join(u'\n').toStdString());

        // Printed as the fonts draw those characters: the label and the
        // line against Qt's own drawing of the same text (empty boxes for
        // the whole label look nothing like it).
        const QImage page = pageImage(pdf);
        const QList<WordBox> words = wordBoxes(pdf);
        struct Printed {
            QString text;
            QRectF box;
            QFont font;
            QColor colour;
        };
        QFont bold = uprightPdfFont(10.5);
        bold.setWeight(QFont::Bold);
        const QString isolated = QStringLiteral("[00:00:00:12]  \u2068") + drawn(c.name) + QStringLiteral("\u2069");
        const QList<Printed> printed{{isolated, lineHolding(words, QStringLiteral("[00:00:00:12]")), bold, QColor(0xF43F5E)},
                                     {drawn(line), lineHolding(words, QStringLiteral("15:30")), uprightPdfFont(11.5), Qt::black}};
        for (const Printed &p : printed) {
            SCOPED_TRACE(p.text.toStdString());
            ASSERT_TRUE(p.box.isValid());
            const QRect ink = inkBounds(page, pixelsOf(p.box));
            const QImage control = drawnDirectly(dir.filePath(QStringLiteral("control.pdf")), p.text, p.font, p.colour);
            const QRect controlInk = inkBounds(control, control.rect());
            EXPECT_NEAR(ink.width(), controlInk.width(), 6);
            EXPECT_GT(likeness(page, ink, control, controlInk), 0.8);
        }
    }
}
