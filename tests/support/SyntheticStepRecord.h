#pragma once
// A low-high-low step record as the step test reads it, made from a known
// model: the response is a first-order rise after a dead time, on what a real
// beamline puts on the beam (white and pink noise, a wandering drift, the mains
// pickup with its harmonics, other lines, glitches), with an optional steady
// drift on top. The levels are those the simulated beamline is designed with;
// the generator is its own, not the simulator's. Plain C++, so that tests and
// benchmarks share it.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "PlantConstants.h"

struct SyntheticStepRecord
{
    // What a beamline puts on a measured position, as the simulated one carries it.
    struct Beamline
    {
        static constexpr double WHITE_UM = 0.2;            // rms per sample
        static constexpr double PINK_UM = 0.1;             // rms, 1/f from about 0.1 Hz to 5 kHz
        static constexpr double DRIFT_RMS_V = 0.05;        // a wandering steering input
        static constexpr double DRIFT_TIME_S = 60.0;
        static constexpr double DRIFT_UPDATE_S = 0.01;
        static constexpr double MAINS_V[2] = {0.010, 0.005};  // X, Y, referred to the steering input
        static constexpr double MAINS_HZ = 50.0;
        static constexpr double MAINS_WANDER_HZ = 0.02;    // rms, correlation time 30 s, clipped to 0.1 Hz
        static constexpr double MAINS_WANDER_TIME_S = 30.0;
        static constexpr double MAINS_WANDER_LIMIT_HZ = 0.1;
        static constexpr double MAINS_AM_RMS = 0.05;       // relative, correlation time 5 s
        static constexpr double MAINS_AM_TIME_S = 5.0;
        static constexpr double GLITCH_UM = 50.0;
        static constexpr double GLITCH_RATE_HZ = 0.05;     // per position word
    };

    struct Line
    {
        double hz = 0.0;
        double um = 0.0;  // amplitude at the monitor
    };

    // The record as the window takes it: 14335 samples at 50000 per second,
    // the rise 97 ms in, 100 ms high.
    double sampleRate = 50000.0;
    int count = 14335;
    int rise = 4850;  // first sample past the rising edge: the edge lies half a sample before it
    int fall = 9850;
    double bias = 5.0, step = 0.1;  // volts

    // The model: raw response units per volt, seconds.
    double gain = PlantConstants::GAIN_UM_PER_V[0] / PlantConstants::BPM_PHYSICAL_SCALE_UM;
    double deadTime = PlantConstants::DEAD_TIME_S;
    double timeConstant = PlantConstants::TIME_CONSTANT_S;
    double offset = 0.0;
    // Raw units per micrometre at the monitor.
    double rawPerUm = 1.0 / PlantConstants::BPM_PHYSICAL_SCALE_UM;

    // Disturbances referred to the steering input (drift, mains) are seen
    // through `disturbanceGain` (the monitor's own, also when the response does
    // not answer); those at the monitor (noise, glitches) are not.
    bool disturbances = true;
    double disturbanceGain = PlantConstants::GAIN_UM_PER_V[0] / PlantConstants::BPM_PHYSICAL_SCALE_UM;
    int axis = 0;  // 0 X, 1 Y: how much mains the axis picks up
    bool pink = true;
    // The mains fundamental: 50 Hz and its wander when both are 0, else drawn
    // evenly between them; harmonics from the 2nd on, relative to it.
    double mainsFromHz = 0.0, mainsToHz = 0.0;
    std::vector<double> harmonics = {0.35, 0.6};
    std::vector<Line> otherLines;
    // Glitches at the beamline's rate, and besides them `forcedGlitches` of
    // sizes between the two (evenly in the logarithm, either sign), each 1 to
    // `longestGlitch` samples long; on the rising edge (from the output's edge
    // to two time constants after the dead time) when `glitchesOnRise`.
    bool glitchesAtRate = true;
    int forcedGlitches = 0;
    double glitchFromUm = 1.0, glitchToUm = 500.0;
    int longestGlitch = 3;
    bool glitchesOnRise = false;

