// The sweep's least-squares demodulation on records made here: the response
// recovered beside disturbance lines, drift and noise, a wandering mains with
// its harmonics and glitches; lines it cannot tell from the response named,
// and none found where the excitation is; its own errors held against the
// scatter they claim; a change across the record seen; records it cannot use
// refused.
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "FrequencyResponse.h"
#include "LockInFit.h"
#include "SweepPoint.h"
#include "support/SyntheticSweepRecord.h"

namespace {

constexpr double PI = 3.14159265358979323846;

struct Disturbance
{
    double hz;
    double amplitude;
    double phase;
};

// One record as the display delivers it: the position's response to the
// generator (amplitude, phase against its sine), lines, a drift and noise, with
// the generator's sine and cosine as single-precision reference words.
struct Record
{
    double rate = 10000.0;
    int count = 3583;
    double excitationHz = 40.0;
    double amplitude = 1.0;
    double phaseDeg = -35.0;
    double noise = 0.2;
    std::vector<Disturbance> lines;
    double ramp = 0.0;  // change over the record
    double bend = 0.0;  // quadratic, at the ends
    uint64_t seed = 1;

    arma::vec signal, refA, refB;

    Record& make()
    {
        std::mt19937_64 random(seed);
        std::normal_distribution<double> normal;
        std::uniform_real_distribution<double> uniform(0.0, 2.0 * PI);
        const double start = uniform(random);
        signal.set_size(arma::uword(count));
        refA.set_size(arma::uword(count));
        refB.set_size(arma::uword(count));
        const double phase = phaseDeg * PI / 180.0;
        for (int k = 0; k < count; ++k) {
            const double t = k / rate;
            const double theta = start + 2.0 * PI * excitationHz * t;
            const double tau = 2.0 * k / (count - 1) - 1.0;
            double y = amplitude * std::sin(theta + phase) + noise * normal(random) + 0.5 * ramp * tau + bend * tau * tau;
            for (const Disturbance& d : lines)
                y += d.amplitude * std::sin(2.0 * PI * d.hz * t + d.phase);
            signal[arma::uword(k)] = y;
            refA[arma::uword(k)] = double(float(std::sin(theta)));
            refB[arma::uword(k)] = double(float(std::cos(theta)));
        }
        return *this;
    }

    double seconds() const { return count / rate; }
    double trueInPhase() const { return amplitude * std::cos(phaseDeg * PI / 180.0); }
    double trueQuadrature() const { return amplitude * std::sin(phaseDeg * PI / 180.0); }

    LockInFit::Fit fit(LockInFit::Settings settings = LockInFit::Settings()) const
    {
        settings.excitationHz = excitationHz;
        return LockInFit::fit(signal, &refA, &refB, rate, settings);
    }
};

// How many of its own standard errors the fit is from the truth, the worse of the two parts.
double worstZ(const Record& r, const LockInFit::Fit& f)
{
    return qMax(qAbs(f.inPhase - r.trueInPhase()) / std::sqrt(f.varInPhase),
                qAbs(f.quadrature - r.trueQuadrature()) / std::sqrt(f.varQuadrature));
}

}  // namespace

