/*
 * Finds lines in a fit's residual. The residual is Hann-windowed and zero-padded into a one-sided
 * power spectrum. A bin counts as a peak only where it tops its main lobe, stands out of a noise
 * level taken as the median power beyond a gap on either side (or above only, when the search
 * follows a slope), and is large enough. The peak's frequency is then refined between bins.
 * findPeaks scans the whole band and returns peaks strongest first; harmonicsOf looks only near
 * whole multiples of a fundamental, from the second up.
 */
#include "LineSearch.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace LineSearch {

namespace {

constexpr double PI = 3.141592653589793;

}  // namespace

// Takes the values by copy because nth_element reorders them; for an even count it returns the
// upper of the two middle values.
double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

arma::vec hannWindow(arma::uword n)
{
    // Dividing by n - 1 makes the window symmetric and zero at both ends; n is at least 64 here,
    // so the division is never by zero.
    return 0.5 - 0.5 * arma::cos((2.0 * PI / double(n - 1)) * arma::regspace<arma::vec>(0, n - 1));
}

bool nearAny(double hz, const std::vector<double>& others, double distance)
{
    return std::any_of(others.begin(), others.end(), [&](double o) { return std::fabs(o - hz) < distance; });
}

Periodogram::Periodogram(const arma::vec& residual, double rate)
{
    const arma::uword n = residual.n_elem;
    if (n < 64)
        return;
    // Pads to the smallest power of two of at least twice the samples: n = 1000 gives nfft = 2048,
    // so bins lie n/nfft, here about half a resolution, apart.
    arma::uword nfft = 1;
    while (nfft < 2 * n)
        nfft <<= 1;
    const arma::vec window = hannWindow(n);
    const arma::cx_vec spectrum = arma::fft(arma::vec(window % residual), nfft);
    // Bins 0 to nfft/2, from 0 Hz up to half the rate.
    power.resize(nfft / 2 + 1);
    for (size_t j = 0; j < power.size(); ++j)
        power[j] = std::norm(spectrum[arma::uword(j)]);
    binHz = rate / double(nfft);
    windowSum = arma::accu(window);
    windowSquares = arma::accu(arma::square(window));
    seconds = double(n) / rate;
}

size_t Periodogram::bin(double hz) const
{
    // Rounds to the nearest bin and sends negative frequencies to bin 0.
    return size_t(std::max(0.0, std::round(hz / binHz)));
}

size_t Periodogram::bins(double resolutions) const
{
    // With 10 s and 0.05 Hz bins, a resolution is 0.1 Hz, so 2 resolutions is 4 bins.
    return size_t(std::ceil(resolutions / seconds / binHz));
}

double Periodogram::noiseBetween(size_t from, size_t to) const
{
    std::vector<double> values;
    for (size_t k = from; k < std::min(to, power.size()); ++k)
        values.push_back(power[k]);
    // -1 tells callers there are too few bins for a level.
    if (values.size() < 8)
        return -1.0;
    // White noise's power is exponential in each bin, its median ln 2 times its mean.
    return medianOf(values) / std::log(2.0);
}

namespace {

// Bin j as a line: the top of its main lobe, standing out of the noise beside it.
struct Judge
{
    const Periodogram& p;
    const Search& search;
    size_t lo, hi, lobe, exclude, side;

    Judge(const Periodogram& periodogram, const Search& s)
        : p(periodogram)
        , search(s)
        , lo(periodogram.bin(s.lowestHz))
        , hi(std::min(periodogram.power.size() - 1, periodogram.bin(s.highestHz)))
        // The Hann window's main lobe spans two resolutions either side.
        , lobe(std::max<size_t>(1, periodogram.bins(2.0)))
        , exclude(std::max(lobe + 1, periodogram.bins(s.gapResolutions)))
        , side(periodogram.bins(s.sideResolutions))
    {
    }

    bool usable() const { return !p.power.empty() && hi >= lo + 32; }

