// The editor's text with a 3-hour interview (27,000 words in 400 paragraphs,
// translated): loading it into a QTextDocument, and one read-back after a
// keystroke. Each is also reported as a ratio to the same work on a plain
// QTextDocument of the same characters (counter "ratio_to_plain").

#include "editor/TranscriptText.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int wordCount = 27000;
constexpr int paragraphCount = 400;
constexpr double secondsPerWord = 3 * 3600.0 / wordCount;
constexpr int wordsPerSentence = 12;

QString vocabulary(quint32 n, bool english)
{
    static const char *fr[] = {"alors", "nous", "avons", "commencé", "le", "projet", "en", "mars,", "avec", "une",
                               "équipe", "de", "Paris", "et", "quelques", "personnes", "qui", "venaient", "du",
                               "terrain.", "C'était", "difficile", "mais", "passionnant", "2019"};
    static const char *en[] = {"so", "we", "started", "the", "project", "in", "March,", "with", "a", "team",
                               "from", "Paris", "and", "a", "few", "people", "who", "came", "from", "the",
                               "field.", "It", "was", "hard", "but"};
    return QString::fromUtf8(english ? en[n % 25] : fr[n % 25]);
}

Transcript threeHours()
{
    Transcript t;
    t.language = QStringLiteral("fr");
    t.translationLanguage = QStringLiteral("en");
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int word = 0;
    for (int p = 0; p < paragraphCount; ++p) {
        Paragraph paragraph;
        paragraph.speakerID = p % 2 ? QStringLiteral("S2") : QStringLiteral("S1");
        const int count = wordCount / paragraphCount + (p < wordCount % paragraphCount ? 1 : 0);
        QList<TranslatedSentence> sentences;
        for (int w = 0; w < count; ++w, ++word) {
            const double start = word * secondsPerWord;
            const bool highlighted = word % 97 < 6;
            std::optional<bool> uncertain;
            if (word % 41 == 0)
                uncertain = true;
            paragraph.words.append({vocabulary(next() >> 8, false), start, start + secondsPerWord * 0.9, highlighted,
                                    uncertain});
            if (w % wordsPerSentence == wordsPerSentence - 1 || w == count - 1) {
                const int first = w - (w % wordsPerSentence);
                QStringList translated;
                for (int k = first; k <= w; ++k)
                    translated.append(vocabulary(next() >> 8, true));
                sentences.append({paragraph.words[first].start, paragraph.words[w].end, translated.join(' ')});
            }
        }
        paragraph.translation = sentences;
        t.paragraphs.append(paragraph);
    }
    return t;
}

const Transcript &transcript()
{
    static const Transcript t = threeHours();
    return t;
}

const QList<Speaker> speakers{{QStringLiteral("S1"), QStringLiteral("Anne"), 0},
                              {QStringLiteral("S2"), QStringLiteral("Bruno"), 1}};

EditorTextOptions options()
{
    EditorTextOptions o;
    o.style.text = QColor(0x0F172A);
    o.style.translation = QColor(0x0E7490);
    o.style.highlight = QColor(0xFEF08A);
    o.style.uncertain = QColor(0xEA580C);
    return o;
}

template <class F>
double seconds(F &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Walks every paragraph and run of a document, reading characters and formats.
qsizetype scan(const QTextDocument &document)
{
    qsizetype seen = document.toRawText().size();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            seen += it.fragment().text().size() + it.fragment().charFormatIndex();
    }
    return seen;
}

void BM_LoadTranscript(benchmark::State &state)
{
    const EditorTextOptions o = options();
    const Transcript &t = transcript();
    double loadTotal = 0;
    double plainTotal = 0;
    for (auto _ : state) {
        QTextDocument document;
        const double load = seconds([&] { benchmark::DoNotOptimize(TranscriptText::load(document, t, speakers, o)); });
        const QString raw = document.toRawText();
        QTextDocument plain;
        plainTotal += seconds([&] { QTextCursor(&plain).insertText(raw); });
        loadTotal += load;
        state.SetIterationTime(load);
    }
    state.counters["ratio_to_plain"] = loadTotal / plainTotal;
    state.counters["plain_ms"] = benchmark::Counter(plainTotal * 1000, benchmark::Counter::kAvgIterations);
}

void BM_ReadBackAfterKeystroke(benchmark::State &state)
{
    QTextDocument document;
    TranscriptText::load(document, transcript(), speakers, options());
    QTextDocument plain;
    QTextCursor(&plain).insertText(document.toRawText());
    const int middle = int(document.toRawText().indexOf(QLatin1Char(' '), document.characterCount() / 2));
    double readTotal = 0;
    double plainTotal = 0;
    for (auto _ : state) {
        QTextCursor cursor(&document);
        cursor.setPosition(middle);
        cursor.insertText(QStringLiteral("x"));
        const double read = seconds([&] {
            benchmark::DoNotOptimize(TranscriptText::readBack(document, transcript(), speakers, true));
        });
        plainTotal += seconds([&] { benchmark::DoNotOptimize(scan(plain)); });
        readTotal += read;
        state.SetIterationTime(read);
        cursor.deletePreviousChar();
    }
    state.counters["ratio_to_plain"] = readTotal / plainTotal;
    state.counters["plain_ms"] = benchmark::Counter(plainTotal * 1000, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_LoadTranscript)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBackAfterKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The application has its fonts ready long before a transcript opens.
    QFontDatabase::families();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
