/*
 * Steps the simulated beam. Each applied steering output waits in a ring of dead-time-plus-one
 * entries, then feeds a first-order low-pass with one pair of coefficients per step rate. The
 * filtered angles get the drift and the mains line added only when they are read. reset fills the
 * ring with one output and zeroes the filter and drift, and changeRate keeps the filter while it
 * resamples the ring by age. advance counts down to updateSlowDisturbances, which moves the line
 * and the drift. positionUm and intensityA turn the combined angles into monitor readings.
 */
#include "BeamModel.h"

#include <algorithm>
#include <cmath>

using namespace PlantConstants;

namespace {
// The dead time in whole steps, rounded and never negative: 0.001 s at 10000 Hz gives 10.
int deadStepsAt(int internalHz) { return std::max(0, int(std::lround(DEAD_TIME_S * internalHz))); }
}  // namespace

void BeamModel::setCoefficients(int internalHz)
{
    m_internalHz = internalHz;
    // Exact for an input held over the step.
    m_a = std::exp(-1.0 / (TIME_CONSTANT_S * internalHz));
    m_b = 1.0 - m_a;
    // At least 1, so the countdown in advance always reaches zero. At 10000 Hz, 0.01 s gives 100
    // steps.
    m_driftSteps = std::max(1, int(std::lround(DRIFT_UPDATE_S * internalHz)));
    m_driftCountdown = m_driftSteps;
}

void BeamModel::reset(int internalHz, const Outputs& applied)
{
    setCoefficients(internalHz);
    // Every entry holds `applied`, so the plant starts as if that output had always been held.
    m_delay.assign(size_t(deadStepsAt(internalHz) + 1), applied);
    m_pos = 0;
    for (int axis = 0; axis < 2; ++axis) {
        m_filtered[axis] = 0.0;
        m_drift[axis] = 0.0;
    }
}

void BeamModel::changeRate(int internalHz)
{
    const int oldHz = m_internalHz;
    const size_t oldLength = m_delay.size();
    // By age: age 0 is the newest applied output.
    std::vector<Outputs> byAge(oldLength);
    for (size_t age = 0; age < oldLength; ++age)
        byAge[age] = m_delay[(m_pos + oldLength - 1 - age) % oldLength];

    setCoefficients(internalHz);
    const size_t length = size_t(deadStepsAt(internalHz) + 1);
    // The fill only sets the size, because the loop below writes every index.
    m_delay.assign(length, byAge.front());
    for (size_t age = 0; age < length; ++age) {
        // Maps each new age to the old age at the same time back. From 10000 to 20000 Hz, new age
        // 20 maps to old age 10 and age 1 maps to lround(0.5) = 1. Ages beyond the old line take
        // its oldest entry.
        const size_t oldAge = std::min(oldLength - 1, size_t(std::lround(double(age) * oldHz / internalHz)));
        // The oldest entry goes to index 0 and the newest to length - 1, which fits m_pos = 0
        // below.
        m_delay[length - 1 - age] = byAge[oldAge];
    }
    m_pos = 0;
}

void BeamModel::updateSlowDisturbances(NoiseSource& noise, double t)
{
    // The countdown restarts before the early return, so slow updates keep their spacing while
    // drift is off.
    m_driftCountdown = m_driftSteps;
    // The line keeps its own time, whatever is switched on, so that it runs on
    // unbroken when it is switched on again.
    m_line.update(t);
    if (!has(Disturbance::Drift))
        return;
    // Ornstein-Uhlenbeck: bounded, slow wandering of the beam.
    const double dt = double(m_driftSteps) / m_internalHz;
    const double keep = std::exp(-dt / DRIFT_TIME_CONSTANT_S);
    // Exact Ornstein-Uhlenbeck step: keep² σ² + kick² = σ², so the stationary rms stays
    // DRIFT_RMS_V. At dt 0.01 s and 60 s, keep is about 0.99983.
    const double kick = DRIFT_RMS_V * std::sqrt(1.0 - keep * keep);
    for (double& d : m_drift)
        d = keep * d + kick * noise.normal();
}

void BeamModel::angles(double t, double out[2]) const
{
    out[0] = m_filtered[0];
    out[1] = m_filtered[1];
    // While drift is off its value is frozen and left out. It comes back unchanged when drift is
    // switched on.
    if (has(Disturbance::Drift)) {
        out[0] += m_drift[0];
        out[1] += m_drift[1];
    }
    if (has(Disturbance::Mains)) {
        const double line = m_line.value(t);
        for (int axis = 0; axis < 2; ++axis)
            out[axis] += LINE_AMPLITUDE_V[axis] * line;
    }
}

double BeamModel::positionUm(int bpm, int axis, double t) const
{
    double a[2];
    angles(t, a);
    return GAIN_UM_PER_V[bpm] * a[axis];
}

double BeamModel::intensityA(int bpm, double t, double factor) const
{
    double a[2];
    angles(t, a);
    // A Gaussian in the radial angle: at r = 0.4 V the intensity falls to exp(-0.5), about 0.61 of
    // its peak.
    const double r2 = a[0] * a[0] + a[1] * a[1];
    return INTENSITY_PEAK_A * TRANSMISSION[bpm] * factor *
           std::exp(-r2 / (2.0 * INTENSITY_SIGMA_V * INTENSITY_SIGMA_V));
}
