#include "export/DocumentBuilder.h"

#include "ExportFixtures.h"
#include "LanguageGuard.h"
#include "PdfReadback.h"

#include <QPageSize>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A paragraph's label (its timecode and speaker) is printed on the page of
// the paragraph's first line: never alone at the foot of a page, never cut
// over two pages. Documents of a few to a few hundred pages, on Letter and
// A4, read back page by page.

using namespace ExportFixtures;
using namespace PdfReadback;

namespace {

// Speakers whose labels take one line, two lines (a name of 106
// characters) and four lines.
QList<Speaker> speakers()
{
    QString two = QStringLiteral("Marie-Hélène de la Tour du Pin Gouvernet, ancienne directrice des archives "
                                 "départementales du Gard");
    QString four;
    for (int i = 0; i < 22; ++i)
        four += QStringLiteral("Longname%1 ").arg(i);
    return {Speaker{QStringLiteral("S0"), QStringLiteral("Ana"), 0}, Speaker{QStringLiteral("S1"), two, 1},
            Speaker{QStringLiteral("S2"), four.trimmed(), 2}, Speaker{QStringLiteral("S3"), QStringLiteral("Bo"), 3}};
}

// `count` paragraphs of one word to several lines, one speaker after
// another, a translation under some; with `highlights`, passages of a few
// words to several paragraphs highlighted.
MediaItem interview(int count, quint32 seed, bool highlights)
{
    auto next = [&seed](quint32 below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    QList<Paragraph> paragraphs;
    double t = 0;
    bool lit = false;
    for (int p = 0; p < count; ++p) {
        QList<Word> words;
        const quint32 length = 1 + next(next(3) == 0 ? 140 : 45);
        for (quint32 i = 0; i < length; ++i, t += 0.4) {
            if (highlights && next(30) == 0)
                lit = !lit;
            words.append(word(QStringLiteral("mot%1").arg(next(1000)), t, lit));
        }
        QStringList translation;
        if (next(4) == 0)
            translation.append(QStringLiteral("Translated sentence of paragraph %1.").arg(p));
        paragraphs.append(paragraph(QStringLiteral("S%1").arg(next(4)), words, translation));
        t += 1;
    }
    MediaItem m = item(paragraphs);
    m.speakers = speakers();
    m.transcript->translationLanguage = QStringLiteral("en");
    return m;
}

// Every word of the document, and the block it belongs to.
struct DocWord {
    QString text;
    qsizetype block;
};

QList<DocWord> documentWords(const QList<DocBlock> &blocks)
{
    QList<DocWord> out;
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        QString text = blocks[b].text;
        for (const DocRun &run : blocks[b].runs)
            text += run.text;
        for (const QString &w : wordsOf(text))
            out.append({w, b});
    }
    return out;
}

struct Document {
    const char *name;
    int paragraphs;
    ExportContent content;
    quint32 seed;
    std::pair<qsizetype, qsizetype> pages; // on either paper
};

} // namespace

// Each label lies on the page of its paragraph's first line: the reader
// finds every word once, in order, and the first word of the label, its
// last word and the first word after it on one page.
TEST(PdfLabels, ALabelAndItsParagraphsFirstLineShareAPage)
{
    LanguageGuard en(QStringLiteral("en"));
    const QList<Document> documents = {
        {"5 pages", 28, ExportContent::Full, 3, {3, 8}},
        {"40 pages", 230, ExportContent::Full, 5, {30, 50}},
        {"120 pages", 720, ExportContent::Full, 7, {95, 145}},
        {"320 pages", 2250, ExportContent::Full, 11, {300, 420}},
        {"highlights, 2 pages", 16, ExportContent::Highlights, 13, {1, 4}},
        {"highlights, 60 pages", 500, ExportContent::Highlights, 17, {45, 80}},
    };
    const QList<std::pair<const char *, QPageSize>> papers = {{"Letter", QPageSize(QPageSize::Letter)},
                                                              {"A4", QPageSize(QPageSize::A4)}};
    QTemporaryDir dir;
    for (const Document &d : documents) {
        ExportOptions options;
        options.content = d.content;
        const MediaItem m = interview(d.paragraphs, d.seed, d.content == ExportContent::Highlights);
        const QList<DocBlock> blocks = DocumentBuilder::blocks(project({m}), {m}, options, fixedNow());
        const QList<DocWord> expected = documentWords(blocks);
        for (const auto &[paperName, paper] : papers) {
            SCOPED_TRACE(std::string(d.name) + ", " + paperName);
            const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
            DocumentBuilder::writePDF(blocks, pdf, paper);

            // The page of each word of the document, read back.
            QList<int> pageOfWord;
            const QList<QList<WordBox>> pages = wordBoxesByPage(pdf);
            for (qsizetype page = 0; page < pages.size(); ++page) {
                for (const WordBox &box : pages[page]) {
                    for (const QString &w : wordsOf(box.text)) {
                        const qsizetype at = pageOfWord.size();
                        ASSERT_LT(at, expected.size()) << "page " << page + 1 << " prints more than the document";
                        ASSERT_EQ(w.toStdString(), expected[at].text.toStdString()) << "page " << page + 1;
                        pageOfWord.append(int(page) + 1);
                    }
                }
            }
            ASSERT_EQ(pageOfWord.size(), expected.size());
            EXPECT_GE(pages.size(), d.pages.first);
            EXPECT_LE(pages.size(), d.pages.second);

            QStringList faults;
            for (qsizetype i = 0; i < expected.size(); ++i) {
                const qsizetype block = expected[i].block;
                if (blocks[block].kind != DocBlock::Kind::Label || (i > 0 && expected[i - 1].block == block))
                    continue;
                qsizetype after = i;
                while (after < expected.size() && expected[after].block == block)
                    ++after;
                ASSERT_LT(after, expected.size());
                if (pageOfWord[after - 1] != pageOfWord[i] || pageOfWord[after] != pageOfWord[i])
                    faults.append(QStringLiteral("\"%1\" begins page %2, its last word is on page %3 and \"%4\" on page %5")
                                      .arg(blocks[block].text.left(40))
                                      .arg(pageOfWord[i])
                                      .arg(pageOfWord[after - 1])
                                      .arg(expected[after].text)
                                      .arg(pageOfWord[after]));
            }
            EXPECT_TRUE(faults.isEmpty()) << faults.size() << " labels apart from their words:\n"
                                          << faults.join(u'\n').toStdString();
        }
    }
}
