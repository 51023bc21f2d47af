#include "export/TranscriptExport.h"

#include "ExportFixtures.h"
#include "LanguageGuard.h"
#include "PdfReadback.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Documents as the export writes them, read back as their readers do: the
// text file's lines, the DOCX through python-docx (each paragraph's text,
// direction and right-to-left runs), the PDF through pdftotext.

using namespace ExportFixtures;

// Lines print as text when a comparison fails.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The lines of the DOCX's paragraphs (a paragraph's line breaks start new
// lines), each as "LTR|" or "RTL|" (whether its paragraph is a
// bidirectional one) and its runs' texts, a right-to-left run written ⟨so⟩.
QStringList docxParagraphs(const QString &path)
{
    static const QString script = QStringLiteral(
        "import sys, docx\n"
        "from docx.oxml.ns import qn\n"
        "def out(line):\n"
        "    sys.stdout.buffer.write((line + '\\n').encode('utf-8'))\n"
        "for p in docx.Document(sys.argv[1]).paragraphs:\n"
        "    ppr = p._p.pPr\n"
        "    start = 'RTL|' if ppr is not None and ppr.find(qn('w:bidi')) is not None else 'LTR|'\n"
        "    line = start\n"
        "    for r in p.runs:\n"
        "        rpr = r._r.rPr\n"
        "        rtl = rpr is not None and rpr.find(qn('w:rtl')) is not None\n"
        "        for i, piece in enumerate(r.text.split('\\n')):\n"
        "            if i:\n"
        "                out(line)\n"
        "                line = start\n"
        "            line += '\\u27e8' + piece + '\\u27e9' if rtl and piece else piece\n"
        "    if line != start or not p.text.endswith('\\n'):\n"
        "        out(line)\n");
    return PdfReadback::pythonLines(script, path);
}

// What a reader reads of a DOCX paragraph: its text.
QString docxText(QString paragraph)
{
    return paragraph.mid(4).remove(QChar(0x27E8)).remove(QChar(0x27E9));
}

