#include "StepResponseAnalysis.h"

#include <armadillo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>

#include "ColouredNoise.h"
#include "GlitchMask.h"
#include "LineSearch.h"
#include "StepResponseFit.h"

namespace {

using Fault = StepResponseResult::Fault;
using Fit = StepResponseFit;

constexpr double PI = 3.14159265358979323846;
// The recorded output may differ this much (of the step) from the bias and bias + step.
constexpr double OUTPUT_TOLERANCE = 0.1;
// Samples beside an edge that may lie between the two output levels.
constexpr int EDGE_GUARD = 2;
// Each edge must stand out of the noise by this many of its standard errors;
// a response that shows by this many (but not that many) would with a larger step.
constexpr double DETECTION_ERRORS = 5.0;
constexpr double SHOWING_ERRORS = 3.0;
// Rise and fall may differ by this many standard errors of their difference.
constexpr double AGREEMENT_ERRORS = 4.5;
// What a record needs: a rate that sees the mains, a record of several of
// its periods, and one of them before the rise.
constexpr double LOWEST_RATE_HZ = 200.0;
constexpr double SHORTEST_RECORD_S = 0.08;
constexpr double LEAST_BEFORE_S = 0.02;
// More samples than a block of the display stream could ever hold.
constexpr size_t MAX_SAMPLES = size_t(1) << 24;
// Below these the fit's numbers are rounding, not noise: relative for
// amplitudes (of the record's own size), in samples for times.
constexpr double AMPLITUDE_PRECISION = 1e-9;
constexpr double TIME_PRECISION_SAMPLES = 1e-3;
// Glitches: before the fit only what lies far off its neighbours and by a
// good part of the record's own span (an edge's bend in a quiet record is not
// one); after it, what lies off the fit.
constexpr double GLITCH_SIGMAS_BEFORE = 10.0;
constexpr double GLITCH_SPAN_SHARE_BEFORE = 0.2;
constexpr double GLITCH_SIGMAS_AFTER = 6.0;
// ... and by this many times what the fit leaves (rms, its largest percent
// aside): in a quiet record the converter's steps are no glitches.
constexpr double GLITCH_RMS_AFTER = 4.0;
// Lines: looked for from this many resolutions up to this share of the
// rate, standing this far above the noise on both sides; at most this many.
constexpr double LOWEST_LINE_RESOLUTIONS = 2.0;
constexpr double HIGHEST_LINE_SHARE = 0.45;
constexpr double LINE_POWER_RATIO = 25.0;
// A harmonic of a line found is looked for where it must be: it may stand
// out less (one place tried, not thousands).
constexpr double HARMONIC_POWER_RATIO = 8.0;
constexpr int HIGHEST_HARMONIC = 10;
constexpr int MAX_LINES = 12;
// A line's frequency moves at most this many resolutions in the fit; the
// noise's spectrum is judged from this many resolutions away from each line
// (closer, what the fit took of it is counted in the noise's estimate).
constexpr double LINE_FREEDOM_RESOLUTIONS = 0.5;
constexpr double LINE_SKIP_RESOLUTIONS = 0.5;
// The response does not follow the model when what the fit leaves after its
// edges exceeds what it leaves before them by more than chance allows (these
// many standard errors), and by more than this share of the step (rms): the
// figures would be the model's, not the plant's. Looked at over three time
// constants after each edge, and at least this long.
constexpr double MISFIT_ERRORS = 4.0;
constexpr double MISFIT_REFUSED = 0.01;
constexpr double MISFIT_SPAN_S = 0.002;
// A suggested step holds this margin over what the errors call for.
constexpr double STEP_MARGIN = 1.3;
// How far above its estimate a figure's error is taken, in standard errors
// of its variance (from what the record tells of its noise).
constexpr double ERROR_ALLOWANCE = 3.0;
// Fits of the record: the first guess's linear parts alone, then twice
// weighted for the noise (and with the lines and glitches) the fit before left.
constexpr int ROUNDS = 3;

const double LN_10_9 = std::log(10.0 / 9.0);
const double LN_9 = std::log(9.0);

struct Edges
{
    int rise = -1;        // first sample past half the rise
    int fall = -1;        // first sample past half the fall
    double riseAt = 0.0;  // where the output passes half the step, in samples
    double fallAt = 0.0;
};

// Between samples k - 1 and k, where x passes `level`.
double passesAt(const std::vector<double>& x, int k, double level)
{
    const double a = x[size_t(k - 1)], b = x[size_t(k)];
    return double(k - 1) + (b != a ? (level - a) / (b - a) : 0.5);
}

Fault findEdges(const std::vector<double>& u, int count, double bias, double step, Edges& edges)
{
    const double half = bias + step / 2.0;
    auto high = [&](int k) { return u[size_t(k)] > half; };
    if (high(0))
        return Fault::StartsHigh;
    int changes = 0;
    for (int k = 1; k < count; ++k) {
        if (high(k) == high(k - 1))
            continue;
        ++changes;
        if (changes == 1)
            edges.rise = k;
        else if (changes == 2)
            edges.fall = k;
    }
    if (changes != 2)
        return Fault::NoCleanEdge;
    const double tolerance = OUTPUT_TOLERANCE * step;
    for (int k = 0; k < count; ++k) {
        if (std::abs(k - edges.rise) <= EDGE_GUARD || std::abs(k - edges.fall) <= EDGE_GUARD)
            continue;
        const double expected = k >= edges.rise && k < edges.fall ? bias + step : bias;
        if (!(std::fabs(u[size_t(k)] - expected) <= tolerance))
            return Fault::OutputOffLevel;
    }
    edges.riseAt = passesAt(u, edges.rise, half);
    edges.fallAt = passesAt(u, edges.fall, half);
    return Fault::None;
}

// Where to start the fit: one first-order response after one delay for both
// edges, on a sloped baseline, by linear least squares at each delay and time
// constant of a coarse grid and then of finer ones around the best (a long
// dead time, a slow plant and a noisy record all start near their answer).
struct FirstGuess
{
    double step = 0.0;   // the response's, signed
    double delay = 0.0;  // samples after the edge
    double tau = 1.0;    // samples
};

class GuessGrid
{
public:
    // Every `stride`-th sample: a guess needs no more.
    GuessGrid(const std::vector<double>& y, int count, const Edges& edges, int stride)
        : m_y(y)
        , m_count(count)
        , m_edges(edges)
        , m_stride(std::max(1, stride))
    {
        for (int k = 0; k < count; k += m_stride) {
            const double x = this->x(k), v = y[size_t(k)];
            m_sums[0] += x;
            m_sums[1] += x * x;
            m_sums[2] += v;
            m_sums[3] += x * v;
            m_yy += v * v;
        }
    }

