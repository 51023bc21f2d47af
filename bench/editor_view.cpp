// The editor as the user meets it: a 3-hour interview (27,000 words in 400
// paragraphs, translated) opened into the shown text view, up to its first
// painted screen (grabbed). Reported with its ratio to the same characters set into a
// plain QTextEdit and grabbed (counter "ratio_to_plain").

#include "BenchData.h"
#include "base/Settings.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextEdit>

#include <benchmark/benchmark.h>

namespace {

using BenchData::seconds;
using BenchData::threeHours;

void BM_OpenInTextView(benchmark::State &state)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.conf")));
    ProjectStore store(dir.filePath(QStringLiteral("root")), settings);
    const QUuid project = store.createProject(QStringLiteral("Bench")).id;
    MediaItem item;
    item.status = MediaStatus::Ready;
    item.transcript = threeHours();
    item.speakers = {{QStringLiteral("S1"), QStringLiteral("Anne"), 0}, {QStringLiteral("S2"), QStringLiteral("Bruno"), 1}};
    store.addMedia(item, project);

    EditorController editor(store, settings);
    TranscriptTextView view(&editor);
    view.resize(1000, 800);
    view.show();
    editor.open(project, item.id);
    const QString raw = editor.document()->toRawText();
    QString plainText = raw;
    plainText.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QTextEdit plain;
    plain.resize(1000, 800);
    plain.show();

    double loadTotal = 0;
    double paintTotal = 0;
    double plainTotal = 0;
    for (auto _ : state) {
        double paint = 0;
        const double load = seconds([&] {
            editor.reloadText();
            paint = seconds([&] { benchmark::DoNotOptimize(view.grab()); });
        });
        paintTotal += paint;
        plainTotal += seconds([&] {
            plain.setPlainText(plainText);
            benchmark::DoNotOptimize(plain.grab());
        });
        loadTotal += load;
        state.SetIterationTime(load);
    }
    state.counters["ratio_to_plain"] = loadTotal / plainTotal;
    state.counters["plain_ms"] = benchmark::Counter(plainTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["paint_ms"] = benchmark::Counter(paintTotal * 1000, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_OpenInTextView)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::registerFonts();
    return BenchData::runBenchmarks(argc, argv);
}
