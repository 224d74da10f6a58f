#pragma once
// The noise of a record whose spectrum rises towards low frequencies (drift,
// flicker, a wandering baseline) above a white floor, as the three classes of
// a measurement's noise: white, flicker (1/f) and a random walk (1/f^2). They
// are built of first-order (Lorentzian) components at corners a factor of
// five apart, from a quarter of the record's resolution up to an eighth of
// the sample rate: flicker is all of them alike, the walk the lowest. Their
// mixtures follow a smooth spectrum that falls with frequency closely enough
// to weight a fit and judge its errors; three sizes are all a short record
// tells apart.
//
// The sizes are fitted to what a fit leaves (Whittle's likelihood of its
// periodogram through a Hann window, the low bins counted for what the fit
// left of them), and a Kalman filter of the components whitens the record:
// generalised least squares, with samples left out where a glitch was.
#include <armadillo>

#include <vector>

class ColouredNoise
{
public:
    // Noise of this variance alone, white.
    static ColouredNoise white(double variance);

    // What a fit took out of a record besides its lines: the columns of its
    // model, the covariance of their parameters, the noise it assumed and the
    // square of the scale it found for that noise.
    struct Taken
    {
        arma::mat columns;
        arma::mat covariance;
        const ColouredNoise* noise = nullptr;
        double scale = 1.0;
    };

    // The noise that `residual` (the record without what a fit explains, 0 at
    // left-out samples) holds at `rate`. Bins within `skipHz` of each of
    // `linesHz` (lines the fit took out) and below two resolutions (the
    // baseline took those) tell nothing of it; nor does what the fit took out
    // of each bin (`taken`), by which the low bins count less.
    static ColouredNoise fromResidual(const arma::vec& residual, double rate, const std::vector<double>& linesHz,
                                      double skipHz, const Taken* taken = nullptr);

    // The spectra a fit of a residual combines: white noise, flicker (1/f)
    // and a random walk (1/f^2); their sizes, and how well the record told them.
    enum Atom { WHITE, FLICKER, WALK, ATOMS };
    int atoms() const;  // 0 for noise that was not fitted
    double atomError(int atom) const;  // standard error of its size
    double atomCorrelation(int a, int b) const;
    // The same noise with an atom's size moved by `by` (never below 0).
    ColouredNoise shifted(int atom, double by) const;

    double whiteVariance() const { return m_white; }
    double totalVariance() const;
    int components() const { return int(m_keep.size()); }

    // The whitening of records of `count` samples, leaving out those `excluded`
    // marks (non-zero).
    class Whitener
    {
    public:
        Whitener(const ColouredNoise& noise, int count, const std::vector<char>& excluded);
        // out[k]: the innovation of x at k over its standard deviation, 0 at
        // left-out samples; x and out hold `count` values.
        void whiten(const double* x, double* out) const;
        // The same for the columns `which` of `x` into those of `out` (count rows each).
        void whitenColumns(const arma::mat& x, arma::mat& out, const std::vector<arma::uword>& which) const;
        int count() const { return m_count; }
        // Samples that count (not left out).
        int used() const { return m_used; }

    private:
        int m_count = 0;
        int m_used = 0;
        std::vector<double> m_keep;
        std::vector<double> m_gain;   // count x components
        std::vector<double> m_scale;  // 1 / sqrt(innovation variance); 0 where left out
    };

private:
    // The components and the white variance from the atoms' sizes; false when they hold nothing.
    bool build();

    std::vector<double> m_keep;      // each component's factor per sample
    std::vector<double> m_variance;  // each component's variance
    double m_white = 1.0;
    std::vector<double> m_allKeep;   // every component's factor, of 0 variance or not
    arma::vec m_weights;             // the atoms' sizes
    arma::mat m_weightCovariance;
};
