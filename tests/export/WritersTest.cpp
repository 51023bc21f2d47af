/*
 * Checks the export writers by building DocBlock lists, mostly the shared sample(), writing them
 * as plain text, DOCX or PDF, and reading the output back. The readers are external tools started
 * through QProcess (unzip, xmllint, python3 with python-docx, pdfinfo, pdftotext) or Qt's text
 * layout and glyph APIs applied to the QTextDocument that DocumentBuilder::attributed returns. PDF
 * checks compare word boxes in points against a 60-point left margin and the page width. Tests
 * that go through TranscriptExport or DocumentBuilder::blocks hold a LanguageGuard so that the
 * interface language stays English while they run.
 */
#include "export/DocumentBuilder.h"
#include "export/TranscriptExport.h"
#include "model/Errors.h"

#include "ExportFixtures.h"
#include "LanguageGuard.h"
#include "PdfReadback.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QRegularExpression>

#include <iostream>

#include <gtest/gtest.h>

using namespace ExportFixtures;

namespace {

// Outcome of one tool run: status is the exit code, or -1 when the process did not exit normally;
// out is standard output followed by standard error, so a failing expectation can print both.
struct Result {
    int status = -1;
    QString out;
};

// Runs a tool to completion and captures its outcome. A crash gives status -1, so any check on
// status == 0 fails on it.
Result run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // Waits at most 120000 ms, two minutes.
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// Returns the bytes of one archive member, which unzip -p writes to standard output. Standard
// error is not read, so a missing member comes back as an empty array.
QByteArray entry(const QString &zip, const QString &name)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, name});
    p.waitForFinished();
    return p.readAllStandardOutput();
}

// Writes bytes to path. Opening with WriteOnly truncates an existing file. A failed ASSERT inside
// this void helper returns only from the helper, not from the calling test.
void save(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A document with every kind of block, highlights and a translation.
QList<DocBlock> sample()
{
    // Seven blocks: a title, a meta line, a spacer, a label with palette index 9, a three-run
    // paragraph whose middle run "tout" is highlighted, a translation, and a final label with the
    // default colour and nothing after it.
    return {DocBlock::title(QStringLiteral("Transcription — Entretien")),
            DocBlock::meta(QStringLiteral("Palomet · 14 mars 2026")),
            DocBlock::spacer(),
            DocBlock::label(QStringLiteral("[10:00:01:00]  Ana"), 9),
            DocBlock::paragraph({{QStringLiteral("Nous avons "), false}, {QStringLiteral("tout"), true},
                                 {QStringLiteral(" filmé en action."), false}}),
            DocBlock::translation(QStringLiteral("Translation: We filmed everything.")),
            DocBlock::label(QStringLiteral("[10:00:09:12]"))};
}

} // namespace

// An empty block list gives an empty string. In the expected text the title is underlined with 25
// "=", one per grapheme of "Transcription — Entretien". The spacer and each label add a blank
// line, runs are joined without highlight marks, and every line, the last included, ends in LF.
TEST(TextWriter, RendersEveryBlockWithLfLines)
{
    EXPECT_EQ(DocumentBuilder::text({}), QString());
    EXPECT_EQ(DocumentBuilder::text(sample()),
              QStringLiteral("Transcription — Entretien\n=========================\nPalomet · 14 mars 2026\n\n"
                             "\n[10:00:01:00]  Ana\nNous avons tout filmé en action.\n"
                             "Translation: We filmed everything.\n\n[10:00:09:12]\n"));
}

TEST(TextWriter, TitleUnderlineCountsGraphemesUpToSeventy)
{
    struct Case {
        QString title;
        qsizetype underline;
    };
    const QList<Case> cases{{QString(80, QLatin1Char('x')), 70},
                            {QStringLiteral("abc"), 3},
                            {QString(), 0},
                            {QStringLiteral("e\u0301te\u0301"), 3},       // combining accents
                            {QStringLiteral("\U0001F44D\U0001F3FD ok"), 4}}; // emoji with skin tone
    for (const Case &c : cases) {
        const QString text = DocumentBuilder::text({DocBlock::title(c.title)});
        // The whole output must be exactly the title, LF, the underline and LF, so the title block
        // emits nothing else.
        EXPECT_EQ(text, c.title + QLatin1Char('\n') + QString(c.underline, QLatin1Char('=')) + QLatin1Char('\n'))
            << c.title.toStdString();
    }
}

