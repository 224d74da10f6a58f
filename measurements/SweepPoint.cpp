#include "SweepPoint.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace SweepPoint {

namespace {

QString hz(double value) { return QString::number(value, 'f', value < 10.0 ? 3 : 2); }

QString tr(const char* text) { return QCoreApplication::translate("SweepPoint", text); }

struct Threat
{
    LockInFit::Line line;
    double share;  // of the response; infinite when its size is not known
};

// The chance that a chi-square of even `dof` degrees of freedom, divided by
// `dof` and by an independent chi-square of `noiseDof` divided by `noiseDof`,
// exceeds x / dof (the F distribution); noiseDof 0: by 1.
double chiSquareTail(double x, int dof, double noiseDof)
{
    double term = 1.0, sum = 1.0;
    if (!(noiseDof > 0.0)) {
        for (int i = 1; i < dof / 2; ++i) {
            term *= 0.5 * x / i;
            sum += term;
        }
        return std::exp(-0.5 * x) * sum;
    }
    const double y = noiseDof / (noiseDof + x);
    for (int i = 1; i < dof / 2; ++i) {
        term *= (0.5 * noiseDof + i - 1.0) / i * (1.0 - y);
        sum += term;
    }
    return std::pow(y, 0.5 * noiseDof) * sum;
}

// Where the excitation and a line appear at this rate, and how far apart.
double apartHz(const LockInFit::Line& line, double excitationHz, double rateHz)
{
    return std::fabs(LockInFit::aliasHz(line.hz, rateHz) - LockInFit::aliasHz(excitationHz, rateHz));
}

}  // namespace

double negligibleLineShare()
{
    const double byMagnitude = std::pow(10.0, MAX_ERROR_DB / ERROR_COVERAGE / 20.0) - 1.0;
    const double byPhase = std::sin(MAX_ERROR_DEGREES / ERROR_COVERAGE * 3.141592653589793 / 180.0);
    return std::min(byMagnitude, byPhase);
}

double partsLimit(int dof, double noiseDof)
{
    dof = std::max(2, dof + dof % 2);
    double lo = 0.0, hi = 10.0;
    while (chiSquareTail(hi, dof, noiseDof) > PARTS_FALSE_ALARM && hi < 1e12)
        hi *= 2.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (chiSquareTail(mid, dof, noiseDof) > PARTS_FALSE_ALARM ? lo : hi) = mid;
    }
    return hi;
}

void Lines::merge(const std::vector<LockInFit::Family>& fitted, size_t given, double atS)
{
    for (size_t i = 0; i < fitted.size(); ++i) {
        const LockInFit::Family& f = fitted[i];
        Tracked* tracked = i < given && i < m_tracked.size() ? &m_tracked[i] : nullptr;
        if (!tracked) {
            // A family first seen here; the same one found again joins what is known of it.
            for (Tracked& t : m_tracked)
                if (std::fabs(t.family.hz - f.hz) < 3.0 * std::hypot(t.family.hzError, f.hzError) + wanderHz(atS))
                    tracked = &t;
        }
        if (!tracked) {
            m_tracked.push_back({f, {}});
            if (f.refined)
                m_tracked.back().measured.push_back({atS, f.hz, f.hzError});
            continue;
        }
        // Known, not measured here: only the sizes are news.
        // Every line's size as last seen; a size not known keeps the one known before.
        for (const LockInFit::Family::Member& m : f.members) {
            auto same = std::find_if(tracked->family.members.begin(), tracked->family.members.end(),
                                     [&](const LockInFit::Family::Member& t) { return t.harmonic == m.harmonic; });
            if (same == tracked->family.members.end())
                tracked->family.members.push_back(m);
            else if (m.amplitudeKnown || !same->amplitudeKnown)
                *same = m;
        }
        if (f.refined) {
            // What was known, moved on by how far it may have wandered since,
            // weighed against the new measurement by their errors.
            LockInFit::Family& known = tracked->family;
            double priorVariance = HUGE_VAL;
            if (!tracked->measured.empty()) {
                const double wander = wanderHz(std::fabs(atS - tracked->measured.back().atS));
                priorVariance = known.hzError * known.hzError + wander * wander;
            }
            const double variance = f.hzError * f.hzError;
            if (std::isfinite(priorVariance) && priorVariance > 0.0 && variance > 0.0) {
                const double weight = priorVariance / (priorVariance + variance);
                known.hz += weight * (f.hz - known.hz);
                known.hzError = std::sqrt(priorVariance * variance / (priorVariance + variance));
            } else {
                known.hz = f.hz;
                known.hzError = f.hzError;
            }
            tracked->measured.push_back({atS, f.hz, f.hzError});
        }
    }
}

