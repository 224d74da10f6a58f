#pragma once
// Least-squares model of a whole low-high-low step record, k counting samples:
//     y(k) = level + slope * x(k) + settling * exp(-k / riseTau)
//            + riseAmplitude * g(k; riseStart, riseTau) + fallAmplitude * g(k; fallStart, fallTau)
//            + sum over lines of a sin(w c(k)) + b cos(w c(k)),
//     g(k; s, tau) = 0 before s, 1 - exp(-(k - s) / tau) after it,
// x running from -1 to 1 over the record and c(k) from its centre. The
// settling term is the plant still answering what the outputs did before the
// record began (a bias just set, a loop just handed over). The two edges are
// fitted apart, so that their agreement can be judged; each line at its own
// frequency.
//
// The fit is weighted for the record's noise (generalised least squares
// through ColouredNoise's whitening), and leaves out the samples marked as
// glitches.
#include <armadillo>

#include <vector>

#include "ColouredNoise.h"

class StepResponseFit
{
public:
    enum Parameter {
        Level, Slope,  // these columns depend on nothing
        Settling,
        RiseAmplitude, RiseStart, RiseTau,
        FallAmplitude, FallStart, FallTau,
        EDGE_PARAMETERS
    };
    // Line l's sine and cosine amplitudes and its angular frequency in radians per sample.
    static int lineSine(int l) { return EDGE_PARAMETERS + 3 * l; }
    static int lineCosine(int l) { return EDGE_PARAMETERS + 3 * l + 1; }
    static int lineFrequency(int l) { return EDGE_PARAMETERS + 3 * l + 2; }

    struct Edge
    {
        double amplitude = 0.0;
        double start = 0.0;  // samples from the record's first
        double tau = 1.0;    // samples
    };

    struct Setup
    {
        int count = 0;
        // Where each edge's response may start.
        double riseEarliest = 0.0, riseLatest = 0.0;
        double fallEarliest = 0.0, fallLatest = 0.0;
        // Each line's frequency to start from, radians per sample; it moves at
        // most `lineFreedom` from there (0: not at all).
        std::vector<double> lineRadians;
        double lineFreedom = 0.0;
        std::vector<char> excluded;  // glitches: left out
        // Only the linear parameters are solved for; the edges' starts and
        // time constants (and the lines' frequencies) stay as given.
        bool linearOnly = false;
    };

    // Fits from the edges (and the lines' frequencies) given; the linear parameters are solved for.
    StepResponseFit(const std::vector<double>& y, const Setup& setup, const Edge& riseGuess, const Edge& fallGuess,
                    const ColouredNoise& noise);

    bool converged() const { return m_converged; }
    // The errors again, at the fitted parameters, under `noise` (found from
    // what this fit left).
    void reweigh(const ColouredNoise& noise);
    int parameters() const { return int(m_p.n_elem); }
    int lines() const { return int(m_setup.lineRadians.size()); }
    double value(int p) const { return m_p(arma::uword(p)); }
    Edge rise() const { return {value(RiseAmplitude), value(RiseStart), value(RiseTau)}; }
    Edge fall() const { return {value(FallAmplitude), value(FallStart), value(FallTau)}; }
    double lineRadians(int l) const { return value(lineFrequency(l)); }
    double lineAmplitude(int l) const;

    // The record less the model, left-out samples included.
    arma::vec residual() const;
    // The baseline (level, slope, settling) averaged over [from, to).
    double levelOver(int from, int to) const;

    // Standard error of sum_i gradient[i] * parameter i; infinite where the
    // record does not move a parameter the gradient needs.
    double standardError(const arma::vec& gradient) const;
    // The residual through the noise's whitening (0 at left-out samples).
    const arma::vec& whitenedResidual() const { return m_residual; }
    // The model's columns at the fit (0 at left-out samples), and the
    // covariance of their parameters: what the fit took out of the record.
    arma::mat takenColumns() const;
    arma::mat takenCovariance() const;
    // The whitened residual's rms: near 1 where the noise model holds.
    double noiseScale() const { return m_scale; }

private:
    // How a column changes: with the nonlinear parameters, never, or not at
    // all (a parameter held where it is: a line's frequency in a fit that
    // keeps them, its column 0).
    enum class Column { Varying, Constant, Fixed };
    Column columnKind(int c) const;
    void computeCovariance();
    void fillConstantColumns();
    // The model at `p`; its derivatives into `columns` when set.
    void model(const arma::vec& p, arma::vec& out, arma::mat* columns) const;
    double evaluate(const arma::vec& p, bool jacobian);
    void solveLinear(arma::vec& p);
    arma::vec project(arma::vec p) const;
    void levenbergMarquardt(arma::vec& p);

    arma::vec m_y;          // about its mean
    double m_offset = 0.0;  // that mean
    Setup m_setup;
    ColouredNoise::Whitener m_whitener;
    arma::vec m_centred;    // c(k)
    arma::mat m_columns;    // d model / d parameter, unweighted
    arma::mat m_whitened;   // the same, whitened
    bool m_whitenedConstant = false;
    arma::vec m_residual;   // whitened
    arma::mat m_covariance;
    std::vector<bool> m_held;  // parameters the record does not move
    arma::vec m_p;
    double m_scale = 0.0;
    bool m_converged = false;
};