// docxRunContent turns one run of text into WordprocessingML content. It escapes &, <, > and
// double quote but leaves the apostrophe, and already-escaped input is escaped again. LF, VT,
// U+2028 and a CRLF pair each become one w:br between closed and reopened w:t elements, and a tab
// becomes w:tab. The remaining C0 controls and U+FFFE are dropped, so "a", NUL, the controls and
// "b" give "ab".
TEST(DocxWriter, EscapesAndTurnsBreaksAndTabsIntoWordElements)
{
    struct Case {
        QString in;
        QString out;
    };
    // The opening and closing w:t tags that wrap every stretch of text.
    const QString o = QStringLiteral("<w:t xml:space=\"preserve\">");
    const QString c = QStringLiteral("</w:t>");
    const QList<Case> cases{
        {QStringLiteral("a & b < c > d \"e\" l'f"), o + QStringLiteral("a &amp; b &lt; c &gt; d &quot;e&quot; l'f") + c},
        {QStringLiteral("&amp;"), o + QStringLiteral("&amp;amp;") + c},
        {QStringLiteral("x\ny\u000Bz\u2028w"),
         o + QStringLiteral("x") + c + QStringLiteral("<w:br/>") + o + QStringLiteral("y") + c + QStringLiteral("<w:br/>") + o
             + QStringLiteral("z") + c + QStringLiteral("<w:br/>") + o + QStringLiteral("w") + c},
        {QStringLiteral("a\r\nb"), o + QStringLiteral("a") + c + QStringLiteral("<w:br/>") + o + QStringLiteral("b") + c},
        {QStringLiteral("a\tb"), o + QStringLiteral("a") + c + QStringLiteral("<w:tab/>") + o + QStringLiteral("b") + c},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("\u0001\u0008\u000C\u000E\u001F\uFFFEb"), o + QStringLiteral("ab") + c},
    };
    for (const Case &k : cases)
        EXPECT_EQ(DocumentBuilder::docxRunContent(k.in), k.out) << k.in.toStdString();
}

// An empty document still gives a complete package. unzip -Z1 lists member names only, one per
// line, in archive order.
TEST(DocxWriter, PackageHoldsFourPartsAndTheExactMarkup)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.docx"));
    save(path, DocumentBuilder::docx({}));
    const Result list = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    // The parts must appear in this order: content types, package relationships, document
    // relationships, then the document.
    EXPECT_EQ(list.out, QStringLiteral("[Content_Types].xml\n_rels/.rels\nword/_rels/document.xml.rels\nword/document.xml\n"));
    const QByteArray empty = entry(path, QStringLiteral("word/document.xml"));
    EXPECT_TRUE(empty.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "));
    // With no blocks, the body holds only the section properties. Their margins are in twentieths
    // of a point, so 1134 is 56.7 points.
    EXPECT_TRUE(empty.endsWith("<w:body><w:sectPr><w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" "
                               "w:left=\"1134\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body>"
                               "</w:document>"));

    const QString full = dir.filePath(QStringLiteral("full.docx"));
    save(full, DocumentBuilder::docx(sample()));
    const QString doc = QString::fromUtf8(entry(full, QStringLiteral("word/document.xml")));
    // Every run names Calibri for its ASCII, high-ANSI and complex-script fonts. w:sz is in
    // half-points, so 20 is 10 pt, 22 is 11 pt, 36 is 18 pt and 18 is 9 pt.
    const QString rf = QStringLiteral("<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:cs=\"Calibri\"/>");
    // Label colour of palette entry 9 & 7 = 1, and the default colour.
    EXPECT_TRUE(doc.contains(rf + QStringLiteral("<w:b/><w:color w:val=\"F43F5E\"/><w:sz w:val=\"20\"/>")));
    EXPECT_TRUE(doc.contains(rf + QStringLiteral("<w:b/><w:color w:val=\"4F46E5\"/><w:sz w:val=\"20\"/>")));
    // Three runs, only the middle one highlighted.
    EXPECT_EQ(doc.count(QStringLiteral("<w:highlight w:val=\"yellow\"/>")), 1);
    // The highlight element comes right after the 11-pt size of the middle run, which holds only
    // "tout".
    EXPECT_TRUE(doc.contains(QStringLiteral("<w:sz w:val=\"22\"/><w:highlight w:val=\"yellow\"/></w:rPr><w:t xml:space=\"preserve\">tout</w:t>")));
    // The translation paragraph has 6 pt of space after it (120 twentieths) and an italic 10-pt
    // run.
    EXPECT_TRUE(doc.contains(QStringLiteral("<w:p><w:pPr><w:spacing w:after=\"120\"/></w:pPr><w:r><w:rPr>") + rf
                             + QStringLiteral("<w:i/><w:color w:val=\"0E7490\"/><w:sz w:val=\"20\"/></w:rPr>")));
    // The title and its information line are one paragraph, the gap under
    // them its space after, kept with what follows; a label is the first
    // line of its paragraph; a label with nothing under it keeps with what
    // comes next.
    const QString title = QStringLiteral("<w:r><w:rPr>") + rf
                          + QStringLiteral("<w:b/><w:sz w:val=\"36\"/></w:rPr><w:t xml:space=\"preserve\">"
                                           "Transcription — Entretien</w:t><w:br/></w:r>");
    const QString date = QStringLiteral("<w:r><w:rPr>") + rf
                         + QStringLiteral("<w:color w:val=\"64748B\"/><w:sz w:val=\"18\"/></w:rPr>"
                                          "<w:t xml:space=\"preserve\">Palomet · 14 mars 2026</w:t></w:r>");
    const QString label = QStringLiteral("<w:r><w:rPr>") + rf
                          + QStringLiteral("<w:b/><w:color w:val=\"F43F5E\"/><w:sz w:val=\"20\"/></w:rPr>"
                                           "<w:t xml:space=\"preserve\">[10:00:01:00]  Ana</w:t><w:br/></w:r>");
    // WordprocessingML spacing values are in twentieths of a point. An "auto" w:line is in 240ths
    // of a line, so 276 is 1.15 lines for the title and 300 is 1.25 lines for transcript
    // paragraphs. The title run and the label run each end in w:br before the next run of the same
    // w:p.
    EXPECT_TRUE(doc.contains(QStringLiteral("<w:body><w:p><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:after=\"290\" "
                                            "w:line=\"276\" w:lineRule=\"auto\"/></w:pPr>")
                             + title + date
                             + QStringLiteral("</w:p><w:p><w:pPr><w:widowControl/><w:spacing w:before=\"200\" "
                                              "w:after=\"120\" w:line=\"300\" w:lineRule=\"auto\"/></w:pPr>")
                             + label + QStringLiteral("<w:r><w:rPr>") + rf
                             + QStringLiteral("<w:sz w:val=\"22\"/></w:rPr><w:t xml:space=\"preserve\">Nous avons </w:t>")))
        << doc.toStdString();
    // The final label is a paragraph of its own with no w:br, since nothing follows it, and the
    // section properties come directly after it.
    EXPECT_TRUE(doc.endsWith(QStringLiteral("<w:p><w:pPr><w:keepNext/><w:spacing w:before=\"200\" w:after=\"40\"/></w:pPr>"
                                            "<w:r><w:rPr>")
                             + rf
                             + QStringLiteral("<w:b/><w:color w:val=\"4F46E5\"/><w:sz w:val=\"20\"/></w:rPr>"
                                              "<w:t xml:space=\"preserve\">[10:00:09:12]</w:t></w:r></w:p>")
                             + QStringLiteral("<w:sectPr><w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" "
                                              "w:left=\"1134\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
                                              "</w:sectPr></w:body></w:document>")));
    // The spacer never becomes an empty paragraph; its gap lives only in the title paragraph's
    // spacing.
    EXPECT_FALSE(doc.contains(QStringLiteral("<w:p/>")));
}

