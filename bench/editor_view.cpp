// The editor as the user meets it, at 1,000, 27,000 (three hours) and 100,000
// words, translated: from a closed editor, the text view made (as the editor
// screen makes it), the item opened and the view shown up to its first
// painted screen (grabbed). Reported per word ("us_per_word") and as a ratio
// to the same characters set into a plain QTextEdit and grabbed
// ("ratio_to_plain"); "paint_ms" is the first paint alone.

#include "BenchData.h"
#include "Measure.h"
#include "base/Settings.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextEdit>

#include <benchmark/benchmark.h>

namespace EditorViewBench {

using BenchData::seconds;

void BM_OpenFromClosedEditor(benchmark::State &state)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.conf")));
    ProjectStore store(dir.filePath(QStringLiteral("root")), settings);
    const QUuid project = store.createProject(QStringLiteral("Bench")).id;
    MediaItem item;
    item.status = MediaStatus::Ready;
    item.transcript = BenchData::interview(int(state.range(0)));
    item.speakers = {{QStringLiteral("S1"), QStringLiteral("Anne"), 0}, {QStringLiteral("S2"), QStringLiteral("Bruno"), 1}};
    store.addMedia(item, project);
    EditorController editor(store, settings);

    QString plainText;
    double total = 0;
    double paintTotal = 0;
    double plainTotal = 0;
    std::vector<double> ratios;
    auto plainRun = [&] {
        return seconds([&] {
            QTextEdit plain;
            plain.resize(1000, 800);
            plain.setPlainText(plainText);
            plain.show();
            benchmark::DoNotOptimize(plain.grab());
        });
    };
    for (auto _ : state) {
        // Alternating pairs: the plain anchor goes first every other time
        // (once the text to set is known).
        const bool plainFirst = !plainText.isEmpty() && ratios.size() % 2 == 1;
        double plain = plainFirst ? plainRun() : 0;
        editor.close();
        double paint = 0;
        std::unique_ptr<TranscriptTextView> view;
        const double open = seconds([&] {
            view = std::make_unique<TranscriptTextView>(&editor);
            view->resize(1000, 800);
            editor.open(project, item.id);
            view->show();
            paint = seconds([&] { benchmark::DoNotOptimize(view->grab()); });
        });
        if (plainText.isEmpty()) {
            plainText = editor.document()->toRawText();
            plainText.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        }
        if (!plainFirst)
            plain = plainRun();
        plainTotal += plain;
        paintTotal += paint;
        total += open;
        ratios.push_back(open / plain);
        state.SetIterationTime(open);
        view.reset();
        // What the event loop does once the text is on screen (the previous text freed).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double words = double(state.range(0));
    spread(state, "ratio_to_plain", ratios);
    state.counters["open_ms"] = benchmark::Counter(total * 1000, benchmark::Counter::kAvgIterations);
    state.counters["plain_ms"] = benchmark::Counter(plainTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["paint_ms"] = benchmark::Counter(paintTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["us_per_word"] = benchmark::Counter(total * 1e6 / words, benchmark::Counter::kAvgIterations);
}

void registerBenchmarks(int, char **)
{
    benchmark::RegisterBenchmark("editor_view/BM_OpenFromClosedEditor", BM_OpenFromClosedEditor)
        ->Apply(BenchData::wordCounts)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace EditorViewBench
