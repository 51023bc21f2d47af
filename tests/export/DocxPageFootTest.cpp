#include "export/DocumentBuilder.h"

#include "ExportFixtures.h"
#include "LanguageGuard.h"
#include "PdfReadback.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

// DOCX documents of many files as LibreOffice lays them out: no page ends
// with a file's title, its information lines or a speaker's label (a line
// of it, when a long name wraps), and each title shares its page with its
// notes and the start of its first paragraph. Many layouts, so that titles
// and labels fall at every height of a page, in both interface languages,
// with short names and with names as long as a speaker's full introduction.

using namespace ExportFixtures;
using namespace PdfReadback;

namespace {

constexpr int kLayouts = 56;
constexpr int kFilesPerLayout = 25;

// The first speaker's name: short in the first half of the layouts, then a
// title, a double first name and surname, a post and a university (86
// characters), or that at length (200), each in both languages.
QString speakerName(int layout)
{
    if (layout < kLayouts / 2)
        return QStringLiteral("Ana");
    if (layout % 4 < 2)
        return QStringLiteral("Pr Marie-Hélène Dupont-Laurent, directrice du laboratoire d'ethnologie, Univ. de Laval");
    return QStringLiteral("Professeure Marie-Hélène Dupont-Laurent, directrice du laboratoire d'anthropologie sociale et "
                          "culturelle, titulaire de la chaire de recherche sur les mémoires orales, Université de "
                          "Montréal, au Canada");
}

QString marker(const char *kind, int file)
{
    return QString::fromLatin1(kind) + QStringLiteral("%1").arg(file, 2, 10, QLatin1Char('0'));
}

struct Random {
    quint32 seed;
    quint32 below(quint32 n)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    }
};

// Twenty-five files of one to a dozen paragraphs of one to 300 words,
// with notes of none to 90 words and translations here and there.
QList<MediaItem> files(int layout)
{
    Random random{quint32(layout) * 7919u + 3u};
    QList<MediaItem> items;
    for (int f = 0; f < kFilesPerLayout; ++f) {
        QList<Paragraph> paragraphs;
        double t = 0;
        const quint32 count = 1 + random.below(std::array<quint32, 3>{2, 6, 12}[random.below(3)]);
        for (quint32 p = 0; p < count; ++p) {
            QList<Word> words{word(p == 0 ? marker("Opening", f) : QStringLiteral("Next"), t)};
            const quint32 length = random.below(std::array<quint32, 5>{3, 8, 30, 120, 300}[random.below(5)]);
            for (quint32 i = 0; i < length; ++i)
                words.append(word(QStringLiteral("word"), t += 0.5));
            t += 1;
            paragraphs.append(paragraph(p % 2 ? QStringLiteral("S2") : QStringLiteral("S1"), words,
                                        random.below(4) == 0 ? QStringList{QStringLiteral("A translated sentence.")}
                                                             : QStringList{}));
        }
        MediaItem item = ExportFixtures::item(paragraphs, marker("File", f) + QStringLiteral(" interview.mov"));
        item.transcript->translationLanguage = QStringLiteral("en");
        item.speakers[0].name = speakerName(layout);
        if (const quint32 notes = std::array<quint32, 7>{0, 0, 1, 3, 8, 20, 90}[random.below(7)]) {
            QStringList text{marker("Notes", f)};
            for (quint32 i = 0; i < notes; ++i)
                text.append(QStringLiteral("note"));
            text.append(marker("NotesEnd", f));
            item.details = text.join(u' ');
        }
        items.append(item);
    }
    return items;
}

QString language(int layout)
{
    return layout % 2 ? QStringLiteral("fr") : QStringLiteral("en");
}

QString name(int layout)
{
    return QStringLiteral("layout%1-%2").arg(layout, 2, 10, QLatin1Char('0')).arg(language(layout));
}

