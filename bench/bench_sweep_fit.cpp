// The sweep's fit on records made here, many seeds per case: mains with its
// frequency and size wandering and harmonics, pink and white noise, drift and
// glitches. Per case: how far the response lies from the truth, how far the
// fit's own three standard errors say it may, how often the parts of the
// record disagree, and how long one fit takes.
// bench_sweep_fit [seeds per case, 100 by default] [case name filter]
#include <chrono>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "LockInFit.h"
#include "SweepPoint.h"
#include "support/SyntheticSweepRecord.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// BPM1's position per 0.05 V of the generator's sine (0.1 Vpp), in micrometres.
std::complex<double> plant(double hz)
{
    const std::complex<double> j(0.0, 1.0);
    // A first-order lag with gain 2 and corner 30 Hz, times a 1.05 ms dead time. At 30 Hz this
    // gives magnitude 2/√2 ≈ 1.414 and phase −45° − 360°·30·0.00105 ≈ −56.3°.
    return 2.0 / (1.0 + j * (hz / 30.0)) * std::exp(-j * (2.0 * PI * hz * 0.00105));
}

// One record to fit: the excitation frequency, the sample rate, the sample count and a factor on
// the mains amplitude (1 unless set).
struct Case
{
    std::string name;
    double excitationHz;
    double rate;
    int count;
    double lineScale = 1.0;
};

