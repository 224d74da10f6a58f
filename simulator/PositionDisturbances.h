#pragma once
// What the monitors add to the four measured position words (X and Y of each
// monitor): pink (1/f) noise and glitches. Both run on the simulator's clock,
// so a display rate sees what it samples of them.
#include <array>
#include <cstdint>

#include "NoiseSource.h"

class PositionDisturbances
{
public:
    static constexpr int WORDS = 4;  // BPM1 X, BPM1 Y, BPM2 X, BPM2 Y
    // Sum of first-order (Ornstein-Uhlenbeck) processes with corners spread
    // evenly on a log scale: flat power per decade between them, i.e. 1/f.
    static constexpr int PINK_POLES = 11;

    // A fresh state from the seed, valid from time t; the first glitch of each
    // word comes after t.
    void restart(double t, uint64_t seed);

    // Pink noise of word w at time t (never earlier than its last sample), micrometres.
    double pinkUm(int word, double t);
    // The glitch of word w for its sample at time t: +-GLITCH_UM when one fell
    // due since its last sample, else 0.
    double glitchUm(int word, double t);

    // The corner of each pole and the rms each carries.
    static double poleCornerHz(int pole);
    static double poleRmsUm();

private:
    struct Pole
    {
        double value = 0.0;
        double time = 0.0;
    };
    NoiseSource m_pinkNoise;
    NoiseSource m_glitchNoise;
    std::array<std::array<Pole, PINK_POLES>, WORDS> m_poles{};
    std::array<double, WORDS> m_nextGlitch{};
};
