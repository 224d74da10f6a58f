/*
 * Fits the step-record model to one record by generalised least squares. The constructor centres
 * the record, clamps the guesses into their bounds with project and solves the linear amplitudes
 * with solveLinear. Unless linearOnly is set, levenbergMarquardt then refines all parameters, and
 * computeCovariance derives the errors. evaluate is the hub: model writes the fitted curve and, on
 * request, its derivative columns into m_columns, then evaluate whitens the residual into
 * m_residual and the columns into m_whitened. gramOf, solveLinear and computeCovariance read that
 * shared state, so each must follow an evaluate with jacobian true at the parameters it means.
 */
#include "StepResponseFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

using P = StepResponseFit::Parameter;

// w' w, column pairs by dot products of four running sums (the record's
// length makes this the fit's main cost; a reference BLAS is no faster).
arma::mat gramOf(const arma::mat& w)
{
    const arma::uword n = w.n_rows, p = w.n_cols;
    arma::mat g(p, p);
    for (arma::uword i = 0; i < p; ++i) {
        const double* a = w.colptr(i);
        for (arma::uword j = 0; j <= i; ++j) {
            const double* b = w.colptr(j);
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            arma::uword k = 0;
            // Four independent sums let successive products accumulate without waiting on one
            // another; the tail loop adds the last n mod 4 products to s0, e.g. n = 10 leaves k =
            // 8 and 9.
            for (; k + 4 <= n; k += 4) {
                s0 += a[k] * b[k];
                s1 += a[k + 1] * b[k + 1];
                s2 += a[k + 2] * b[k + 2];
                s3 += a[k + 3] * b[k + 3];
            }
            for (; k < n; ++k)
                s0 += a[k] * b[k];
            // Only j <= i is computed and each value is mirrored, so g comes out exactly
            // symmetric, as inv_sympd and the damped solve expect.
            g(i, j) = g(j, i) = (s0 + s1) + (s2 + s3);
        }
    }
    return g;
}

// Far below a sample: the bound that keeps exp() finite.
constexpr double MIN_TAU_SAMPLES = 0.05;
constexpr int MAX_ITERATIONS = 60;
// Past this the exponential is 1 to double precision.
constexpr double SETTLED_REMAINDER = 1e-18;
// A fit has converged when an iteration lowers chi-square by less than this.
constexpr double CONVERGED_CHI2 = 1e-4;
// A column this much shorter than the longest is one the record does not move.
constexpr double HELD_LENGTH = 1e-13;

}  // namespace

StepResponseFit::StepResponseFit(const std::vector<double>& y, const Setup& setup, const Edge& riseGuess,
                                 const Edge& fallGuess, const ColouredNoise& noise)
    : m_setup(setup)
    , m_whitener(noise, setup.count, setup.excluded)
{
    const int n = setup.count;
    const int parameters = EDGE_PARAMETERS + 3 * lines();
    m_p.zeros(size_t(parameters));
    // Too little data leaves m_p all zeros and m_converged false. With one line there are 9 + 3 =
    // 12 parameters, so at least 48 samples are needed and the whitener must use at least 24.
    if (n < 4 * parameters || int(y.size()) < n || m_whitener.used() < 2 * parameters)
        return;
    // About its mean: the level is free anyway, and the sums stay small.
    m_y = arma::vec(y.data(), size_t(n));
    m_offset = arma::mean(m_y);
    m_y -= m_offset;
    // c(k) is symmetric about the record's centre (n = 5 gives -2, -1, 0, 1, 2), so line phases
    // and the frequency derivative refer to the middle.
    m_centred = arma::regspace<arma::vec>(0, n - 1) - 0.5 * double(n - 1);
    m_columns.zeros(size_t(n), size_t(parameters));
    m_whitened.zeros(size_t(n), size_t(parameters));
    m_residual.zeros(size_t(n));
    // model never writes the level and slope columns, so filling them once here keeps them valid
    // for every later evaluate.
    fillConstantColumns();

    arma::vec p(size_t(parameters), arma::fill::zeros);
    p(RiseStart) = riseGuess.start;
    p(RiseTau) = riseGuess.tau;
    p(FallStart) = fallGuess.start;
    p(FallTau) = fallGuess.tau;
    for (int l = 0; l < lines(); ++l)
        p(arma::uword(lineFrequency(l))) = setup.lineRadians[size_t(l)];
    // Clamping before the first model keeps tau at least MIN_TAU_SAMPLES, so exp(-1 / tau) stays
    // finite.
    p = project(p);
    solveLinear(p);
    if (!setup.linearOnly)
        levenbergMarquardt(p);
    m_p = p;
    // computeCovariance re-evaluates at m_p, which leaves m_residual and m_whitened describing the
    // final parameters.
    computeCovariance();
}

