#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

#include <csignal>

int main(int argc, char** argv) {
    // A child that ends before it has read what is written to it (a floor that exits at once) is a
    // failed write, not the end of the benchmark.
    std::signal(SIGPIPE, SIG_IGN);
    // Widgets only where there is a display to show them on (the dashboard's figures).
    const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    std::unique_ptr<QCoreApplication> app =
        display ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