// Characters XML forbids never reach the document: xmllint reads every part,
// and python-docx opens the package and reads the text back.
TEST(DocxWriter, ControlCharactersStillGiveAValidDocumentThatWordReadersOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("controls.docx"));
    // Built as "début", then every C0 control from 0x00 to 0x1F in order, then text with XML
    // specials and U+2028. It is used twice in one paragraph (plain and highlighted) and once as a
    // title.
    QString nasty = QStringLiteral("début");
    for (char16_t c = 0; c < 0x20; ++c)
        nasty += QChar(c);
    nasty += QStringLiteral("fin & <tag> \u2028 \"q\"");
    QList<DocBlock> blocks = sample();
    blocks.append(DocBlock::paragraph({{nasty, false}, {nasty, true}}));
    blocks.append(DocBlock::title(nasty));
    save(path, DocumentBuilder::docx(blocks));

    const QString parts = dir.filePath(QStringLiteral("parts"));
    // Unpacks every part into a folder so that each one can be parsed on its own.
    ASSERT_EQ(run(QStringLiteral("unzip"), {QStringLiteral("-q"), path, QStringLiteral("-d"), parts}).status, 0);
    for (const QString &part : {QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                                QStringLiteral("word/_rels/document.xml.rels"), QStringLiteral("word/document.xml")}) {
        // xmllint --noout prints nothing for a well-formed file and exits non-zero on any parse
        // error, which the message then shows.
        const Result lint = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QDir(parts).filePath(part)});
        EXPECT_EQ(lint.status, 0) << part.toStdString() << ": " << lint.out.toStdString();
    }

    // python-docx gives each paragraph's text with w:tab as a tab and w:br as a newline, one
    // paragraph per printed line.
    const QString script = QStringLiteral(
        "import sys, docx\n"
        "d = docx.Document(sys.argv[1])\n"
        "for p in d.paragraphs: print(p.text)\n");
    const Result py = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    ASSERT_EQ(py.status, 0) << py.out.toStdString();
    // The sample paragraph's three runs read back as one sentence. In the next check, the U+2028
    // in the tail also comes back as a newline.
    EXPECT_TRUE(py.out.contains(QStringLiteral("Nous avons tout filmé en action.")));
    // Tab, then LF, VT and CR as three breaks; the rest of 0x00-0x1F is gone.
    EXPECT_TRUE(py.out.contains(QStringLiteral("début\t\n\n\nfin & <tag> \n \"q\""))) << py.out.toStdString();
}