class TestLockInFit : public QObject
{
    Q_OBJECT

private slots:
    // The response beside what real records hold besides it; a line the record
    // resolves is fitted with it, and found without being told.
    void responseBesideDisturbances_data()
    {
        QTest::addColumn<double>("excitationHz");
        QTest::addColumn<double>("lineHz");       // 0: none
        QTest::addColumn<double>("lineAmplitude");
        QTest::addColumn<double>("ramp");
        QTest::addColumn<double>("bend");
        const double resolution = 10000.0 / 3583.0;
        QTest::newRow("response alone") << 40.0 << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("line 3.7 resolutions away (39.8 Hz beside 50 Hz)") << 39.81 << 50.0 << 0.4 << 0.0 << 0.0;
        QTest::newRow("line 1.5 resolutions away") << 50.0 - 1.5 * resolution << 50.0 << 0.4 << 0.0 << 0.0;
        QTest::newRow("strong line 20 resolutions away") << 44.0 << 44.0 + 20 * resolution << 2.0 << 0.0 << 0.0;
        QTest::newRow("drift ten times the response") << 12.6 << 0.0 << 0.0 << 10.0 << 3.0;
        QTest::newRow("drift and a line") << 25.1 << 50.0 << 0.4 << 5.0 << -2.0;
    }
    void responseBesideDisturbances()
    {
        QFETCH(double, excitationHz);
        QFETCH(double, lineHz);
        QFETCH(double, lineAmplitude);
        QFETCH(double, ramp);
        QFETCH(double, bend);
        for (uint64_t seed = 1; seed <= 20; ++seed) {
            Record r;
            r.excitationHz = excitationHz;
            r.seed = seed;
            r.ramp = ramp;
            r.bend = bend;
            if (lineHz > 0.0)
                r.lines.push_back({lineHz, lineAmplitude, 0.3 * double(seed)});
            const LockInFit::Fit f = r.make().fit();
            QVERIFY(f.ok);
            QVERIFY2(worstZ(r, f) < 4.5, qPrintable(QString("seed %1: %2 standard errors off").arg(seed).arg(worstZ(r, f))));
            // Within a fifth of a percent: the noise of 0.2 over 3583 samples.
            QVERIFY(qAbs(f.responseAmplitude() - r.amplitude) < 0.02);
            QVERIFY(f.unresolved.empty());
            if (lineHz > 0.0) {
                const std::vector<LockInFit::Line> lines = f.lines();
                QVERIFY(!lines.empty());
                QVERIFY2(qAbs(lines.front().hz - lineHz) < 0.1, qPrintable(QString::number(lines.front().hz)));
                QVERIFY(qAbs(lines.front().amplitude - lineAmplitude) < 0.1 * lineAmplitude);
            }
        }
    }

    // Magnitude and phase against the generator's sine, over whole periods and
    // over windows that end inside one: in phase reads 0 degrees, a response in
    // quadrature with Q > 0 reads +90.
    void phaseAgainstTheGeneratorsSine_data()
    {
        QTest::addColumn<double>("excitationHz");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("phaseDeg");
        QTest::newRow("in phase, whole periods") << 10000.0 / 3583.0 * 10.0 << 10000.0 << 0.0;
        QTest::newRow("quadrature, whole periods") << 10000.0 / 3583.0 * 10.0 << 10000.0 << 90.0;
        QTest::newRow("lag, 1.79 periods (1 Hz at 2 kHz)") << 1.0 << 2000.0 << -35.0;
        QTest::newRow("lag, 3.58 periods (10 Hz at 10 kHz)") << 10.0 << 10000.0 << -22.2;
        QTest::newRow("deep lag, 3.72 periods") << 10.4 << 10000.0 << -160.0;
        QTest::newRow("358 periods (1 kHz)") << 1000.0 << 10000.0 << 117.0;
    }
    void phaseAgainstTheGeneratorsSine()
    {
        QFETCH(double, excitationHz);
        QFETCH(double, rate);
        QFETCH(double, phaseDeg);
        Record r;
        r.rate = rate;
        r.excitationHz = excitationHz;
        r.phaseDeg = phaseDeg;
        r.amplitude = 0.3;
        r.noise = 0.0;
        r.ramp = 4.7;
        const LockInFit::Fit f = r.make().fit();
        QVERIFY(f.ok);
        QVERIFY2(qAbs(f.responseAmplitude() - 0.3) < 1e-5, qPrintable(QString::number(f.responseAmplitude(), 'g', 10)));
        const double phase = std::atan2(f.quadrature, f.inPhase) * 180.0 / PI;
        QVERIFY2(qAbs(phase - phaseDeg) < 0.01, qPrintable(QString::number(phase, 'g', 10)));
    }

