#include "ColouredNoise.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "LineSearch.h"

namespace {

constexpr double PI = 3.141592653589793;
// Corners from a quarter of the record's resolution, a factor of five apart,
// up to an eighth of the sample rate: ripple of a 1/f spectrum below 1 dB.
constexpr double LOWEST_CORNER_RESOLUTIONS = 0.25;
constexpr double CORNER_RATIO = 5.0;
constexpr double HIGHEST_CORNER_SHARE = 0.125;
// Below this many resolutions the fit's baseline has taken the noise out;
// without knowing what else the fit took, only bins well above its edges'
// own (from this many resolutions) are used.
constexpr int LOWEST_BIN = 2;
constexpr int LOWEST_BIN_UNTAKEN = 10;
// Bins are taken one by one up to here, then in bands of a 1/BAND_SHARE-th of
// their frequency: the fit runs on a few hundred numbers.
constexpr int SINGLE_BINS = 48;
constexpr int BAND_SHARE = 32;
constexpr int MAX_ITERATIONS = 400;
constexpr double CONVERGED = 1e-10;
// What a fit takes from the noise is looked for up to this many resolutions.
constexpr double DEPLETED_RESOLUTIONS = 200.0;
// A bin of which the fit took more than all but this share tells nothing.
constexpr double LEAST_KEPT = 0.1;
// A band whose power lies beyond this many of its own standard deviations
// above the fitted noise (an exponential's 6 for a single bin, a chance of
// 0.25 %) is not noise; this often the fit is run without such bands.
constexpr double OUTLIER_SPREAD = 5.0;
constexpr int OUTLIER_PASSES = 3;
// The white floor is never below this share of the whole: a record whose
// residual is all slow (a quiet record's misfit) is not to be whitened into
// its differences, where an edge's bend would outweigh everything else.
constexpr double LEAST_WHITE = 1e-3;
// Components below this share of the whole are none; the white floor never
// drops below it either (the filter needs some).
constexpr double NEGLIGIBLE = 1e-9;

// The x >= 0 that minimises |e x - f| (Lawson and Hanson's active set).
arma::vec nonNegativeLeastSquares(const arma::mat& e, const arma::vec& f)
{
    const arma::uword k = e.n_cols;
    arma::vec x(k, arma::fill::zeros);
    std::vector<bool> active(k, false);  // free to be above 0
    const double tolerance = 1e-12 * arma::norm(e, "fro") * arma::norm(f);
    for (arma::uword round = 0; round < 3 * k; ++round) {
        const arma::vec w = e.t() * (f - e * x);
        arma::uword best = k;
        for (arma::uword j = 0; j < k; ++j)
            if (!active[j] && w(j) > tolerance && (best == k || w(j) > w(best)))
                best = j;
        if (best == k)
            break;
        active[best] = true;
        for (int inner = 0; inner < 3 * int(k); ++inner) {
            std::vector<arma::uword> chosen;
            for (arma::uword j = 0; j < k; ++j)
                if (active[j])
                    chosen.push_back(j);
            const arma::uvec free(chosen);
            arma::vec z(k, arma::fill::zeros), solved;
            if (!arma::solve(solved, e.cols(free), f, arma::solve_opts::no_approx))
                return x;
            z(free) = solved;
            if (arma::all(solved > 0.0)) {
                x = z;
                break;
            }
            double alpha = 1.0;
            for (arma::uword j : chosen)
                if (z(j) <= 0.0)
                    alpha = std::min(alpha, x(j) / (x(j) - z(j)));
            x += alpha * (z - x);
            for (arma::uword j : chosen)
                if (x(j) <= 0.0) {
                    x(j) = 0.0;
                    active[j] = false;
                }
        }
    }
    return x;
}

}  // namespace

ColouredNoise ColouredNoise::white(double variance)
{
    ColouredNoise noise;
    noise.m_white = variance > 0.0 && std::isfinite(variance) ? variance : 1.0;
    return noise;
}

int ColouredNoise::atoms() const
{
    return m_weights.n_elem == ATOMS ? ATOMS : 0;
}

