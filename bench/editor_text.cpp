// The editor's text with a 3-hour interview (27,000 words in 400 paragraphs,
// translated): loading it into a QTextDocument, and one read-back after a
// keystroke. Each is also reported as a ratio to the same work on a plain
// QTextDocument of the same characters (counter "ratio_to_plain").

#include "BenchData.h"
#include "editor/TranscriptText.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

using BenchData::seconds;
using BenchData::threeHours;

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
    return BenchData::runBenchmarks(argc, argv);
}