    // The errors the fit states are the scatter its results have.
    void errorsMatchTheScatter_data()
    {
        QTest::addColumn<double>("excitationHz");
        QTest::addColumn<double>("rate");
        QTest::newRow("40 Hz at 10 kHz") << 40.0 << 10000.0;
        QTest::newRow("63 Hz beside a line") << 63.1 << 10000.0;
        QTest::newRow("3 Hz at 2 kHz") << 3.0 << 2000.0;
    }
    void errorsMatchTheScatter()
    {
        QFETCH(double, excitationHz);
        QFETCH(double, rate);
        const int runs = 200;
        double sumSquares = 0.0;
        int beyond3 = 0;
        for (int seed = 1; seed <= runs; ++seed) {
            Record r;
            r.rate = rate;
            r.excitationHz = excitationHz;
            r.seed = uint64_t(seed) + 1000;
            r.lines.push_back({50.0, 0.4, 0.01 * seed});
            const LockInFit::Fit f = r.make().fit();
            QVERIFY(f.ok);
            const double z = (f.inPhase - r.trueInPhase()) / std::sqrt(f.varInPhase);
            sumSquares += z * z;
            beyond3 += qAbs(z) > 3.0 ? 1 : 0;
        }
        const double spread = std::sqrt(sumSquares / runs);
        QVERIFY2(spread > 0.8 && spread < 1.25, qPrintable(QString("scatter %1 of the stated error").arg(spread)));
        QVERIFY2(beyond3 <= runs / 50, qPrintable(QString("%1 of %2 beyond three errors").arg(beyond3).arg(runs)));
    }

    // Known lines the record cannot tell from the response are named, not fitted.
    void knownLinesTooClose_data()
    {
        QTest::addColumn<double>("distanceHz");
        QTest::addColumn<bool>("resolved");
        QTest::newRow("on the excitation") << 0.0 << false;
        QTest::newRow("a fifth of a resolution away") << 0.56 << false;
        QTest::newRow("a third of a resolution away") << 0.93 << true;
        QTest::newRow("1.2 resolutions away") << 3.35 << true;
    }
    void knownLinesTooClose()
    {
        QFETCH(double, distanceHz);
        QFETCH(bool, resolved);
        Record r;
        r.excitationHz = 50.0 + distanceHz;
        r.lines.push_back({50.0, 0.4, 1.0});
        r.make();
        LockInFit::Settings settings;
        settings.knownFamilies = LockInFit::groupLines({{50.0, 0.4, 0.001, true}}, 0.0);
        const LockInFit::Fit f = r.fit(settings);
        QVERIFY(f.ok);
        QCOMPARE(f.unresolved.size(), size_t(resolved ? 0 : 1));
        if (!resolved) {
            QCOMPARE(f.unresolved.front().hz, 50.0);
            QCOMPARE(f.unresolved.front().amplitude, 0.4);
            // Named, not measured here: its frequency stays as it came.
            QVERIFY(!f.families.front().refined);
        } else {
            QVERIFY(worstZ(r, f) < 4.5);
        }
    }

