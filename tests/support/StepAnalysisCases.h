#pragma once
// The kinds of step record the step analysis must either measure within its
// tolerances or refuse, each made over many seeds with a beamline's
// disturbances. Shared by the analysis test and its benchmark; plain C++.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "StepResponseAnalysis.h"
#include "SyntheticStepRecord.h"

struct StepAnalysisCase
{
    std::string name;
    SyntheticStepRecord record;
    bool answers = true;  // false: the beam does not answer, so no seed may give a result
    // Of the seeds, at least this share (percent) must give a result: a tool
    // that refuses everything measures nothing.
    int shownAtLeastPercent = 0;
};

namespace StepAnalysisCaseDetail {

inline std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The record of a steering loop (X or Y) watched on one monitor (0 or 1).
inline SyntheticStepRecord steering(int axis, int bpm, double step, double tauMs)
{
    SyntheticStepRecord r;
    r.axis = axis;
    r.gain = PlantConstants::GAIN_UM_PER_V[bpm] / PlantConstants::BPM_PHYSICAL_SCALE_UM;
    r.disturbanceGain = r.gain;
    r.step = step;
    r.timeConstant = tauMs * 1e-3;
    return r;
}

inline std::string steeringName(int axis, int bpm, double step, double tauMs)
{
    return std::string(axis == 0 ? "X" : "Y") + " BPM" + std::to_string(bpm + 1) + format(" %g V", step) +
           format(" tau %g ms", tauMs);
}

// The mains anywhere in 49.5 to 50.5 Hz with its 5th harmonic, and a line that is not the mains.
inline void foreignLines(SyntheticStepRecord& r)
{
    r.mainsFromHz = 49.5;
    r.mainsToHz = 50.5;
    r.harmonics = {0.35, 0.6, 0.0, 0.3};
    r.otherLines = {{23.0, 0.2}};
}

}  // namespace StepAnalysisCaseDetail

