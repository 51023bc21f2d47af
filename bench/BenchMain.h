#pragma once

// What the benchmark programs share: each group of benchmarks (one source
// file, its benchmarks named "<group>/<name>") registers its own with the
// flags it reads, and --benchmark_filter picks which run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace BenchMain {

using Register = void (*)(int argc, char **argv);

// The flags of the groups; each group reads those it knows, with its own
// default and bounds.
inline bool knownFlag(const char *arg)
{
    for (const char *flag : {"--pairs=", "--seconds=", "--runs=", "--minutes=", "--items=", "--speakers="})
        if (std::strncmp(arg, flag, std::strlen(flag)) == 0)
            return true;
    return false;
}

// Runs the benchmarks the command line selects, once the application is set up.
inline int run(int argc, char **argv, std::initializer_list<Register> groups)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (!knownFlag(argv[i])) {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
            return 1;
        }
    }
    for (const Register add : groups)
        add(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace BenchMain