    // A steady record's parts agree within their errors; a response that
    // changes across the record, or a line beside the excitation that the fit
    // was not told of, sets them apart.
    void changeAcrossTheRecord()
    {
        int falseAlarms = 0;
        for (uint64_t seed = 1; seed <= 200; ++seed) {
            Record steady;
            steady.count = 9000;
            steady.excitationHz = 50.12;
            steady.seed = seed;
            steady.ramp = 2.0;
            LockInFit::Settings settings;
            settings.parts = 4;
            const LockInFit::Fit f = steady.make().fit(settings);
            QVERIFY(f.ok);
            QCOMPARE(f.parts, 4);
            QCOMPARE(f.partsDof, 6);
            falseAlarms += f.partsChi2 > SweepPoint::partsLimit(f.partsDof, f.noiseDof) ? 1 : 0;
        }
        QVERIFY2(falseAlarms <= 2, qPrintable(QString("%1 of 200 steady records changed").arg(falseAlarms)));

        for (double distanceHz : {0.5, 1.0, -0.7}) {
            Record beat;
            beat.count = 9000;
            beat.excitationHz = 50.0 + distanceHz;
            beat.lines.push_back({50.0, 0.4, 0.7});
            LockInFit::Settings settings;
            settings.parts = 4;
            settings.searchLines = false;
            const LockInFit::Fit f = beat.make().fit(settings);
            QVERIFY(f.ok);
            QVERIFY2(f.partsChi2 > SweepPoint::partsLimit(f.partsDof, f.noiseDof) && f.partsSpread > 0.05,
                     qPrintable(QString("%1 Hz away: chi-square %2").arg(distanceHz).arg(f.partsChi2)));
        }
        // The response halves in the middle of the record.
        SyntheticSweepRecord first, second;
        for (SyntheticSweepRecord* half : {&first, &second}) {
            half->count = 4500;
            half->excitationHz = 40.0;
            half->seed = half == &first ? 1 : 2;
        }
        second.response *= 0.5;
        second.startS = first.seconds();
        first.make();
        second.make();
        LockInFit::Settings settings;
        settings.excitationHz = 40.0;
        settings.parts = 4;
        const arma::vec signal = arma::join_cols(first.signal, second.signal);
        const arma::vec refA = arma::join_cols(first.refA, second.refA);
        const arma::vec refB = arma::join_cols(first.refB, second.refB);
        const LockInFit::Fit halved = LockInFit::fit(signal, &refA, &refB, first.rate, settings);
        QVERIFY(halved.ok);
        QVERIFY(halved.partsChi2 > SweepPoint::partsLimit(halved.partsDof, halved.noiseDof));
        QVERIFY(halved.partsSpread > 0.25);
    }