    // The residual sum of squares with the response after `delay` of time
    // constant `tau` (samples); its size into `step`.
    double sse(double delay, double tau, double& step) const
    {
        const double n = double((m_count + m_stride - 1) / m_stride);
        double t = 0.0, xt = 0.0, tt = 0.0, yt = 0.0;
        const double decay = std::exp(-double(m_stride) / tau);
        // Both edges' responses in one pass from the rise's start on.
        const double riseStart = m_edges.riseAt + delay, fallStart = m_edges.fallAt + delay;
        // The samples taken: multiples of the stride.
        const int first = std::clamp(int(std::ceil(riseStart / m_stride)) * m_stride, 0, m_count);
        const int second = std::clamp(int(std::ceil(fallStart / m_stride)) * m_stride, 0, m_count);
        double riseLeft = std::exp(-(double(first) - riseStart) / tau);
        double fallLeft = std::exp(-(double(second) - fallStart) / tau);
        for (int k = first; k < m_count; k += m_stride) {
            double v = 1.0 - riseLeft;
            riseLeft *= decay;
            if (k >= second) {
                v -= 1.0 - fallLeft;
                fallLeft *= decay;
            }
            const double x = this->x(k);
            t += v;
            xt += x * v;
            tt += v * v;
            yt += m_y[size_t(k)] * v;
        }
        const arma::mat33 gram = {{n, m_sums[0], t}, {m_sums[0], m_sums[1], xt}, {t, xt, tt}};
        const arma::vec3 xy = {m_sums[2], m_sums[3], yt};
        arma::vec c;
        if (!(tt > 0.0) || !arma::solve(c, gram, xy, arma::solve_opts::no_approx) || !c.is_finite())
            return std::numeric_limits<double>::infinity();
        step = c(2);
        // At the least-squares solution the residual sum is y'y - c'X'y.
        return m_yy - arma::dot(c, xy);
    }

private:
    double x(int k) const { return 2.0 * double(k) / double(m_count - 1) - 1.0; }