void StepResponseFit::reweigh(const ColouredNoise& noise)
{
    // A fit whose covariance failed keeps its state untouched.
    if (!m_converged)
        return;
    m_whitener = ColouredNoise::Whitener(noise, m_setup.count, m_setup.excluded);
    // A new whitener changes every whitened column, so the constant ones must be redone by the
    // evaluate inside computeCovariance.
    m_whitenedConstant = false;
    computeCovariance();
}

void StepResponseFit::computeCovariance()
{
    // Every early return below leaves m_converged false.
    m_converged = false;
    const int parameters = this->parameters();
    const double sse = evaluate(m_p, true);
    if (!std::isfinite(sse))
        return;
    const arma::mat gram = gramOf(m_whitened);
    const arma::vec length = arma::sqrt(gram.diag());
    if (!length.is_finite() || !(length.max() > 0.0))
        return;
    // A parameter the record does not move (a time constant collapsed to its
    // bound, a settling the record has no room for) is held: its own error is
    // unbounded, the others' are those of the rest.
    const arma::uvec free = arma::find(length > HELD_LENGTH * length.max());
    const arma::vec scale = 1.0 / length(free);
    arma::mat scaledInverse;
    if (!arma::inv_sympd(scaledInverse, arma::diagmat(scale) * gram(free, free) * arma::diagmat(scale)))
        return;
    // Held parameters still count against the degrees of freedom.
    const double dof = double(m_whitener.used() - parameters);
    // The covariance is multiplied by this squared, so the errors follow the whitened residual
    // actually left rather than assuming it has unit variance.
    m_scale = std::sqrt(sse / dof);
    m_covariance.zeros(size_t(parameters), size_t(parameters));
    m_covariance(free, free) = m_scale * m_scale * arma::diagmat(scale) * scaledInverse * arma::diagmat(scale);
    if (!m_covariance.is_finite())
        return;
    // Held parameters keep zero covariance rows; standardError uses m_held to turn any dependence
    // on them into an infinite error.
    m_held.assign(size_t(parameters), true);
    for (const arma::uword f : free)
        m_held[f] = false;
    m_converged = true;
}

void StepResponseFit::fillConstantColumns()
{
    const int n = m_setup.count;
    for (int k = 0; k < n; ++k) {
        m_columns(size_t(k), Level) = 1.0;
        // x(k) runs from -1 to 1, e.g. n = 3 gives -1, 0, 1.
        m_columns(size_t(k), Slope) = 2.0 * double(k) / double(n - 1) - 1.0;
    }
}

double StepResponseFit::lineAmplitude(int l) const
{
    return std::hypot(value(lineSine(l)), value(lineCosine(l)));
}

