#include "ratio.h"

#include <cstdio>
#include <map>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

// Wall time and CPU time per iteration of each side; CPU time stays
// unknown (-1) for a figure recorded outside the benchmark loop.
struct Pair {
    double ours = -1;
    double plain = -1;
    double oursCpu = -1;
    double plainCpu = -1;
};

std::vector<std::string> &order()
{
    static std::vector<std::string> names;
    return names;
}

std::map<std::string, Pair> &pairs()
{
    static std::map<std::string, Pair> figures;
    return figures;
}

std::vector<std::pair<std::string, double>> &memory()
{
    static std::vector<std::pair<std::string, double>> figures;
    return figures;
}

Pair &pairFor(const std::string &figure)
{
    auto it = pairs().find(figure);
    if (it == pairs().end()) {
        order().push_back(figure);
        it = pairs().emplace(figure, Pair()).first;
    }
    return it->second;
}

} // namespace

FigureReporter::FigureReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular)
{
}

void FigureReporter::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
            continue;
        const std::string name = run.run_name.function_name;
        const double perIteration = run.real_accumulated_time / double(run.iterations);
        const double cpuPerIteration = run.cpu_accumulated_time / double(run.iterations);
        for (const char *side : {"ours_", "plain_"}) {
            const std::string prefix(side);
            if (name.compare(0, prefix.size(), prefix) != 0)
                continue;
            Pair &pair = pairFor(name.substr(prefix.size()));
            const bool ours = prefix == "ours_";
            (ours ? pair.ours : pair.plain) = perIteration;
            (ours ? pair.oursCpu : pair.plainCpu) = cpuPerIteration;
        }
    }
}

void recordRatio(const std::string &figure, double ours, double plain)
{
    Pair &pair = pairFor(figure);
    pair.ours = ours;
    pair.plain = plain;
    pair.oursCpu = pair.plainCpu = -1;
}

void recordMemory(const std::string &figure, double mib)
{
    memory().emplace_back(figure, mib);
}

void printFigures()
{
    // The console reporter ends its last row with a colour reset; the
    // figures start on lines of their own.
    std::printf("\n");
    for (const std::string &figure : order()) {
        const Pair &pair = pairs()[figure];
        if (pair.ours > 0 && pair.plain > 0)
            std::printf("ratio %s %.2f\n", figure.c_str(), pair.ours / pair.plain);
        // The CPU time of the process beside the wall time: a wait both
        // sides share (a disk sync, the server) weighs in the wall time
        // only, so this one shows our own work against plain's.
        if (pair.oursCpu > 0 && pair.plainCpu > 0)
            std::printf("cpu_ratio %s %.2f\n", figure.c_str(), pair.oursCpu / pair.plainCpu);
    }
    for (const auto &figure : memory())
        std::printf("memory %s %.1f\n", figure.first.c_str(), figure.second);
    std::fflush(stdout);
}

} // namespace bench