QStringList textFileLines(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A line as a search sees it: without bidirectional controls, one space
// for any run of them.
QString searchable(QString line)
{
    static const QRegularExpression controls(QStringLiteral("[\\x{200E}\\x{200F}\\x{2066}-\\x{2069}]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return line.remove(controls).replace(spaces, QStringLiteral(" ")).trimmed();
}

QStringList pdfLines(const QString &path)
{
    QStringList out;
    for (const QString &line : PdfReadback::textLines(path))
        out.append(searchable(line));
    return out;
}

// Writes the document in each format, as the export dialog does.
struct Written {
    QString txt, docx, pdf;
};

Written writeAll(const QTemporaryDir &dir, const MediaItem &item, ExportOptions options, const QString &name)
{
    Written out;
    for (const ExportFormat format : ExportFormats::all()) {
        options.format = format;
        const QString path = dir.filePath(name + u'.' + ExportFormats::rawValue(format));
        TranscriptExport::write(project({item}), {item}, options, path);
        (format == ExportFormat::Txt ? out.txt : format == ExportFormat::Docx ? out.docx : out.pdf) = path;
    }
    return out;
}

QStringList startingWith(const QStringList &lines, const QString &prefix)
{
    QStringList out;
    for (const QString &line : lines)
        if (line.startsWith(prefix))
            out.append(line);
    return out;
}

} // namespace

// A translated sentence answered with nothing, or with a space, adds no
// space to a highlight's translation line: in the middle, first or last,
// in the text, DOCX and PDF documents.
TEST(ExportedDocuments, EmptyTranslatedSentencesLeaveNoSpaceInHighlights)
{
    LanguageGuard fr(QStringLiteral("fr"));
    auto highlighted = [](const QStringList &texts, double from) {
        QList<Word> words;
        for (const QString &text : texts)
            words.append(word(text, from++, true));
        words.append(word(QStringLiteral("fin"), from));
        return words;
    };
    MediaItem m = item({paragraph(QStringLiteral("S1"), highlighted({QStringLiteral("Un"), QStringLiteral("deux"), QStringLiteral("trois")}, 0),
                                  {QStringLiteral("Première phrase."), QString(), QStringLiteral("Troisième phrase.")}),
                        paragraph(QStringLiteral("S2"), highlighted({QStringLiteral("Alpha"), QStringLiteral("bêta"), QStringLiteral("gamma")}, 10),
                                  {QString(), QStringLiteral("Bêta."), QStringLiteral("Gamma.")}),
                        paragraph(QStringLiteral("S1"), highlighted({QStringLiteral("Delta"), QStringLiteral("epsilon")}, 20),
                                  {QStringLiteral("Delta."), QStringLiteral(" ")})});
    m.transcript->translationLanguage = QStringLiteral("en");
    QTemporaryDir dir;
    const Written written = writeAll(dir, m, options(ExportContent::Highlights), QStringLiteral("highlights"));

    const QStringList expected{QStringLiteral("Traduction : Première phrase. Troisième phrase."),
                               QStringLiteral("Traduction : Bêta. Gamma."), QStringLiteral("Traduction : Delta.")};
    const QString prefix = QStringLiteral("Traduction");
    EXPECT_EQ(startingWith(textFileLines(written.txt), prefix), expected);
    QStringList docx;
    for (const QString &paragraph : docxParagraphs(written.docx))
        docx.append(docxText(paragraph));
    EXPECT_EQ(startingWith(docx, prefix), expected);
    EXPECT_EQ(startingWith(pdfLines(written.pdf), prefix), expected);
}

// Sentences join by one space whatever white space or zero-width
// characters the translator left around them, and a sentence made only of
// those adds nothing: the translation lines of full and highlights content,
// in the text, DOCX and PDF documents.
TEST(ExportedDocuments, TranslatedSentencesJoinByOneSpaceWhateverTheirBlanks)
{
    LanguageGuard en(QStringLiteral("en"));
    const auto words = [](double from) {
        return QList<Word>{word(QStringLiteral("Un"), from, true), word(QStringLiteral("deux"), from + 1, true),
                           word(QStringLiteral("trois"), from + 2, true), word(QStringLiteral("fin"), from + 3)};
    };
    MediaItem m = item({paragraph(QStringLiteral("S1"), words(0),
                                  {QStringLiteral(" Lead."), QStringLiteral("Trail. "), QStringLiteral("Inner  double.")}),
                        paragraph(QStringLiteral("S2"), words(10),
                                  {QStringLiteral("\u00a0Paul\u00a0:\u3000"), QStringLiteral("\t"),
                                   QStringLiteral("\u200b Kept.\ufeff")}),
                        paragraph(QStringLiteral("S1"), words(20),
                                  {QStringLiteral("\u00a0"), QStringLiteral("\u3000\u200b"), QStringLiteral("\u2060\t")})});
    m.transcript->translationLanguage = QStringLiteral("fr");
    const QStringList expected{QStringLiteral("Translation: Lead. Trail. Inner double."),
                               QStringLiteral("Translation: Paul\u00a0: Kept.")};
    const QString prefix = QStringLiteral("Translation");
    for (const ExportContent content : {ExportContent::Full, ExportContent::Highlights}) {
        SCOPED_TRACE(int(content));
        QTemporaryDir dir;
        const Written written = writeAll(dir, m, options(content), QStringLiteral("blanks"));
        EXPECT_EQ(startingWith(textFileLines(written.txt), prefix), expected);
        QStringList docx;
        for (const QString &paragraph : docxParagraphs(written.docx))
            docx.append(docxText(paragraph));
        EXPECT_EQ(startingWith(docx, prefix), expected);
        // The text layer as drawn: a gap drawn twice as wide reads as two
        // spaces (the reader gives a no-break space back as a space).
        QStringList pdf;
        for (const QString &line : PdfReadback::output(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), written.pdf, QStringLiteral("-")}).split(u'\n'))
            if (line.startsWith(prefix))
                pdf.append(line);
        QStringList drawn = expected;
        drawn.replaceInStrings(QStringLiteral("\u00a0"), QStringLiteral(" "));
        EXPECT_EQ(pdf, drawn);
    }
}

