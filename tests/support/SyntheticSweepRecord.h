#pragma once
// One sweep step's record as a beamline delivers it, made here sample by
// sample: the position's steady response to the generator, mains pickup whose
// frequency and size wander, with harmonics of phases of their own, white and
// pink noise, a slow drift and now and then a sample far off the rest; the
// generator's sine and cosine as single-precision reference words. The mains
// is sampled as it is: above half the rate it folds down.
#include <armadillo>

#include <algorithm>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

struct SyntheticMains
{
    double hz = 50.0;
    double amplitude = 0.4;  // of the fundamental, peak
    // The frequency's deviation: an Ornstein-Uhlenbeck walk, clipped.
    double wanderRmsHz = 0.0;
    double wanderTimeS = 20.0;
    double wanderClipHz = 0.15;
    // The size's relative change: an Ornstein-Uhlenbeck walk.
    double sizeRms = 0.0;
    double sizeTimeS = 4.0;
    // Harmonic number and size relative to the fundamental.
    std::vector<std::pair<int, double>> harmonics;
};

struct SyntheticSweepRecord
{
    double rate = 10000.0;
    int count = 9000;
    double excitationHz = 40.0;
    std::complex<double> response{0.6, -0.5};  // per unit of the generator's sine
    double whiteRms = 0.2;
    double pinkRms = 0.0;  // over 0.1 Hz to half the rate... and beyond, folded
    double driftRms = 0.0;  // slow: over about a minute
    double glitchRate = 0.0;  // per second
    double glitchSize = 50.0;
    SyntheticMains mains;
    bool withMains = false;
    // Further lines of fixed frequency: (hz, amplitude).
    std::vector<std::pair<double, double>> lines;
    // The mains' state before the record: a record can continue where another ended.
    double startS = 0.0;
    uint64_t seed = 1;

    arma::vec signal, refA, refB;
    // Where the glitches went.
    std::vector<int> glitchAt;
    // The mains' mean deviation over the record.
    double meanDeviationHz = 0.0;

    double seconds() const { return count / rate; }

    SyntheticSweepRecord& make()
    {
        constexpr double PI = 3.14159265358979323846;
        std::mt19937_64 random(seed);
        std::normal_distribution<double> normal;
        std::uniform_real_distribution<double> uniform(0.0, 2.0 * PI);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const double dt = 1.0 / rate;
        const double theta0 = uniform(random);
        double mainsPhase = uniform(random);
        std::vector<double> harmonicPhase;
        for (size_t h = 0; h < mains.harmonics.size(); ++h)
            harmonicPhase.push_back(uniform(random));
        std::vector<double> linePhase;
        for (size_t l = 0; l < lines.size(); ++l)
            linePhase.push_back(uniform(random));
        // Start the walks at their stationary spread.
        double deviation = mains.wanderRmsHz * normal(random);
        double size = mains.sizeRms * normal(random);
        double drift = driftRms * normal(random);
        // Pink noise as a sum of first-order sections with corners a decade and a half apart.
        std::vector<double> pinkState, pinkKeep, pinkKick;
        for (double corner = 0.1; corner < 0.5 * rate; corner *= std::sqrt(10.0)) {
            const double keep = std::exp(-2.0 * PI * corner * dt);
            pinkKeep.push_back(keep);
            pinkKick.push_back(std::sqrt(1.0 - keep * keep));
            pinkState.push_back(normal(random));
        }
        const double pinkScale = pinkKeep.empty() ? 0.0 : pinkRms / std::sqrt(double(pinkKeep.size()));
        const double wanderKeep = std::exp(-dt / mains.wanderTimeS);
        const double sizeKeep = std::exp(-dt / mains.sizeTimeS);
        const double driftKeep = std::exp(-dt / 60.0);
        // Run the walks on to the record's start.
        for (double s = 0.0; s < startS; s += dt) {
            deviation = wanderKeep * deviation +
                        mains.wanderRmsHz * std::sqrt(1.0 - wanderKeep * wanderKeep) * normal(random);
            mainsPhase += 2.0 * PI * (mains.hz + deviation) * dt;
        }

        signal.set_size(arma::uword(count));
        refA.set_size(arma::uword(count));
        refB.set_size(arma::uword(count));
        glitchAt.clear();
        double deviationSum = 0.0;
        for (int k = 0; k < count; ++k) {
            const double t = startS + k * dt;
            const double theta = theta0 + 2.0 * PI * excitationHz * t;
            double y = std::abs(response) * std::sin(theta + std::arg(response)) + whiteRms * normal(random);
            double pink = 0.0;
            for (size_t p = 0; p < pinkState.size(); ++p) {
                pinkState[p] = pinkKeep[p] * pinkState[p] + pinkKick[p] * normal(random);
                pink += pinkState[p];
            }
            y += pinkScale * pink + drift;
            drift = driftKeep * drift + driftRms * std::sqrt(1.0 - driftKeep * driftKeep) * normal(random);
            if (withMains) {
                const double a = mains.amplitude * (1.0 + size);
                y += a * std::sin(mainsPhase);
                for (size_t h = 0; h < mains.harmonics.size(); ++h)
                    y += a * mains.harmonics[h].second *
                         std::sin(mains.harmonics[h].first * mainsPhase + harmonicPhase[h]);
                deviationSum += deviation;
                deviation = wanderKeep * deviation +
                            mains.wanderRmsHz * std::sqrt(1.0 - wanderKeep * wanderKeep) * normal(random);
                deviation = std::clamp(deviation, -mains.wanderClipHz, mains.wanderClipHz);
                size = sizeKeep * size + mains.sizeRms * std::sqrt(1.0 - sizeKeep * sizeKeep) * normal(random);
                mainsPhase += 2.0 * PI * (mains.hz + deviation) * dt;
            }
            for (size_t l = 0; l < lines.size(); ++l)
                y += lines[l].second * std::sin(2.0 * PI * lines[l].first * t + linePhase[l]);
            if (glitchRate > 0.0 && unit(random) < glitchRate * dt) {
                y += unit(random) < 0.5 ? glitchSize : -glitchSize;
                glitchAt.push_back(k);
            }
            signal[arma::uword(k)] = y;
            refA[arma::uword(k)] = double(float(std::sin(theta)));
            refB[arma::uword(k)] = double(float(std::cos(theta)));
        }
        meanDeviationHz = count > 0 ? deviationSum / count : 0.0;
        return *this;
    }
};