double ColouredNoise::totalVariance() const
{
    double sum = m_white;
    for (double v : m_variance)
        sum += v;
    return sum;
}

ColouredNoise ColouredNoise::fromResidual(const arma::vec& residual, double rate, const std::vector<double>& linesHz,
                                          double skipHz, const Taken* taken)
{
    const arma::uword n = residual.n_elem;
    const double variance = n > 1 ? arma::var(residual) : 0.0;
    if (n < 256 || !(rate > 0.0) || !(variance > 0.0) || !std::isfinite(variance))
        return white(variance);

    // The periodogram through a Hann window, on a grid a little finer than the
    // record resolves (a power of two: fast).
    arma::uword nfft = 1;
    while (nfft < n)
        nfft <<= 1;
    const arma::vec window = LineSearch::hannWindow(n);
    const double windowSquares = arma::accu(arma::square(window));
    const arma::cx_vec spectrum = arma::fft(arma::vec(window % residual), nfft);
    const int last = int(nfft / 2) - 1;
    std::vector<double> periodogram(size_t(last) + 1);
    for (int j = 0; j <= last; ++j)
        periodogram[size_t(j)] = std::norm(spectrum(arma::uword(j))) / windowSquares;
    // The window's spread of a spectrum over neighbouring bins.
    const arma::cx_vec windowSpectrum = arma::fft(window, nfft);
    constexpr int SPREAD = 4;
    std::vector<double> kernel(2 * SPREAD + 1);
    double kernelSum = 0.0;
    for (int m = -SPREAD; m <= SPREAD; ++m)
        kernelSum += kernel[size_t(m + SPREAD)] = std::norm(windowSpectrum(arma::uword((m + int(nfft)) % int(nfft))));
    for (double& k : kernel)
        k /= kernelSum;
    // A component's spectrum (unit variance) as the window sees it at bin j.
    std::vector<double> cosine(size_t(last) + SPREAD + 2);
    for (size_t j = 0; j < cosine.size(); ++j)
        cosine[j] = std::cos(2.0 * PI * double(j) / double(nfft));
    auto seenLorentzian = [&](double keep, int j) {
        double sum = 0.0;
        for (int m = -SPREAD; m <= SPREAD; ++m)
            sum += kernel[size_t(m + SPREAD)] * (1.0 - keep * keep) /
                   (1.0 - 2.0 * keep * cosine[size_t(std::abs(j - m))] + keep * keep);
        return sum;
    };

    // What the fit took from each bin (its parameters' covariance through
    // their columns' spectra), as a share of the noise the fit assumed there:
    // a bin keeps only the rest of its noise, and tells only that much of it.
    std::vector<double> kept(size_t(last) + 1, 1.0);
    if (taken && taken->columns.n_rows == n && taken->covariance.n_rows == taken->columns.n_cols &&
        taken->covariance.n_cols == taken->columns.n_cols && taken->covariance.is_finite() && taken->noise &&
        taken->scale > 0.0) {
        // Only the low bins lose a noticeable share (the columns' spectra fall
        // off above the edges'; a line's own bins are not used).
        const int depleted = std::min(last, int(std::ceil(DEPLETED_RESOLUTIONS * double(nfft) / double(n))));
        arma::cx_mat columns(nfft, taken->columns.n_cols);
        for (arma::uword c = 0; c < taken->columns.n_cols; ++c)
            columns.col(c) = arma::fft(arma::vec(window % taken->columns.col(c)), nfft);
        const arma::mat re = arma::real(columns.rows(0, arma::uword(depleted)));
        const arma::mat im = arma::imag(columns.rows(0, arma::uword(depleted)));
        const arma::mat spreadRe = re * taken->covariance, spreadIm = im * taken->covariance;
        const ColouredNoise& assumed = *taken->noise;
        for (int j = 0; j <= depleted; ++j) {
            double noise = assumed.m_white;
            for (size_t i = 0; i < assumed.m_keep.size(); ++i)
                noise += assumed.m_variance[i] * seenLorentzian(assumed.m_keep[i], j);
            const arma::uword r = arma::uword(j);
            const double took =
                (arma::dot(re.row(r), spreadRe.row(r)) + arma::dot(im.row(r), spreadIm.row(r))) / windowSquares;
            kept[size_t(j)] = std::clamp(1.0 - took / (taken->scale * noise), 0.0, 1.0);
        }
    }

    std::vector<double> keep;
    const double resolution = rate / double(n);
    for (double corner = LOWEST_CORNER_RESOLUTIONS * resolution; corner < HIGHEST_CORNER_SHARE * rate;
         corner *= CORNER_RATIO)
        keep.push_back(std::exp(-2.0 * PI * corner / rate));
    const size_t parts = keep.size() + 1;  // the components and the white floor (last)

    // The bins that tell of the noise, gathered in bands: each band's count,
    // mean power, and the mean of each part's spectrum as the window sees it.
    const double binHz = rate / double(nfft);
    std::vector<double> count, power;
    std::vector<std::vector<double>> shape(parts);
    auto seen = [&](size_t part, int j) { return part + 1 == parts ? 1.0 : seenLorentzian(keep[part], j); };
    const double lowest = taken ? LOWEST_BIN : LOWEST_BIN_UNTAKEN;
    const int first = int(std::ceil(lowest * resolution / binHz));
    const int single = int(std::ceil(SINGLE_BINS * resolution / binHz));
    for (int j = first; j <= last;) {
        const int width = j < single ? 1 : std::max(1, j / BAND_SHARE);
        double m = 0.0, p = 0.0;
        std::vector<double> s(parts, 0.0);
        for (int b = j; b < std::min(last + 1, j + width); ++b) {
            const double hz = double(b) * binHz;
            if (std::any_of(linesHz.begin(), linesHz.end(), [&](double l) { return std::fabs(hz - l) < skipHz; }))
                continue;
            const double weight = kept[size_t(b)];
            if (weight < LEAST_KEPT)
                continue;
            m += weight;
            p += periodogram[size_t(b)];
            for (size_t part = 0; part < parts; ++part)
                s[part] += weight * seen(part, b);
        }
        j += width;
        if (m == 0.0)
            continue;
        count.push_back(m);
        power.push_back(p / m);
        for (size_t part = 0; part < parts; ++part)
            shape[part].push_back(s[part] / m);
    }
    const size_t bands = count.size();
    if (bands < 2 * parts)
        return white(variance);

    // The spectra the fit combines: white noise, flicker (every component
    // alike: 1/f) and a random walk (the lowest component: 1/f^2), each as
    // weights over the parts. Three sizes are all a short record can tell
    // apart; free components would follow its chance wiggles.
    std::vector<std::vector<double>> atoms(ATOMS, std::vector<double>(parts, 0.0));
    atoms[WHITE].back() = 1.0;
    std::fill(atoms[FLICKER].begin(), atoms[FLICKER].end() - 1, 1.0);
    atoms[WALK].front() = 1.0;
    const size_t atomCount = atoms.size();
    std::vector<std::vector<double>> atomShape(atomCount, std::vector<double>(bands, 0.0));
    for (size_t a = 0; a < atomCount; ++a)
        for (size_t part = 0; part < parts; ++part)
            if (atoms[a][part] != 0.0)
                for (size_t b = 0; b < bands; ++b)
                    atomShape[a][b] += atoms[a][part] * shape[part][b];

    // Whittle's likelihood, sum of m (log S + I / S), at its least over sizes
    // of at least 0: Fisher scoring, each step a non-negative least-squares
    // fit of the model to the powers weighted by m / S^2, shortened while it
    // does not lower the likelihood. Bands far above the fitted noise (a line
    // too weak to be found, a burst) are then left out and the fit run again:
    // a smooth spectrum lifted to cover a peak would overstate the noise
    // everywhere around it.
    arma::mat design(bands, atomCount);
    for (size_t a = 0; a < atomCount; ++a)
        for (size_t b = 0; b < bands; ++b)
            design(b, a) = atomShape[a][b];
    const arma::vec powers(power);
    arma::vec counts(count);
    const double floor = NEGLIGIBLE * variance;
    auto modelOf = [&](const arma::vec& v) {
        return arma::vec(arma::max(design * v, arma::vec(bands, arma::fill::value(floor))));
    };
    auto evaluate = [&](const arma::vec& v) {
        const arma::vec model = modelOf(v);
        return arma::accu(counts % (arma::log(model) + powers / model));
    };
    arma::vec weight = nonNegativeLeastSquares(design.each_col() % (arma::sqrt(counts) / powers),
                                               arma::sqrt(counts));
    if (!(arma::accu(design * weight) > 0.0))
        weight.fill(variance / double(atomCount));
    double objective = 0.0;
    for (int pass = 0; pass < OUTLIER_PASSES; ++pass) {
        objective = evaluate(weight);
        for (int iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
            const arma::vec root = arma::sqrt(counts) / modelOf(weight);
            const arma::vec next = nonNegativeLeastSquares(design.each_col() % root, powers % root);
            double step = 1.0, trial = evaluate(next);
            while (!(trial < objective) && step > 1e-3) {
                step /= 2.0;
                trial = evaluate(weight + step * (next - weight));
            }
            if (!(trial < objective))
                break;
            weight += step * (next - weight);
            const double change = objective - trial;
            objective = trial;
            if (change <= CONVERGED * std::fabs(objective))
                break;
        }
        const arma::vec model = modelOf(weight);
        bool removed = false;
        for (size_t b = 0; b < bands; ++b)
            if (counts(b) > 0.0 && powers(b) > model(b) * (1.0 + OUTLIER_SPREAD / std::sqrt(std::max(1.0, count[b])))) {
                counts(b) = 0.0;
                removed = true;
            }
        if (!removed)
            break;
    }

    // How well the record tells the sizes: the inverse of Whittle's Fisher information.
    arma::mat information(atomCount, atomCount, arma::fill::zeros);
    {
        const arma::vec model = modelOf(weight);
        for (size_t b = 0; b < bands; ++b)
            if (counts(b) > 0.0)
                information += counts(b) / (model(b) * model(b)) * (design.row(b).t() * design.row(b));
    }
    arma::mat weightCovariance;
    if (!arma::inv_sympd(weightCovariance, information) || !weightCovariance.is_finite())
        weightCovariance = arma::pinv(information);

    ColouredNoise noise;
    noise.m_allKeep = keep;
    noise.m_weights = weight;
    noise.m_weightCovariance = weightCovariance;
    if (!noise.build())
        return white(variance);
    return noise;
}