// Builds a long document so that the PDF spans several pages, then checks the words through
// pdfinfo and pdftotext.
TEST(PdfWriter, ShowsTitleLabelsAndTranslationWithoutPageNumbers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    QList<DocBlock> blocks = sample();
    // Enough paragraphs for several pages.
    for (int i = 0; i < 120; ++i) {
        // The minute field wraps with i % 60, so the 120 labels run through 00 to 59 twice.
        blocks.append(DocBlock::label(QStringLiteral("[10:01:%1:00]").arg(i % 60, 2, 10, QLatin1Char('0'))));
        blocks.append(DocBlock::paragraph({{QStringLiteral("Paragraphe numéro %1 du document.").arg(i), false}}));
    }
    DocumentBuilder::writePDF(blocks, path);
    // Listing files with hidden entries included shows that writing leaves only the PDF behind,
    // with no stray or temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.pdf")});

    const Result info = run(QStringLiteral("pdfinfo"), {path});
    ASSERT_EQ(info.status, 0) << info.out.toStdString();
    // pdfinfo pads the "Pages:" value to a fixed column, so this exact text appears only for a
    // one-page file.
    EXPECT_FALSE(info.out.contains(QStringLiteral("Pages:           1\n")));
    // In -layout mode pdftotext keeps the page's columns; "-" sends the text to standard output.
    const Result text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_EQ(text.status, 0);
    EXPECT_TRUE(text.out.contains(QStringLiteral("Transcription — Entretien")));
    // Layout mode may render the label's two spaces as one, so either form is accepted.
    EXPECT_TRUE(text.out.contains(QStringLiteral("[10:00:01:00] Ana")) || text.out.contains(QStringLiteral("[10:00:01:00]  Ana")))
        << text.out.left(400).toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Translation: We filmed everything.")));
    EXPECT_TRUE(text.out.contains(QStringLiteral("filmé en action"))); // no ligature damage
    // No page numbers: no line holds a number alone.
    for (const QString &line : text.out.split(QLatin1Char('\n'))) {
        bool number = false;
        // toInt fails on an empty line, so blank lines pass; any line that is only an integer
        // after trimming fails the check.
        line.trimmed().toInt(&number);
        EXPECT_FALSE(number) << line.toStdString();
    }
}

// Each of three unwritable targets throws ToolError: a path under missing folders, a path under a
// regular file, and a path that is itself an existing folder.
TEST(PdfWriter, UnwritablePathThrows)
{
    QTemporaryDir dir;
    EXPECT_THROW(DocumentBuilder::writePDF(sample(), dir.filePath(QStringLiteral("missing/folder/out.pdf"))), ToolError);
    // Below a regular file: no rights can make that a folder.
    const QString file = dir.filePath(QStringLiteral("plain"));
    save(file, "x");
    EXPECT_THROW(DocumentBuilder::writePDF(sample(), file + QStringLiteral("/out.pdf")), ToolError);
    // A folder in the way stays a folder.
    const QString folder = dir.filePath(QStringLiteral("folder.pdf"));
    QDir().mkpath(folder);
    EXPECT_THROW(DocumentBuilder::writePDF(sample(), folder), ToolError);
    // Writing over a folder must leave the folder as it was.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // With Files and Hidden, folders are not listed, so only "plain" may remain and no partial PDF
    // is left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plain")});
}

TEST(PdfWriter, StyledDocumentHighlightsOnlyTheHighlightedRun)
{
    // Checks the styled QTextDocument that the PDF is drawn from.
    const auto doc = DocumentBuilder::attributed(sample());
    int highlighted = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // A fragment counts as highlighted when its background brush has any style other than
            // NoBrush.
            if (f.charFormat().background().style() != Qt::NoBrush) {
                ++highlighted;
                EXPECT_EQ(f.text(), QStringLiteral("tout"));
                EXPECT_EQ(f.charFormat().background().color(), QColor(0xFEF08A));
            }
        }
    }
    EXPECT_EQ(highlighted, 1);
    // An empty block list gives an empty document.
    EXPECT_TRUE(DocumentBuilder::attributed({})->isEmpty());

    // Label colours: palette entry 9 & 7 = 1, and the default.
    auto colourOf = [&](const QString &text) {
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            QString shown = b.text();
            shown.remove(QChar(0x2068)).remove(QChar(0x2069)); // the name's isolates
            if (shown == text)
                return b.begin().fragment().charFormat().foreground().color();
        }
        return QColor();
    };
    EXPECT_EQ(colourOf(QStringLiteral("[10:00:01:00]  Ana")), QColor(0xF43F5E));
    EXPECT_EQ(colourOf(QStringLiteral("[10:00:09:12]")), QColor(0x4F46E5));
}

