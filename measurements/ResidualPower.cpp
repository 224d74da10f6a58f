#include "ResidualPower.h"

#include <algorithm>
#include <cmath>

ResidualPower::ResidualPower(const arma::vec& residual, double rateHz)
    : m_p(rateHz > 0.0 ? residual : arma::vec(), rateHz)
{
}

// A line's peak stands 40 times above the mean noise power on both sides of
// it (the search's own default): white noise alone gets there in a bin with a
// chance of about e^-40.
std::vector<ResidualPower::Peak> ResidualPower::peaks(double lowestHz, double highestHz, double smallest) const
{
    std::vector<Peak> found;
    if (m_p.power.empty())
        return found;
    LineSearch::Search search;
    search.lowestHz = lowestHz;
    search.highestHz = highestHz;
    search.smallestAmplitude = smallest;
    for (const LineSearch::Peak& peak : LineSearch::findPeaks(m_p, search))
        found.push_back({peak.hz, peak.amplitude, peak.power});
    return found;
}

// From the bins within two fifths of an octave either side (a spectrum that
// falls as 1/f has its mean over them where it has at `hz`), at least a dozen
// resolutions either side, by their mean without the largest twentieth: what
// a line leaves there does not pass for noise.
ResidualPower::Noise ResidualPower::noiseAround(double hz, double highestHz,
                                                      const std::vector<double>& lineHz) const
{
    Noise noise;
    if (m_p.power.empty() || !(hz > 0.0))
        return noise;
    constexpr double BAND_RATIO = 1.4;
    constexpr double LEAST_RESOLUTIONS = 12.0;
    constexpr double CLEAR_RESOLUTIONS = 1.5;
    constexpr double KEPT = 0.95;
    // The mean of an exponential's lower 95 %, per its mean.
    const double keptMean = (1.0 - (1.0 - KEPT) * (1.0 - std::log(1.0 - KEPT))) / KEPT;
    const double resolution = 1.0 / m_p.seconds;
    const double from = std::max(2.0 * resolution, std::min(hz / BAND_RATIO, hz - LEAST_RESOLUTIONS * resolution));
    const double to = std::min(highestHz, std::max(hz * BAND_RATIO, hz + LEAST_RESOLUTIONS * resolution));
    std::vector<double> values;
    for (size_t k = m_p.bin(from); k <= std::min(m_p.power.size() - 1, m_p.bin(to)); ++k) {
        const double f = double(k) * m_p.binHz;
        if (std::fabs(f - hz) < CLEAR_RESOLUTIONS * resolution || LineSearch::nearAny(f, lineHz, CLEAR_RESOLUTIONS * resolution))
            continue;
        values.push_back(m_p.power[k]);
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
    noise.variance = meanPower / m_p.windowSquares;
    // About one independent bin per resolution through the Hann window, two degrees of freedom each.
    noise.dof = 2.0 * double(values.size()) * m_p.binHz * m_p.seconds / 1.5;
    return noise;
}
