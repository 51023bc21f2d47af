#include "export/DocumentBuilder.h"

#include "ExportFixtures.h"
#include "LanguageGuard.h"
#include "PdfReadback.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A document of many files: each file's title is printed on the page of its
// source line and its first paragraph, never alone at the foot of a page, in
// our PDF and in the DOCX as a word processor lays it out.

using namespace ExportFixtures;
using namespace PdfReadback;

namespace {

constexpr int kTitledFiles = 60;

QString titleWord(int file)
{
    return QStringLiteral("Recording%1").arg(file, 2, 10, QLatin1Char('0'));
}

QString openingWord(int file)
{
    return QStringLiteral("Opening%1").arg(file, 2, 10, QLatin1Char('0'));
}

// Sixty files of one to a dozen paragraphs of various lengths, so that the
// titles fall at every height of a page.
QList<MediaItem> manyFiles()
{
    QList<MediaItem> items;
    quint32 seed = 7;
    auto next = [&seed](quint32 below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    for (int f = 0; f < kTitledFiles; ++f) {
        QList<Paragraph> paragraphs;
        double t = 0;
        const quint32 count = 1 + next(12);
        for (quint32 p = 0; p < count; ++p) {
            QList<Word> words;
            const quint32 length = 3 + next(next(3) == 0 ? 90 : 25);
            for (quint32 i = 0; i < length; ++i, t += 0.5)
                words.append(word(p == 0 && i == 0 ? openingWord(f) : QStringLiteral("word"), t));
            paragraphs.append(paragraph(p % 2 ? QStringLiteral("S2") : QStringLiteral("S1"), words,
                                        p % 3 ? QStringList{} : QStringList{QStringLiteral("A translated sentence.")}));
        }
        MediaItem item = ExportFixtures::item(paragraphs, titleWord(f) + QStringLiteral(" interview.mov"));
        item.transcript->translationLanguage = QStringLiteral("en");
        items.append(item);
    }
    return items;
}

QList<DocBlock> manyFilesDocument()
{
    const QList<MediaItem> items = manyFiles();
    ExportOptions options;
    return DocumentBuilder::blocks(project(items), items, options, fixedNow());
}

// The page (1-based) where each of `words` is first printed (a file's name
// comes again in its source line).
QHash<QString, int> pagesOf(const QString &pdf, const QSet<QString> &words)
{
    QHash<QString, int> pages;
    const QList<QList<WordBox>> byPage = wordBoxesByPage(pdf);
    for (qsizetype page = 0; page < byPage.size(); ++page)
        for (const WordBox &box : byPage[page])
            if (words.contains(box.text) && !pages.contains(box.text))
                pages.insert(box.text, int(page) + 1);
    return pages;
}

// The files whose title is not on the page of its first paragraph, as
// "Recording07: page 3, its paragraph page 4".
QStringList titlesApart(const QString &pdf)
{
    QSet<QString> words;
    for (int f = 0; f < kTitledFiles; ++f)
        words << titleWord(f) << openingWord(f);
    const QHash<QString, int> pages = pagesOf(pdf, words);
    QStringList apart;
    for (int f = 0; f < kTitledFiles; ++f) {
        const int title = pages.value(titleWord(f)), opening = pages.value(openingWord(f));
        if (title == 0 || title != opening)
            apart.append(QStringLiteral("%1: page %2, its paragraph page %3").arg(titleWord(f)).arg(title).arg(opening));
    }
    return apart;
}

} // namespace

TEST(TitlePages, APdfTitleStaysWithItsSourceLineAndFirstParagraph)
{
    LanguageGuard en(QStringLiteral("en"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("files.pdf"));
    DocumentBuilder::writePDF(manyFilesDocument(), pdf);
    ASSERT_GT(pageCount(pdf), 30);
    const QStringList apart = titlesApart(pdf);
    EXPECT_TRUE(apart.isEmpty()) << apart.size() << " titles apart:\n" << apart.join(u'\n').toStdString();
}

TEST(TitlePages, ADocxTitleStaysWithItsSourceLineAndFirstParagraph)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (libreoffice-writer-nogui)";
    LanguageGuard en(QStringLiteral("en"));
    QTemporaryDir dir;
    const QString docx = dir.filePath(QStringLiteral("files.docx"));
    {
        QFile file(docx);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(DocumentBuilder::docx(manyFilesDocument()));
    }
    // Its own profile, so that no other LibreOffice run is in the way.
    output(office, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                    QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                    QStringLiteral("--outdir"), dir.path(), docx});
    const QString pdf = dir.filePath(QStringLiteral("files.pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    ASSERT_GT(pageCount(pdf), 30);
    const QStringList apart = titlesApart(pdf);
    EXPECT_TRUE(apart.isEmpty()) << apart.size() << " titles apart:\n" << apart.join(u'\n').toStdString();
}
