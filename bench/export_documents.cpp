// Document export of a 3-hour interview (27,000 words in 400 paragraphs,
// translated, with highlights): building the blocks, then writing them as
// DOCX, PDF (printed to a file) and plain text.

#include "BenchData.h"
#include "export/DocumentBuilder.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace ExportDocumentsBench {

// Builds the three-hour media item once, on the first call (a function-local static), and every
// benchmark below reuses that same item and its transcript.
const MediaItem &item()
{
    static const MediaItem m = [] {
        MediaItem x;
        x.name = QStringLiteral("Entretien.mov");
        x.sourcePath = QStringLiteral("/media/disk/Entretien.mov");
        x.startTimecode = QStringLiteral("10:00:00:00");
        x.speakers = {{QStringLiteral("S1"), QStringLiteral("Anne"), 0}, {QStringLiteral("S2"), QStringLiteral("Bruno"), 1}};
        x.transcript = BenchData::threeHours();
        return x;
    }();
    return m;
}

// Each call makes a fresh project with only its name set and builds the blocks for the shared
// item; Full is the default, and Highlights is asked for only by BM_PdfHighlights.
QList<DocBlock> blocks(ExportContent content = ExportContent::Full)
{
    Project project;
    project.name = QStringLiteral("Bench");
    ExportOptions options;
    options.content = content;
    return DocumentBuilder::blocks(project, {item()}, options);
}

// Times the block building itself, so each iteration rebuilds every block from the transcript.
void BM_Blocks(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(blocks());
}

void BM_Docx(benchmark::State &state)
{
    // The blocks are built before the loop, so only the DOCX writing is timed.
    const QList<DocBlock> b = blocks();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray docx = DocumentBuilder::docx(b);
        bytes = docx.size();
        benchmark::DoNotOptimize(docx);
    }
    // Reports the size of the last DOCX written, in megabytes of 1,000,000 bytes.
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_Text(benchmark::State &state)
{
    const QList<DocBlock> b = blocks();
    // The timing covers both the text building and its UTF-8 encoding.
    for (auto _ : state)
        benchmark::DoNotOptimize(DocumentBuilder::text(b).toUtf8());
}

void BM_Pdf(benchmark::State &state)
{
    const QList<DocBlock> b = blocks();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.pdf"));
    // Each iteration writes the same path again, and the size is read from that file after the
    // loop.
    for (auto _ : state)
        DocumentBuilder::writePDF(b, path);
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_PdfHighlights(benchmark::State &state)
{
    const QList<DocBlock> b = blocks(ExportContent::Highlights);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.pdf"));
    for (auto _ : state)
        DocumentBuilder::writePDF(b, path);
}

void registerBenchmarks(int, char **)
{
    benchmark::RegisterBenchmark("export_documents/BM_Blocks", BM_Blocks)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("export_documents/BM_Docx", BM_Docx)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("export_documents/BM_Text", BM_Text)->Unit(benchmark::kMillisecond);
    // The PDF benchmarks run a fixed three iterations instead of the count the library would
    // choose.
    benchmark::RegisterBenchmark("export_documents/BM_Pdf", BM_Pdf)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("export_documents/BM_PdfHighlights", BM_PdfHighlights)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}

} // namespace ExportDocumentsBench