bool ColouredNoise::build()
{
    m_keep.clear();
    m_variance.clear();
    // White, flicker (every component alike) and a random walk (the lowest component).
    const double total = m_weights(WHITE) + double(m_allKeep.size()) * m_weights(FLICKER) + m_weights(WALK);
    if (!(total > 0.0) || !std::isfinite(total))
        return false;
    for (size_t part = 0; part < m_allKeep.size(); ++part) {
        const double size = m_weights(FLICKER) + (part == 0 ? m_weights(WALK) : 0.0);
        if (size > NEGLIGIBLE * total) {
            m_keep.push_back(m_allKeep[part]);
            m_variance.push_back(size);
        }
    }
    m_white = std::max(m_weights(WHITE), LEAST_WHITE * total);
    return true;
}

double ColouredNoise::atomError(int atom) const
{
    if (atom < 0 || atom >= atoms() || m_weightCovariance.n_rows != ATOMS)
        return 0.0;
    return std::sqrt(std::max(0.0, m_weightCovariance(arma::uword(atom), arma::uword(atom))));
}

double ColouredNoise::atomCorrelation(int a, int b) const
{
    const double ea = atomError(a), eb = atomError(b);
    if (!(ea > 0.0) || !(eb > 0.0))
        return a == b ? 1.0 : 0.0;
    return m_weightCovariance(arma::uword(a), arma::uword(b)) / (ea * eb);
}