double Lines::wanderHz(double seconds) const
{
    // A random walk: the squared change between measurements, less what their
    // own errors account for, per second between them.
    double change = 0.0, time = 0.0;
    for (const Tracked& t : m_tracked)
        for (size_t k = 1; k < t.measured.size(); ++k) {
            const Measured& a = t.measured[k - 1];
            const Measured& b = t.measured[k];
            const double dt = std::fabs(b.atS - a.atS);
            if (!(dt > 0.0))
                continue;
            change += (b.hz - a.hz) * (b.hz - a.hz) - a.error * a.error - b.error * b.error;
            time += dt;
        }
    const double rate = time > 0.0 ? std::max(LEAST_WANDER_HZ2_PER_S, change / time) : LEAST_WANDER_HZ2_PER_S;
    return std::sqrt(rate * std::max(0.0, seconds));
}

std::vector<LockInFit::Family> Lines::at(double atS) const
{
    std::vector<LockInFit::Family> out;
    for (const Tracked& t : m_tracked) {
        LockInFit::Family f = t.family;
        f.refined = false;
        if (!t.measured.empty()) {
            const double since = std::fabs(atS - t.measured.back().atS);
            f.hzError = std::hypot(f.hzError, wanderHz(since));
        }
        out.push_back(f);
    }
    return out;
}

