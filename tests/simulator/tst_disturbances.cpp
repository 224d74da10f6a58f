// The beamline's disturbances, each alone at its named size: the wandering mains
// line and its harmonics, pink noise, glitches; and that the seed fixes them all.
#include <QtTest>

#include <array>
#include <complex>

#include "MainsLine.h"
#include "PositionDisturbances.h"
#include "SimTestSupport.h"

using namespace PlantConstants;

namespace {

// Only `kind` on, stepped clock, start state.
void only(Disturbance::Kind kind)
{
    SimTest::start(false);
    SimControl::setDisturbance(kind, true);
}

std::vector<double> positionsUm(const std::vector<DisplayRecord>& records, int word)
{
    std::vector<double> x;
    x.reserve(records.size());
    for (const DisplayRecord& r : records)
        x.push_back(r.word[word] * BPM_PHYSICAL_SCALE_UM);
    return x;
}

// Least-squares amplitudes of the line at hz and its 2nd and 3rd harmonics in x
// (sampled at rate), fitted together with a constant.
std::array<double, 3> lineAmplitudes(const std::vector<double>& x, double hz, double rate)
{
    constexpr int n = 7;
    double a[n][n + 1] = {};
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / rate;
        double basis[n] = {1.0};
        for (int h = 1; h <= 3; ++h) {
            basis[2 * h - 1] = std::cos(2.0 * PI * h * hz * t);
            basis[2 * h] = std::sin(2.0 * PI * h * hz * t);
        }
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                a[r][c] += basis[r] * basis[c];
            a[r][n] += basis[r] * x[i];
        }
    }
    // Gauss-Jordan; the system is well conditioned over many periods.
    for (int p = 0; p < n; ++p) {
        for (int r = 0; r < n; ++r) {
            if (r == p)
                continue;
            const double f = a[r][p] / a[p][p];
            for (int c = p; c <= n; ++c)
                a[r][c] -= f * a[p][c];
        }
    }
    std::array<double, 3> amplitude{};
    for (int h = 1; h <= 3; ++h)
        amplitude[size_t(h - 1)] = std::hypot(a[2 * h - 1][n] / a[2 * h - 1][2 * h - 1], a[2 * h][n] / a[2 * h][2 * h]);
    return amplitude;
}

// One-sided power spectral density at bin `bin` of Hann-windowed segments of
// `segment` samples, averaged over the segments and bins bin-2..bin+2.
double psdAround(const std::vector<double>& x, size_t segment, int bin, double rate)
{
    std::vector<double> window(segment);
    double windowPower = 0.0;
    for (size_t n = 0; n < segment; ++n) {
        window[n] = 0.5 - 0.5 * std::cos(2.0 * PI * double(n) / double(segment));
        windowPower += window[n] * window[n];
    }
    double total = 0.0;
    int count = 0;
    for (size_t start = 0; start + segment <= x.size(); start += segment) {
        for (int k = bin - 2; k <= bin + 2; ++k) {
            std::complex<double> sum = 0.0;
            for (size_t n = 0; n < segment; ++n)
                sum += window[n] * x[start + n] * std::polar(1.0, -2.0 * PI * k * double(n) / double(segment));
            total += 2.0 * std::norm(sum) / (rate * windowPower);
            ++count;
        }
    }
    return total / count;
}

}  // namespace

class TestDisturbances : public QObject
{
    Q_OBJECT

private slots:
    // Each monitor sees the line through its gain, as the rest of the beam.
    void mainsLineHasItsHarmonicsAtTheirSizes()
    {
        only(Disturbance::Mains);
        const int rate = 10000;
        QCOMPARE(setDisplayFreq(rate, 0), 0);
        SimControl::step(2.0);
        const double hz = SimControl::mainsLineHz();
        const double size = SimControl::mainsLineSize();
        // A fifth of a second, over which the size changes by about 1 %. The
        // picoammeter's resolution (about 0.08 um here) blurs the small lines
        // by a few percent.
        const auto records = SimTest::newest(rate / 5);

        for (int bpm = 0; bpm < 2; ++bpm) {
            for (int axis = 0; axis < 2; ++axis) {
                const auto x = positionsUm(records, 4 * bpm + axis);
                const double fundamental = LINE_AMPLITUDE_V[axis] * GAIN_UM_PER_V[bpm] * size;
                const auto amplitude = lineAmplitudes(x, hz, rate);
                const double measured = amplitude[0];
                QVERIFY2(std::fabs(measured / fundamental - 1.0) < 0.04,
                         qPrintable(QString("BPM%1 axis %2: %3 um for %4").arg(bpm + 1).arg(axis).arg(measured).arg(
                             fundamental)));
                // The harmonics follow the fundamental's size.
                for (int h = 2; h <= 3; ++h) {
                    const double relative = amplitude[size_t(h - 1)] / measured;
                    QVERIFY2(std::fabs(relative / LINE_HARMONIC_RELATIVE[h - 2] - 1.0) < 0.05,
                             qPrintable(QString("harmonic %1: %2 of the fundamental").arg(h).arg(relative)));
                }
            }
        }
    }

