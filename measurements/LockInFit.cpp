/*
 * Fits one record by least squares: fit builds the Record (time centred on the middle sample, its
 * scaled copy tau and Legendre columns for the baseline) and a Model of the known families. It
 * then alternates solving with choosing which lines to fit, leaving out glitches, tuning and
 * refining frequencies, and searching the residual for new lines. finish turns the final model
 * into the Fit: amplitudes, refined frequencies, response errors scaled to the noise near the
 * excitation, and a part-by-part check of the response. The Family helpers map single lines to and
 * from harmonic families.
 */
#include "LockInFit.h"

#include <algorithm>
#include <cmath>

#include "LineModel.h"
#include "ResidualPower.h"

namespace LockInFit {

using namespace LineModel;

namespace {

// The fit as the model now stands: the response and its errors, every
// family as this record leaves it, and the response across the parts.
void finish(const Record& r, Model& m, const Settings& settings, Fit& result)
{
    // finish can run twice on one result (see the end of fit), so everything it fills is reset
    // first; otherwise a second call would append families to those of the first.
    result.ok = false;
    result.families.clear();
    result.parts = 0;
    result.partsChi2 = result.partsSpread = 0.0;
    result.partsDof = 0;
    // Refinement may have moved a line next to the excitation.
    chooseFitted(r, m, result.unresolved);
    // A family left with no fitted line has its refinement flags cleared before the design is
    // built from the model.
    for (FamilyState& f : m.families)
        if (f.fitted.empty())
            f.refineHz = f.refineBend = false;

    const arma::mat x = design(r, m);
    const Solution s = leastSquares(r, x);
    if (!s.ok)
        return;
    const arma::mat d = frequencyColumns(r, m, s.beta);
    arma::mat covariance;
    const bool determined = covarianceOf(r, x, d, s.rss, covariance);
    // The weights start at one per sample, so their sum is the count of kept samples: n = 1000
    // with three weights at zero gives kept = 997 and samplesLeftOut = 3, and the RMS is taken
    // over those 997.
    const double kept = arma::accu(r.w);
    result.samplesLeftOut = int(r.y.n_elem) - int(std::lround(kept));
    result.residualRms = std::sqrt(s.rss / kept);

    // Every family as this record leaves it.
    std::vector<double> lineHz;
    // c walks the line columns in family order, l.columns() per line, taking the first two of each
    // as its cosine and sine pair. k starts past the design's columns, where the covariance holds
    // each refined family's frequency terms, refinedCount(f) per family.
    arma::uword c = firstLineColumn(r, m);
    arma::uword k = x.n_cols;
    for (const FamilyState& f : m.families) {
        Family out = f.family;
        out.hz = f.hz;
        out.refined = f.refineHz && determined;
        if (out.refined)
            out.hzError = std::sqrt(std::max(0.0, covariance(k, k)));
        k += refinedCount(f);
        for (const FittedLine& l : f.fitted) {
            for (Family::Member& member : out.members)
                if (member.harmonic == l.harmonic) {
                    member.amplitude = std::hypot(s.beta[c], s.beta[c + 1]);
                    member.amplitudeKnown = true;
                }
            // Aliased frequencies of the fitted lines, kept out of the noise estimate around the
            // excitation below.
            lineHz.push_back(aliasHz(l.harmonic * f.hz, r.rate));
            c += l.columns();
        }
        result.families.push_back(out);
    }
    if (!r.excitation)
        return;

    // Columns 0 to degree hold the baseline, so the response's pair starts right after: degree 3
    // gives e = 4 and 5.
    const arma::uword e = arma::uword(r.degree + 1);
    result.inPhase = s.beta[e];
    result.quadrature = s.beta[e + 1];
    if (!determined)
        return;
    // The response is narrow-band: its errors scale with the noise at the excitation.
    const ResidualPower left(arma::vec(s.residual % r.w), r.rate);
    const ResidualPower::Noise local = left.noiseAround(r.excitationHz, HIGHEST_LINE_SHARE * r.rate, lineHz);
    // The white-noise variance per remaining degree of freedom, with the count floored at 1 so the
    // division stays finite.
    const double whiteVariance = s.rss / std::max(1.0, kept - double(x.n_cols + d.n_cols));
    // When the local estimate fails (dof 0), noiseFactor keeps its value and the errors stay those
    // of white noise.
    if (local.dof > 0.0 && whiteVariance > 0.0) {
        result.noiseFactor = local.variance / whiteVariance;
        result.noiseDof = local.dof;
    }
    covariance *= result.noiseFactor;
    result.varInPhase = covariance(e, e);
    result.varQuadrature = covariance(e + 1, e + 1);
    result.covariance = covariance(e, e + 1);
    result.ok = true;

    // The whole model and the parted one differ only in the response's columns, one pair against
    // one pair per part, so their RSS difference over the scaled variance is a chi-square of 2 *
    // (parts - 1) degrees of freedom: 4 parts give 6.
    if (settings.parts >= 2) {
        // Both fits let the lines near enough for a part to take up their
        // change do change: so a line's drift in size is not read as the response's.
        Model whole = m;
        for (FamilyState& f : whole.families)
            for (FittedLine& l : f.fitted)
                l.envelope = l.envelope || nearExcitation(r, aliasHz(l.harmonic * f.hz, r.rate));
        Model parted = whole;
        parted.parts = settings.parts;
        const Solution ws = solve(r, whole);
        const arma::mat px = design(r, parted);
        const Solution ps = leastSquares(r, px);
        const double dof = kept - double(px.n_cols + d.n_cols);
        if (ws.ok && ps.ok && dof > 0.0) {
            const double sigma2 = ps.rss / dof * result.noiseFactor;
            result.parts = settings.parts;
            result.partsDof = 2 * (settings.parts - 1);
            result.partsChi2 = sigma2 > 0.0 ? std::max(0.0, ws.rss - ps.rss) / sigma2 : 0.0;
            const double amplitude = result.responseAmplitude();
            for (int p = 0; p < settings.parts; ++p) {
                // Part p's response pair sits at e + 2p in the parted design.
                const arma::uword pc = e + 2 * arma::uword(p);
                const double apart = std::hypot(ps.beta[pc] - result.inPhase, ps.beta[pc + 1] - result.quadrature);
                // With a zero response any spread counts as infinite.
                result.partsSpread = std::max(result.partsSpread, amplitude > 0.0 ? apart / amplitude : HUGE_VAL);
            }
        }
    }
}

}  // namespace

Line Family::line(const Member& m) const
{
    // Frequency and its error scale with the harmonic: harmonic 3 of 50 Hz ± 0.01 is 150 Hz ±
    // 0.03.
    return {m.harmonic * hz, m.amplitude, m.harmonic * hzError, m.amplitudeKnown, m.harmonic};
}

std::vector<Line> Family::lines() const
{
    std::vector<Line> out;
    for (const Member& m : members)
        out.push_back(line(m));
    return out;
}

const Family::Member* Family::member(int harmonic) const
{
    for (const Member& m : members)
        if (m.harmonic == harmonic)
            return &m;
    return nullptr;
}

int Family::harmonicAt(double f, double tolerance) const
{
    if (!(hz > 0.0))
        return 0;
    // Rounds to the nearest multiple: f = 149.9 at hz = 50 gives h = 3, accepted when 0.1 is
    // within tolerance plus 9 times hzError.
    const int h = int(std::lround(f / hz));
    if (h < 1 || h > MAX_HARMONIC)
        return 0;
    return std::fabs(f - h * hz) <= tolerance + 3.0 * h * hzError ? h : 0;
}

std::vector<Family> groupLines(std::vector<Line> lines, double tolerance)
{
    // Ascending order puts a fundamental before its harmonics, so a line can only join a lower
    // family. A line landing at harmonic 1 of a family, or at a harmonic already taken, starts a
    // family of its own; lines with non-positive or NaN frequency are dropped.
    std::sort(lines.begin(), lines.end(), [](const Line& x, const Line& y) { return x.hz < y.hz; });
    std::vector<Family> families;
    for (const Line& line : lines) {
        if (!(line.hz > 0.0))
            continue;
        bool joined = false;
        for (Family& f : families) {
            const int h = f.harmonicAt(line.hz, tolerance + 3.0 * line.hzError);
            if (h > 1 && !f.member(h)) {
                f.members.push_back({h, line.amplitude, line.amplitudeKnown});
                joined = true;
                break;
            }
        }
        if (!joined)
            families.push_back({line.hz, line.hzError, false, {{1, line.amplitude, line.amplitudeKnown}}});
    }
    return families;
}

double aliasHz(double hz, double rateHz)
{
    if (!(rateHz > 0.0))
        return hz;
    // Distance to the nearest multiple of the rate: 1100 Hz at 1000 Hz gives 100, 600 Hz gives
    // 400.
    return std::fabs(hz - rateHz * std::round(hz / rateHz));
}

double Fit::responseAmplitude() const { return std::hypot(inPhase, quadrature); }

double Fit::magnitudeErrorDb() const
{
    const double m = responseAmplitude();
    if (!ok || !(m > 0.0))
        return HUGE_VAL;
    // Linear error propagation with the gradient of the magnitude (i/m, q/m); 20 / ln 10 turns the
    // relative error into dB.
    const double gi = inPhase / m, gq = quadrature / m;
    const double variance = gi * gi * varInPhase + 2.0 * gi * gq * covariance + gq * gq * varQuadrature;
    return 20.0 / std::log(10.0) * std::sqrt(std::max(0.0, variance)) / m;
}

double Fit::phaseErrorDegrees() const
{
    const double m = responseAmplitude();
    if (!ok || !(m > 0.0))
        return HUGE_VAL;
    // The gradient of the phase atan2(q, i) is (-q/m², i/m²), in radians, converted to degrees
    // below.
    const double hi = -quadrature / (m * m), hq = inPhase / (m * m);
    const double variance = hi * hi * varInPhase + 2.0 * hi * hq * covariance + hq * hq * varQuadrature;
    return std::sqrt(std::max(0.0, variance)) * 180.0 / PI;
}

std::vector<Line> Fit::lines() const
{
    std::vector<Line> out;
    for (const Family& f : families)
        for (const Line& l : f.lines())
            out.push_back(l);
    return out;
}

Fit fit(const arma::vec& signal, const arma::vec* refA, const arma::vec* refB, double rateHz,
        const Settings& settings)
{
    Fit result;
    const arma::uword n = signal.n_elem;
    const bool excitation = settings.excitationHz > 0.0;
    // Degenerate input returns the default Fit, ok false, with no duration or sample count set.
    if (n < 16 || !(rateHz > 0.0) || !signal.is_finite())
        return result;
    if (excitation && (!refA || !refB || refA->n_elem != n || refB->n_elem != n || !refA->is_finite() ||
                       !refB->is_finite()))
        return result;

    const double seconds = double(n) / rateHz;
    // t runs symmetric about zero: n = 5 at 10 Hz gives -0.2 to 0.2 s, and tau = t * 2 / 0.5 s
    // runs from -0.8 to 0.8.
    Record r{signal,
             refA,
             refB,
             rateHz,
             seconds,
             (arma::regspace<arma::vec>(0, n - 1) - 0.5 * double(n - 1)) / rateHz,
             arma::vec(),
             arma::vec(n, arma::fill::ones),
             true,
             arma::mat(),
             baselineDegree(seconds),
             excitation,
             settings.excitationHz,
             std::max(0.0, settings.minSeparationResolutions),
             excitation ? settings.parts : 0};
    r.tau = r.t * (2.0 / seconds);
    const int degrees = std::max(r.degree, BEND_DEGREE);
    r.legendre.set_size(n, arma::uword(degrees) + 1);
    r.legendre.col(0).ones();
    r.legendre.col(1) = r.tau;
    // Bonnet's recurrence, (k+1) P(k+1) = (2k+1) tau P(k) - k P(k-1), filling at least BEND_DEGREE
    // + 1 columns.
    for (int k = 1; k < degrees; ++k)
        r.legendre.col(arma::uword(k + 1)) = ((2.0 * k + 1.0) * r.tau % r.legendre.col(arma::uword(k)) -
                                              double(k) * r.legendre.col(arma::uword(k - 1))) /
                                             (k + 1.0);
    result.durationS = seconds;
    result.rateHz = rateHz;
    result.samples = int(n);

    Model m;
    m.parts = excitation ? 1 : 0;
    // Every one, in their order: the caller finds them in the result where it gave them.
    for (const Family& known : settings.knownFamilies) {
        FamilyState f;
        f.family = known;
        f.hz = known.hz;
        m.families.push_back(f);
    }
    chooseFitted(r, m, result.unresolved);

    Solution s = solve(r, m);
    if (!s.ok)
        return result;
    if (excitation) {
        // Now that the response's size is known, the lines that cannot move it are left alone.
        const arma::uword e = arma::uword(r.degree + 1);
        // The first solution's response size is stored in the model before the fitted lines are
        // chosen again.
        m.response = std::hypot(s.beta[e], s.beta[e + 1]);
        chooseFitted(r, m, result.unresolved);
        s = solve(r, m);
        if (!s.ok)
            return result;
    }
    // At most GLITCH_ROUNDS re-solves, stopping as soon as leaveOutGlitches reports nothing new.
    for (int round = 0; round < GLITCH_ROUNDS && leaveOutGlitches(r, s.residual); ++round) {
        s = solve(r, m);
        if (!s.ok)
            return result;
    }
    // Known lines that may lie further off than Gauss-Newton reaches: a long
    // record resolves finer than the frequency was known.
    for (size_t i = 0; i < m.families.size(); ++i) {
        const FamilyState& f = m.families[i];
        const double spread = 3.0 * f.family.hzError * f.highestFitted();
        // Tuning is tried only where three standard errors at the highest fitted harmonic exceed
        // TUNE_FROM_RESOLUTIONS resolutions; its range is capped at MAX_TUNE_RESOLUTIONS
        // resolutions.
        if (!f.fitted.empty() && spread > TUNE_FROM_RESOLUTIONS * r.resolution())
            tune(r, m, i, std::min(3.0 * f.family.hzError, MAX_TUNE_RESOLUTIONS * r.resolution()));
    }
    refine(r, m);

    // The floor keeps the scale positive for a flat signal.
    const double scale = std::max(arma::stddev(signal % r.w), 1e-300);
    for (int pass = 0; pass < 2 && settings.searchLines; ++pass) {
        s = solve(r, m);
        if (!s.ok)
            return result;
        if (!searchLines(r, m, s.residual, scale))
            break;
        joinHarmonics(r, m);
        chooseFitted(r, m, result.unresolved);
        refine(r, m);
        s = solve(r, m);
        if (!s.ok)
            return result;
        // Its result is not checked: the next pass or finish solves the model again anyway.
        leaveOutGlitches(r, s.residual);
    }
    finish(r, m, settings, result);
    // Parts far apart: a line the fit was not told of may lie beside the
    // excitation, too close for the search to tell from what the response leaves.
    if (result.ok && settings.searchLines && result.parts >= 2 &&
        result.partsChi2 > NEAR_SEARCH_FROM * result.partsDof && lineBesideExcitation(r, m, result)) {
        refine(r, m);
        finish(r, m, settings, result);
    }
    return result;
}

}  // namespace LockInFit