// English documents punctuate as English does ("Source: ", "Ana: ",
// "Translation: "), French ones as French does: every line of the text
// export, full and highlights, and the same lines in the DOCX and the PDF.
TEST(ExportedDocuments, EachLanguagePunctuatesItsOwnWay)
{
    MediaItem m = item({paragraph(QStringLiteral("S1"),
                                  {word(QStringLiteral("Bonjour"), 0, true), word(QStringLiteral("à"), 1, true),
                                   word(QStringLiteral("tous."), 2, true)},
                                  {QStringLiteral("Hello everyone.")}),
                        paragraph(QStringLiteral("S2"), {word(QStringLiteral("Merci"), 4), word(QStringLiteral("beaucoup."), 5)},
                                  {QStringLiteral("Thank you very much.")})});
    m.transcript->translationLanguage = QStringLiteral("en");
    m.details = QStringLiteral("Recorded at home.");
    struct Case {
        QString language;
        ExportContent content;
        QStringList lines; // the date line left out
    };
    const QList<Case> cases{
        {QStringLiteral("en"), ExportContent::Full,
         {QStringLiteral("Transcript — Interview 3.mov"), QString(28, u'='),
          QStringLiteral("Source: Interview 3.mov · TC 10:00:00:00 · 25 fps · French → English"),
          QStringLiteral("Recorded at home."), QString(), QString(), QStringLiteral("[10:00:00:00]  Ana"),
          QStringLiteral("Bonjour à tous."), QStringLiteral("Translation: Hello everyone."), QString(),
          QStringLiteral("[10:00:04:00]  Bo"), QStringLiteral("Merci beaucoup."),
          QStringLiteral("Translation: Thank you very much.")}},
        {QStringLiteral("en"), ExportContent::Highlights,
         {QStringLiteral("Highlights — Interview 3.mov"), QString(28, u'='),
          QStringLiteral("Source: Interview 3.mov · TC 10:00:00:00 · 25 fps · French → English"),
          QStringLiteral("Recorded at home."), QString(), QString(), QStringLiteral("[10:00:00:00 – 10:00:02:10]"),
          QStringLiteral("Ana: Bonjour à tous."), QStringLiteral("Translation: Hello everyone.")}},
        {QStringLiteral("fr"), ExportContent::Full,
         {QStringLiteral("Transcription — Interview 3.mov"), QString(31, u'='),
          QStringLiteral("Source : Interview 3.mov · TC 10:00:00:00 · 25 i/s · français → anglais"),
          QStringLiteral("Recorded at home."), QString(), QString(), QStringLiteral("[10:00:00:00]  Ana"),
          QStringLiteral("Bonjour à tous."), QStringLiteral("Traduction : Hello everyone."), QString(),
          QStringLiteral("[10:00:04:00]  Bo"), QStringLiteral("Merci beaucoup."),
          QStringLiteral("Traduction : Thank you very much.")}},
        {QStringLiteral("fr"), ExportContent::Highlights,
         {QStringLiteral("Highlights — Interview 3.mov"), QString(28, u'='),
          QStringLiteral("Source : Interview 3.mov · TC 10:00:00:00 · 25 i/s · français → anglais"),
          QStringLiteral("Recorded at home."), QString(), QString(), QStringLiteral("[10:00:00:00 – 10:00:02:10]"),
          QStringLiteral("Ana : Bonjour à tous."), QStringLiteral("Traduction : Hello everyone.")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.language + (c.content == ExportContent::Full ? " full" : " highlights")).toStdString());
        LanguageGuard language(c.language);
        QTemporaryDir dir;
        const Written written = writeAll(dir, m, options(c.content), QStringLiteral("document"));
        QStringList txt = textFileLines(written.txt);
        ASSERT_GT(txt.size(), 3);
        EXPECT_TRUE(txt[2].startsWith(QStringLiteral("Palomet · ")));
        txt.removeAt(2);
        EXPECT_EQ(txt, c.lines);

        // The DOCX and the PDF hold the same lines, without the title's
        // underline and the empty lines.
        QStringList printed;
        for (const QString &line : c.lines.mid(2))
            if (!line.isEmpty())
                printed.append(line);
        printed.prepend(c.lines.first());
        QStringList docx;
        for (const QString &paragraph : docxParagraphs(written.docx))
            if (const QString text = docxText(paragraph); !text.isEmpty() && !text.startsWith(QStringLiteral("Palomet · ")))
                docx.append(text);
        EXPECT_EQ(docx, printed);
        QStringList pdf = pdfLines(written.pdf);
        ASSERT_GT(pdf.size(), 2);
        pdf.removeAt(1); // the date
        QStringList searched;
        for (const QString &line : printed)
            searched.append(searchable(line));
        EXPECT_EQ(pdf, searched);
    }
}