    // The frequency and size wander by their named amounts and correlation times,
    // the frequency clipped.
    void mainsLineWandersInFrequencyAndSize()
    {
        MainsLine line;
        line.restart(0.0, 2026);
        std::vector<double> hz, size;
        const double interval = 2.0;
        double t = 0.0;
        for (int k = 0; k < 5000; ++k) {
            for (int i = 0; i < int(interval / DRIFT_UPDATE_S); ++i)
                line.update(t += DRIFT_UPDATE_S);
            hz.push_back(line.frequencyHz() - LINE_HZ);
            size.push_back(line.sizeFactor() - 1.0);
        }
        auto rms = [](const std::vector<double>& v) {
            double sq = 0.0;
            for (double d : v)
                sq += d * d;
            return std::sqrt(sq / double(v.size()));
        };
        // Correlation of samples `seconds` apart.
        auto correlation = [&](const std::vector<double>& v, double seconds) {
            const size_t lag = size_t(std::lround(seconds / interval));
            double num = 0.0, den = 0.0;
            for (size_t i = 0; i + lag < v.size(); ++i)
                num += v[i] * v[i + lag];
            for (double d : v)
                den += d * d;
            return num / den * double(v.size()) / double(v.size() - lag);
        };
        // 10000 s hold over 300 correlation times of the frequency, 2000 of the size.
        QVERIFY2(std::fabs(rms(hz) / LINE_HZ_WANDER_RMS - 1.0) < 0.15, qPrintable(QString::number(rms(hz))));
        QVERIFY2(std::fabs(rms(size) / LINE_AM_RMS - 1.0) < 0.08, qPrintable(QString::number(rms(size))));
        const double hzLag = correlation(hz, LINE_HZ_WANDER_TIME_S);
        QVERIFY2(std::fabs(hzLag - std::exp(-1.0)) < 0.12, qPrintable(QString::number(hzLag)));
        const double sizeLag = correlation(size, 2.0 * interval);
        QVERIFY2(std::fabs(sizeLag - std::exp(-2.0 * interval / LINE_AM_TIME_S)) < 0.08,
                 qPrintable(QString::number(sizeLag)));
        for (double d : hz)
            QVERIFY(std::fabs(d) <= LINE_HZ_WANDER_LIMIT + 1e-12);
        // Not the nominal frequency: off by more than a thousandth of a hertz nearly always.
        const auto offNominal = std::count_if(hz.begin(), hz.end(), [](double d) { return std::fabs(d) > 1e-3; });
        QVERIFY(offNominal > long(0.9 * double(hz.size())));
    }

    // The records carry the line at the frequency it has: over five seconds its
    // phase turns as that frequency, averaged over them, makes it turn.
    void recordsFollowTheLinesFrequency()
    {
        only(Disturbance::Mains);
        SimControl::setNoiseSeed(5);
        const int rate = 10000;
        QCOMPARE(setDisplayFreq(rate, 0), 0);
        SimControl::step(0.5);
        const double firstHz = SimControl::mainsLineHz();
        auto phaseOfNewest = [&](double t0) {
            const auto x = positionsUm(SimTest::newest(rate / 10), DisplayRecord::BPM1_X);
            std::complex<double> sum = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
                sum += x[i] * std::polar(1.0, -2.0 * PI * LINE_HZ * (t0 + double(i) / rate));
            return std::arg(sum);
        };
        const double first = phaseOfNewest(0.0);
        const double gap = 5.0;
        SimControl::step(gap);
        const double meanHz = 0.5 * (firstHz + SimControl::mainsLineHz());
        const double turned = phaseOfNewest(gap) - first;
        const double error = std::remainder(turned - 2.0 * PI * (meanHz - LINE_HZ) * gap, 2.0 * PI);
        // A frequency off by 0.01 Hz would leave 0.31 rad.
        QVERIFY2(std::fabs(error) < 0.1, qPrintable(QString("%1 rad").arg(error)));
    }

    // 1/f: equal power per decade, the named rms over the band.
    void pinkNoiseFallsAsOneOverF()
    {
        only(Disturbance::PinkNoise);
        const int rate = 10000;
        QCOMPARE(setDisplayFreq(rate, 0), 0);
        std::vector<double> x;
        for (int block = 0; block < 6; ++block) {
            SimControl::step(10.0);
            const auto part = positionsUm(SimTest::newest(10 * rate), DisplayRecord::BPM2_Y);
            x.insert(x.end(), part.begin(), part.end());
        }
        // f S(f) of 1/f noise with variance V over [low, high]: V / ln(high / low).
        const double expected = POSITION_PINK_UM * POSITION_PINK_UM / std::log(PINK_HIGH_HZ / PINK_LOW_HZ);
        const size_t segment = size_t(2 * rate);  // 0.5 Hz bins
        for (int hz : {2, 20, 200, 2000}) {
            const double fS = hz * psdAround(x, segment, 2 * hz, rate);
            qInfo("f S(f) at %d Hz: %g um^2 for %g", hz, fS, expected);
            QVERIFY2(std::fabs(fS / expected - 1.0) < 0.25,
                     qPrintable(QString("f S(f) at %1 Hz: %2 um^2 for %3").arg(hz).arg(fS).arg(expected)));
        }
        // Each word has its own: BPM1 X does not follow BPM2 Y.
        const auto other = positionsUm(SimTest::newest(rate), DisplayRecord::BPM1_X);
        double cross = 0.0, a = 0.0, b = 0.0;
        for (size_t i = 0; i < other.size(); ++i) {
            const double y = x[x.size() - other.size() + i];
            cross += other[i] * y;
            a += other[i] * other[i];
            b += y * y;
        }
        QVERIFY(std::fabs(cross) < 0.5 * std::sqrt(a * b));
    }