ColouredNoise ColouredNoise::shifted(int atom, double by) const
{
    ColouredNoise noise = *this;
    if (atom < 0 || atom >= atoms())
        return noise;
    noise.m_weights(arma::uword(atom)) = std::max(0.0, m_weights(arma::uword(atom)) + by);
    if (!noise.build())
        return *this;
    return noise;
}

ColouredNoise::Whitener::Whitener(const ColouredNoise& noise, int count, const std::vector<char>& excluded)
    : m_count(std::max(0, count))
    , m_keep(noise.m_keep)
{
    const size_t k = m_keep.size();
    m_gain.assign(size_t(m_count) * k, 0.0);
    m_scale.assign(size_t(m_count), 0.0);
    // The components' covariance, from their stationary one.
    std::vector<double> p(k * k, 0.0), drive(k), row(k);
    for (size_t i = 0; i < k; ++i) {
        p[i * k + i] = noise.m_variance[i];
        drive[i] = noise.m_variance[i] * (1.0 - m_keep[i] * m_keep[i]);
    }
    for (int s = 0; s < m_count; ++s) {
        if (s > 0)
            for (size_t i = 0; i < k; ++i) {
                for (size_t j = 0; j < k; ++j)
                    p[i * k + j] *= m_keep[i] * m_keep[j];
                p[i * k + i] += drive[i];
            }
        if (size_t(s) < excluded.size() && excluded[size_t(s)])
            continue;
        ++m_used;
        double innovation = noise.m_white;
        for (size_t i = 0; i < k; ++i) {
            row[i] = 0.0;
            for (size_t j = 0; j < k; ++j)
                row[i] += p[i * k + j];
            innovation += row[i];
        }
        m_scale[size_t(s)] = 1.0 / std::sqrt(innovation);
        double* gain = m_gain.data() + size_t(s) * k;
        for (size_t i = 0; i < k; ++i)
            gain[i] = row[i] / innovation;
        // P - P 1 1' P / F, kept symmetric.
        for (size_t i = 0; i < k; ++i)
            for (size_t j = i; j < k; ++j)
                p[i * k + j] = p[j * k + i] = p[i * k + j] - row[i] * row[j] / innovation;
    }
}