void StepResponseFit::model(const arma::vec& p, arma::vec& out, arma::mat* columns) const
{
    const int n = m_setup.count;
    out = m_columns.cols(Level, Slope) * p.subvec(Level, Slope);
    double* const m = out.memptr();
    struct Edge
    {
        P amplitude, start, tau;
    };
    for (const Edge e : {Edge{RiseAmplitude, RiseStart, RiseTau}, Edge{FallAmplitude, FallStart, FallTau}}) {
        const double a = p(e.amplitude), s = p(e.start), tau = p(e.tau);
        double* const dA = columns ? columns->colptr(e.amplitude) : nullptr;
        double* const dS = columns ? columns->colptr(e.start) : nullptr;
        double* const dT = columns ? columns->colptr(e.tau) : nullptr;
        // The first whole sample at or after the start: s = 3.2 gives 4 and s = -1.5 gives 0.
        // Before it the edge adds nothing and its derivatives are zero.
        const int first = std::clamp(int(std::ceil(s)), 0, n);
        if (columns)
            for (int k = 0; k < first; ++k)
                dA[k] = dS[k] = dT[k] = 0.0;
        // exp(-(k - s) / tau) by recurrence from the first sample at or after s.
        const double decay = std::exp(-1.0 / tau);
        // For s = 3.2 and tau = 2 this starts at exp(-0.4), and each sample multiplies it by
        // decay.
        double remainder = std::exp(-(double(first) - s) / tau);
        int k = first;
        for (; k < n && remainder > SETTLED_REMAINDER; ++k) {
            m[k] += a * (1.0 - remainder);
            if (columns) {
                dA[k] = 1.0 - remainder;
                // These are the derivatives of a (1 - r) with r = exp(-(k - s) / tau): -a r / tau
                // with respect to s, and -a (k - s) r / tau^2 with respect to tau.
                dS[k] = -a * remainder / tau;
                dT[k] = -a * (double(k) - s) * remainder / (tau * tau);
            }
            remainder *= decay;
        }
        // Once the remainder is below SETTLED_REMAINDER, the edge counts as fully settled and only
        // its amplitude moves the model.
        for (; k < n; ++k) {
            m[k] += a;
            if (columns) {
                dA[k] = 1.0;
                dS[k] = dT[k] = 0.0;
            }
        }
    }
    // The beam still settling, with the rise's time constant, from whatever the
    // outputs did before the record began (the bias itself may have just been set).
    {
        const double c = p(Settling), tau = p(RiseTau);
        double* const dC = columns ? columns->colptr(Settling) : nullptr;
        double* const dT = columns ? columns->colptr(RiseTau) : nullptr;
        const double decay = std::exp(-1.0 / tau);
        double remainder = 1.0;
        int k = 0;
        for (; k < n && remainder > SETTLED_REMAINDER; ++k) {
            m[k] += c * remainder;
            if (columns) {
                dC[k] = remainder;
                dT[k] += c * double(k) * remainder / (tau * tau);
            }
            remainder *= decay;
        }
        if (columns)
            std::fill(dC + k, dC + n, 0.0);
    }
    for (int l = 0; l < lines(); ++l) {
        const double a = p(arma::uword(lineSine(l))), b = p(arma::uword(lineCosine(l)));
        const double w = p(arma::uword(lineFrequency(l)));
        double* const dA = columns ? columns->colptr(arma::uword(lineSine(l))) : nullptr;
        double* const dB = columns ? columns->colptr(arma::uword(lineCosine(l))) : nullptr;
        // With no freedom, the frequency column is never written and stays zero, so
        // computeCovariance finds its length 0 and holds it.
        double* const dW =
            columns && m_setup.lineFreedom > 0.0 ? columns->colptr(arma::uword(lineFrequency(l))) : nullptr;
        // sin and cos of w c(k) by rotation, restarted now and then against rounding.
        const double c0 = m_centred(0);
        const double stepSin = std::sin(w), stepCos = std::cos(w);
        double s = 0.0, c = 1.0;
        for (int k = 0; k < n; ++k) {
            // A direct recomputation every 1024 samples stops rounding in the rotation from
            // building up over long records.
            if (k % 1024 == 0) {
                s = std::sin(w * (c0 + double(k)));
                c = std::cos(w * (c0 + double(k)));
            }
            m[k] += a * s + b * c;
            if (columns) {
                dA[k] = s;
                dB[k] = c;
                if (dW)
                    dW[k] = m_centred(arma::uword(k)) * (a * c - b * s);
            }
            // Angle addition advances the phase by w per sample.
            const double nextS = s * stepCos + c * stepSin;
            c = c * stepCos - s * stepSin;
            s = nextS;
        }
    }
}

