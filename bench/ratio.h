#ifndef OSTREL_BENCH_RATIO_H
#define OSTREL_BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <string>

// Figures of the benchmark program. A figure compares our code with the
// same work done in plain prepared SQL on the same store in the same run:
// register the two benchmarks as "ours_<figure>" and "plain_<figure>" and
// the reporter pairs them. Memory figures are recorded directly.
namespace bench {

// Console output as usual, plus the time per iteration of every run.
// Colours only on a terminal, so that piped output holds plain lines.
class FigureReporter : public benchmark::ConsoleReporter
{
public:
    FigureReporter();
    void ReportRuns(const std::vector<Run> &runs) override;
};

// A figure measured outside the benchmark loop: ours and plain in the same
// unit.
void recordRatio(const std::string &figure, double ours, double plain);
// Peak memory of an operation, in MiB.
void recordMemory(const std::string &figure, double mib);

// Prints "ratio <figure> <value>" (wall time) and "cpu_ratio <figure>
// <value>" (CPU time, for pairs measured in the benchmark loop) for every
// pair and "memory <figure> <MiB>" for every memory figure, in the order
// they were recorded.
void printFigures();

} // namespace bench

#endif
