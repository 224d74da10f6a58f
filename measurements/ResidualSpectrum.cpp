#include "ResidualSpectrum.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double PI = 3.141592653589793;
// A line's peak stands this far above the mean noise power around it; white
// noise alone gets there in a bin with a chance of about e^-40.
constexpr double LINE_POWER_RATIO = 40.0;

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

bool nearAny(double hz, const std::vector<double>& others, double distance)
{
    return std::any_of(others.begin(), others.end(), [&](double o) { return std::fabs(o - hz) < distance; });
}

}  // namespace

ResidualSpectrum::ResidualSpectrum(const arma::vec& residual, double rateHz)
{
    const arma::uword n = residual.n_elem;
    if (n < 64 || !(rateHz > 0.0))
        return;
    arma::uword nfft = 1;
    while (nfft < 2 * n)
        nfft <<= 1;
    const arma::vec window = 0.5 - 0.5 * arma::cos((2.0 * PI / double(n - 1)) * arma::regspace<arma::vec>(0, n - 1));
    const arma::cx_vec spectrum = arma::fft(arma::vec(window % residual), nfft);
    m_power.resize(nfft / 2 + 1);
    for (size_t j = 0; j < m_power.size(); ++j)
        m_power[j] = std::norm(spectrum[arma::uword(j)]);
    m_binHz = rateHz / double(nfft);
    m_windowSum = arma::accu(window);
    m_windowSquares = arma::accu(arma::square(window));
    m_seconds = double(n) / rateHz;
}

size_t ResidualSpectrum::bin(double hz) const
{
    return size_t(std::max(0.0, std::round(hz / m_binHz)));
}

size_t ResidualSpectrum::bins(double resolutions) const
{
    return size_t(std::ceil(resolutions / m_seconds / m_binHz));
}

// The mean noise power over [from, to), by its median: robust to what lines
// are left. White noise's power is exponential in each bin, with its median
// ln 2 times its mean.
double ResidualSpectrum::noiseBetween(size_t from, size_t to) const
{
    std::vector<double> values;
    for (size_t k = from; k < std::min(to, m_power.size()); ++k)
        values.push_back(m_power[k]);
    if (values.size() < 8)
        return -1.0;
    return medianOf(values) / std::log(2.0);
}

std::vector<ResidualSpectrum::Peak> ResidualSpectrum::peaks(double lowestHz, double highestHz, double smallest) const
{
    std::vector<Peak> found;
    if (m_power.empty())
        return found;
    const size_t lo = bin(lowestHz);
    const size_t hi = std::min(m_power.size() - 1, bin(highestHz));
    if (hi < lo + 32)
        return found;
    // The Hann window's main lobe spans two resolutions either side.
    const size_t lobe = std::max<size_t>(1, bins(2.0));
    const size_t exclude = std::max(lobe + 1, bins(3.0));
    const size_t side = bins(8.0);
    for (size_t j = lo + 1; j < hi; ++j) {
        const double power = m_power[j];
        if (!(power > 0.0))
            continue;
        bool top = true;
        for (size_t k = (j > lo + lobe ? j - lobe : lo); k <= std::min(hi, j + lobe) && top; ++k)
            top = k == j || m_power[k] < power || (m_power[k] == power && k > j);
        if (!top || j < lo + exclude + side / 2 || j + exclude + side / 2 > hi)
            continue;
        // Both sides: a spectrum that falls (drift) makes no peak of its slope.
        const double below = noiseBetween(std::max(lo, j - exclude - side), j - exclude);
        const double above = noiseBetween(j + exclude + 1, std::min(hi, j + exclude + side) + 1);
        if (!(below > 0.0 && above > 0.0) || !(power > LINE_POWER_RATIO * std::max(below, above)))
            continue;
        const double amplitude = 2.0 * std::sqrt(power) / m_windowSum;
        if (!(amplitude > smallest))
            continue;
        // The top of the lobe, from a parabola through the logarithms.
        double offset = 0.0;
        const double l0 = std::log(m_power[j - 1]), l1 = std::log(power), l2 = std::log(m_power[j + 1]);
        const double curve = l0 - 2.0 * l1 + l2;
        if (std::isfinite(curve) && curve < 0.0)
            offset = std::clamp(0.5 * (l0 - l2) / curve, -0.5, 0.5);
        found.push_back({(double(j) + offset) * m_binHz, amplitude, power});
    }
    std::sort(found.begin(), found.end(), [](const Peak& x, const Peak& y) { return x.power > y.power; });
    return found;
}

// From the bins within two fifths of an octave either side (a spectrum that
// falls as 1/f has its mean over them where it has at `hz`), at least a dozen
// resolutions either side, by their mean without the largest twentieth: what
// a line leaves there does not pass for noise.
ResidualSpectrum::Noise ResidualSpectrum::noiseAround(double hz, double highestHz,
                                                      const std::vector<double>& lineHz) const
{
    Noise noise;
    if (m_power.empty() || !(hz > 0.0))
        return noise;
    constexpr double BAND_RATIO = 1.4;
    constexpr double LEAST_RESOLUTIONS = 12.0;
    constexpr double CLEAR_RESOLUTIONS = 1.5;
    constexpr double KEPT = 0.95;
    // The mean of an exponential's lower 95 %, per its mean.
    const double keptMean = (1.0 - (1.0 - KEPT) * (1.0 - std::log(1.0 - KEPT))) / KEPT;
    const double resolution = 1.0 / m_seconds;
    const double from = std::max(2.0 * resolution, std::min(hz / BAND_RATIO, hz - LEAST_RESOLUTIONS * resolution));
    const double to = std::min(highestHz, std::max(hz * BAND_RATIO, hz + LEAST_RESOLUTIONS * resolution));
    std::vector<double> values;
    for (size_t k = bin(from); k <= std::min(m_power.size() - 1, bin(to)); ++k) {
        const double f = double(k) * m_binHz;
        if (std::fabs(f - hz) < CLEAR_RESOLUTIONS * resolution || nearAny(f, lineHz, CLEAR_RESOLUTIONS * resolution))
            continue;
        values.push_back(m_power[k]);
    }
    if (values.size() < 8)
        return noise;
    std::sort(values.begin(), values.end());
    values.resize(std::max<size_t>(1, size_t(KEPT * double(values.size()))));
    double sum = 0.0;
    for (double v : values)
        sum += v;
    const double meanPower = sum / double(values.size()) / keptMean;
    // White noise of variance s^2 gives bins of mean s^2 times the window's squares.
    noise.variance = meanPower / m_windowSquares;
    // About one independent bin per resolution through the Hann window, two degrees of freedom each.
    noise.dof = 2.0 * double(values.size()) * m_binHz * m_seconds / 1.5;
    return noise;
}