    // A steady drift over the whole record, as a fraction of the response's step.
    double steadyDrift = 0.0;
    unsigned long long seed = 1;

    double riseAt() const { return rise - 0.5; }
    double fallAt() const { return fall - 0.5; }
    double trueDeadTime() const { return deadTime + timeConstant * std::log(10.0 / 9.0); }
    double trueSettlingTime() const { return timeConstant * std::log(9.0); }
    double trueGain() const { return std::fabs(gain); }
    // White noise per sample in raw units: what "5 sigma" is of.
    double whiteRms() const { return Beamline::WHITE_UM * rawPerUm; }

    std::vector<double> stimulus() const
    {
        std::vector<double> u(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k)
            u[size_t(k)] = bias + (k >= rise && k < fall ? step : 0.0);
        return u;
    }

    std::vector<double> response() const
    {
        std::mt19937_64 random(seed);
        const double delay = deadTime * sampleRate, tau = timeConstant * sampleRate;
        auto g = [tau](double s) { return s > 0.0 ? 1.0 - std::exp(-s / tau) : 0.0; };
        std::vector<double> y(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            const double shape = g(k - riseAt() - delay) - g(k - fallAt() - delay);
            y[size_t(k)] = offset + gain * step * shape + steadyDrift * std::fabs(gain) * step * double(k) / count;
        }
        if (!disturbances)
            return y;
        addNoise(y, random);
        addDrift(y, random);
        addMains(y, random);
        addGlitches(y, random);
        return y;
    }

private:
    using Random = std::mt19937_64;
    static constexpr double PI = 3.14159265358979323846;

    static double normal(Random& random) { return std::normal_distribution<double>()(random); }
    static double uniform(Random& random) { return std::uniform_real_distribution<double>()(random); }

    // An Ornstein-Uhlenbeck value moved on by `dt` of its correlation time `time`.
    static double ouStep(double value, double rms, double dt, double time, Random& random)
    {
        const double keep = std::exp(-dt / time);
        return keep * value + rms * std::sqrt(1.0 - keep * keep) * normal(random);
    }

    void addNoise(std::vector<double>& y, Random& random) const
    {
        const double white = Beamline::WHITE_UM * rawPerUm;
        // Pink noise as a sum of sample-and-hold sources, each held twice as long
        // as the one before (Voss): held from about 1/(5 kHz) to 1/(0.1 Hz).
        const int firstRow = std::max(0, int(std::lround(std::log2(sampleRate / 5000.0 / 2.0))));
        const int lastRow = std::max(firstRow, int(std::lround(std::log2(sampleRate / 0.1 / 2.0))));
        const int rows = lastRow - firstRow + 1;
        const double rowRms = pink ? Beamline::PINK_UM * rawPerUm / std::sqrt(double(rows)) : 0.0;
        std::vector<double> held(static_cast<size_t>(rows));
        std::vector<long long> next(static_cast<size_t>(rows));
        double sum = 0.0;
        for (int r = 0; r < rows; ++r) {
            held[size_t(r)] = rowRms * normal(random);
            sum += held[size_t(r)];
            // Each row renews at a random phase of its period.
            const long long period = 1LL << (firstRow + r);
            next[size_t(r)] = (long long)(uniform(random) * double(period));
        }
        for (int k = 0; k < count; ++k) {
            if (pink)
                for (int r = 0; r < rows; ++r)
                    if (k >= next[size_t(r)]) {
                        sum -= held[size_t(r)];
                        held[size_t(r)] = rowRms * normal(random);
                        sum += held[size_t(r)];
                        next[size_t(r)] += 1LL << (firstRow + r);
                    }
            y[size_t(k)] += white * normal(random) + sum;
        }
    }