namespace {

// The laid-out paragraph of a one-block document.
std::unique_ptr<QTextDocument> laidOut(const QList<DocBlock> &blocks)
{
    // A fixed text width of 600 gives every line a known width, so x positions can be compared,
    // for example a right-to-left paragraph starting past 300.
    auto doc = DocumentBuilder::attributed(blocks);
    doc->setTextWidth(600);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        doc->documentLayout()->blockBoundingRect(b); // lays the block out
    return doc;
}

// The glyphs of a transcript paragraph, in the font the PDF gives it.
QList<QGlyphRun> glyphRuns(const QString &text)
{
    // Takes the font the writer gives a transcript paragraph, then shapes the raw text in that
    // font with a standalone QTextLayout on one line. The returned glyph runs hold the glyph
    // indexes that Qt's shaping chose.
    const auto doc = DocumentBuilder::attributed({DocBlock::paragraph({{text, false}})});
    QTextLayout layout(text, doc->begin().begin().fragment().charFormat().font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

} // namespace

// Arabic-script letters are drawn in their joined forms: the glyphs drawn
// are not (all) the letters' isolated glyphs. Kept unshaped, every glyph
// was the isolated form and the PDF showed the letters apart.
TEST(PdfWriter, ShapesJoiningAndIndicScripts)
{
    struct Case {
        const char *script;
        QString text;
        QFontDatabase::WritingSystem system;
    };
    const QList<Case> cases{{"Arabic", QStringLiteral("مرحبا بالعالم"), QFontDatabase::Arabic},
                            {"Persian", QStringLiteral("سلام دوست من، چطوری؟"), QFontDatabase::Arabic},
                            {"Urdu", QStringLiteral("آپ کیسے ہیں"), QFontDatabase::Arabic},
                            {"Devanagari", QStringLiteral("हिन्दी में बातचीत"), QFontDatabase::Devanagari},
                            {"Bengali", QStringLiteral("বাংলা ভাষা"), QFontDatabase::Bengali}};
    for (const Case &c : cases) {
        // A script with no installed font family is reported on stdout and skipped, so the test
        // passes on machines without such fonts.
        if (QFontDatabase::families(c.system).isEmpty()) {
            std::cout << "no font for " << c.script << " on this machine\n";
            continue;
        }
        SCOPED_TRACE(c.script);
        const QList<QGlyphRun> runs = glyphRuns(c.text);
        ASSERT_FALSE(runs.isEmpty());
        bool shaped = false;
        for (const QGlyphRun &run : runs) {
            // glyphIndexesForString maps each character to its nominal, unshaped glyph. Any drawn
            // glyph outside that list is a joined or conjunct form, which sets shaped.
            const QList<quint32> nominal = run.rawFont().glyphIndexesForString(c.text);
            for (const quint32 glyph : run.glyphIndexes())
                shaped |= !nominal.contains(glyph);
        }
        EXPECT_TRUE(shaped);
    }
    // Latin keeps its letters apart: no ligature glyph in "action", "fi".
    const QString latin = QStringLiteral("action fine office");
    // For Latin the check is reversed: each drawn glyph must be one of the nominal ones, so "fi",
    // "ffi" and "ti" are drawn letter by letter.
    for (const QGlyphRun &run : glyphRuns(latin)) {
        const QList<quint32> nominal = run.rawFont().glyphIndexesForString(latin);
        for (const quint32 glyph : run.glyphIndexes())
            EXPECT_TRUE(nominal.contains(glyph)) << glyph;
    }
}

namespace {

// The words of a line as a search finds them: letters, marks and digits,
// sorted (the extraction orders right-to-left runs around punctuation as
// they lie on the page). Its direction marks separate words. Arabic letters
// may come back as their joined forms' presentation characters, which a
// search folds to the letters; every other character must be as written.
QString searchableWords(const QString &line)
{
    // Folds a line into its words. Direction marks (LRM, RLM, embeddings and overrides
    // U+202A–U+202E, isolates U+2066–U+2069) become spaces. Arabic presentation forms in
    // U+FB50–U+FDFF and U+FE70–U+FEFF are NFKC-normalised back to their letters. Every other
    // character is kept as it is.
    QString folded;
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if (u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            folded += QLatin1Char(' ');
        else if ((u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF))
            folded += QString(c).normalized(QString::NormalizationForm_KC);
        else
            folded += c;
    }
    // Splits on any run of characters that are not letters, marks or digits; the expression is
    // static, so it is compiled once.
    static const QRegularExpression between(QStringLiteral("[^\\p{L}\\p{M}\\p{N}]+"));
    QStringList words = folded.split(between, Qt::SkipEmptyParts);
    // Sorting makes word order irrelevant, and the sort is case-sensitive. "Transcription —
    // Entretien officiel" folds to "Entretien Transcription officiel".
    words.sort();
    return words.join(u' ');
}

} // namespace

// The PDF's text layer gives back every word of every block as written, one
// line per block: Latin without ligature characters or lost letters ("fi",
// "ff", Lato's "ti"), right-to-left and mixed paragraphs without a space
// between letters or a word glued to the next.
TEST(PdfWriter, TextLayerGivesBackEveryWordAsWritten)
{
    const QList<DocBlock> blocks{
        DocBlock::title(QStringLiteral("Transcription — Entretien officiel")),
        DocBlock::meta(QStringLiteral("Palomet · 15 décembre 2026 10:00")),
        DocBlock::spacer(),
        DocBlock::label(QStringLiteral("[10:00:01:00]  Ana"), 2),
        DocBlock::paragraph({{QStringLiteral("Le fichier officiel affiche un flux "), false},
                             {QStringLiteral("efficace"), true},
                             {QStringLiteral(" : action, réflexion, souffle, affluence."), false}}),
        DocBlock::translation(QStringLiteral("Translation: The official file flows fine, in action.")),
        DocBlock::label(QStringLiteral("[10:00:05:00]  سارة")),
        DocBlock::paragraph({{QStringLiteral("مرحبا بكم في المقابلة، لا بأس عليكم."), false}}),
        DocBlock::label(QStringLiteral("[10:00:09:00]  מרים")),
        DocBlock::paragraph({{QStringLiteral("שלום, ברוכים הבאים לראיון הזה."), false}}),
        DocBlock::paragraph({{QStringLiteral("Le mot مرحبا veut dire bonjour, "), false},
                             {QStringLiteral("et שלום aussi"), true},
                             {QStringLiteral(" : fin du fichier."), false}}),
        DocBlock::paragraph({{QStringLiteral("یک گفتگوی خوب با دوستان"), false}}),
    };
    // The expected words of each non-spacer block: its own text plus all its runs, folded the same
    // way as the extracted lines.
    QStringList written;
    for (const DocBlock &block : blocks) {
        QString text = block.text;
        for (const DocRun &run : block.runs)
            text += run.text;
        if (block.kind != DocBlock::Kind::Spacer)
            written.append(searchableWords(text));
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("words.pdf"));
    DocumentBuilder::writePDF(blocks, path);
    // Without -layout, pdftotext gives lines in reading order.
    const Result text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    ASSERT_EQ(text.status, 0) << text.out.toStdString();
    QStringList extracted;
    // Lines that fold to nothing, such as blank lines or punctuation only, are skipped.
    for (const QString &line : text.out.split(u'\n'))
        if (const QString words = searchableWords(line); !words.isEmpty())
            extracted.append(words);
    // Comparing the joined strings requires one extracted line per block, in block order, and
    // prints both lists in full on failure.
    EXPECT_EQ(extracted.join(u'\n').toStdString(), written.join(u'\n').toStdString());
}

// "[01:00:02;28]  name" reads left to right with the timecode first, also
// for a Hebrew or Arabic name; the transcript's own text keeps its direction.
TEST(PdfWriter, LabelsReadLeftToRightWithTheNameIsolated)
{
    const QString hebrew = QStringLiteral("מרים כהן");
    const QString arabic = QStringLiteral("سارة 2");
    // Two labels carry a right-to-left name, with a Hebrew paragraph between them; the last label
    // is a timecode range with no name.
    const QList<DocBlock> blocks{DocBlock::label(QStringLiteral("[01:00:02;28]  ") + hebrew, 1),
                                 DocBlock::paragraph({{QStringLiteral("שלום לכולם, ברוכים הבאים."), false}}),
                                 DocBlock::label(QStringLiteral("[01:00:05;02]  ") + arabic),
                                 DocBlock::label(QStringLiteral("[01:00:06;00 – 01:00:09;12]"))};
    const auto doc = laidOut(blocks);
    // label starts at the Hebrew label; once that is checked, the loop moves past the Hebrew
    // paragraph to the Arabic label.
    QTextBlock label = doc->begin();
    for (const QString &name : {hebrew, arabic}) {
        SCOPED_TRACE(name.toStdString());
        const QString text = label.text();
        const qsizetype nameAt = text.indexOf(name);
        ASSERT_GT(nameAt, 0);
        // The name must be preceded by FSI (U+2068) and followed by PDI (U+2069) as the block's
        // last character.
        EXPECT_EQ(text.at(nameAt - 1), QChar(0x2068));
        EXPECT_EQ(text.mid(nameAt + name.size()), QString(QChar(0x2069)));
        EXPECT_EQ(label.textDirection(), Qt::LeftToRight);
        const QTextLine line = label.layout()->lineAt(0);
        // "[" at the left margin, the closing "]" left of the whole name.
        EXPECT_LT(line.cursorToX(0), 1.0);
        // x just after the closing bracket. Every cursor position from the start of the name
        // through its end must lie to its right.
        const qreal bracket = line.cursorToX(text.indexOf(QLatin1Char(']')) + 1);
        for (qsizetype i = nameAt; i <= nameAt + name.size(); ++i)
            EXPECT_GT(line.cursorToX(int(i)), bracket);
        if (name == hebrew) {
            const QTextBlock paragraph = doc->begin().next();
            EXPECT_EQ(paragraph.textDirection(), Qt::RightToLeft);
            EXPECT_GT(paragraph.layout()->lineAt(0).cursorToX(0), 300); // starts at the right
            label = paragraph.next();
        }
    }
    // A label without a name gets no isolates and keeps its en dash as written.
    EXPECT_EQ(doc->lastBlock().text(), QStringLiteral("[01:00:06;00 – 01:00:09;12]"));

    // In the PDF: the timecode at the left margin, the name's letters to its right.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rtl.pdf"));
    DocumentBuilder::writePDF(blocks, path);
    // With -bbox, pdftotext writes one word element per word, carrying xMin, yMin, xMax and yMax
    // attributes. The expression captures xMin, yMin, xMax and the word's text.
    const Result boxes = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    ASSERT_EQ(boxes.status, 0);
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    // timecodeLeft stays -1 until the first label's timecode is seen, and nameLeft stays 1e9 while
    // no word on that line follows it.
    double timecodeLeft = -1, timecodeRight = 0, lineTop = 0, nameLeft = 1e9;
    for (auto it = word.globalMatch(boxes.out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(4) == QStringLiteral("[01:00:02;28]")) {
            timecodeLeft = m.captured(1).toDouble();
            timecodeRight = m.captured(3).toDouble();
            lineTop = m.captured(2).toDouble();
        } else if (timecodeLeft >= 0 && std::abs(m.captured(2).toDouble() - lineTop) < 3) {
            nameLeft = std::min(nameLeft, m.captured(1).toDouble());
        }
    }
    EXPECT_NEAR(timecodeLeft, 60, 1) << boxes.out.left(600).toStdString(); // the left margin
    EXPECT_GT(nameLeft, timecodeRight);
    EXPECT_LT(nameLeft, 1e9);
    // Kept for a look at it.
    const QString shots = QDir::temp().filePath(QStringLiteral("palomet-export-shots"));
    QDir().mkpath(shots);
    QFile::remove(QDir(shots).filePath(QStringLiteral("rtl.pdf")));
    QFile::copy(path, QDir(shots).filePath(QStringLiteral("rtl.pdf")));
}

// In the highlights PDF a piece reads in its own words' direction: English
// after a Hebrew, Arabic or Chinese name starts at the left margin with the
// name, Hebrew after a Latin name ends at the right margin with the name.
TEST(PdfWriter, HighlightsReadInTheDirectionOfEachPiece)
{
    LanguageGuard en(QStringLiteral("en"));
    const QString english = QStringLiteral("Hello there, how are you today?");
    const QStringList names{QStringLiteral("דוד כהן"), QStringLiteral("سارة"), QStringLiteral("王小明"), QStringLiteral("Ana")};
    // Builds an item with four speakers from scratch. The first three say an English sentence; the
    // fourth, "Ana", says a Hebrew one. Each sentence ends with "Then.", built without the third
    // argument.
    MediaItem m = item({});
    m.speakers.clear();
    QList<Paragraph> paragraphs;
    double t = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString id = QStringLiteral("S%1").arg(i);
        m.speakers.append(Speaker{id, names[i], i});
        QList<Word> words;
        for (const QString &text : (i < 3 ? english : QStringLiteral("שלום לכולם, מה שלומכם?")).split(u' '))
            words.append(word(text, t += 0.5, true));
        words.append(word(QStringLiteral("Then."), t += 0.5));
        paragraphs.append(paragraph(id, words));
    }
    m.transcript->paragraphs = paragraphs;
    ExportOptions o;
    o.content = ExportContent::Highlights;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("highlights.pdf"));
    DocumentBuilder::writePDF(DocumentBuilder::blocks(project({m}), {m}, o, fixedNow()), path);

