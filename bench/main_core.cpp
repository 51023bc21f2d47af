// The benchmarks that need no display, run as the job runs: under a
// QCoreApplication, so that a process's own memory figures hold only what
// is measured.

#include "BenchMain.h"

#include <QCoreApplication>

namespace AudioToReadyBench { void registerBenchmarks(int argc, char **argv); }
namespace JobMemoryBench {
int childMain(int argc, char **argv);
void registerBenchmarks(int argc, char **argv);
}
namespace ProcessingJobBench { void registerBenchmarks(int argc, char **argv); }
namespace ProjectJsonBench { void registerBenchmarks(int argc, char **argv); }
namespace ProxyStageBench { void registerBenchmarks(int argc, char **argv); }
namespace StoreLoadBench {
int childMain(int argc, char **argv);
void registerBenchmarks(int argc, char **argv);
}
namespace TimeToTextBench { void registerBenchmarks(int argc, char **argv); }
namespace TranscribeStageBench { void registerBenchmarks(int argc, char **argv); }

int main(int argc, char **argv)
{
    // Some benchmarks measure a child process: this program started again
    // with the child's arguments.
    for (const auto child : {JobMemoryBench::childMain, StoreLoadBench::childMain})
        if (const int code = child(argc, argv); code >= 0)
            return code;
    QCoreApplication app(argc, argv);
    return BenchMain::run(argc, argv,
                          {AudioToReadyBench::registerBenchmarks, JobMemoryBench::registerBenchmarks,
                           ProcessingJobBench::registerBenchmarks, ProjectJsonBench::registerBenchmarks,
                           ProxyStageBench::registerBenchmarks, StoreLoadBench::registerBenchmarks,
                           TimeToTextBench::registerBenchmarks, TranscribeStageBench::registerBenchmarks});
}
