// The editor as the user meets it: a 3-hour interview (27,000 words in 400
// paragraphs, translated) opened into the shown text view, up to its first
// painted screen (grabbed). Reported with its ratio to the same characters set into a
// plain QTextEdit and grabbed (counter "ratio_to_plain").

#include "app/Settings.h"
#include "editor/EditorController.h"
#include "model/ProjectStore.h"
#include "ui/editor/TranscriptTextView.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextEdit>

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
            std::optional<bool> uncertain;
            if (word % 41 == 0)
                uncertain = true;
            paragraph.words.append({vocabulary(next() >> 8, false), start, start + secondsPerWord * 0.9,
                                    word % 97 < 6, uncertain});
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

template <class F>
double seconds(F &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