void ColouredNoise::Whitener::whiten(const double* x, double* out) const
{
    const size_t k = m_keep.size();
    std::vector<double> state(k, 0.0);
    for (int s = 0; s < m_count; ++s) {
        double predicted = 0.0;
        if (s > 0)
            for (size_t i = 0; i < k; ++i)
                state[i] *= m_keep[i];
        for (size_t i = 0; i < k; ++i)
            predicted += state[i];
        const double innovation = x[s] - predicted;
        const double scale = m_scale[size_t(s)];
        out[s] = innovation * scale;
        if (scale == 0.0)
            continue;
        const double* gain = m_gain.data() + size_t(s) * k;
        for (size_t i = 0; i < k; ++i)
            state[i] += gain[i] * innovation;
    }
}

void ColouredNoise::Whitener::whitenColumns(const arma::mat& x, arma::mat& out,
                                            const std::vector<arma::uword>& which) const
{
    // All columns together, sample by sample: the recursions of the columns run side by side.
    const size_t k = m_keep.size();
    const size_t columns = which.size();
    std::vector<double> state(k * columns, 0.0), innovation(columns);
    std::vector<const double*> in(columns);
    std::vector<double*> to(columns);
    for (size_t c = 0; c < columns; ++c) {
        in[c] = x.colptr(which[c]);
        to[c] = out.colptr(which[c]);
    }
    for (int s = 0; s < m_count; ++s) {
        for (size_t c = 0; c < columns; ++c)
            innovation[c] = in[c][s];
        for (size_t i = 0; i < k; ++i) {
            double* st = state.data() + i * columns;
            const double keep = s > 0 ? m_keep[i] : 1.0;
            for (size_t c = 0; c < columns; ++c) {
                st[c] *= keep;
                innovation[c] -= st[c];
            }
        }
        const double scale = m_scale[size_t(s)];
        for (size_t c = 0; c < columns; ++c)
            to[c][s] = innovation[c] * scale;
        if (scale == 0.0)
            continue;
        const double* gain = m_gain.data() + size_t(s) * k;
        for (size_t i = 0; i < k; ++i) {
            double* st = state.data() + i * columns;
            for (size_t c = 0; c < columns; ++c)
                st[c] += gain[i] * innovation[c];
        }
    }
}
