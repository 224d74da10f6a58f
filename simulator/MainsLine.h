#pragma once
// Mains pickup: a fundamental near the nominal line frequency whose frequency
// and size wander (Ornstein-Uhlenbeck), with harmonics at exactly two and three
// times its instantaneous frequency. Its phase is the integral of its frequency.
#include <cstdint>

#include "NoiseSource.h"

class MainsLine
{
public:
    // A fresh state drawn from the stationary distributions, valid from time t.
    void restart(double t, uint64_t seed);
    // Moves to time t: the phase runs on at the frequency held since the last
    // update, then frequency and size take their next values.
    void update(double t);
    // The pickup at time t (not before the last update), in units of the
    // fundamental's nominal amplitude.
    double value(double t) const;

    double frequencyHz() const;
    double sizeFactor() const { return 1.0 + m_relativeSize; }
    // Phase of the fundamental at time t, radians (unwrapped since the last update).
    double phase(double t) const;
    double harmonicPhase(int harmonic) const { return m_harmonicPhase[harmonic - 2]; }

private:
    NoiseSource m_noise;
    double m_time = 0.0;
    double m_phase = 0.0;        // fundamental, at m_time, within [0, 2 pi)
    double m_deviationHz = 0.0;  // from the nominal frequency
    double m_relativeSize = 0.0;
    double m_harmonicPhase[2] = {0.0, 0.0};  // 2f and 3f, against 2 and 3 times the fundamental's
};
