/*
 * Adds pink noise and glitches to the four position words. Eleven log-spaced pole corners and a
 * common per-pole rms are computed once and shared by all instances. pinkUm sums one
 * Ornstein-Uhlenbeck pole per corner and word, and a pole is stepped only after its minimum
 * interval has passed. glitchUm fires when a Poisson due time is reached. restart derives separate
 * pink and glitch streams from one seed, so draws in one never shift the other.
 */
#include "PositionDisturbances.h"

#include <cmath>

#include "PlantConstants.h"

using namespace PlantConstants;

namespace {

// A pole is updated at most this many times per period of its corner: far more
// often than it changes, far less often than a fast display rate samples the slow ones.
constexpr double UPDATES_PER_CORNER_PERIOD = 200.0;

struct PoleTable
{
    double cornerHz[PositionDisturbances::PINK_POLES];
    double tau[PositionDisturbances::PINK_POLES];
    double minInterval[PositionDisturbances::PINK_POLES];
    double rmsUm = 0.0;

    PoleTable()
    {
        const int n = PositionDisturbances::PINK_POLES;
        // (5000 / 0.1)^(1/10), about 2.95, spreads the corners from 0.1 Hz to 5000 Hz.
        const double ratio = std::pow(PINK_HIGH_HZ / PINK_LOW_HZ, 1.0 / (n - 1));
        // Power of a pole of unit variance inside the band, summed over the poles.
        double inBand = 0.0;
        for (int k = 0; k < n; ++k) {
            cornerHz[k] = PINK_LOW_HZ * std::pow(ratio, k);
            tau[k] = 1.0 / (2.0 * PI * cornerHz[k]);
            // For example, 0.05 s at 0.1 Hz and 1 µs at 5000 Hz.
            minInterval[k] = 1.0 / (UPDATES_PER_CORNER_PERIOD * cornerHz[k]);
            // The fraction of a unit-variance first-order pole's power that lies between
            // PINK_LOW_HZ and PINK_HIGH_HZ.
            inBand += 2.0 / PI * (std::atan(PINK_HIGH_HZ / cornerHz[k]) - std::atan(PINK_LOW_HZ / cornerHz[k]));
        }
        // A common rms for every pole, so the in-band total comes to POSITION_PINK_UM.
        rmsUm = POSITION_PINK_UM / std::sqrt(inBand);
    }
};

const PoleTable& poles()
{
    // Built once, on first use.
    static const PoleTable table;
    return table;
}

uint64_t mixSeed(uint64_t seed, uint64_t salt) { return seed ^ (salt * 0x9e3779b97f4a7c15ULL); }

}  // namespace

double PositionDisturbances::poleCornerHz(int pole) { return poles().cornerHz[pole]; }
double PositionDisturbances::poleRmsUm() { return poles().rmsUm; }

void PositionDisturbances::restart(double t, uint64_t seed)
{
    m_pinkNoise.seed(mixSeed(seed, 1));
    m_glitchNoise.seed(mixSeed(seed, 2));
    const double rms = poles().rmsUm;
    for (auto& word : m_poles)
        for (Pole& p : word)
            p = Pole{rms * m_pinkNoise.normal(), t};
    for (double& next : m_nextGlitch)
        next = t - std::log(1.0 - m_glitchNoise.uniform()) / GLITCH_RATE_HZ;
}

double PositionDisturbances::pinkUm(int word, double t)
{
    const PoleTable& table = poles();
    double sum = 0.0;
    for (int k = 0; k < PINK_POLES; ++k) {
        Pole& p = m_poles[size_t(word)][size_t(k)];
        const double dt = t - p.time;
        // Poles whose interval has not passed keep their value, which limits draws at fast display
        // rates.
        if (dt >= table.minInterval[k]) {
            const double keep = std::exp(-dt / table.tau[k]);
            p.value = keep * p.value + table.rmsUm * std::sqrt(1.0 - keep * keep) * m_pinkNoise.normal();
            p.time = t;
        }
        sum += p.value;
    }
    return sum;
}

double PositionDisturbances::glitchUm(int word, double t)
{
    double& next = m_nextGlitch[size_t(word)];
    if (t < next)
        return 0.0;
    // Only one glitch is returned even if several fell due, and the next one is drawn from t.
    next = t - std::log(1.0 - m_glitchNoise.uniform()) / GLITCH_RATE_HZ;
    return m_glitchNoise.uniform() < 0.5 ? -GLITCH_UM : GLITCH_UM;
}