    const std::vector<double>& m_y;
    int m_count;
    Edges m_edges;
    int m_stride;
    double m_sums[4] = {0.0, 0.0, 0.0, 0.0};
    double m_yy = 0.0;
};

FirstGuess guessEdges(const std::vector<double>& y, int count, const Edges& edges)
{
    FirstGuess guess;
    // The coarse grid on every fourth sample, the finer ones on all.
    const GuessGrid coarse(y, count, edges, 4), grid(y, count, edges, 1);
    const double high = double(edges.fall - edges.rise);
    double best = std::numeric_limits<double>::infinity();
    auto tryOn = [&](const GuessGrid& on, double delay, double tau) {
        if (delay < 0.0 || delay >= high || tau < 0.5)
            return;
        double step = 0.0;
        const double sse = on.sse(delay, tau, step);
        if (sse < best) {
            best = sse;
            guess = {step, delay, tau};
        }
    };
    // Time constants a factor of two apart up to the high phase, delays over it.
    constexpr int DELAYS = 24;
    const double delayStep = high / DELAYS;
    for (double tau = 1.0; tau <= high; tau *= 2.0)
        for (int i = 0; i < DELAYS; ++i)
            tryOn(coarse, i * delayStep, tau);
    best = std::numeric_limits<double>::infinity();
    auto tryAt = [&](double delay, double tau) { tryOn(grid, delay, tau); };
    tryAt(guess.delay, guess.tau);
    // Finer around the best: the delay, the time constant, the delay again.
    const double coarseDelay = guess.delay, coarseTau = guess.tau;
    for (int i = -8; i <= 8; ++i)
        tryAt(coarseDelay + i * delayStep / 8.0, coarseTau);
    const double delay = guess.delay;
    for (int i = -4; i <= 4; ++i)
        tryAt(delay, coarseTau * std::pow(2.0, i / 4.0));
    const double tau = guess.tau;
    for (int i = -8; i <= 8; ++i)
        tryAt(delay + i * delayStep / 64.0, tau);
    return guess;
}

bool allFinite(const std::vector<double>& x, int count)
{
    return std::all_of(x.begin(), x.begin() + count, [](double v) { return std::isfinite(v); });
}

// The rms of the unmarked x but their largest percent.
double trimmedRms(const std::vector<double>& x, const std::vector<char>& marks)
{
    std::vector<double> squares;
    for (size_t k = 0; k < x.size(); ++k)
        if (!marks[k])
            squares.push_back(x[k] * x[k]);
    if (squares.empty())
        return 0.0;
    std::sort(squares.begin(), squares.end());
    const size_t kept = std::max<size_t>(1, size_t(0.99 * double(squares.size())));
    double sum = 0.0;
    for (size_t k = 0; k < kept; ++k)
        sum += squares[k];
    return std::sqrt(sum / double(kept));
}

// From the 1st to the 99th percentile of x.
double robustSpan(std::vector<double> x)
{
    if (x.empty())
        return 0.0;
    const auto at = [&x](double share) {
        const auto it = x.begin() + std::ptrdiff_t(share * double(x.size() - 1));
        std::nth_element(x.begin(), it, x.end());
        return *it;
    };
    return at(0.99) - at(0.01);
}

// The record with its marked samples replaced by a straight line between
// the nearest unmarked ones: for the first guess alone.
std::vector<double> bridged(const std::vector<double>& y, int count, const std::vector<char>& marks)
{
    std::vector<double> out(y.begin(), y.begin() + count);
    int k = 0;
    while (k < count) {
        if (!marks[size_t(k)]) {
            ++k;
            continue;
        }
        int end = k;
        while (end < count && marks[size_t(end)])
            ++end;
        const double before = k > 0 ? out[size_t(k - 1)] : (end < count ? out[size_t(end)] : 0.0);
        const double after = end < count ? out[size_t(end)] : before;
        for (int j = k; j < end; ++j)
            out[size_t(j)] = before + (after - before) * double(j - k + 1) / double(end - k + 1);
        k = end;
    }
    return out;
}

// Gradients of the figures in the fit's parameters.
arma::vec combination(int parameters, std::initializer_list<std::pair<int, double>> terms)
{
    arma::vec g(size_t(parameters), arma::fill::zeros);
    for (const auto& [parameter, weight] : terms)
        g(arma::uword(parameter)) = weight;
    return g;
}

// Lines that what a fit left holds, beyond those already fitted (radians per sample).
std::vector<double> moreLines(const arma::vec& residual, double rate, const std::vector<double>& fitted)
{
    const LineSearch::Periodogram p(residual, rate);
    LineSearch::Search search;
    search.lowestHz = LOWEST_LINE_RESOLUTIONS / p.seconds;
    search.highestHz = HIGHEST_LINE_SHARE * rate;
    search.powerRatio = LINE_POWER_RATIO;
    search.gapResolutions = 2.5;
    search.sideResolutions = 5.0;
    search.followSlope = true;
    search.smallestAmplitude = AMPLITUDE_PRECISION * arma::abs(residual).max();
    std::vector<double> hz;
    for (double w : fitted)
        hz.push_back(w * rate / (2.0 * PI));
    std::vector<double> found = fitted;
    auto add = [&](double peakHz) {
        if (int(found.size()) >= MAX_LINES || LineSearch::nearAny(peakHz, hz, 1.5 / p.seconds))
            return;
        hz.push_back(peakHz);
        found.push_back(2.0 * PI * peakHz / rate);
    };
    for (const LineSearch::Peak& peak : LineSearch::findPeaks(p, search))
        add(peak.hz);
    // The harmonics of each line, where they stand out less.
    LineSearch::Search harmonics = search;
    harmonics.powerRatio = HARMONIC_POWER_RATIO;
    const size_t lines = hz.size();
    for (size_t l = 0; l < lines; ++l)
        for (const LineSearch::Peak& peak : LineSearch::harmonicsOf(p, hz[l], HIGHEST_HARMONIC, harmonics))
            add(peak.hz);
    return found;
}

arma::vec withoutMarked(arma::vec residual, const std::vector<char>& marks)
{
    for (arma::uword k = 0; k < residual.n_elem; ++k)
        if (marks[k])
            residual(k) = 0.0;
    return residual;
}

// The rms of what `residual` holds in the `span` samples after each of
// `starts` beyond what it holds in the `span` before them (each stretch less
// its own straight line, the marked samples left out); 0 when the excess is
// within chance.
double misfitShare(const arma::vec& residual, const std::vector<char>& marks, std::initializer_list<double> starts,
                   int span)
{
    const int count = int(residual.n_elem);
    struct Sum
    {
        double squares = 0.0;
        int samples = 0;
    };
    auto detrended = [&](int from, int to, Sum& sum) {
        from = std::clamp(from, 0, count);
        to = std::clamp(to, from, count);
        double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
        for (int k = from; k < to; ++k)
            if (!marks[size_t(k)]) {
                const double x = k - from, v = residual(arma::uword(k));
                n += 1.0, sx += x, sy += v, sxx += x * x, sxy += x * v;
            }
        const double det = n * sxx - sx * sx;
        if (n < 8.0 || !(det > 0.0))
            return;
        const double slope = (n * sxy - sx * sy) / det, level = (sy - slope * sx) / n;
        for (int k = from; k < to; ++k)
            if (!marks[size_t(k)]) {
                const double e = residual(arma::uword(k)) - level - slope * (k - from);
                sum.squares += e * e;
                ++sum.samples;
            }
    };
    Sum after, before;
    for (double start : starts) {
        const int s = int(std::ceil(start));
        detrended(s, s + span, after);
        detrended(s - span, s, before);
    }
    if (after.samples < 8 || before.samples < 8)
        return 0.0;
    const double a = after.squares / after.samples, b = before.squares / before.samples;
    const double chance = b * std::sqrt(2.0 / after.samples + 2.0 / before.samples);
    return a - b > MISFIT_ERRORS * chance ? std::sqrt(a - b) : 0.0;
}

std::vector<double> inHz(const std::vector<double>& radians, double rate)
{
    std::vector<double> hz;
    for (double w : radians)
        hz.push_back(w * rate / (2.0 * PI));
    return hz;
}

}  // namespace