StepResponseFit::Column StepResponseFit::columnKind(int c) const
{
    // Zero or NaN freedom counts as fixed.
    const bool linesFixed = !(m_setup.lineFreedom > 0.0);
    if (c == Level || c == Slope)
        return Column::Constant;
    if (c >= EDGE_PARAMETERS) {
        // Offset 2 in a line's triple is its frequency. With fixed lines, the sine and cosine
        // columns depend on no fitted parameter, so they are Constant.
        const bool frequency = (c - EDGE_PARAMETERS) % 3 == 2;
        if (linesFixed)
            return frequency ? Column::Fixed : Column::Constant;
    }
    return Column::Varying;
}

double StepResponseFit::evaluate(const arma::vec& p, bool jacobian)
{
    arma::vec fitted;
    // Trial evaluations pass false, so m_columns and m_whitened keep the Jacobian of the last
    // accepted point; m_residual is overwritten either way.
    model(p, fitted, jacobian ? &m_columns : nullptr);
    const arma::vec residual = m_y - fitted;
    m_whitener.whiten(residual.memptr(), m_residual.memptr());
    if (jacobian) {
        // The level's and the slope's columns never change.
        // Columns that never change in this fit are whitened once.
        std::vector<arma::uword> which;
        for (int c = 0; c < parameters(); ++c) {
            const Column kind = columnKind(c);
            // Constant columns are whitened only on the first Jacobian evaluation after
            // construction or reweigh, and Fixed ones never.
            if (kind == Column::Varying || (kind == Column::Constant && !m_whitenedConstant))
                which.push_back(arma::uword(c));
        }
        m_whitener.whitenColumns(m_columns, m_whitened, which);
        m_whitenedConstant = true;
    }
    // This is chi-square: the sum of squares of the whitened residual.
    return arma::dot(m_residual, m_residual);
}

void StepResponseFit::solveLinear(arma::vec& p)
{
    evaluate(p, true);
    // These parameters enter the model linearly, so one solve is the exact least-squares answer
    // for the current starts, time constants and frequencies.
    std::vector<arma::uword> linear = {Level, Slope, Settling, RiseAmplitude, FallAmplitude};
    for (int l = 0; l < lines(); ++l) {
        linear.push_back(arma::uword(lineSine(l)));
        linear.push_back(arma::uword(lineCosine(l)));
    }
    const arma::uvec columns(linear);
    arma::vec target(m_y.n_elem);
    // The whitened record itself is the target, because the solve gives the coefficients rather
    // than a step from p.
    m_whitener.whiten(m_y.memptr(), target.memptr());
    arma::vec coefficients;
    // A singular system fails rather than being approximated, and p is then left unchanged.
    if (!arma::solve(coefficients, m_whitened.cols(columns), target, arma::solve_opts::no_approx) ||
        !coefficients.is_finite())
        return;
    for (arma::uword i = 0; i < columns.n_elem; ++i)
        p(columns(i)) = coefficients(i);
}

arma::vec StepResponseFit::project(arma::vec p) const
{
    const double longest = double(std::max(1, m_setup.count));
    p(RiseStart) = std::clamp(p(RiseStart), m_setup.riseEarliest, m_setup.riseLatest);
    p(FallStart) = std::clamp(p(FallStart), m_setup.fallEarliest, m_setup.fallLatest);
    p(RiseTau) = std::clamp(p(RiseTau), MIN_TAU_SAMPLES, longest);
    p(FallTau) = std::clamp(p(FallTau), MIN_TAU_SAMPLES, longest);
    for (int l = 0; l < lines(); ++l) {
        const double start = m_setup.lineRadians[size_t(l)];
        double& w = p(arma::uword(lineFrequency(l)));
        // lineFreedom 0 pins each frequency at its starting value.
        w = std::clamp(w, start - m_setup.lineFreedom, start + m_setup.lineFreedom);
    }
    return p;
}