    std::optional<Peak> at(size_t j) const
    {
        if (j <= lo || j >= hi)
            return std::nullopt;
        const double power = p.power[j];
        if (!(power > 0.0))
            return std::nullopt;
        // j must be strictly highest within a lobe either side; on equal power the lower bin wins,
        // so a flat top gives one peak, not two.
        for (size_t k = (j > lo + lobe ? j - lobe : lo); k <= std::min(hi, j + lobe); ++k)
            if (k != j && !(p.power[k] < power || (p.power[k] == power && k > j)))
                return std::nullopt;
        // The bands beyond the gap must fit above j; below they are optional only when the search
        // follows a slope.
        if (j + exclude + side / 2 > hi)
            return std::nullopt;
        const bool roomBelow = j >= lo + exclude + side / 2;
        if (!roomBelow && !search.followSlope)
            return std::nullopt;
        const double above = p.noiseBetween(j + exclude + 1, std::min(hi, j + exclude + side) + 1);
        double noise = above;
        if (roomBelow) {
            // Both sides: a spectrum that falls (drift) makes no peak of its slope.
            const double below = p.noiseBetween(std::max(lo, j - exclude - side), j - exclude);
            // Following a slope, the geometric mean cancels a steady fall across j; otherwise the
            // larger side is taken, so the test is stricter.
            noise = !(below > 0.0 && above > 0.0) ? -1.0
                    : search.followSlope          ? std::sqrt(below * above)
                                                  : std::max(below, above);
        }
        if (!(noise > 0.0) || !(power > search.powerRatio * noise))
            return std::nullopt;
        // The window's sum scales the transform of a sinusoid; doubling folds in its negative
        // frequency.
        const double amplitude = 2.0 * std::sqrt(power) / p.windowSum;
        if (!(amplitude > search.smallestAmplitude))
            return std::nullopt;
        // The top of the lobe, from a parabola through the logarithms.
        double offset = 0.0;
        // j - 1 and j + 1 exist because j lies strictly between lo and hi.
        const double l0 = std::log(p.power[j - 1]), l1 = std::log(power), l2 = std::log(p.power[j + 1]);
        const double curve = l0 - 2.0 * l1 + l2;
        if (std::isfinite(curve) && curve < 0.0)
            offset = std::clamp(0.5 * (l0 - l2) / curve, -0.5, 0.5);
        return Peak{(double(j) + offset) * p.binHz, amplitude, power};
    }
};

}  // namespace

std::vector<Peak> findPeaks(const Periodogram& p, const Search& search)
{
    std::vector<Peak> peaks;
    const Judge judge(p, search);
    if (!judge.usable())
        return peaks;
    for (size_t j = judge.lo + 1; j < judge.hi; ++j)
        if (const std::optional<Peak> peak = judge.at(j))
            peaks.push_back(*peak);
    std::sort(peaks.begin(), peaks.end(), [](const Peak& x, const Peak& y) { return x.power > y.power; });
    return peaks;
}

std::vector<Peak> harmonicsOf(const Periodogram& p, double hz, int highest, const Search& search)
{
    std::vector<Peak> peaks;
    const Judge judge(p, search);
    if (!judge.usable() || !(hz > 0.0))
        return peaks;
    // Searches one resolution either side of each multiple; judge.at still decides whether the
    // strongest bin there is a peak.
    const size_t within = std::max<size_t>(1, p.bins(1.0));
    for (int h = 2; h <= highest && h * hz <= search.highestHz; ++h) {
        // The strongest bin within a resolution of the multiple.
        const size_t centre = p.bin(h * hz);
        size_t best = centre;
        for (size_t k = centre > within ? centre - within : 0; k <= std::min(judge.hi, centre + within); ++k)
            if (p.power[k] > p.power[best])
                best = k;
        if (const std::optional<Peak> peak = judge.at(best))
            peaks.push_back(*peak);
    }
    return peaks;
}

}  // namespace LineSearch
