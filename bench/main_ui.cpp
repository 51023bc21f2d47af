// The benchmarks that lay out text or show widgets: under a QApplication,
// offscreen unless QT_QPA_PLATFORM names a platform, with the application's
// fonts registered and known before anything is measured.

#include "BenchMain.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QFontDatabase>

namespace EditorSpeakersBench { void registerBenchmarks(int argc, char **argv); }
namespace EditorTextBench { void registerBenchmarks(int argc, char **argv); }
namespace EditorViewBench { void registerBenchmarks(int argc, char **argv); }
namespace ExportDocumentsBench { void registerBenchmarks(int argc, char **argv); }
namespace PlayerStepsBench { void registerBenchmarks(int argc, char **argv); }
namespace ProjectScreenBench { void registerBenchmarks(int argc, char **argv); }

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::registerFonts();
    QFontDatabase::families();
    return BenchMain::run(argc, argv,
                          {EditorSpeakersBench::registerBenchmarks, EditorTextBench::registerBenchmarks,
                           EditorViewBench::registerBenchmarks, ExportDocumentsBench::registerBenchmarks,
                           PlayerStepsBench::registerBenchmarks, ProjectScreenBench::registerBenchmarks});
}