// Every layout converted by one LibreOffice run with its own profile, so
// that no other LibreOffice run is in the way.
bool convert(const QString &office, const QTemporaryDir &dir, const QStringList &docx)
{
    QProcess p;
    p.start(office, QStringList{QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                                QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                QStringLiteral("--outdir"), dir.path()}
                        + docx);
    // The limit only catches a hang.
    if (!p.waitForFinished(20 * 60 * 1000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "LibreOffice did not finish";
        return false;
    }
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return true;
}

// A page's lines as read from top to bottom: the words of one height.
QList<QStringList> linesOf(const QList<WordBox> &page)
{
    QList<WordBox> words = page;
    std::stable_sort(words.begin(), words.end(),
                     [](const WordBox &a, const WordBox &b) { return a.points.bottom() < b.points.bottom(); });
    QList<QStringList> lines;
    qreal bottom = -100;
    for (const WordBox &w : words) {
        if (w.points.bottom() > bottom + 2)
            lines.append(QStringList());
        bottom = w.points.bottom();
        lines.last().append(w.text);
    }
    return lines;
}

// What goes wrong in the laid out document of `items`, as "page 3 ends
// with [10:00:04:00] Bo", "page 5 ends with de Laval" or "File07 on page 3,
// NotesEnd07 on page 4".
QStringList faults(const QString &pdf, const QList<MediaItem> &items)
{
    // A line of a label: it begins with the timecode, or holds nothing but
    // words of a name (no text, title or note has those words).
    QSet<QString> nameWords;
    for (const Speaker &speaker : items.first().speakers)
        for (const QString &word : speaker.name.split(u' ', Qt::SkipEmptyParts))
            nameWords.insert(word);
    static const QRegularExpression label(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\]$"));
    static const QRegularExpression fileLine(QStringLiteral("^(File|Notes|NotesEnd)\\d\\d$"));
    QStringList out;
    const QList<QList<WordBox>> pages = wordBoxesByPage(pdf);
    QHash<QString, int> pageOf;
    for (qsizetype page = 0; page < pages.size(); ++page) {
        for (const WordBox &box : pages[page])
            if (!pageOf.contains(box.text))
                pageOf.insert(box.text, int(page) + 1);
        const QList<QStringList> lines = linesOf(pages[page]);
        if (page + 1 == pages.size() || lines.isEmpty())
            continue;
        const QStringList &last = lines.last();
        if (label.match(last.first()).hasMatch()
            || std::all_of(last.begin(), last.end(), [&](const QString &w) { return nameWords.contains(w); })
            || std::any_of(last.begin(), last.end(), [](const QString &w) { return fileLine.match(w).hasMatch(); }))
            out.append(QStringLiteral("page %1 ends with %2").arg(page + 1).arg(last.join(u' ')));
    }
    for (int f = 0; f < kFilesPerLayout; ++f) {
        const int title = pageOf.value(marker("File", f));
        if (title == 0) {
            out.append(marker("File", f) + QStringLiteral(" not printed"));
            continue;
        }
        QStringList under{marker("Opening", f)};
        if (items[f].details)
            under << marker("Notes", f) << marker("NotesEnd", f);
        for (const QString &word : under) {
            if (pageOf.value(word) != title)
                out.append(QStringLiteral("%1 on page %2, %3 on page %4")
                               .arg(marker("File", f))
                               .arg(title)
                               .arg(word)
                               .arg(pageOf.value(word)));
        }
    }
    return out;
}

} // namespace

TEST(DocxPageFoot, NoTitleOrLabelEndsAPageLaidOutByLibreOffice)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (libreoffice-writer-nogui)";
    QTemporaryDir dir;
    QStringList written;
    QList<QList<MediaItem>> documents;
    for (int layout = 0; layout < kLayouts; ++layout) {
        LanguageGuard guard(language(layout));
        const QList<MediaItem> &items = documents.emplace_back(files(layout));
        const QString path = dir.filePath(name(layout) + QStringLiteral(".docx"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(DocumentBuilder::docx(DocumentBuilder::blocks(project(items), items, ExportOptions{}, fixedNow())));
        written.append(path);
    }
    ASSERT_TRUE(convert(office, dir, written));

    QStringList failed;
    for (int layout = 0; layout < kLayouts; ++layout) {
        const QString pdf = dir.filePath(name(layout) + QStringLiteral(".pdf"));
        ASSERT_TRUE(QFile::exists(pdf)) << name(layout).toStdString();
        ASSERT_GT(pageCount(pdf), 5);
        for (const QString &fault : faults(pdf, documents[layout]))
            failed.append(name(layout) + QStringLiteral(": ") + fault);
    }
    EXPECT_TRUE(failed.isEmpty()) << failed.size() << " faults:\n" << failed.join(u'\n').toStdString();
}
