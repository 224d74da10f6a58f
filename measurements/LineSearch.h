#pragma once
// Where a record's disturbance lines (mains and its harmonics, and any other
// steady line) are: the power spectrum of what a fit leaves, and the narrow
// peaks in it that stand out of the noise around them.
#include <armadillo>

#include <vector>

namespace LineSearch {

// The residual's power spectrum through a Hann window, at least twice as fine
// as the record resolves.
struct Periodogram
{
    std::vector<double> power;  // bins 0 to nfft / 2
    double binHz = 0.0;
    double windowSum = 0.0;
    double windowSquares = 0.0;
    double seconds = 0.0;

    Periodogram(const arma::vec& residual, double rate);

    size_t bin(double hz) const;
    // How many bins `resolutions` of the record span.
    size_t bins(double resolutions) const;
    // The mean noise power over [from, to), by its median: robust to what lines
    // are left; -1 when too few bins lie there.
    double noiseBetween(size_t from, size_t to) const;
};

struct Peak
{
    double hz;
    double amplitude;  // of the line, in the residual's units
    double power;
};

struct Search
{
    double lowestHz = 0.0;
    double highestHz = 0.0;
    // A line's peak stands this far above the mean noise power on both sides of it.
    double powerRatio = 40.0;
    // The noise is judged from `gapResolutions` to `gapResolutions` +
    // `sideResolutions` away on either side.
    double gapResolutions = 3.0;
    double sideResolutions = 8.0;
    // Against the larger side's noise, or, following a spectrum that falls as a
    // power of the frequency, their geometric mean (the side above alone where
    // the search's lowest frequency leaves no room below).
    bool followSlope = false;
    // Peaks smaller than this amplitude are arithmetic, not disturbances.
    double smallestAmplitude = 0.0;
};

// Narrow peaks that stand out of the noise on both sides of them, strongest first.
std::vector<Peak> findPeaks(const Periodogram& p, const Search& search);

// The multiples of `hz` (from the second to the `highest`-th) that stand out of the noise as
// `search` asks; a line's harmonics are looked for where they must be, so
// they may stand out less than a line found anywhere.
std::vector<Peak> harmonicsOf(const Periodogram& p, double hz, int highest, const Search& search);

double medianOf(std::vector<double> values);
// The Hann window over n samples, which every spectrum of a record here goes through.
arma::vec hannWindow(arma::uword n);
bool nearAny(double hz, const std::vector<double>& others, double distance);

}  // namespace LineSearch
