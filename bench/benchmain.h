// The main() every benchmark shares: an application object (with widgets
// when the benchmark draws, on the offscreen platform), Google Benchmark's
// run, and the working folder put back for whatever a fixture changed.
#pragma once

#include <QDir>
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <type_traits>

template <class App>
int runBenchmarks(int argc, char **argv)
{
    if constexpr (!std::is_same_v<App, QCoreApplication>)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    const QString start = QDir::currentPath();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir::setCurrent(start);
    return 0;
}