// Each DOCX paragraph reads in the direction of its first strong letter,
// as the PDF's do: an Arabic or Hebrew paragraph is bidirectional, so its
// full stop ends the sentence on the left; right-to-left words are
// right-to-left runs, also inside left-to-right paragraphs and labels;
// labels read left to right, the timecode first, isolated so when they
// open a right-to-left paragraph.
TEST(ExportedDocuments, DocxParagraphsReadInTheDirectionOfTheirFirstLetter)
{
    LanguageGuard en(QStringLiteral("en"));
    auto words = [](const QString &text, double from, int highlightedFrom = -1, int highlightedTo = -1) {
        QList<Word> out;
        int i = 0;
        for (const QString &w : text.split(u' '))
            out.append(word(w, from + i, i >= highlightedFrom && i <= highlightedTo)), ++i;
        return out;
    };
    MediaItem m = item({paragraph(QStringLiteral("S1"), words(QStringLiteral("مرحبا بكم في المقابلة."), 0, 0, 3)),
                        paragraph(QStringLiteral("S2"), words(QStringLiteral("שלום, ברוכים הבאים."), 10, 1, 1)),
                        paragraph(QStringLiteral("S3"), words(QStringLiteral("Hello, the word שלום means peace."), 20, 0, 5)),
                        paragraph(QStringLiteral("S2"), words(QStringLiteral("אמרתי Hello לכולם."), 30))});
    m.speakers = {Speaker{QStringLiteral("S1"), QStringLiteral("سارة"), 0},
                  Speaker{QStringLiteral("S2"), QStringLiteral("דוד כהן"), 1},
                  Speaker{QStringLiteral("S3"), QStringLiteral("Ana"), 2}};
    QTemporaryDir dir;
    const Written full = writeAll(dir, m, options(ExportContent::Full), QStringLiteral("full"));
    QStringList paragraphs = docxParagraphs(full.docx);
    ASSERT_GT(paragraphs.size(), 2);
    EXPECT_TRUE(paragraphs[1].startsWith(QStringLiteral("LTR|Palomet · ")));
    paragraphs.removeAt(1);
    EXPECT_EQ(paragraphs, (QStringList{
                              QStringLiteral("LTR|Transcript — Interview 3.mov"),
                              QStringLiteral("LTR|Source: Interview 3.mov · TC 10:00:00:00 · 25 fps · French"),
                              // A label is the first line of its paragraph,
                              // isolated left to right in a right-to-left one.
                              QStringLiteral("RTL|\u2066[10:00:00:00]  ⟨سارة⟩\u2069"),
                              QStringLiteral("RTL|⟨مرحبا بكم في المقابلة.⟩"),
                              QStringLiteral("RTL|\u2066[10:00:10:00]  ⟨דוד כהן⟩\u2069"),
                              QStringLiteral("RTL|⟨שלום, ⟩⟨ברוכים⟩⟨ הבאים.⟩"),
                              QStringLiteral("LTR|[10:00:20:00]  Ana"),
                              QStringLiteral("LTR|Hello, the word ⟨שלום⟩ means peace."),
                              QStringLiteral("RTL|\u2066[10:00:30:00]  ⟨דוד כהן⟩\u2069"),
                              QStringLiteral("RTL|⟨אמרתי ⟩Hello⟨ לכולם.⟩"),
                          }));

    const Written highlights = writeAll(dir, m, options(ExportContent::Highlights), QStringLiteral("highlights"));
    paragraphs = docxParagraphs(highlights.docx);
    ASSERT_GT(paragraphs.size(), 2);
    paragraphs.removeAt(1);
    EXPECT_EQ(paragraphs, (QStringList{
                              QStringLiteral("LTR|Highlights — Interview 3.mov"),
                              QStringLiteral("LTR|Source: Interview 3.mov · TC 10:00:00:00 · 25 fps · French"),
                              QStringLiteral("RTL|\u2066[10:00:00:00 – 10:00:03:10]\u2069"),
                              QStringLiteral("RTL|⟨\u2068سارة\u2069: مرحبا بكم في المقابلة.⟩"),
                              QStringLiteral("RTL|\u2066[10:00:11:00 – 10:00:11:10]\u2069"),
                              QStringLiteral("RTL|⟨\u2068דוד כהן\u2069: ברוכים⟩"),
                              QStringLiteral("LTR|[10:00:20:00 – 10:00:25:10]"),
                              QStringLiteral("LTR|\u2068Ana\u2069: Hello, the word ⟨שלום⟩ means peace."),
                          }));
}
