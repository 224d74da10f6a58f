#pragma once
// Least-squares demodulation of one display record: the response to the
// generator (its two reference words), a slow baseline, and the disturbance
// lines the record holds (the mains with its harmonics, and the like), fitted
// together at frequencies refined on the record itself, so that a line near
// the excitation does not pass for response. A sample far off the rest (a
// glitch) is left out. The fit also says how well the record determines the
// response, whether the response held across the record, and which lines lie
// too close to the excitation to be told from it.
#include <vector>

#include <armadillo>

namespace LockInFit {

// Lines closer to the excitation than this many resolutions (1 / record length)
// are not fitted: they cannot be told from the response.
constexpr double MIN_SEPARATION_RESOLUTIONS = 0.25;
// Lines at whole multiples up to this of a lower one are taken for its harmonics.
constexpr int MAX_HARMONIC = 10;

// A sinusoidal disturbance of the measured position.
struct Line
{
    double hz = 0.0;
    double amplitude = 0.0;      // peak, in the signal's units
    double hzError = 0.0;        // standard error of hz
    bool amplitudeKnown = true;  // false when seen through a filter, or only in part
    int harmonic = 1;            // the multiple of its family's fundamental
};

// Lines at whole multiples of one fundamental (the mains and its harmonics):
// they move together, so a record refines one frequency for all of them.
struct Family
{
    struct Member
    {
        int harmonic = 1;
        double amplitude = 0.0;
        bool amplitudeKnown = true;
    };

    double hz = 0.0;       // the fundamental, as it fits the whole record best
    double hzError = 0.0;  // its standard error
    bool refined = false;  // measured on the record (hz and hzError are the record's)
    std::vector<Member> members;

    Line line(const Member& m) const;
    std::vector<Line> lines() const;
    // The member of this harmonic, or null.
    const Member* member(int harmonic) const;
    // The harmonic number `hz` lies at, within `tolerance` of it (plus the
    // fundamental's error times the number); 0 when none.
    int harmonicAt(double hz, double tolerance) const;
};

// Lines into families: each line that lies at a whole multiple of a lower
// family's fundamental, within `tolerance` Hz and their errors, joins it.
std::vector<Family> groupLines(std::vector<Line> lines, double tolerance);

// Where a line of `hz` appears in a record of this rate: lines above half the
// rate fold down.
double aliasHz(double hz, double rateHz);

struct Settings
{
    // The generator's frequency; 0 for a record without excitation (no references).
    double excitationHz = 0.0;
    // Lines seen before: fitted wherever this record resolves them from the excitation.
    std::vector<Family> knownFamilies;
    // Look for further lines in what the response and the known lines leave.
    bool searchLines = true;
    // Lines closer to the excitation than this many resolutions are not fitted:
    // over a record long enough for a line to wander, more than the least.
    double minSeparationResolutions = MIN_SEPARATION_RESOLUTIONS;
    // The number of parts the response is also fitted over, each on its own,
    // to see whether it held across the record; below 2, not at all.
    int parts = 0;
};

struct Fit
{
    bool ok = false;          // the record determines the response (references present, not degenerate)
    double inPhase = 0.0;     // the signal's part along reference A (the generator's sine)
    double quadrature = 0.0;  // along reference B (its cosine)
    double varInPhase = 0.0;  // their covariance
    double varQuadrature = 0.0;
    double covariance = 0.0;
    double durationS = 0.0;
    double rateHz = 0.0;
    double residualRms = 0.0;
    // How much more noise the record holds around the excitation than on
    // average (less where lines it left alone make up much of the average),
    // by which the errors above are scaled.
    double noiseFactor = 1.0;
    // How many degrees of freedom the noise there is known with; 0 when it is
    // taken from the whole record.
    double noiseDof = 0.0;

    // The known families, refined by this record, and those it found.
    std::vector<Family> families;
    // Lines closer to the excitation than the record resolves: not fitted. The
    // size is the one known before, if any.
    std::vector<Line> unresolved;
    // Samples left out as far off the rest.
    int samplesLeftOut = 0;
    int samples = 0;

    // Across the parts: how far their responses stand apart in their own
    // errors (chi-square of `partsDof` degrees of freedom) and the largest
    // one's distance from the whole record's, per response.
    int parts = 0;
    double partsChi2 = 0.0;
    int partsDof = 0;
    double partsSpread = 0.0;

    double responseAmplitude() const;
    // Standard errors of the response's magnitude (in dB) and phase (in degrees).
    double magnitudeErrorDb() const;
    double phaseErrorDegrees() const;
    // All lines the fit knows of, fitted or not.
    std::vector<Line> lines() const;
};

// `refA` and `refB` may be null when `settings.excitationHz` is 0.
Fit fit(const arma::vec& signal, const arma::vec* refA, const arma::vec* refB, double rateHz,
        const Settings& settings);

// The frequency resolution of a record of `seconds`.
inline double resolutionHz(double seconds) { return seconds > 0.0 ? 1.0 / seconds : 0.0; }

}  // namespace LockInFit