    const QList<PdfReadback::WordBox> words = PdfReadback::wordBoxes(path);
    // Page width in points, read from pdfinfo's "Page size: W x H" line. More than 500 excludes a
    // zero from a failed match.
    const double width = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x"))
                             .match(run(QStringLiteral("pdfinfo"), {path}).out)
                             .captured(1)
                             .toDouble();
    ASSERT_GT(width, 500);
    // The printed lines, as the reader boxes their words (right-to-left
    // words at times letter by letter).
    QList<QList<PdfReadback::WordBox>> lines;
    for (const PdfReadback::WordBox &box : words) {
        // Boxes come in reading order. A box whose vertical centre is more than 4 points from the
        // first box of the current line starts a new line.
        if (lines.isEmpty() || std::abs(lines.last().first().points.center().y() - box.points.center().y()) > 4)
            lines.append(QList<PdfReadback::WordBox>());
        lines.last().append(box);
    }
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    int englishLines = 0, hebrewLines = 0;
    for (const QList<PdfReadback::WordBox> &line : lines) {
        double left = 1e9, right = 0, helloLeft = -1, anaLeft = -1, nameRight = 0, othersRight = 0;
        for (const PdfReadback::WordBox &box : line) {
            left = std::min(left, box.points.left());
            right = std::max(right, box.points.right());
            if (box.text == QStringLiteral("Hello"))
                helloLeft = box.points.left();
            else if (box.text == QStringLiteral("Ana"))
                anaLeft = box.points.left();
            else if (!box.text.contains(latin) && box.text != QStringLiteral(":"))
                nameRight = std::max(nameRight, box.points.right()), othersRight = nameRight;
        }
        // An English line starts at the left margin, its name ends after that margin, and "Hello"
        // lies to the right of the whole name.
        if (helloLeft >= 0) {
            ++englishLines;
            EXPECT_NEAR(left, 60, 1); // from the left margin, the name first
            EXPECT_GT(nameRight, 60);
            EXPECT_GT(helloLeft, nameRight);
        } else if (anaLeft >= 0) {
            ++hebrewLines;
            EXPECT_NEAR(right, width - 60, 1); // to the right margin, the name first
            EXPECT_GT(othersRight, 60);
            EXPECT_GT(anaLeft, othersRight);
        }
    }
    // Each of the three English pieces, and the one Hebrew piece, must fit on a single printed
    // line.
    EXPECT_EQ(englishLines, 3);
    EXPECT_EQ(hebrewLines, 1);
}

