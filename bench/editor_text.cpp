// The editor's text without a view, at 1,000, 27,000 (three hours) and
// 100,000 words, translated: loading a transcript into a QTextDocument, and
// the read-back that follows a one-word edit (what runs 0.35 s after the
// user stops typing). Each reports its cost per word ("us_per_word") and its
// ratio to the same work on a plain QTextDocument of the same characters
// ("ratio_to_plain"): a one-word edit's read-back should not grow with the
// document, so its cost per word falls as the document grows.

#include "BenchData.h"
#include "Measure.h"
#include "editor/TranscriptText.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace EditorTextBench {

using BenchData::seconds;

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

void report(benchmark::State &state, double total, double plainTotal, const std::vector<double> &ratios)
{
    const double words = double(state.range(0));
    spread(state, "ratio_to_plain", ratios);
    state.counters["plain_ms"] = benchmark::Counter(plainTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["us_per_word"] = benchmark::Counter(total * 1e6 / words, benchmark::Counter::kAvgIterations);
}

void BM_LoadTranscript(benchmark::State &state)
{
    const Transcript t = BenchData::interview(int(state.range(0)));
    const EditorTextOptions o = options();
    double total = 0;
    double plainTotal = 0;
    std::vector<double> ratios;
    QString raw;
    for (auto _ : state) {
        // Alternating pairs: the plain anchor goes first every other time.
        const bool plainFirst = ratios.size() % 2 == 1;
        double plainTime = 0;
        auto plainRun = [&] {
            QTextDocument plain;
            plainTime = seconds([&] { QTextCursor(&plain).insertText(raw); });
        };
        if (plainFirst)
            plainRun();
        QTextDocument document;
        const double load = seconds([&] { benchmark::DoNotOptimize(TranscriptText::load(document, t, speakers, o)); });
        if (raw.isEmpty())
            raw = document.toRawText();
        if (!plainFirst)
            plainRun();
        plainTotal += plainTime;
        total += load;
        ratios.push_back(load / plainTime);
        state.SetIterationTime(load);
    }
    report(state, total, plainTotal, ratios);
}

// What the read-back after a one-word edit costs, in milliseconds, next to
// a walk over every run of a plain document of the same characters: the
// read-back should stay flat as the document grows, so the ratio falls.
void BM_ReadBackAfterOneWordEdit(benchmark::State &state)
{
    const Transcript t = BenchData::interview(int(state.range(0)));
    QTextDocument document;
    TranscriptText::load(document, t, speakers, options());
    QTextDocument plain;
    QTextCursor(&plain).insertText(document.toRawText());
    const int middle = int(document.toRawText().indexOf(QLatin1Char(' '), document.characterCount() / 2));
    double total = 0;
    double plainTotal = 0;
    double cpuTotal = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        QTextCursor cursor(&document);
        cursor.setPosition(middle);
        cursor.insertText(QStringLiteral(" mot"));
        const bool plainFirst = ratios.size() % 2 == 1;
        double plainTime = 0;
        if (plainFirst)
            plainTime = seconds([&] { benchmark::DoNotOptimize(scan(plain)); });
        double cpu = 0;
        const double read = seconds([&] {
            cpu = BenchData::cpuSeconds([&] { benchmark::DoNotOptimize(TranscriptText::readBack(document, t, speakers)); });
        });
        if (!plainFirst)
            plainTime = seconds([&] { benchmark::DoNotOptimize(scan(plain)); });
        cpuTotal += cpu;
        plainTotal += plainTime;
        total += read;
        ratios.push_back(read / plainTime);
        state.SetIterationTime(read);
        cursor.setPosition(middle + 4, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // The removal is an edit too: read back outside the timing.
        TranscriptText::readBack(document, t, speakers);
    }
    report(state, total, plainTotal, ratios);
    state.counters["read_ms"] = benchmark::Counter(total * 1000, benchmark::Counter::kAvgIterations);
    state.counters["read_cpu_ms"] = benchmark::Counter(cpuTotal * 1000, benchmark::Counter::kAvgIterations);
}

void registerBenchmarks(int, char **)
{
    benchmark::RegisterBenchmark("editor_text/BM_LoadTranscript", BM_LoadTranscript)
        ->Apply(BenchData::wordCounts)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("editor_text/BM_ReadBackAfterOneWordEdit", BM_ReadBackAfterOneWordEdit)
        ->Apply(BenchData::wordCounts)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace EditorTextBench
