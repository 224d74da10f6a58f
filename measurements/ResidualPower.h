#pragma once
// The power spectrum of what a fit leaves of a record: where lines stand out
// of the noise, and how much more noise lies around a frequency than on average.
#include <vector>

#include <armadillo>

#include "LineSearch.h"

class ResidualPower
{
public:
    struct Peak
    {
        double hz;
        double amplitude;  // peak, in the signal's units
        double power;
    };

    // Through a Hann window, at least twice as fine as the record resolves.
    ResidualPower(const arma::vec& residual, double rateHz);

    bool empty() const { return m_p.power.empty(); }

    // Narrow peaks that stand out of the noise on both sides of them, from
    // `lowestHz` up to `highestHz`, larger than `smallest`; strongest first.
    std::vector<Peak> peaks(double lowestHz, double highestHz, double smallest) const;

    // The noise around `hz`, as the variance of a white noise of the same
    // density: the response's errors come from the noise at its own frequency,
    // and drift and the like make it rise towards low frequencies. Bins at `hz`
    // and near `lineHz` are left out. `dof`: how many degrees of freedom the
    // estimate has; 0 when the record has too few bins around `hz`.
    struct Noise
    {
        double variance = 0.0;
        double dof = 0.0;
    };
    Noise noiseAround(double hz, double highestHz, const std::vector<double>& lineHz) const;

private:
    LineSearch::Periodogram m_p;
};