// The mains model used by both records: amplitude 0.4 times scale, a frequency wander of 0.025 Hz
// rms on a 20 s time scale, and a size wander of 6 % rms on 4 s. Setting NO_AM or NO_WANDER in the
// environment turns the size or frequency wander off.
SyntheticMains mains(double scale)
{
    SyntheticMains m;
    m.amplitude = 0.4 * scale;
    m.wanderRmsHz = 0.025;
    m.wanderTimeS = 20.0;
    m.sizeRms = 0.06;
    m.sizeTimeS = 4.0;
    m.harmonics = {{2, 0.3}, {3, 0.5}, {5, 0.1}};
    if (std::getenv("NO_AM"))
        m.sizeRms = 0.0;
    if (std::getenv("NO_WANDER"))
        m.wanderRmsHz = 0.0;
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const std::string filter = argc > 2 ? argv[2] : "";
    // Any third argument turns on the per-seed lines.
    const bool verbose = argc > 3;
    std::vector<Case> cases;
    // Eighteen short cases: six offsets, from 3 Hz below to 2 Hz above, around each of 50, 100 and
    // 150 Hz.
    for (double centre : {50.0, 100.0, 150.0})
        for (double offset : {-3.0, -1.0, -0.5, 0.5, 1.0, 2.0}) {
            const double f = centre + offset;
            // The sample count at 10 kHz, capped at 14336. For 47 Hz: 8000/47 ≈ 170.2, plus 750
            // gives 920.2, and times 10 gives 9202 samples.
            const int settled = int((8000.0 / f + 1000.0 - 250.0) * 10.0);
            // The name keeps the first six characters of std::to_string, so 47.0 becomes "short
            // 47.000".
            cases.push_back({"short " + std::to_string(f).substr(0, 6), f, 10000.0, std::min(settled, 14336)});
        }
    // Five long cases at 1 kHz with the full 14336 samples.
    for (double f : {50.12, 50.3, 100.0, 100.12, 149.8})
        cases.push_back({"long " + std::to_string(f).substr(0, 6), f, 1000.0, 14336});
    for (double f : {10.0, 31.6, 79.4})
        cases.push_back({"short " + std::to_string(f).substr(0, 6), f, 10000.0, 14336});

    std::printf("%-14s %7s %7s %7s %7s %6s %6s %6s %5s %6s %6s\n", "case", "maxdB", "maxdeg", "3s dB", "3s deg",
                "out", "apart", "unres", "gl", "ms", "worst");
    for (const Case& c : cases) {
        if (!filter.empty() && c.name.find(filter) == std::string::npos)
            continue;
        double worstDb = 0.0, worstDeg = 0.0, claimDb = 0.0, claimDeg = 0.0, ms = 0.0;
        int outside = 0, disagree = 0, unresolved = 0, glitches = 0;
        double measuredWorst = 0.0;  // of the points judged measured, per the limits
        for (int seed = 1; seed <= seeds; ++seed) {
            // A record with no excitation and no response. Its fit's families are handed to the
            // sweep record's fit as known families.
            SyntheticSweepRecord history;
            history.rate = 1000.0;
            history.count = 14336;
            history.excitationHz = 0.0;
            history.response = 0.0;
            history.whiteRms = 0.2;
            history.pinkRms = 0.1;
            history.driftRms = 0.5;
            history.withMains = true;
            history.mains = mains(c.lineScale);
            // Different multipliers for the two records, so a seed's history and sweep record
            // never share noise.
            history.seed = 7919ULL * unsigned(seed);
            history.make();
            LockInFit::Settings hs;
            const LockInFit::Fit h = LockInFit::fit(history.signal, nullptr, nullptr, history.rate, hs);

            SyntheticSweepRecord r;
            r.rate = c.rate;
            r.count = c.count;
            r.excitationHz = c.excitationHz;
            r.response = plant(c.excitationHz);
            r.whiteRms = 0.2;
            r.pinkRms = 0.1;
            r.driftRms = 0.5;
            r.glitchRate = 0.1;
            r.withMains = !std::getenv("NO_MAINS");
            if (std::getenv("NO_PINK"))
                r.pinkRms = 0.0;
            r.mains = mains(c.lineScale);
            r.startS = 20.0;
            r.seed = 104729ULL * unsigned(seed);
            r.make();
            LockInFit::Settings s;
            s.excitationHz = c.excitationHz;
            s.knownFamilies = h.families;
            for (LockInFit::Family& f : s.knownFamilies)
                f.hzError = std::max(f.hzError, 0.02);
            // Records of 4 s or more are split into 8 parts and use the longer-record separation;
            // shorter records are split into 4 parts.
            s.parts = r.seconds() >= 4.0 ? 8 : 4;
            if (r.seconds() >= 4.0)
                s.minSeparationResolutions = SweepPoint::LONGER_RECORD_RESOLUTIONS;
            const auto start = std::chrono::steady_clock::now();
            const LockInFit::Fit f = LockInFit::fit(r.signal, &r.refA, &r.refB, r.rate, s);
            ms += 1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // A failed fit is left out of every tally, but its time still counts in ms, which is
            // later divided by all seeds.
            if (!f.ok)
                continue;
            const std::complex<double> got(f.inPhase, f.quadrature);
            const double db = 20.0 * std::log10(std::abs(got) / std::abs(r.response));
            double deg = std::arg(got / r.response) * 180.0 / PI;
            if (verbose) {
                std::printf("  seed %d: %.3f dB %.2f deg (3s %.3f %.2f) chi2 %.1f spread %.4f noise %.2f (%.0f) out %d "
                            "mean dev %.4f\n",
                            seed, db, deg, 3.0 * f.magnitudeErrorDb(), 3.0 * f.phaseErrorDegrees(), f.partsChi2,
                            f.partsSpread, f.noiseFactor, f.noiseDof, f.samplesLeftOut, r.meanDeviationHz);
                for (const LockInFit::Family& fam : f.families) {
                    std::printf("    %.4f +- %.4f%s:", fam.hz, fam.hzError, fam.refined ? "" : " (not refined)");
                    for (const auto& m : fam.members)
                        std::printf(" %d:%.3f%s", m.harmonic, m.amplitude, m.amplitudeKnown ? "" : "?");
                    std::printf("\n");
                }
                for (const LockInFit::Line& u : f.unresolved)
                    std::printf("    unresolved %.4f (%d) %.3f\n", u.hz, u.harmonic, u.amplitude);
            }
            worstDb = std::max(worstDb, std::fabs(db));
            worstDeg = std::max(worstDeg, std::fabs(deg));
            claimDb = std::max(claimDb, 3.0 * f.magnitudeErrorDb());
            claimDeg = std::max(claimDeg, 3.0 * f.phaseErrorDegrees());
            // The parts' chi-square per degree of freedom widens the claimed errors when it
            // exceeds 1. For example, chi2 18 over 8 dof gives a factor of 1.5, while chi2 6 over
            // 8 dof leaves the factor at 1. The dof is floored at 1.
            const double widen = std::max(1.0, std::sqrt(f.partsChi2 / std::max(1, f.partsDof)));
            if (std::fabs(db) > 3.0 * widen * f.magnitudeErrorDb() ||
                std::fabs(deg) > 3.0 * widen * f.phaseErrorDegrees())
                ++outside;
            // disagree counts the seeds not judged Measured. For the seeds judged Measured,
            // measuredWorst tracks the error in units of the 0.5 dB and 3 deg limits, so a value
            // above 1 means a measured point broke a limit.
            const SweepPoint::Assessment verdict = SweepPoint::assess(f, c.excitationHz, std::nullopt);
            if (verdict.verdict != SweepPoint::Verdict::Measured)
                ++disagree;
            else
                measuredWorst = std::max(measuredWorst, std::max(std::fabs(db) / 0.5, std::fabs(deg) / 3.0));
            if (!f.unresolved.empty())
                ++unresolved;
            // glitches sums the samples left out, over all seeds whose fit succeeded.
            glitches += f.samplesLeftOut;
        }
        std::printf("%-14s %7.3f %7.2f %7.3f %7.2f %6d %6d %6d %5d %6.1f %6.2f\n", c.name.c_str(), worstDb, worstDeg,
                    claimDb, claimDeg, outside, disagree, unresolved, glitches, ms / seeds, measuredWorst);
        std::fflush(stdout);
    }
    return 0;
}
