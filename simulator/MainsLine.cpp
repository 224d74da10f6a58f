/*
 * Models the mains pickup. The phase, frequency deviation and relative size are held as of m_time.
 * restart draws them fresh from the seed. update moves the phase on at the held frequency and then
 * takes one exact Ornstein-Uhlenbeck step of deviation and size for the elapsed time. value
 * evaluates the fundamental and both harmonics from that state without changing it.
 */
#include "MainsLine.h"

#include <algorithm>
#include <cmath>

#include "PlantConstants.h"

using namespace PlantConstants;

namespace {
double clipDeviation(double hz) { return std::clamp(hz, -LINE_HZ_WANDER_LIMIT, LINE_HZ_WANDER_LIMIT); }
}  // namespace

void MainsLine::restart(double t, uint64_t seed)
{
    m_noise.seed(seed);
    m_time = t;
    // The phases are uniform, and deviation and size come from their stationary normal
    // distributions.
    m_phase = 2.0 * PI * m_noise.uniform();
    m_deviationHz = clipDeviation(LINE_HZ_WANDER_RMS * m_noise.normal());
    m_relativeSize = LINE_AM_RMS * m_noise.normal();
    for (double& p : m_harmonicPhase)
        p = 2.0 * PI * m_noise.uniform();
}

void MainsLine::update(double t)
{
    const double dt = t - m_time;
    // A repeated or earlier time leaves the state as it is and draws no noise.
    if (dt <= 0.0)
        return;
    // The phase is taken before m_time moves, so it still uses the frequency held over the
    // interval.
    m_phase = std::fmod(phase(t), 2.0 * PI);
    m_time = t;
    const double keepHz = std::exp(-dt / LINE_HZ_WANDER_TIME_S);
    m_deviationHz = clipDeviation(keepHz * m_deviationHz +
                                  LINE_HZ_WANDER_RMS * std::sqrt(1.0 - keepHz * keepHz) * m_noise.normal());
    const double keepSize = std::exp(-dt / LINE_AM_TIME_S);
    m_relativeSize = keepSize * m_relativeSize + LINE_AM_RMS * std::sqrt(1.0 - keepSize * keepSize) * m_noise.normal();
}

double MainsLine::frequencyHz() const { return LINE_HZ + m_deviationHz; }

double MainsLine::phase(double t) const { return m_phase + 2.0 * PI * frequencyHz() * (t - m_time); }

double MainsLine::value(double t) const
{
    const double p = phase(t);
    // The harmonics are multiples of the same phase, so they follow the fundamental's frequency
    // wander exactly.
    return sizeFactor() * (std::sin(p) + LINE_HARMONIC_RELATIVE[0] * std::sin(2.0 * p + m_harmonicPhase[0]) +
                           LINE_HARMONIC_RELATIVE[1] * std::sin(3.0 * p + m_harmonicPhase[1]));
}