inline std::vector<StepAnalysisCase> stepAnalysisCases()
{
    using namespace StepAnalysisCaseDetail;
    const double ms = 1e-3;
    const double plantTauMs = 1e3 * PlantConstants::TIME_CONSTANT_S;
    std::vector<StepAnalysisCase> cases;

    // The steering loops on either monitor, at small and large steps, for the
    // plant's time constant and for slow loops.
    for (double tauMs : {plantTauMs, 12.0, 22.0})
        for (double step : {0.1, 0.5, 1.0})
            for (int axis = 0; axis < 2; ++axis)
                for (int bpm = 0; bpm < 2; ++bpm) {
                    StepAnalysisCase c{steeringName(axis, bpm, step, tauMs), steering(axis, bpm, step, tauMs), true, 0};
                    // At 0.1 V the noise leaves K within about 1.5 % at best (BPM1),
                    // and a record tells its own slow noise only roughly: shown where
                    // it holds 5 % at twice its error, about half of the time on BPM1;
                    // slow loops at 0.1 V hardly ever.
                    if (step >= 0.5)
                        c.shownAtLeastPercent = tauMs < 10.0 ? 95 : 90;
                    else if (tauMs < 10.0)
                        c.shownAtLeastPercent = 30;
                    cases.push_back(c);
                }

    // Another beamline's lines: the mains anywhere in its range, a 5th harmonic, a 23 Hz line.
    for (int axis = 0; axis < 2; ++axis)
        for (int bpm = 0; bpm < 2; ++bpm) {
            StepAnalysisCase c{steeringName(axis, bpm, 0.1, plantTauMs) + ", mains 49.5-50.5 Hz, 5th, 23 Hz",
                               steering(axis, bpm, 0.1, plantTauMs), true, 20};
            foreignLines(c.record);
            cases.push_back(c);
        }
    {
        StepAnalysisCase c{steeringName(0, 0, 0.5, 12.0) + ", mains 49.5-50.5 Hz, 5th, 23 Hz",
                           steering(0, 0, 0.5, 12.0), true, 90};
        foreignLines(c.record);
        cases.push_back(c);
    }

    // Glitches of 5 sigma to 500 um, one to three samples long: anywhere, and on the rising edge.
    auto glitches = [&](const std::string& where, int axis, int bpm, double step, bool onRise, int count) {
        StepAnalysisCase c{steeringName(axis, bpm, step, plantTauMs) + ", " + std::to_string(count) + " glitches " +
                               where,
                           steering(axis, bpm, step, plantTauMs), true, step >= 0.5 ? 95 : 20};
        c.record.forcedGlitches = count;
        c.record.glitchFromUm = 5.0 * SyntheticStepRecord::Beamline::WHITE_UM;
        c.record.glitchToUm = 500.0;
        c.record.glitchesOnRise = onRise;
        cases.push_back(c);
    };
    glitches("anywhere", 0, 0, 0.1, false, 3);
    glitches("anywhere", 1, 1, 0.1, false, 3);
    glitches("on the rise", 0, 0, 0.1, true, 1);
    glitches("on the rise", 0, 1, 0.5, true, 2);

    // A beam that does not answer: never a gain, whatever the noise does.
    auto silent = [&](const std::string& name, auto change) {
        StepAnalysisCase c{name, steering(0, 0, 0.1, plantTauMs), false, 0};
        c.record.gain = 0.0;
        change(c.record);
        cases.push_back(c);
    };
    silent("no response", [](SyntheticStepRecord&) {});
    silent("no response, no disturbances", [](SyntheticStepRecord& r) { r.disturbances = false; });
    silent("no response, 1 V step", [](SyntheticStepRecord& r) { r.step = 1.0; });
    silent("no response, BPM2, 1 V, foreign lines and glitches", [](SyntheticStepRecord& r) {
        r.step = 1.0;
        r.disturbanceGain = PlantConstants::GAIN_UM_PER_V[1] / PlantConstants::BPM_PHYSICAL_SCALE_UM;
        foreignLines(r);
        r.forcedGlitches = 3;
    });

    // Other kinds of record, at the window's own step of 0.1 V unless said.
    auto add = [&](const std::string& name, int percent, auto change) {
        StepAnalysisCase c{name, steering(0, 0, 0.1, plantTauMs), true, percent};
        change(c.record);
        cases.push_back(c);
    };
    for (double step : {0.01, 0.05})
        add(format("step %g V", step), 0, [step](SyntheticStepRecord& r) { r.step = step; });
    add("time constant 2 ms", 80, [ms](SyntheticStepRecord& r) { r.timeConstant = 2.0 * ms; });
    for (double dead : {0.2, 5.0})
        add(format("dead time %g ms", dead), 20, [dead, ms](SyntheticStepRecord& r) { r.deadTime = dead * ms; });
    add("short high phase, 30 ms", 10, [](SyntheticStepRecord& r) { r.fall = r.rise + 1500; });
    add("long dead time, 70 ms", 20, [ms](SyntheticStepRecord& r) { r.deadTime = 70.0 * ms; });
    add("long dead time, 70 ms, step early in the record, 1 V", 90, [ms](SyntheticStepRecord& r) {
        r.deadTime = 70.0 * ms;
        r.rise = 3300;
        r.fall = 8300;
        r.step = 1.0;
    });
    for (double drift : {2.5, -2.5})
        add(format("steady drift %+.0f %% of the step", 100.0 * drift), 20,
            [drift](SyntheticStepRecord& r) { r.steadyDrift = drift; });
    add("negative response", 20, [](SyntheticStepRecord& r) { r.gain = -r.gain; });
    add("negative response, step 0.05 V, drift -250 %", 0, [](SyntheticStepRecord& r) {
        r.gain = -r.gain;
        r.step = 0.05;
        r.steadyDrift = -2.5;
    });
    return cases;
}

// How one seed of a case came out.
enum class StepOutcome { Within, Refused, Outside };

// What a shown figure must meet: K within 5 %, Tdead within 0.3 ms or 5 %,
// Tset within 1.5 ms or 5 %, each of the truth.
inline constexpr double STEP_TRUTH_GAIN = 0.05;
inline constexpr double STEP_TRUTH_DEAD_S = 0.3e-3;
inline constexpr double STEP_TRUTH_SETTLING_S = 1.5e-3;
inline constexpr double STEP_TRUTH_TIME_SHARE = 0.05;

inline StepOutcome judgeStepResult(const SyntheticStepRecord& record, const StepResponseResult& r)
{
    if (!r.valid())
        return StepOutcome::Refused;
    const double dead = record.trueDeadTime(), settling = record.trueSettlingTime();
    const bool within = std::fabs(r.gain - record.trueGain()) <= STEP_TRUTH_GAIN * record.trueGain() &&
                        std::fabs(r.deadTime - dead) <= std::max(STEP_TRUTH_DEAD_S, STEP_TRUTH_TIME_SHARE * dead) &&
                        std::fabs(r.settlingTime - settling) <=
                            std::max(STEP_TRUTH_SETTLING_S, STEP_TRUTH_TIME_SHARE * settling) &&
                        r.inverted == (record.gain < 0.0);
    return within && record.gain != 0.0 ? StepOutcome::Within : StepOutcome::Outside;
}