    void addDrift(std::vector<double>& y, Random& random) const
    {
        const double rms = Beamline::DRIFT_RMS_V * disturbanceGain;
        const int updateSamples = std::max(1, int(std::lround(Beamline::DRIFT_UPDATE_S * sampleRate)));
        int untilUpdate = 1 + int(uniform(random) * updateSamples);
        double drift = rms * normal(random);
        for (int k = 0; k < count; ++k) {
            if (--untilUpdate <= 0) {
                untilUpdate = updateSamples;
                drift = ouStep(drift, rms, Beamline::DRIFT_UPDATE_S, Beamline::DRIFT_TIME_S, random);
            }
            y[size_t(k)] += drift;
        }
    }

    void addMains(std::vector<double>& y, Random& random) const
    {
        const double limit = Beamline::MAINS_WANDER_LIMIT_HZ;
        double wander = Beamline::MAINS_WANDER_HZ * normal(random);
        double hz = Beamline::MAINS_HZ;
        if (mainsToHz > mainsFromHz)
            hz = mainsFromHz + (mainsToHz - mainsFromHz) * uniform(random);
        double modulation = Beamline::MAINS_AM_RMS * normal(random);
        const double amplitude = Beamline::MAINS_V[axis] * disturbanceGain;
        double phase = 2.0 * PI * uniform(random);
        std::vector<double> harmonicPhase;
        for (size_t h = 0; h < harmonics.size(); ++h)
            harmonicPhase.push_back(2.0 * PI * uniform(random));
        std::vector<double> otherPhase;
        for (size_t l = 0; l < otherLines.size(); ++l)
            otherPhase.push_back(2.0 * PI * uniform(random));
        const double dt = 1.0 / sampleRate;
        const int updateSamples = std::max(1, int(std::lround(0.001 * sampleRate)));
        for (int k = 0; k < count; ++k) {
            if (k % updateSamples == 0 && k > 0) {
                wander = ouStep(wander, Beamline::MAINS_WANDER_HZ, updateSamples * dt, Beamline::MAINS_WANDER_TIME_S,
                                random);
                modulation =
                    ouStep(modulation, Beamline::MAINS_AM_RMS, updateSamples * dt, Beamline::MAINS_AM_TIME_S, random);
            }
            const double now = hz + (mainsToHz > mainsFromHz ? 0.0 : std::clamp(wander, -limit, limit));
            phase += 2.0 * PI * now * dt;
            const double a = amplitude * (1.0 + modulation);
            double v = a * std::sin(phase);
            for (size_t h = 0; h < harmonics.size(); ++h)
                v += harmonics[h] * a * std::sin(double(h + 2) * phase + harmonicPhase[h]);
            for (size_t l = 0; l < otherLines.size(); ++l)
                v += otherLines[l].um * rawPerUm * std::sin(2.0 * PI * otherLines[l].hz * k * dt + otherPhase[l]);
            y[size_t(k)] += v;
        }
    }

    void addGlitches(std::vector<double>& y, Random& random) const
    {
        auto put = [&](int at, int length, double size) {
            for (int k = at; k < std::min(count, at + length); ++k)
                y[size_t(std::max(0, k))] += size;
        };
        if (glitchesAtRate) {
            std::poisson_distribution<int> glitches(Beamline::GLITCH_RATE_HZ * double(count) / sampleRate);
            for (int i = glitches(random); i > 0; --i) {
                const int at = int(uniform(random) * count);
                put(at, 1, (uniform(random) < 0.5 ? -1.0 : 1.0) * Beamline::GLITCH_UM * rawPerUm);
            }
        }
        const double from = glitchesOnRise ? riseAt() : 0.0;
        const double to =
            glitchesOnRise ? riseAt() + (deadTime + 2.0 * timeConstant) * sampleRate : double(count);
        for (int i = 0; i < forcedGlitches; ++i) {
            const int at = int(from + uniform(random) * (to - from));
            const int length = 1 + int(uniform(random) * longestGlitch);
            const double um = glitchFromUm * std::pow(glitchToUm / glitchFromUm, uniform(random));
            put(at, length, (uniform(random) < 0.5 ? -1.0 : 1.0) * um * rawPerUm);
        }
    }
};