    // A record without the generator: the lines it holds, their frequencies as
    // precise as its length allows.
    void linesOfARecordWithoutExcitation()
    {
        Record r;
        r.rate = 1000.0;
        r.count = 14336;
        r.amplitude = 0.0;
        r.lines = {{50.0, 0.4, 0.2}, {137.3, 0.1, 2.0}};
        r.ramp = 3.0;
        r.make();
        const LockInFit::Fit f = LockInFit::fit(r.signal, nullptr, nullptr, r.rate, LockInFit::Settings());
        const std::vector<LockInFit::Line> lines = f.lines();
        QCOMPARE(lines.size(), size_t(2));
        for (const Disturbance& d : r.lines) {
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const LockInFit::Line& l) { return qAbs(l.hz - d.hz) < 0.01; });
            QVERIFY2(line != lines.end(), qPrintable(QString::number(d.hz)));
            QVERIFY(qAbs(line->amplitude - d.amplitude) < 0.05 * d.amplitude);
            QVERIFY(line->hzError > 0.0 && line->hzError < 0.005);
        }
        // Noise alone holds no line.
        Record noise = r;
        noise.lines.clear();
        noise.make();
        QVERIFY(LockInFit::fit(noise.signal, nullptr, nullptr, noise.rate, LockInFit::Settings()).lines().empty());
    }

    // One sample 50 um off (a glitch) is left out: the point stays where the
    // record without it puts it, where a plain lock-in is pulled away.
    void glitchLeavesThePointWhereItWas_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<double>("size");
        QTest::newRow("first sample, up") << 0 << 50.0;
        QTest::newRow("in the middle, down") << 1791 << -50.0;
        QTest::newRow("last sample, up") << 3582 << 50.0;
        QTest::newRow("a tenth of the size") << 2000 << 5.0;
    }
    void glitchLeavesThePointWhereItWas()
    {
        QFETCH(int, at);
        QFETCH(double, size);
        SyntheticSweepRecord clean;
        clean.count = 3583;
        clean.excitationHz = 50.12;
        clean.response = {0.6, -0.85};
        clean.make();
        LockInFit::Settings settings;
        settings.excitationHz = clean.excitationHz;
        const LockInFit::Fit before = LockInFit::fit(clean.signal, &clean.refA, &clean.refB, clean.rate, settings);
        arma::vec glitched = clean.signal;
        glitched[arma::uword(at)] += size;
        const LockInFit::Fit after = LockInFit::fit(glitched, &clean.refA, &clean.refB, clean.rate, settings);
        QVERIFY(before.ok && after.ok);
        QCOMPARE(before.samplesLeftOut, 0);
        QCOMPARE(after.samplesLeftOut, 1);
        const double moved = std::hypot(after.inPhase - before.inPhase, after.quadrature - before.quadrature);
        const double error = std::sqrt(before.varInPhase + before.varQuadrature);
        QVERIFY2(moved < 0.1 * error, qPrintable(QString("moved by %1 of its error").arg(moved / error)));
        // The plain lock-in, for scale.
        arma::vec a = clean.refA, b = clean.refB, y = clean.signal;
        const FrequencyResponse::Phasor plain = FrequencyResponse::demodulate(y, a, b);
        a = clean.refA, b = clean.refB, y = glitched;
        const FrequencyResponse::Phasor pulled = FrequencyResponse::demodulate(y, a, b);
        QVERIFY(std::hypot(pulled.inPhase - plain.inPhase, pulled.quadrature - plain.quadrature) > 20.0 * moved);
    }

    // A strong line beside the excitation, with a harmonic: fitted beside the
    // response whether the fit was told of it or had to find it there, and no
    // line is found at the excitation.
    void noLineFoundAtTheExcitation_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("excitationHz");
        QTest::addColumn<bool>("known");
        QTest::newRow("0.36 s, 1 Hz away, known") << 3583 << 51.0 << true;
        QTest::newRow("0.9 s, 1 Hz away, known") << 9000 << 51.0 << true;
        QTest::newRow("0.9 s, 1 Hz away, not known") << 9000 << 51.0 << false;
        QTest::newRow("0.9 s, 0.5 Hz away, not known") << 9000 << 49.5 << false;
        QTest::newRow("1.43 s, 1 Hz away, not known") << 14336 << 51.0 << false;
    }
    void noLineFoundAtTheExcitation()
    {
        QFETCH(int, count);
        QFETCH(double, excitationHz);
        QFETCH(bool, known);
        for (uint64_t seed = 1; seed <= 10; ++seed) {
            SyntheticSweepRecord r;
            r.count = count;
            r.excitationHz = excitationHz;
            r.response = {0.3, -0.4};
            r.withMains = true;
            r.mains.amplitude = 2.0;
            r.mains.harmonics = {{3, 0.3}};
            r.seed = seed;
            r.make();
            LockInFit::Settings settings;
            settings.excitationHz = r.excitationHz;
            settings.parts = 4;
            if (known)
                settings.knownFamilies =
                    LockInFit::groupLines({{50.0, 2.0, 0.002, true}, {150.0, 0.6, 0.006, true}}, 0.1);
            const LockInFit::Fit f = LockInFit::fit(r.signal, &r.refA, &r.refB, r.rate, settings);
            QVERIFY(f.ok);
            // Every line it names is one the record holds.
            const double resolution = r.rate / count;
            for (const LockInFit::Line& line : f.lines())
                QVERIFY2(qAbs(line.hz - 50.0) < 0.5 * resolution || qAbs(line.hz - 150.0) < 0.5 * resolution,
                         qPrintable(QString("seed %1: a line at %2 Hz").arg(seed).arg(line.hz)));
            if (!known) {
                // Found, with its harmonic, as one family.
                QCOMPARE(f.families.size(), size_t(1));
                QVERIFY(f.families[0].member(3));
                QVERIFY(qAbs(f.families[0].hz - 50.0) < 0.05);
            }
            QVERIFY(f.unresolved.empty());
            const double error = 4.5 * std::sqrt(std::max(f.varInPhase, f.varQuadrature));
            QVERIFY2(std::abs(std::complex<double>(f.inPhase, f.quadrature) - r.response) < error,
                     qPrintable(QString("seed %1: %2 from the response").arg(seed).arg(
                         std::abs(std::complex<double>(f.inPhase, f.quadrature) - r.response))));
        }
    }

    // Lines at whole multiples of a lower one are its harmonics; a record
    // refines their one fundamental, so a harmonic half a hertz from the
    // excitation is fitted where the others place it.
    void harmonicsMoveTogether()
    {
        const std::vector<LockInFit::Family> families = LockInFit::groupLines(
            {{150.02, 0.24, 0.003, true},
             {137.0, 0.1, 0.01, true},
             {50.01, 0.4, 0.002, true},
             {100.03, 0.14, 0.004, true}},
            0.05);
        QCOMPARE(families.size(), size_t(2));
        QCOMPARE(families[0].hz, 50.01);
        QCOMPARE(families[0].members.size(), size_t(3));
        QVERIFY(families[0].member(2) && families[0].member(3));
        QCOMPARE(families[1].hz, 137.0);

        for (uint64_t seed = 1; seed <= 10; ++seed) {
            SyntheticSweepRecord r;
            r.count = 8300;
            r.excitationHz = 100.6;
            r.response = {0.2, -0.5};
            r.pinkRms = 0.1;
            r.withMains = true;
            r.mains.hz = 50.04;
            r.mains.harmonics = {{2, 0.35}, {3, 0.6}};
            r.seed = seed;
            r.make();
            LockInFit::Settings settings;
            settings.excitationHz = r.excitationHz;
            settings.parts = 4;
            // Where the lines were some seconds before.
            settings.knownFamilies = LockInFit::groupLines(
                {{50.0, 0.4, 0.02, true}, {100.0, 0.14, 0.04, true}, {150.0, 0.24, 0.06, true}}, 0.0);
            const LockInFit::Fit f = LockInFit::fit(r.signal, &r.refA, &r.refB, r.rate, settings);
            QVERIFY(f.ok);
            QVERIFY(f.unresolved.empty());
            QCOMPARE(f.families.size(), size_t(1));
            QVERIFY(f.families[0].refined);
            QVERIFY2(qAbs(f.families[0].hz - 50.04) < 3.0 * f.families[0].hzError + 1e-4,
                     qPrintable(QString("seed %1: %2 Hz").arg(seed).arg(f.families[0].hz)));
            const SweepPoint::Assessment a = SweepPoint::assess(f, r.excitationHz, std::nullopt);
            const double db = 20.0 * std::log10(f.responseAmplitude() / std::abs(r.response));
            const double deg = (std::atan2(f.quadrature, f.inPhase) - std::arg(r.response)) * 180.0 / PI;
            QVERIFY2(qAbs(db) < a.errorDb * 1.5 && qAbs(deg) < a.errorDegrees * 1.5,
                     qPrintable(QString("seed %1: %2 dB, %3 deg, errors %4 dB %5 deg").arg(seed).arg(db).arg(deg).arg(
                         a.errorDb).arg(a.errorDegrees)));
        }
    }

    // Over a record of 14 s the mains wanders in frequency and size: fitted
    // with the bend of its phase, a point a few resolutions from it stays
    // within the limits when shown, and within its errors.
    void wanderingMainsOverALongRecord_data()
    {
        QTest::addColumn<double>("excitationHz");
        QTest::newRow("50.3 Hz") << 50.3;
        QTest::newRow("50.15 Hz") << 50.15;
        QTest::newRow("149.6 Hz, by the third harmonic") << 149.6;
    }
    void wanderingMainsOverALongRecord()
    {
        QFETCH(double, excitationHz);
        int shown = 0;
        for (uint64_t seed = 1; seed <= 8; ++seed) {
            SyntheticSweepRecord r;
            r.rate = 1000.0;
            r.count = 14336;
            r.excitationHz = excitationHz;
            r.response = std::polar(2.0 / std::hypot(1.0, excitationHz / 30.0), -std::atan(excitationHz / 30.0));
            r.pinkRms = 0.1;
            r.driftRms = 1.0;
            r.glitchRate = 0.1;
            r.withMains = true;
            r.mains.wanderRmsHz = 0.02;
            r.mains.wanderTimeS = 20.0;
            r.mains.sizeRms = 0.05;
            r.mains.harmonics = {{2, 0.3}, {3, 0.5}};
            r.seed = seed;
            r.make();
            const double hz = 50.0 + r.meanDeviationHz;
            LockInFit::Settings settings;
            settings.excitationHz = excitationHz;
            settings.parts = 8;
            settings.minSeparationResolutions = SweepPoint::LONGER_RECORD_RESOLUTIONS;
            settings.knownFamilies =
                LockInFit::groupLines({{hz, 0.4, 0.015, true}, {2 * hz, 0.12, 0.03, true}, {3 * hz, 0.2, 0.045, true}},
                                      0.0);
            const LockInFit::Fit f = LockInFit::fit(r.signal, &r.refA, &r.refB, r.rate, settings);
            QVERIFY(f.ok);
            const SweepPoint::Assessment a = SweepPoint::assess(f, excitationHz, std::nullopt);
            if (a.verdict != SweepPoint::Verdict::Measured)
                continue;
            ++shown;
            const double db = 20.0 * std::log10(f.responseAmplitude() / std::abs(r.response));
            const double deg = (std::atan2(f.quadrature, f.inPhase) - std::arg(r.response)) * 180.0 / PI;
            QVERIFY2(qAbs(db) < SweepPoint::MAX_ERROR_DB && qAbs(deg) < SweepPoint::MAX_ERROR_DEGREES,
                     qPrintable(QString("seed %1: %2 dB, %3 deg").arg(seed).arg(db).arg(deg)));
            QVERIFY2(qAbs(db) < 1.5 * a.errorDb && qAbs(deg) < 1.5 * a.errorDegrees,
                     qPrintable(QString("seed %1: %2 dB, %3 deg, errors %4 dB %5 deg").arg(seed).arg(db).arg(deg).arg(
                         a.errorDb).arg(a.errorDegrees)));
        }
        QVERIFY2(shown >= 6, qPrintable(QString("%1 of 8 shown").arg(shown)));
    }

    void linesFoldAtTheRate_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("seen");
        QTest::newRow("below half the rate") << 50.0 << 1000.0 << 50.0;
        QTest::newRow("third harmonic at 200 Hz") << 150.0 << 200.0 << 50.0;
        QTest::newRow("second harmonic onto 0 Hz") << 100.04 << 100.0 << 0.04;
        QTest::newRow("just below a multiple") << 990.0 << 1000.0 << 10.0;
    }
    void linesFoldAtTheRate()
    {
        QFETCH(double, hz);
        QFETCH(double, rate);
        QFETCH(double, seen);
        QVERIFY(qAbs(LockInFit::aliasHz(hz, rate) - seen) < 1e-9);
    }

    void recordsItCannotUse()
    {
        Record r;
        r.make();
        // No generator: silent references.
        arma::vec silent(r.refA.n_elem, arma::fill::zeros);
        LockInFit::Settings settings;
        settings.excitationHz = r.excitationHz;
        QVERIFY(!LockInFit::fit(r.signal, &silent, &silent, r.rate, settings).ok);
        // A sample that is not a number.
        arma::vec broken = r.signal;
        broken[100] = std::nan("");
        QVERIFY(!LockInFit::fit(broken, &r.refA, &r.refB, r.rate, settings).ok);
        broken[100] = HUGE_VAL;
        QVERIFY(!LockInFit::fit(broken, &r.refA, &r.refB, r.rate, settings).ok);
        // References missing, too short, or of another length.
        QVERIFY(!LockInFit::fit(r.signal, nullptr, nullptr, r.rate, settings).ok);
        const arma::vec few = r.signal.head(10);
        QVERIFY(!LockInFit::fit(few, &r.refA, &r.refB, r.rate, settings).ok);
        QVERIFY(!LockInFit::fit(r.signal, &r.refA, &r.refB, 0.0, settings).ok);
        // Without noise the errors are small, not zero or undefined.
        Record quiet;
        quiet.noise = 0.0;
        const LockInFit::Fit f = quiet.make().fit();
        QVERIFY(f.ok);
        QVERIFY(qAbs(f.responseAmplitude() - 1.0) < 1e-5);
        QVERIFY(std::isfinite(f.magnitudeErrorDb()) && f.magnitudeErrorDb() < 1e-3);
    }
};

QTEST_GUILESS_MAIN(TestLockInFit)
#include "tst_lockinfit.moc"