    // One sample of one word, +-GLITCH_UM; the currents untouched.
    void glitchesAreLoneSamplesOfOneWord()
    {
        only(Disturbance::Glitches);
        SimControl::setNoiseSeed(3);
        const int rate = 1000;
        const double seconds = 100.0;
        int count = 0, up = 0;
        for (int block = 0; block < 3; ++block) {
            SimControl::step(seconds);
            const auto records = SimTest::newest(int(seconds) * rate);
            for (size_t i = 0; i < records.size(); ++i) {
                const DisplayRecord& r = records[i];
                bool glitched = false;
                for (int word : {0, 1, 4, 5}) {
                    const double um = r.word[word] * BPM_PHYSICAL_SCALE_UM;
                    if (um == 0.0)
                        continue;
                    QVERIFY2(std::fabs(std::fabs(um) - GLITCH_UM) < 1e-9, qPrintable(QString::number(um)));
                    ++count;
                    up += um > 0;
                    glitched = true;
                    if (i > 0)
                        QCOMPARE(records[i - 1].word[word], 0.0);
                }
                if (glitched)
                    for (int c = 0; c < 8; ++c)
                        QCOMPARE(r.word[DisplayRecord::BPM1_CURRENT0 + c],
                                 records[0].word[DisplayRecord::BPM1_CURRENT0 + c]);
            }
        }
        // 300 s of four words at 0.05 per second: 60, give or take 8.
        const double expected = 4 * GLITCH_RATE_HZ * 3 * seconds;
        QVERIFY2(std::fabs(count - expected) < 4.0 * std::sqrt(expected), qPrintable(QString::number(count)));
        QVERIFY(up > 0 && up < count);
    }

    // The glitches run on the simulator's clock, whatever rate samples them.
    void glitchRateDoesNotFollowTheSampleRate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("100 Hz") << 100.0;
        QTest::newRow("50 kHz") << 50000.0;
    }

    void glitchRateDoesNotFollowTheSampleRate()
    {
        QFETCH(double, rate);
        PositionDisturbances d;
        d.restart(0.0, 9);
        const double seconds = 20000.0 * 100.0 / rate;  // two million samples
        int count[PositionDisturbances::WORDS] = {};
        for (long i = 1; i <= long(seconds * rate); ++i)
            for (int w = 0; w < PositionDisturbances::WORDS; ++w)
                count[w] += d.glitchUm(w, double(i) / rate) != 0.0;
        const double expected = GLITCH_RATE_HZ * seconds;
        for (int w = 0; w < PositionDisturbances::WORDS; ++w)
            QVERIFY2(std::fabs(count[w] - expected) < 4.0 * std::sqrt(expected),
                     qPrintable(QString("word %1: %2 for %3").arg(w).arg(count[w]).arg(expected)));
    }

    // The seed fixes every disturbance; another seed gives another beamline.
    void seedFixesEveryDisturbance()
    {
        auto run = [](uint64_t seed) {
            SimTest::start(true);
            SimControl::setNoiseSeed(seed);
            setDisplayFreq(10000, 0);
            SimControl::step(30.0);
            return std::make_pair(SimTest::newest(20000), SimControl::mainsLineHz());
        };
        const auto a = run(11), b = run(11), c = run(12);
        QVERIFY(std::memcmp(a.first.data(), b.first.data(), a.first.size() * sizeof(DisplayRecord)) == 0);
        QCOMPARE(a.second, b.second);
        QVERIFY(a.second != c.second);

        // A seed set after the start reseeds the line too.
        SimTest::start(true);
        SimControl::step(1.0);
        SimControl::setNoiseSeed(11);
        const double first = SimControl::mainsLineHz();
        SimControl::setNoiseSeed(12);
        QVERIFY(SimControl::mainsLineHz() != first);
    }

    // Switched off, all of them: the beam at rest reads exactly 0.
    void allOffIsQuiet()
    {
        SimTest::start(true);
        SimControl::setDisturbances(false);
        QCOMPARE(setDisplayFreq(50000, 0), 0);
        SimControl::step(30.0);
        for (const DisplayRecord& r : SimTest::newest(100000))
            for (int word : {0, 1, 4, 5})
                QCOMPARE(r.word[word], 0.0);
    }
};

QTEST_APPLESS_MAIN(TestDisturbances)
#include "tst_disturbances.moc"
