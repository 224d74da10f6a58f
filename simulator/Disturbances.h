#pragma once
// The beamline's disturbances. All are on in the running program; a test may
// switch one off alone to show what that one does.
namespace Disturbance {

enum Kind : unsigned {
    WhiteNoise = 1u << 0,  // on each position, and relative on the intensity
    Drift = 1u << 1,       // slow wandering of the steering
    Mains = 1u << 2,       // the wandering line and its harmonics
    PinkNoise = 1u << 3,   // 1/f noise on each position
    Glitches = 1u << 4,    // now and then one sample of one position word far off
    All = (1u << 5) - 1u,
};

}  // namespace Disturbance