double stepDeadTimeTolerance(double deadTime)
{
    return std::max(STEP_DEAD_TIME_TOLERANCE_S, STEP_TIME_TOLERANCE * std::fabs(deadTime));
}

double stepSettlingTolerance(double settlingTime)
{
    return std::max(STEP_SETTLING_TOLERANCE_S, STEP_TIME_TOLERANCE * std::fabs(settlingTime));
}

StepResponseResult analyseStepResponse(const std::vector<double>& stimulus, const std::vector<double>& response,
                                       double bias, double step, double sampleRate)
{
    StepResponseResult r;
    r.du = step;
    const size_t available = std::min(stimulus.size(), response.size());
    // Checked in floating point first: a rate of 1e11 holds 8e9 samples in the shortest record.
    if (!(step > 0.0) || !std::isfinite(step) || !(sampleRate >= LOWEST_RATE_HZ) || !std::isfinite(sampleRate) ||
        available > MAX_SAMPLES || !(SHORTEST_RECORD_S * sampleRate <= double(available)))
        return r;
    const int count = int(available);
    if (!std::isfinite(bias) || !allFinite(stimulus, count) || !allFinite(response, count)) {
        r.fault = Fault::NotFinite;
        return r;
    }

    Edges edges;
    r.fault = findEdges(stimulus, count, bias, step, edges);
    if (!r.valid())
        return r;
    const int before = int(std::lround(LEAST_BEFORE_S * sampleRate));
    if (edges.rise - before < 0) {
        r.fault = Fault::TooLittleBefore;
        return r;
    }
    if (edges.fall - edges.rise < 3) {
        r.fault = Fault::NoCleanEdge;
        return r;
    }

    // Glitches far off their neighbours, then the first guess without them.
    std::vector<char> marks;
    const std::vector<double> y(response.begin(), response.begin() + count);
    GlitchMask::mark(y, GLITCH_SIGMAS_BEFORE, GLITCH_SPAN_SHARE_BEFORE * robustSpan(y), marks);
    const std::vector<double> clean = bridged(y, count, marks);
    const FirstGuess guess = guessEdges(clean, count, edges);
    if (!(std::fabs(guess.step) > 0.0)) {
        r.fault = Fault::NoResponse;
        return r;
    }

    Fit::Setup setup;
    setup.count = count;
    // Nothing answers before its edge; the rise answers before the fall.
    setup.riseEarliest = edges.riseAt;
    setup.riseLatest = double(edges.fall);
    setup.fallEarliest = edges.fallAt;
    setup.fallLatest = double(count - 1);
    Fit::Edge rise{guess.step, edges.riseAt + guess.delay, guess.tau};
    Fit::Edge fall{-guess.step, edges.fallAt + guess.delay, guess.tau};

    // In rounds: the first guess's linear parts alone; then the whole model
    // with the lines and glitches that what the round before left shows,
    // weighted for the noise it shows; the errors at last under the noise
    // that the last fit itself leaves.
    double scale = 0.0;
    for (int k = 0; k < count; ++k)
        scale = std::max(scale, std::fabs(y[size_t(k)]));
    ColouredNoise noise = ColouredNoise::white(1.0);
    std::vector<double> lines;
    const double skipHz = LINE_SKIP_RESOLUTIONS * sampleRate / double(count);
    std::unique_ptr<Fit> fit;
    for (int round = 0; round < ROUNDS; ++round) {
        setup.excluded = marks;
        setup.lineRadians = lines;
        // At first the guess alone: under the white noise assumed then, a slow
        // wander would pull the edges anywhere.
        setup.linearOnly = round == 0;
        // The lines' frequencies are refined in the last fit alone, from where the search put them.
        setup.lineFreedom = round == ROUNDS - 1 ? LINE_FREEDOM_RESOLUTIONS * 2.0 * PI / double(count) : 0.0;
        fit = std::make_unique<Fit>(y, setup, rise, fall, noise);
        if (!fit->converged())
            break;
        rise = fit->rise();
        fall = fit->fall();
        for (int l = 0; l < fit->lines(); ++l)
            lines[size_t(l)] = fit->lineRadians(l);
        const bool last = round == ROUNDS - 1;
        const arma::vec left = fit->residual();
        if (!last) {
            std::vector<double> leftOver(left.begin(), left.end());
            GlitchMask::mark(leftOver, GLITCH_SIGMAS_AFTER, GLITCH_RMS_AFTER * trimmedRms(leftOver, marks), marks);
        }
        const arma::vec clean = withoutMarked(left, marks);
        if (!last)
            lines = moreLines(clean, sampleRate, lines);
        const ColouredNoise assumed = noise;
        const ColouredNoise::Taken taken{fit->takenColumns(), fit->takenCovariance(), &assumed,
                                         fit->noiseScale() * fit->noiseScale()};
        noise = ColouredNoise::fromResidual(clean, sampleRate, inHz(lines, sampleRate), skipHz,
                                            round == 0 ? nullptr : &taken);
        // The errors under the noise the last fit itself leaves.
        if (last)
            fit->reweigh(noise);
    }
    if (!fit || !fit->converged()) {
        r.fault = Fault::NoResponse;
        return r;
    }
    r.linesHz = inHz(lines, sampleRate);
    r.glitchSamples = int(std::count(marks.begin(), marks.end(), char(1)));

    const int parameters = fit->parameters();
    auto vec = [parameters](std::initializer_list<std::pair<int, double>> terms) {
        return combination(parameters, terms);
    };
    // The rounding floor: errors never count as smaller than the numbers can hold.
    const double amplitudeFloor = AMPLITUDE_PRECISION * scale;
    auto amplitudeError = [&](const arma::vec& g) { return std::max(fit->standardError(g), amplitudeFloor); };
    auto timeError = [&](const arma::vec& g) { return std::max(fit->standardError(g), TIME_PRECISION_SAMPLES); };

    // The figures are of the response that rises with the output.
    r.inverted = rise.amplitude < 0.0;
    const double sign = r.inverted ? -1.0 : 1.0;
    const double riseStep = sign * rise.amplitude, fallStep = -sign * fall.amplitude;
    const double riseError = amplitudeError(vec({{Fit::RiseAmplitude, 1.0}}));
    const double fallError = amplitudeError(vec({{Fit::FallAmplitude, 1.0}}));
    if (!(riseStep > DETECTION_ERRORS * riseError) || !(fallStep > DETECTION_ERRORS * fallError)) {
        r.fault = Fault::NoResponse;
        r.stepError = std::min(riseError, fallError) / std::sqrt(2.0);
        const double seen = (riseStep + fallStep) / 2.0;
        // A response that shows, but too weakly: a larger step would lift it
        // out of the noise. Where none shows, none is promised.
        if (seen > SHOWING_ERRORS * r.stepError && std::isfinite(r.stepError))
            r.largerStep = step * STEP_MARGIN * DETECTION_ERRORS * r.stepError / seen;
        return r;
    }
    if (!(rise.tau >= 1.0) || !(fall.tau >= 1.0)) {
        r.fault = Fault::TooFast;
        return r;
    }

    // Averages of the two edges, in samples and response units.
    const double riseDelay = rise.start - edges.riseAt, fallDelay = fall.start - edges.fallAt;
    const double delay = (riseDelay + fallDelay) / 2.0;
    const double tau = (rise.tau + fall.tau) / 2.0;
    r.dy = (riseStep + fallStep) / 2.0;
    r.lo = sign * fit->levelOver(edges.rise - before, edges.rise);
    r.hi = r.lo + r.dy;
    r.gain = r.dy / step;
    r.delay = delay / sampleRate;
    r.timeConstant = tau / sampleRate;
    r.deadTime = r.delay + r.timeConstant * LN_10_9;
    r.settlingTime = r.timeConstant * LN_9;
    r.edgeTime = edges.riseAt / sampleRate;
    r.fallTime = edges.fallAt / sampleRate;
    r.time10 = r.edgeTime + r.deadTime;
    r.time90 = r.time10 + r.settlingTime;

    const double half = sign / 2.0;
    const arma::vec gainGradient = vec({{Fit::RiseAmplitude, half}, {Fit::FallAmplitude, -half}}) / step;
    const arma::vec deadGradient = vec({{Fit::RiseStart, 0.5},
                                        {Fit::FallStart, 0.5},
                                        {Fit::RiseTau, 0.5 * LN_10_9},
                                        {Fit::FallTau, 0.5 * LN_10_9}}) /
                                   sampleRate;
    const arma::vec settlingGradient = vec({{Fit::RiseTau, 0.5 * LN_9}, {Fit::FallTau, 0.5 * LN_9}}) / sampleRate;
    auto errorsOf = [&](const Fit& f) {
        return std::array<double, 3>{std::max(f.standardError(gainGradient), amplitudeFloor / step),
                                     std::max(f.standardError(deadGradient), TIME_PRECISION_SAMPLES / sampleRate),
                                     std::max(f.standardError(settlingGradient), TIME_PRECISION_SAMPLES / sampleRate)};
    };
    const std::array<double, 3> errors = errorsOf(*fit);
    r.gainError = errors[0];
    r.deadTimeError = errors[1];
    r.settlingTimeError = errors[2];
    if (!std::isfinite(r.gainError) || !std::isfinite(r.deadTimeError) || !std::isfinite(r.settlingTimeError)) {
        r.fault = Fault::TooSlow;
        return r;
    }
    // The errors are only as good as what the record told of its noise: each
    // atom of the noise moved by its own standard error shows how much they
    // may be off; a figure is judged by its error at the most the record leaves
    // possible (ERROR_ALLOWANCE standard errors of its variance above).
    {
        std::array<std::array<double, 3>, ColouredNoise::ATOMS> change{};
        for (int a = 0; a < noise.atoms(); ++a) {
            Fit shifted = *fit;
            shifted.reweigh(noise.shifted(a, noise.atomError(a)));
            const std::array<double, 3> moved = shifted.converged() ? errorsOf(shifted) : errors;
            for (int i = 0; i < 3; ++i)
                change[size_t(a)][size_t(i)] = moved[size_t(i)] * moved[size_t(i)] - errors[size_t(i)] * errors[size_t(i)];
        }
        double* const bounds[3] = {&r.gainErrorBound, &r.deadTimeErrorBound, &r.settlingTimeErrorBound};
        for (int i = 0; i < 3; ++i) {
            double spread = 0.0;
            for (int a = 0; a < noise.atoms(); ++a)
                for (int b = 0; b < noise.atoms(); ++b)
                    spread += change[size_t(a)][size_t(i)] * noise.atomCorrelation(a, b) * change[size_t(b)][size_t(i)];
            *bounds[i] = std::sqrt(errors[size_t(i)] * errors[size_t(i)] + ERROR_ALLOWANCE * std::sqrt(std::max(0.0, spread)));
        }
    }

    // Does the model hold? What it leaves just after each edge against what
    // it leaves just before.
    r.misfit = misfitShare(fit->residual(), marks, {rise.start, fall.start},
                           int(std::ceil(std::max(3.0 * tau, MISFIT_SPAN_S * sampleRate)))) /
               r.dy;
    if (r.misfit > MISFIT_REFUSED) {
        r.fault = Fault::NotFirstOrder;
        return r;
    }

    // One plant answers both edges: the same step, time constant and delay,
    // within what the noise allows.
    if (!(std::fabs(riseStep - fallStep) <=
          AGREEMENT_ERRORS * amplitudeError(vec({{Fit::RiseAmplitude, sign}, {Fit::FallAmplitude, sign}}))) ||
        !(std::fabs(rise.tau - fall.tau) <= AGREEMENT_ERRORS * timeError(vec({{Fit::RiseTau, 1.0}, {Fit::FallTau, -1.0}}))) ||
        !(std::fabs(riseDelay - fallDelay) <=
          AGREEMENT_ERRORS * timeError(vec({{Fit::RiseStart, 1.0}, {Fit::FallStart, -1.0}})))) {
        r.fault = Fault::EdgesDisagree;
        return r;
    }

    // How far the noise leaves each figure from its tolerance; the errors
    // shrink with the step while the model holds.
    const double shortfall =
        std::max({STEP_CONFIDENCE * r.gainErrorBound / (STEP_GAIN_TOLERANCE * r.gain),
                  STEP_CONFIDENCE * r.deadTimeErrorBound / stepDeadTimeTolerance(r.deadTime),
                  STEP_CONFIDENCE * r.settlingTimeErrorBound / stepSettlingTolerance(r.settlingTime)});
    if (!(shortfall <= 1.0)) {
        r.fault = Fault::Imprecise;
        // A larger step lowers the noise's share, not the model's.
        if (r.misfit == 0.0)
            r.largerStep = step * STEP_MARGIN * shortfall;
        return r;
    }
    r.fault = Fault::None;
    return r;
}