void StepResponseFit::levenbergMarquardt(arma::vec& p)
{
    double sse = evaluate(p, true);
    if (!std::isfinite(sse))
        return;
    const arma::uword count = p.n_elem;
    // The damping scaled by the Gram matrix's diagonal, and the system solved
    // in the columns' own scale: the parameters' units differ by many orders.
    double lambda = 1e-3;
    for (int iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
        const arma::mat gram = gramOf(m_whitened);
        const arma::vec gradient = m_whitened.t() * m_residual;
        // The floor keeps a zero column (a fixed frequency) from giving an infinite scale.
        const arma::vec floor(count, arma::fill::value(1e-300));
        const arma::vec scale = 1.0 / arma::sqrt(arma::max(gram.diag(), floor));
        const arma::mat scaledGram = arma::diagmat(scale) * gram * arma::diagmat(scale);
        const arma::vec scaledGradient = scale % gradient;
        bool improved = false;
        double trialSse = sse;
        arma::vec next;
        // Each rejected trial quadruples lambda; once lambda passes 1e12 with no improvement, the
        // loop gives up.
        while (!improved && lambda < 1e12) {
            arma::mat damped = scaledGram;
            damped.diag() += lambda;
            arma::vec delta;
            if (arma::solve(delta, damped, scaledGradient, arma::solve_opts::no_approx)) {
                // delta is in scaled units, and scale % delta returns it to parameter units;
                // project keeps the trial inside the bounds.
                next = project(p + scale % delta);
                trialSse = evaluate(next, false);
                improved = trialSse < sse;
            }
            if (!improved)
                lambda *= 4.0;
        }
        if (!improved)
            break;
        const double gain = sse - trialSse;
        p = next;
        sse = evaluate(p, true);
        // Success relaxes the damping by a third, down to 1e-12.
        lambda = std::max(lambda / 3.0, 1e-12);
        // Negligible against what the data can tell (a change of chi-square of 1 is one standard error).
        if (gain <= CONVERGED_CHI2 * sse / double(std::max(1, m_whitener.used() - int(count))))
            break;
    }
    // A rejected last trial overwrote m_residual, so this puts both the residual and the columns
    // back at p.
    evaluate(p, true);
}

arma::vec StepResponseFit::residual() const
{
    arma::vec fitted;
    model(m_p, fitted, nullptr);
    // Unwhitened, so left-out samples keep their own values.
    return m_y - fitted;
}

double StepResponseFit::levelOver(int from, int to) const
{
    from = std::clamp(from, 0, m_setup.count);
    to = std::clamp(to, from, m_setup.count);
    // An empty range returns 0, not m_offset.
    if (to == from)
        return 0.0;
    double sum = 0.0;
    const double tau = value(RiseTau);
    for (int k = from; k < to; ++k)
        sum += value(Level) + value(Slope) * m_columns(size_t(k), Slope) +
               value(Settling) * std::exp(-double(k) / tau);
    return m_offset + sum / double(to - from);
}

arma::mat StepResponseFit::takenColumns() const
{
    arma::mat columns = m_columns;
    for (size_t k = 0; k < m_setup.excluded.size() && k < columns.n_rows; ++k)
        if (m_setup.excluded[k])
            columns.row(k).zeros();
    return columns;
}

arma::mat StepResponseFit::takenCovariance() const
{
    // Empty when the fit did not converge.
    return m_converged ? m_covariance : arma::mat();
}

double StepResponseFit::standardError(const arma::vec& gradient) const
{
    if (!m_converged || gradient.n_elem != m_p.n_elem)
        return std::numeric_limits<double>::infinity();
    // Any weight on a held parameter gives an infinite error, because its covariance row is zero
    // rather than unbounded.
    for (arma::uword i = 0; i < gradient.n_elem; ++i)
        if (m_held[i] && gradient(i) != 0.0)
            return std::numeric_limits<double>::infinity();
    // Rounding can make the quadratic form slightly negative, so it is floored at zero.
    return std::sqrt(std::max(0.0, arma::dot(gradient, m_covariance * gradient)));
}