Assessment assess(const LockInFit::Fit& fit, double excitationHz, const std::optional<LongerRecord>& longer)
{
    Assessment a;
    if (!fit.ok) {
        a.reason = tr("the record does not determine the response (no generator reference in it, or a degenerate "
                      "record)");
        return a;
    }
    const double response = fit.responseAmplitude();
    const double negligible = negligibleLineShare();

    // How the parts scatter is a second measure of the noise at the
    // excitation, pooled with the first by their degrees of freedom; parts
    // further apart than noise allows show what the errors leave out (a line's
    // change across the record, say), which their scatter alone then measures.
    double widen = 1.0;
    bool changed = false;
    if (fit.parts >= 2 && fit.partsDof > 0) {
        changed = fit.partsChi2 > partsLimit(fit.partsDof, fit.noiseDof) && fit.partsSpread > negligible;
        const double pooled = changed || !(fit.noiseDof > 0.0)
                                  ? fit.partsChi2 / fit.partsDof
                                  : (fit.noiseDof + fit.partsChi2) / (fit.noiseDof + fit.partsDof);
        widen = std::max(1.0, std::sqrt(pooled));
    }
    const double statisticalDb = ERROR_COVERAGE * widen * fit.magnitudeErrorDb();
    const double statisticalDegrees = ERROR_COVERAGE * widen * fit.phaseErrorDegrees();

    // Lines the record could not tell from the response: each moves it by at
    // most its share of it, which the errors take in where that leaves them
    // within the limits. Those that matter by their size are threats.
    std::vector<Threat> threats;
    double bias = 0.0;
    for (const LockInFit::Line& line : fit.unresolved) {
        const double share = line.amplitudeKnown && response > 0.0 ? line.amplitude / response : HUGE_VAL;
        bias += share;
        if (share > negligible)
            threats.push_back({line, share});
    }
    const double biasDb = bias < 1.0 ? 20.0 * std::log10(1.0 + bias) : HUGE_VAL;
    const double biasDegrees = bias < 1.0 ? std::asin(bias) * 180.0 / 3.141592653589793 : HUGE_VAL;
    const bool biasFits =
        statisticalDb + biasDb <= MAX_ERROR_DB && statisticalDegrees + biasDegrees <= MAX_ERROR_DEGREES;
    if (!threats.empty() && !biasFits) {
        const Threat& worst = *std::max_element(threats.begin(), threats.end(),
                                                [](const Threat& x, const Threat& y) { return x.share < y.share; });
        const double nearHz = apartHz(worst.line, excitationHz, fit.rateHz);
        bool separable = longer.has_value() && longer->seconds > fit.durationS;
        for (const Threat& t : threats) {
            if (!separable)
                break;
            const double expected = apartHz(t.line, excitationHz, longer->rateHz);
            const double spread = std::hypot(t.line.hzError, t.line.harmonic * longer->wanderHz);
            separable = (expected - spread) * longer->seconds >= LONGER_RECORD_RESOLUTIONS;
        }
        if (separable) {
            a.verdict = Verdict::NeedsLongerRecord;
            a.reason = tr("a disturbance line at %1 Hz lies %2 Hz from it").arg(hz(worst.line.hz), hz(nearHz));
            return a;
        }
        const QString size = std::isfinite(worst.share)
                                 ? tr(" (%1 % of the response)").arg(QString::number(100.0 * worst.share, 'f', 0))
                                 : QString();
        // Named by the longest record the sweep could take here.
        const double seconds = std::max(longer ? longer->seconds : 0.0, fit.durationS);
        const double resolution = LockInFit::resolutionHz(seconds) * LONGER_RECORD_RESOLUTIONS;
        const QString record = QString::number(seconds, 'f', 1);
        if (nearHz < resolution)
            a.reason = tr("a disturbance line at %1 Hz%2 lies %3 Hz from the excitation, closer than a record of %4 s "
                          "can tell apart (%5 Hz); a frequency further from the line would be measured")
                           .arg(hz(worst.line.hz), size, hz(nearHz), record, hz(resolution));
        else
            a.reason = tr("a disturbance line at %1 Hz%2 lies %3 Hz from the excitation, but may wander closer than "
                          "a record of %4 s can tell apart (%5 Hz) while it is taken; a frequency further from the "
                          "line would be measured")
                           .arg(hz(worst.line.hz), size, hz(nearHz), record, hz(resolution));
        return a;
    }

    // A fit whose parts stand apart by far more than its errors is no model of the record.
    if (changed && widen > MAX_WIDENING) {
        a.reason = tr("the response changed during the record: its parts differ by up to %1 % of it, %2 times "
                      "what the noise allows")
                       .arg(QString::number(100.0 * fit.partsSpread, 'f', 1), QString::number(widen, 'f', 1));
        return a;
    }
    a.errorDb = statisticalDb + (std::isfinite(biasDb) ? biasDb : 0.0);
    a.errorDegrees = statisticalDegrees + (std::isfinite(biasDegrees) ? biasDegrees : 0.0);
    if (!std::isfinite(a.errorDb) || !std::isfinite(a.errorDegrees)) {
        a.reason = tr("the measured position does not follow the output");
        return a;
    }
    if (!(a.errorDb <= MAX_ERROR_DB && a.errorDegrees <= MAX_ERROR_DEGREES)) {
        const QString errors = tr("\u00b1%1 dB, \u00b1%2\u00b0 (three standard errors)")
                                   .arg(QString::number(a.errorDb, 'f', 2), QString::number(a.errorDegrees, 'f', 1));
        a.reason = changed ? tr("the response changed during the record: its parts differ by up to %1 % of it, "
                                "more than the noise allows, which leaves it uncertain by %2")
                                 .arg(QString::number(100.0 * fit.partsSpread, 'f', 1), errors)
                           : tr("the response stands too little above the noise: %1; a larger amplitude would "
                                "help")
                                 .arg(errors);
        return a;
    }
    a.verdict = Verdict::Measured;
    return a;
}

}  // namespace SweepPoint