TEST(TranscriptExport, ProposedNamesAndWrittenFormats)
{
    LanguageGuard en(QStringLiteral("en"));
    const MediaItem one = item({paragraph(QStringLiteral("S1"), {word(QStringLiteral("Hello"), 1)})});
    MediaItem slashed = one;
    slashed.name = QStringLiteral("a/b") + QChar(0) + QStringLiteral("c.mov");
    ExportOptions o;
    o.format = ExportFormat::Txt;
    // With the Txt format and Full content, the name gets "_transcription" and the format's
    // extension.
    EXPECT_EQ(TranscriptExport::proposedFileName(project({one}), {one}, o), QStringLiteral("Interview 3_transcription.txt"));
    o.content = ExportContent::Highlights;
    o.format = ExportFormat::Docx;
    // With two items the name comes from the project, and its slash becomes "-".
    EXPECT_EQ(TranscriptExport::proposedFileName(project({one, one}, QStringLiteral("P/Q")), {one, one}, o),
              QStringLiteral("P-Q_highlights.docx"));
    // With one item, the slash and the NUL in its name each become "-" and the ".mov" extension is
    // dropped.
    EXPECT_EQ(TranscriptExport::proposedFileName(project({slashed}), {slashed}, o), QStringLiteral("a-b-c_highlights.docx"));

    QTemporaryDir dir;
    o.content = ExportContent::Full;
    // Each format overwrites a file that already holds "previous"; the first five bytes show that
    // the new content replaced it.
    for (ExportFormat f : ExportFormats::all()) {
        o.format = f;
        const QString path = dir.filePath(QStringLiteral("doc.") + ExportFormats::rawValue(f));
        save(path, "previous");
        TranscriptExport::write(project({one}), {one}, o, path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(5);
        // A DOCX starts with a zip local header "PK\3\4" followed by the version byte 0x14. A PDF
        // starts with "%PDF-". The text starts with its title, "Trans…".
        EXPECT_EQ(head, f == ExportFormat::Docx ? QByteArray("PK\x03\x04\x14", 5)
                        : f == ExportFormat::Pdf ? QByteArray("%PDF-")
                                                 : QByteArray("Trans"));
    }
    o.format = ExportFormat::Txt;
    // Writing into a missing folder throws ToolError, as the PDF writer does.
    EXPECT_THROW(TranscriptExport::write(project({one}), {one}, o, dir.filePath(QStringLiteral("no/such/dir/x.txt"))),
                 ToolError);
}
