#include "export/DocumentBuilder.h"

#include "ExportFixtures.h"
#include "LanguageGuard.h"
#include "PdfReadback.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Word processors format complex-script text (Arabic and Hebrew, Persian
// digits, Thai, Devanagari...) with the complex-script twins of bold,
// italic and size: a run holding such text carries them, whichever way it
// reads, and a run without keeps its plain properties.

using namespace ExportFixtures;

namespace {

// Each run of the DOCX's paragraphs as read by python-docx: its text
// (without the break that ends a line), then the properties that decide its
// look ("b bCs i iCs sz=20 szCs=20 rtl", those it has, each as often as it
// stands). The date line is left out.
QStringList docxRuns(const QString &path)
{
    static const QString script = QStringLiteral(
        "import sys, docx\n"
        "from docx.oxml.ns import qn\n"
        "for p in docx.Document(sys.argv[1]).paragraphs:\n"
        "    for r in p.runs:\n"
        "        if r.text.startswith('Palomet'):\n"
        "            continue\n"
        "        rpr = r._r.rPr\n"
        "        flags = []\n"
        "        for name in ('b', 'bCs', 'i', 'iCs', 'sz', 'szCs', 'rtl'):\n"
        "            for e in (rpr.findall(qn('w:' + name)) if rpr is not None else []):\n"
        "                v = e.get(qn('w:val'))\n"
        "                flags.append(name + ('=' + v if v else ''))\n"
        "        text = r.text.rstrip('\\n')\n"
        "        sys.stdout.buffer.write((text + '|' + ' '.join(flags) + '\\n').encode('utf-8'))\n");
    return PdfReadback::pythonLines(script, path);
}

} // namespace

TEST(DocxComplexScript, BoldItalicAndSizeReachComplexScriptRunsOfEveryDirection)
{
    LanguageGuard en(QStringLiteral("en"));
    auto words = [](const QString &text, double from, int highlighted = -1) {
        QList<Word> out;
        int i = 0;
        for (const QString &w : text.split(u' '))
            out.append(word(w, from + i, i == highlighted)), ++i;
        return out;
    };
    MediaItem m = item({paragraph(QStringLiteral("S1"), words(QStringLiteral("سلام ۱۲ دوستان."), 0)),
                        paragraph(QStringLiteral("S2"), words(QStringLiteral("สวัสดี ครับ ผม"), 10, 1),
                                  {QStringLiteral("Hello, sir.")}),
                        paragraph(QStringLiteral("S3"), words(QStringLiteral("Hello world"), 20),
                                  {QStringLiteral("नमस्ते दुनिया")})});
    m.speakers = {Speaker{QStringLiteral("S1"), QStringLiteral("مریم ۲"), 0},
                  Speaker{QStringLiteral("S2"), QStringLiteral("สมชาย"), 1},
                  Speaker{QStringLiteral("S3"), QStringLiteral("Ana"), 2}};
    m.transcript->translationLanguage = QStringLiteral("en");
    ExportOptions options;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("complex.docx"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(DocumentBuilder::docx(DocumentBuilder::blocks(project({m}), {m}, options, fixedNow())));
    }
    EXPECT_EQ(docxRuns(path).join(u'\n').toStdString(),
              (QStringList{
                  QStringLiteral("Transcript — Interview 3.mov|b sz=36"),
                  QStringLiteral("Source: Interview 3.mov · TC 10:00:00:00 · 25 fps · French → English|sz=18"),
                  // The name reads right to left; the Persian digit after it
                  // takes the label's direction, and is bold all the same.
                  // The label, isolated left to right, opens the
                  // right-to-left paragraph: its timecode is set as
                  // complex script there.
                  QStringLiteral("\u2066[10:00:00:00]  |b bCs sz=20 szCs=20"),
                  QStringLiteral("مریم|b bCs sz=20 szCs=20 rtl"),
                  QStringLiteral(" ۲\u2069|b bCs sz=20 szCs=20"),
                  QStringLiteral("سلام ۱۲ دوستان.|sz=22 szCs=22 rtl"),
                  // Thai reads left to right.
                  QStringLiteral("[10:00:10:00]  สมชาย|b bCs sz=20 szCs=20"),
                  QStringLiteral("สวัสดี |sz=22 szCs=22"),
                  QStringLiteral("ครับ|sz=22 szCs=22"),
                  QStringLiteral(" ผม|sz=22 szCs=22"),
                  QStringLiteral("Translation: Hello, sir.|i sz=20"),
                  QStringLiteral("[10:00:20:00]  Ana|b sz=20"),
                  QStringLiteral("Hello world|sz=22"),
                  QStringLiteral("Translation: नमस्ते दुनिया|i iCs sz=20 szCs=20"),
              })
                  .join(u'\n')
                  .toStdString());
}
