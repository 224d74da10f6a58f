// The step analysis over many seeds of each kind of record, with a beamline's
// disturbances: how many results are shown, how many lie outside the
// tolerances (which must be none), how honest the claimed standard errors are
// (the rms of each figure's error over its claimed error, over every record
// the fit measured, shown or not), and how long one analysis takes.
// bench_step_analysis [seeds per case, 1000 by default]
// [part/parts: every parts-th case from the part-th, to share out the cases]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/StepAnalysisCases.h"

namespace {

// Sums of squared error over claimed error, per figure.
struct Honesty
{
    double squares[3] = {0.0, 0.0, 0.0};
    long count = 0;

    void add(const SyntheticStepRecord& record, const StepResponseResult& r)
    {
        using Fault = StepResponseResult::Fault;
        if (record.gain == 0.0 ||
            !(r.fault == Fault::None || r.fault == Fault::Imprecise || r.fault == Fault::EdgesDisagree))
            return;
        const double z[3] = {(r.gain - record.trueGain()) / r.gainError,
                             (r.deadTime - record.trueDeadTime()) / r.deadTimeError,
                             (r.settlingTime - record.trueSettlingTime()) / r.settlingTimeError};
        for (int i = 0; i < 3; ++i)
            squares[i] += z[i] * z[i];
        ++count;
    }
    double rms(int i) const { return count > 0 ? std::sqrt(squares[i] / double(count)) : std::nan(""); }
};

}  // namespace

int main(int argc, char** argv)
{
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    int part = 0, parts = 1;
    if (argc > 2 && std::sscanf(argv[2], "%d/%d", &part, &parts) != 2)
        part = 0, parts = 1;
    parts = std::max(1, parts);
    double seconds = 0.0, slowest = 0.0;
    long analyses = 0;
    std::printf("%-62s %7s %7s %7s %6s %6s %6s %6s  %s\n", "case", "shown%", "refused", "outside", "zK", "zTdead",
                "zTset", "ms", "refused as: imprecise/disagree/no response/other");
    const std::vector<StepAnalysisCase> cases = stepAnalysisCases();
    Honesty all;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (int(i % size_t(parts)) != part)
            continue;
        const StepAnalysisCase& c = cases[i];
        int counts[3] = {0, 0, 0};
        int refusals[4] = {0, 0, 0, 0};
        Honesty honesty;
        double caseSeconds = 0.0;
        for (int seed = 1; seed <= seeds; ++seed) {
            SyntheticStepRecord record = c.record;
            record.seed = 1000003ULL * unsigned(seed) + i;
            const std::vector<double> u = record.stimulus(), y = record.response();
            const auto start = std::chrono::steady_clock::now();
            const StepResponseResult r = analyseStepResponse(u, y, record.bias, record.step, record.sampleRate);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            caseSeconds += took;
            slowest = std::max(slowest, took);
            ++analyses;
            ++counts[int(judgeStepResult(record, r))];
            using Fault = StepResponseResult::Fault;
            if (!r.valid())
                ++refusals[r.fault == Fault::Imprecise       ? 0
                           : r.fault == Fault::EdgesDisagree ? 1
                           : r.fault == Fault::NoResponse    ? 2
                                                             : 3];
            honesty.add(record, r);
            all.add(record, r);
        }
        seconds += caseSeconds;
        std::printf("%-62s %7.1f %7d %7d %6.2f %6.2f %6.2f %6.1f  %d/%d/%d/%d\n", c.name.c_str(),
                    100.0 * counts[int(StepOutcome::Within)] / seeds, counts[int(StepOutcome::Refused)],
                    counts[int(StepOutcome::Outside)], honesty.rms(0), honesty.rms(1), honesty.rms(2),
                    1e3 * caseSeconds / seeds, refusals[0], refusals[1], refusals[2], refusals[3]);
        std::fflush(stdout);
    }
    std::printf("all cases: rms of error / claimed error: K %.2f, Tdead %.2f, Tset %.2f (%ld records)\n", all.rms(0),
                all.rms(1), all.rms(2), all.count);
    std::printf("%d seeds per case, %.1f ms per analysis, slowest %.0f ms\n", seeds,
                1e3 * seconds / double(std::max(1L, analyses)), 1e3 * slowest);
    return 0;
}
