#include "LineModel.h"

#include <algorithm>
#include <cmath>

#include "LineSearch.h"
#include "ResidualPower.h"

namespace LockInFit::LineModel {

// The waves of a family's fitted lines, e^(i h phi(t)) for each harmonic h it
// fits, phi being the fundamental's phase: 2 pi hz t plus its bend, a sum of
// Legendre polynomials of degree 2 and up, which leave the frequency that fits
// the record's phase best as it is. Column l belongs to f.fitted[l].
arma::cx_mat waves(const Record& r, const FamilyState& f)
{
    const arma::uword n = r.t.n_elem;
    arma::cx_vec fundamental(n);
    const double w = 2.0 * PI * f.hz;
    if (std::all_of(f.bend.begin(), f.bend.end(), [](double b) { return b == 0.0; })) {
        // Evenly spaced samples: a turn of a fixed step, taken exactly again
        // now and then so that rounding cannot gather.
        const std::complex<double> step = std::polar(1.0, w / r.rate);
        for (arma::uword k = 0; k < n; ++k)
            fundamental[k] = k % 256 == 0 ? std::polar(1.0, w * r.t[k]) : fundamental[k - 1] * step;
    } else {
        arma::vec phase = w * r.t;
        for (size_t j = 0; j < f.bend.size(); ++j)
            phase += f.bend[j] * r.legendre.col(arma::uword(j) + 2);
        for (arma::uword k = 0; k < n; ++k)
            fundamental[k] = std::polar(1.0, phase[k]);
    }
    arma::cx_mat out(n, f.fitted.size());
    arma::cx_vec power = fundamental;
    int at = 1;
    for (size_t l = 0; l < f.fitted.size(); ++l) {
        for (; at < f.fitted[l].harmonic; ++at)
            power %= fundamental;
        out.col(arma::uword(l)) = power;
    }
    return out;
}

namespace {

// Which part of the record each sample lies in, of `parts` by time.
int partOf(const Record& r, arma::uword k, int parts)
{
    return std::min(parts - 1, int((r.tau[k] + 1.0) * 0.5 * parts));
}

}  // namespace

arma::mat design(const Record& r, const Model& m)
{
    const arma::uword n = r.y.n_elem;
    arma::mat x(n, firstLineColumn(r, m) + m.lineColumns(), arma::fill::none);
    // Legendre polynomials: well conditioned on -1..1.
    x.cols(0, arma::uword(r.degree)) = r.legendre.cols(0, arma::uword(r.degree));
    if (r.excitation) {
        const arma::uword first = arma::uword(r.degree + 1);
        if (m.parts == 1) {
            x.col(first) = *r.a;
            x.col(first + 1) = *r.b;
        } else {
            x.cols(first, first + 2 * arma::uword(m.parts) - 1).zeros();
            for (arma::uword k = 0; k < n; ++k) {
                const arma::uword c = first + 2 * arma::uword(partOf(r, k, m.parts));
                x(k, c) = (*r.a)[k];
                x(k, c + 1) = (*r.b)[k];
            }
        }
    }
    arma::uword c = firstLineColumn(r, m);
    for (const FamilyState& f : m.families) {
        if (f.fitted.empty())
            continue;
        const arma::cx_mat z = waves(r, f);
        for (size_t l = 0; l < f.fitted.size(); ++l) {
            x.col(c) = arma::imag(z.col(arma::uword(l)));
            x.col(c + 1) = arma::real(z.col(arma::uword(l)));
            if (f.fitted[l].envelope) {
                x.col(c + 2) = r.tau % x.col(c);
                x.col(c + 3) = r.tau % x.col(c + 1);
            }
            c += f.fitted[l].columns();
        }
    }
    return x;
}

arma::uword refinedCount(const FamilyState& f)
{
    return (f.refineHz ? 1 : 0) + (f.refineBend ? arma::uword(f.bend.size()) : 0);
}

// The derivative of the model by each refined fundamental and its bend.
arma::mat frequencyColumns(const Record& r, const Model& m, const arma::vec& beta)
{
    arma::uword count = 0;
    for (const FamilyState& f : m.families)
        count += refinedCount(f);
    arma::mat d(r.y.n_elem, count, arma::fill::zeros);
    arma::uword column = 0;
    arma::uword c = firstLineColumn(r, m);
    for (const FamilyState& f : m.families) {
        const arma::uword first = column;
        column += refinedCount(f);
        if (f.fitted.empty())
            continue;
        if (!f.refineHz) {
            for (const FittedLine& l : f.fitted)
                c += l.columns();
            continue;
        }
        // By the phase: h ((bs + es tau) cos - (bc + ec tau) sin) for each line.
        arma::vec slope(r.y.n_elem, arma::fill::zeros);
        const arma::cx_mat z = waves(r, f);
        for (size_t l = 0; l < f.fitted.size(); ++l) {
            const FittedLine& line = f.fitted[l];
            const double bs = beta[c], bc = beta[c + 1];
            const double es = line.envelope ? beta[c + 2] : 0.0, ec = line.envelope ? beta[c + 3] : 0.0;
            c += line.columns();
            const arma::vec cosine = arma::real(z.col(arma::uword(l)));
            const arma::vec sine = arma::imag(z.col(arma::uword(l)));
            slope += line.harmonic * ((bs + es * r.tau) % cosine - (bc + ec * r.tau) % sine);
        }
        d.col(first) = 2.0 * PI * r.t % slope;
        if (f.refineBend)
            for (size_t j = 0; j < f.bend.size(); ++j)
                d.col(first + 1 + arma::uword(j)) = r.legendre.col(arma::uword(j) + 2) % slope;
    }
    return d;
}

namespace {

// The weighted normal equations of [x d] (d may have no columns), scaled to a
// unit diagonal; false when a column is empty or they are too badly conditioned.
bool scaledNormal(const Record& r, const arma::mat& x, const arma::mat& d, arma::mat& normal, arma::vec& norms)
{
    // Samples left out weigh nothing.
    const arma::mat xw = r.allFitted ? arma::mat() : arma::mat(x.each_col() % r.w);
    const arma::mat& xs = r.allFitted ? x : xw;
    if (d.n_cols == 0) {
        normal = xs.t() * x;
    } else {
        const arma::mat xd = xs.t() * d;
        const arma::mat dd = r.allFitted ? arma::mat(d.t() * d) : arma::mat((d.each_col() % r.w).t() * d);
        normal = arma::join_cols(arma::join_rows(xs.t() * x, xd), arma::join_rows(xd.t(), dd));
    }
    norms = arma::sqrt(normal.diag());
    if (!norms.is_finite() || arma::any(norms <= 0.0))
        return false;
    normal /= norms * norms.t();
    return arma::rcond(normal) > MIN_RCOND;
}

bool coefficients(const Record& r, const arma::mat& x, const arma::mat& d, const arma::vec& y, arma::vec& beta)
{
    arma::mat normal;
    arma::vec norms;
    if (!scaledNormal(r, x, d, normal, norms))
        return false;
    const arma::vec yw = r.allFitted ? y : arma::vec(y % r.w);
    arma::vec rhs = x.t() * yw;
    if (d.n_cols)
        rhs = arma::join_cols(rhs, arma::vec(d.t() * yw));
    arma::vec scaled;
    if (!arma::solve(scaled, normal, arma::vec(rhs / norms), arma::solve_opts::likely_sympd) || !scaled.is_finite())
        return false;
    beta = scaled / norms;
    return true;
}

}  // namespace


Solution leastSquares(const Record& r, const arma::mat& x)
{
    Solution s;
    if (!coefficients(r, x, arma::mat(), r.y, s.beta))
        return s;
    s.residual = r.y - x * s.beta;
    s.rss = arma::dot(s.residual % r.w, s.residual);
    s.ok = std::isfinite(s.rss);
    return s;
}

Solution solve(const Record& r, const Model& m) { return leastSquares(r, design(r, m)); }

// sigma^2 (J'J)^-1 of the full Jacobian [x d]; false when it is too badly conditioned.
bool covarianceOf(const Record& r, const arma::mat& x, const arma::mat& d, double rss, arma::mat& covariance)
{
    const double n = arma::accu(r.w);
    const double p = double(x.n_cols + d.n_cols);
    arma::mat normal;
    arma::vec norms;
    if (n <= p || !scaledNormal(r, x, d, normal, norms))
        return false;
    arma::mat inverse;
    if (!arma::inv_sympd(inverse, normal))
        return false;
    covariance = rss / (n - p) * (inverse / (norms * norms.t()));
    return covariance.is_finite();
}

namespace {

// Which families' fundamental the record can refine: those whose lines stand out of their errors.
void chooseRefined(const Record& r, Model& m)
{
    for (FamilyState& f : m.families)
        f.refineHz = f.refineBend = false;
    const arma::mat x = design(r, m);
    const Solution s = leastSquares(r, x);
    arma::mat covariance;
    if (!s.ok || !covarianceOf(r, x, arma::mat(), s.rss, covariance))
        return;
    arma::uword c = firstLineColumn(r, m);
    for (FamilyState& f : m.families) {
        double best = 0.0;
        for (size_t i = 0; i < f.fitted.size(); c += f.fitted[i].columns(), ++i) {
            const double amplitude = std::hypot(s.beta[c], s.beta[c + 1]);
            const double error = std::sqrt(0.5 * (covariance(c, c) + covariance(c + 1, c + 1)));
            best = std::max(best, amplitude / error);
        }
        f.refineHz = best > REFINE_SIGNIFICANCE;
        // Where a line lies near the excitation, its phase must follow it across the record.
        const bool near = !r.excitation || std::any_of(f.fitted.begin(), f.fitted.end(),
                                                       [](const FittedLine& l) { return l.envelope; });
        f.refineBend = f.refineHz && near && r.seconds >= CHIRP_FROM_S;
        if (f.refineBend)
            f.bend.resize(BEND_DEGREE - 1, 0.0);
    }
}

}  // namespace

// The fundamental of family `which` on a grid `halfWidth` either side, where
// its lines stand out most of what the rest of the model leaves: Gauss-Newton
// then starts within reach.
void tune(const Record& r, Model& m, size_t which, double halfWidth)
{
    FamilyState& f = m.families[which];
    Model rest = m;
    rest.families[which].fitted.clear();
    const Solution s = solve(r, rest);
    if (!s.ok)
        return;
    const arma::cx_vec left = arma::conv_to<arma::cx_vec>::from(arma::vec(s.residual % r.w));
    const double step = 0.1 * r.resolution() / f.highestFitted();
    const double centre = f.hz;
    double bestHz = centre;
    double bestPower = -1.0;
    for (double offset = -halfWidth; offset <= halfWidth + 0.5 * step; offset += step) {
        f.hz = centre + offset;
        double power = 0.0;
        const arma::cx_mat z = waves(r, f);
        for (arma::uword l = 0; l < z.n_cols; ++l)
            power += std::norm(arma::cdot(z.col(l), left));
        if (power > bestPower) {
            bestPower = power;
            bestHz = f.hz;
        }
    }
    f.hz = bestHz;
}

// Gauss-Newton on the refined fundamentals and their bends; the rest of the model is linear.
void refine(const Record& r, Model& m)
{
    chooseRefined(r, m);
    arma::mat x = design(r, m);
    Solution s = leastSquares(r, x);
    if (!s.ok)
        return;
    for (int iteration = 0; iteration < REFINE_ITERATIONS; ++iteration) {
        const arma::mat d = frequencyColumns(r, m, s.beta);
        arma::vec step;
        if (d.n_cols == 0 || !coefficients(r, x, d, s.residual, step))
            return;
        std::vector<double> dHz(m.families.size(), 0.0);
        std::vector<std::vector<double>> dBend(m.families.size());
        arma::uword k = x.n_cols;
        double largest = 0.0;
        for (size_t i = 0; i < m.families.size(); ++i) {
            const FamilyState& f = m.families[i];
            const double highest = f.highestFitted();
            // A quarter of a resolution, or a quarter turn of phase, at the highest harmonic, at most.
            if (f.refineHz) {
                const double cap = 0.25 * r.resolution() / highest;
                dHz[i] = std::clamp(step[k++], -cap, cap);
                largest = std::max(largest, std::fabs(dHz[i]) * highest * r.seconds);
            }
            if (f.refineBend) {
                const double cap = 0.5 * PI / highest;
                for (size_t j = 0; j < f.bend.size(); ++j) {
                    dBend[i].push_back(std::clamp(step[k++], -cap, cap));
                    largest = std::max(largest, std::fabs(dBend[i].back()) * highest / (2.0 * PI));
                }
            }
        }
        // Halve the step until it lowers the residual.
        bool improved = false;
        for (int halving = 0; halving < 5 && !improved; ++halving) {
            Model trial = m;
            for (size_t i = 0; i < m.families.size(); ++i) {
                trial.families[i].hz += dHz[i];
                for (size_t j = 0; j < dBend[i].size(); ++j)
                    trial.families[i].bend[j] += dBend[i][j];
            }
            const arma::mat tx = design(r, trial);
            const Solution t = leastSquares(r, tx);
            if (t.ok && t.rss <= s.rss) {
                m = trial;
                x = tx;
                s = t;
                improved = true;
            }
            for (size_t i = 0; i < m.families.size(); ++i) {
                dHz[i] *= 0.5;
                for (double& b : dBend[i])
                    b *= 0.5;
            }
        }
        // Done once a step turns no line by a thousandth of a turn over the record.
        if (!improved || largest < 1e-3)
            return;
    }
}

// Near enough to the excitation that the response of a part of the record
// could take up the line's change.
bool nearExcitation(const Record& r, double alias)
{
    return r.excitation && std::fabs(alias - aliasHz(r.excitationHz, r.rate)) <
                               ENVELOPE_WITHIN_RESOLUTIONS * r.resolution() * std::max(1, r.parts);
}

namespace {

// Whether a line could leave a noticeable share in the response: about its
// size over pi times its distance in resolutions, where it is fitted.
bool matters(const Record& r, const Model& m, double hz, double amplitude, bool known)
{
    if (!r.excitation || !(m.response > 0.0) || !known)
        return true;
    const double distance = std::fabs(aliasHz(hz, r.rate) - aliasHz(r.excitationHz, r.rate)) * r.seconds;
    return amplitude / m.response / (PI * std::max(distance, 1.0)) > RELEVANT_LEAKAGE;
}

}  // namespace

// Which members the record fits: not those it cannot tell from the excitation
// (named in `unresolved`), nor those folded onto 0 Hz, half the rate or a
// stronger line; the strongest first when there are too many.
void chooseFitted(const Record& r, Model& m, std::vector<Line>& unresolved)
{
    struct Candidate
    {
        size_t family;
        int harmonic;
        double alias;
        double amplitude;
    };
    std::vector<Candidate> candidates;
    const double resolution = r.resolution();
    const double excitation = r.excitation ? aliasHz(r.excitationHz, r.rate) : -HUGE_VAL;
    for (size_t i = 0; i < m.families.size(); ++i) {
        FamilyState& f = m.families[i];
        f.fitted.clear();
        for (const Family::Member& member : f.family.members) {
            const double hz = member.harmonic * f.hz;
            const double alias = aliasHz(hz, r.rate);
            if (r.excitation && std::fabs(alias - excitation) < r.minSeparation * resolution) {
                if (std::none_of(unresolved.begin(), unresolved.end(), [&](const Line& u) {
                        return std::fabs(aliasHz(u.hz, r.rate) - alias) < SAME_LINE_RESOLUTIONS * resolution;
                    }))
                    unresolved.push_back({hz, member.amplitude, member.harmonic * f.family.hzError,
                                          member.amplitudeKnown, member.harmonic});
                continue;
            }
            if (alias < EDGE_RESOLUTIONS * resolution || 0.5 * r.rate - alias < EDGE_RESOLUTIONS * resolution)
                continue;
            candidates.push_back({i, member.harmonic, alias, member.amplitude});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.amplitude > y.amplitude; });
    std::vector<double> taken;
    for (const Candidate& c : candidates) {
        if (taken.size() >= MAX_FITTED_LINES ||
            std::any_of(taken.begin(), taken.end(),
                        [&](double a) { return std::fabs(a - c.alias) < SAME_LINE_RESOLUTIONS * resolution; }))
            continue;
        taken.push_back(c.alias);
        m.families[c.family].fitted.push_back({c.harmonic, nearExcitation(r, c.alias) && r.seconds >= CHIRP_FROM_S});
    }
    // A family none of whose lines could move the response is left alone.
    for (FamilyState& f : m.families) {
        const bool relevant = std::any_of(f.family.members.begin(), f.family.members.end(),
                                          [&](const Family::Member& member) {
                                              return matters(r, m, member.harmonic * f.hz, member.amplitude,
                                                             member.amplitudeKnown);
                                          });
        if (!relevant)
            f.fitted.clear();
    }
    for (FamilyState& f : m.families)
        std::sort(f.fitted.begin(), f.fitted.end(),
                  [](const FittedLine& x, const FittedLine& y) { return x.harmonic < y.harmonic; });
}

// Leaves out the samples far off the fit: a glitch pulls a least-squares fit
// by its whole size. True when the set changed.
bool leaveOutGlitches(Record& r, const arma::vec& residual)
{
    std::vector<double> kept;
    kept.reserve(residual.n_elem);
    for (arma::uword k = 0; k < residual.n_elem; ++k)
        if (r.w[k] > 0.0)
            kept.push_back(residual[k]);
    if (kept.size() < 16)
        return false;
    const double centre = LineSearch::medianOf(kept);
    for (double& v : kept)
        v = std::fabs(v - centre);
    const double sigma = 1.4826 * LineSearch::medianOf(kept);
    if (!(sigma > 0.0))
        return false;
    const arma::uvec far = arma::find(arma::abs(residual - centre) > GLITCH_SIGMAS * sigma);
    if (double(far.n_elem) > MOST_GLITCHES * double(residual.n_elem))
        return false;
    arma::vec w(residual.n_elem, arma::fill::ones);
    w.elem(far).zeros();
    const bool changed = arma::any(w != r.w);
    r.w = w;
    r.allFitted = far.is_empty();
    return changed;
}

// Lines in what the fit leaves, clear of the excitation and of the lines
// fitted: each joins the family it is a harmonic of, or starts one.
bool searchLines(const Record& r, Model& m, const arma::vec& residual, double scale)
{
    const ResidualPower spectrum(arma::vec(residual % r.w), r.rate);
    const double resolution = r.resolution();
    std::vector<double> clear;
    for (const FamilyState& f : m.families)
        for (const FittedLine& l : f.fitted)
            clear.push_back(aliasHz(l.harmonic * f.hz, r.rate));
    bool added = false;
    for (const ResidualPower::Peak& peak :
         spectrum.peaks(LOWEST_LINE_RESOLUTIONS * resolution, HIGHEST_LINE_SHARE * r.rate,
                        MIN_RELATIVE_AMPLITUDE * scale)) {
        if ((r.excitation && std::fabs(peak.hz - r.excitationHz) < SEARCH_CLEAR_OF_EXCITATION * resolution) ||
            std::any_of(clear.begin(), clear.end(),
                        [&](double c) { return std::fabs(c - peak.hz) < SEARCH_CLEAR_OF_LINES * resolution; }) ||
            !matters(r, m, peak.hz, peak.amplitude, true))
            continue;
        clear.push_back(peak.hz);
        added = true;
        bool joined = false;
        for (FamilyState& f : m.families) {
            Family now = f.family;
            now.hz = f.hz;
            const int h = now.harmonicAt(peak.hz, 0.5 * resolution);
            if (h > 0 && !f.family.member(h)) {
                f.family.members.push_back({h, peak.amplitude, true});
                joined = true;
                break;
            }
        }
        if (!joined) {
            FamilyState f;
            f.family.hz = f.hz = peak.hz;
            f.family.hzError = 0.5 * resolution;
            f.family.members.push_back({1, peak.amplitude, true});
            f.found = true;
            m.families.push_back(f);
        }
    }
    return added;
}

// Families first seen in this record that lie at whole multiples of another
// join it as its harmonics: their frequencies then move together.
void joinHarmonics(const Record& r, Model& m)
{
    for (size_t j = 0; j < m.families.size(); ++j) {
        FamilyState& higher = m.families[j];
        if (!higher.found || higher.family.members.size() != 1)
            continue;
        for (size_t i = 0; i < m.families.size(); ++i) {
            FamilyState& lower = m.families[i];
            if (i == j || !(lower.hz < higher.hz))
                continue;
            Family now = lower.family;
            now.hz = lower.hz;
            const int h = now.harmonicAt(higher.hz, 0.5 * r.resolution() + 3.0 * higher.family.hzError) *
                          higher.family.members.front().harmonic;
            if (h < 2 || now.member(h))
                continue;
            Family::Member joined = higher.family.members.front();
            joined.harmonic = h;
            lower.family.members.push_back(joined);
            if (!higher.fitted.empty())
                lower.fitted.push_back({h, higher.fitted.front().envelope});
            std::sort(lower.fitted.begin(), lower.fitted.end(),
                      [](const FittedLine& x, const FittedLine& y) { return x.harmonic < y.harmonic; });
            m.families.erase(m.families.begin() + std::ptrdiff_t(j));
            --j;
            break;
        }
    }
}

// Looks for one line within a few resolutions of the excitation, where the
// search cannot see one, by fitting it beside the response at each place in
// turn (never nearer than the record resolves); keeps it where it stands far
// out of the noise. True when one was added.
bool lineBesideExcitation(const Record& r, Model& m, const Fit& result)
{
    const double resolution = r.resolution();
    const Solution before = solve(r, m);
    const double kept = arma::accu(r.w);
    const double variance = before.rss / std::max(1.0, kept - double(design(r, m).n_cols)) * result.noiseFactor;
    if (!before.ok || !(variance > 0.0))
        return false;
    std::vector<double> fitted;
    for (const FamilyState& f : m.families)
        for (const FittedLine& l : f.fitted)
            fitted.push_back(aliasHz(l.harmonic * f.hz, r.rate));
    FamilyState candidate;
    candidate.family.members.push_back({1, 0.0, true});
    candidate.family.hzError = 0.5 * resolution;
    candidate.fitted.push_back({1, false});
    candidate.found = true;
    double bestRss = before.rss, bestHz = 0.0, bestAmplitude = 0.0;
    const double nearest = std::max(r.minSeparation, MIN_SEPARATION_RESOLUTIONS) + 0.05;
    for (double offset = -NEAR_SEARCH_RESOLUTIONS; offset <= NEAR_SEARCH_RESOLUTIONS + 1e-9; offset += 0.1) {
        const double hz = r.excitationHz + offset * resolution;
        if (std::fabs(offset) < nearest || hz < LOWEST_LINE_RESOLUTIONS * resolution ||
            std::any_of(fitted.begin(), fitted.end(),
                        [&](double f) { return std::fabs(f - hz) < SEARCH_CLEAR_OF_LINES * resolution; }))
            continue;
        Model trial = m;
        candidate.hz = candidate.family.hz = hz;
        trial.families.push_back(candidate);
        const Solution s = solve(r, trial);
        if (s.ok && s.rss < bestRss) {
            bestRss = s.rss;
            bestHz = hz;
            // Its columns come last.
            bestAmplitude = std::hypot(s.beta[s.beta.n_elem - 2], s.beta[s.beta.n_elem - 1]);
        }
    }
    if (!((before.rss - bestRss) / variance > NEAR_LINE_CHI2))
        return false;
    candidate.hz = candidate.family.hz = bestHz;
    candidate.family.members.front().amplitude = bestAmplitude;
    m.families.push_back(candidate);
    joinHarmonics(r, m);
    return true;
}

}  // namespace LockInFit::LineModel
