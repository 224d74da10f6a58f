// The step analysis on synthetic records whose true answer is known exactly:
// clean steps, lines at their own frequencies, white noise, drift and glitches
// on top, slow loops, inverted responses, and the records it must refuse; then
// many seeds of each kind of record with a beamline's disturbances, each
// measured within the tolerances or refused, the honesty of the claimed errors,
// and inputs it cannot handle.
#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "StepResponseAnalysis.h"
#include "support/StepAnalysisCases.h"

namespace {

using Fault = StepResponseResult::Fault;

constexpr double RATE = 50000.0;
constexpr int COUNT = 14335;
constexpr double PI = 3.14159265358979323846;
// Seeds of each kind of record in a test run; more offline (VORN_STEP_SEEDS).
constexpr int SEEDS_PER_CASE = 10;

// The many-seed parts can be shared out over processes: VORN_STEP_SHARD=part/parts
// takes every parts-th case (or seed) from the part-th, "-" none of them; unset, all.
struct Share
{
    int part = 0;
    int parts = 1;
    bool none = false;

    static Share fromEnvironment()
    {
        Share s;
        const QByteArray text = qgetenv("VORN_STEP_SHARD");
        if (text == "-")
            s.none = true;
        else if (!text.isEmpty() && (std::sscanf(text.constData(), "%d/%d", &s.part, &s.parts) != 2 || s.parts < 1 ||
                                     s.part < 0 || s.part >= s.parts))
            s = Share();
        return s;
    }
    bool takes(int i) const { return !none && i % parts == part; }
};

// A low-high-low record as the run takes it: the output rises at sample `rise`
// and falls at `fall` (each the first sample past the edge, so the edge lies
// half a sample before it); the response starts `delay` samples after each edge
// and follows a first-order rise of `tau` samples, moving by gain * step.
struct Synthetic
{
    double bias = 5.0, step = 0.1, offset = 0.0, gain = 0.04;
    int rise = 3300, fall = 8300;
    double delay = 50.5, tau = 265.25;
    // Disturbances, in response units: mains line amplitude (and its
    // frequency), white noise rms, drift over the whole record; further lines.
    double line = 0.0, lineHz = 50.0, noise = 0.0, drift = 0.0;
    std::vector<std::pair<double, double>> otherLines;  // hz, amplitude
    // Glitches: this much added to `glitchLength` samples from `glitchAt`.
    double glitch = 0.0;
    int glitchAt = 0, glitchLength = 1;
    unsigned seed = 1;

    double riseAt() const { return rise - 0.5; }
    double fallAt() const { return fall - 0.5; }
    double deadTime() const { return (delay + tau * std::log(10.0 / 9.0)) / RATE; }
    double settlingTime() const { return tau * std::log(9.0) / RATE; }

    std::vector<double> stimulus() const
    {
        std::vector<double> u(COUNT);
        for (int k = 0; k < COUNT; ++k)
            u[size_t(k)] = bias + (k >= rise && k < fall ? step : 0.0);
        return u;
    }

    std::vector<double> response() const
    {
        auto g = [this](double s) { return s > 0.0 ? 1.0 - std::exp(-s / tau) : 0.0; };
        std::mt19937 random(seed);
        std::normal_distribution<double> normal;
        std::vector<double> y(COUNT);
        for (int k = 0; k < COUNT; ++k) {
            const double shape = g(k - riseAt() - delay) - g(k - fallAt() - delay);
            y[size_t(k)] = offset + gain * step * shape + line * std::sin(2.0 * PI * lineHz * k / RATE + 0.7) +
                           noise * normal(random) + drift * double(k) / COUNT;
            for (const auto& [hz, amplitude] : otherLines)
                y[size_t(k)] += amplitude * std::sin(2.0 * PI * hz * k / RATE + 1.9);
            if (k >= glitchAt && k < glitchAt + glitchLength)
                y[size_t(k)] += glitch;
        }
        return y;
    }

    StepResponseResult analyse() const { return analyseStepResponse(stimulus(), response(), bias, step, RATE); }
};

}  // namespace

Q_DECLARE_METATYPE(Fault)

class TestStepResponseAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void cleanStep_data()
    {
        QTest::addColumn<double>("bias");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("delay");
        QTest::addColumn<double>("tau");

        QTest::newRow("centred beam") << 5.0 << 0.1 << 0.0 << 0.04 << 50.5 << 265.25;
        // Far from the centre the raw position sits well below 0: the gain must not follow the offset.
        QTest::newRow("bias 1 V, beam far below") << 1.0 << 0.1 << -0.16 << 0.04 << 50.5 << 265.25;
        QTest::newRow("intensity on a large pedestal") << 2.0 << 0.5 << 9.7e-5 << 4e-6 << 50.5 << 265.25;
        QTest::newRow("large step") << 0.0 << 10.0 << 0.3 << 0.06 << 50.5 << 265.25;
        QTest::newRow("fast plant, fractional delay") << 5.0 << 0.1 << 0.0 << 0.04 << 12.3 << 40.7;
        QTest::newRow("no dead time") << 5.0 << 0.1 << 0.0 << 0.04 << 0.0 << 120.0;
        QTest::newRow("slow plant") << 5.0 << 0.1 << 0.0 << 0.04 << 100.0 << 600.0;
    }

    void cleanStep()
    {
        QFETCH(double, bias);
        QFETCH(double, step);
        QFETCH(double, offset);
        QFETCH(double, gain);
        QFETCH(double, delay);
        QFETCH(double, tau);
        Synthetic s;
        s.bias = bias;
        s.step = step;
        s.offset = offset;
        s.gain = gain;
        s.delay = delay;
        s.tau = tau;

        const StepResponseResult r = s.analyse();

        QCOMPARE(r.fault, Fault::None);
        QVERIFY(!r.inverted);
        QCOMPARE(r.du, step);
        QVERIFY2(qAbs(r.gain - gain) <= 1e-6 * gain, qPrintable(QString::number(r.gain, 'g', 10)));
        QVERIFY(qAbs(r.lo - offset) <= 1e-6 * gain * step);
        QVERIFY(qAbs(r.dy - gain * step) <= 1e-6 * gain * step);
        QCOMPARE(r.hi, r.lo + r.dy);
        QCOMPARE(r.edgeTime, s.riseAt() / RATE);
        QCOMPARE(r.fallTime, s.fallAt() / RATE);
        // Within a hundredth of a sample (0.2 us).
        QVERIFY2(qAbs(r.deadTime - s.deadTime()) <= 0.01 / RATE, qPrintable(QString::number(r.deadTime * RATE)));
        QVERIFY2(qAbs(r.settlingTime - s.settlingTime()) <= 0.01 / RATE,
                 qPrintable(QString::number(r.settlingTime * RATE)));
        QVERIFY(qAbs(r.delay - delay / RATE) <= 0.01 / RATE);
        QVERIFY(qAbs(r.timeConstant - tau / RATE) <= 0.01 / RATE);
        QCOMPARE(r.time10, r.edgeTime + r.deadTime);
        QCOMPARE(r.time90, r.time10 + r.settlingTime);
    }

    void disturbedStep_data()
    {
        QTest::addColumn<double>("line");
        QTest::addColumn<double>("noise");
        QTest::addColumn<double>("drift");
        // Relative to the response's step of 0.004.
        QTest::newRow("mains line of 10 %") << 4e-4 << 0.0 << 0.0;
        QTest::newRow("white noise of 5 % per sample") << 0.0 << 2e-4 << 0.0;
        QTest::newRow("drift of 20 % over the record") << 0.0 << 0.0 << 8e-4;
        QTest::newRow("all three") << 4e-4 << 2e-4 << 8e-4;
    }

    void disturbedStep()
    {
        QFETCH(double, line);
        QFETCH(double, noise);
        QFETCH(double, drift);
        for (unsigned seed = 1; seed <= 5; ++seed) {
            Synthetic s;
            s.line = line;
            s.noise = noise;
            s.drift = drift;
            s.seed = seed;
            const StepResponseResult r = s.analyse();
            QCOMPARE(r.fault, Fault::None);
            // A straight drift moves each edge's level by no more than the
            // drift over its own stretch; the fit takes it as a level.
            QVERIFY2(qAbs(r.gain / s.gain - 1.0) <= 0.01, qPrintable(QString::number(r.gain)));
            QVERIFY2(qAbs(r.deadTime - s.deadTime()) <= 0.05e-3, qPrintable(QString::number(r.deadTime * 1e3)));
            QVERIFY2(qAbs(r.settlingTime - s.settlingTime()) <= 0.3e-3,
                     qPrintable(QString::number(r.settlingTime * 1e3)));
        }
    }

    void fallingResponseIsInverted_data()
    {
        QTest::addColumn<double>("offset");
        QTest::newRow("around 0") << 0.0;
        QTest::newRow("above 0") << 0.2;
        QTest::newRow("below 0") << -0.2;
    }

    void fallingResponseIsInverted()
    {
        QFETCH(double, offset);
        Synthetic s;
        s.offset = offset;
        s.gain = -0.04;
        s.line = 4e-4;
        s.noise = 1e-4;
        const StepResponseResult r = s.analyse();
        QCOMPARE(r.fault, Fault::None);
        QVERIFY(r.inverted);
        // Analysed as the negated response: a positive gain and the usual times.
        QVERIFY(qAbs(r.gain - 0.04) <= 0.01 * 0.04);
        QVERIFY(qAbs(r.lo + offset) <= 2e-5);
        QVERIFY(qAbs(r.deadTime - s.deadTime()) <= 0.05e-3);
        QVERIFY(qAbs(r.settlingTime - s.settlingTime()) <= 0.3e-3);
    }

    void readLateButStillWhole()
    {
        // One line period and a little before the rise is enough.
        Synthetic s;
        s.rise = 1100;
        s.fall = 6100;
        s.line = 4e-4;
        const StepResponseResult r = s.analyse();
        QCOMPARE(r.fault, Fault::None);
        QVERIFY(qAbs(r.gain - s.gain) <= 1e-3 * s.gain);
        QVERIFY(qAbs(r.deadTime - s.deadTime()) <= 0.01e-3);
    }

    void recordsWithoutAResult_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("seeds");  // of the white noise, where it decides
        QTest::newRow("read late: the record begins inside the step") << "starts high" << Fault::StartsHigh << 1;
        QTest::newRow("the output never steps") << "no step" << Fault::NoCleanEdge << 1;
        QTest::newRow("the output never comes back") << "no fall" << Fault::NoCleanEdge << 1;
        QTest::newRow("the output steps twice") << "two steps" << Fault::NoCleanEdge << 1;
        QTest::newRow("the output stands off the bias") << "off the bias" << Fault::OutputOffLevel << 1;
        QTest::newRow("the output clipped below bias + step") << "clipped" << Fault::OutputOffLevel << 1;
        QTest::newRow("less than 20 ms before the rise") << "short before" << Fault::TooLittleBefore << 1;
        QTest::newRow("a response far slower than the record") << "far too slow" << Fault::NoResponse << 1;
        QTest::newRow("the beam does not answer, only noise") << "noise only" << Fault::NoResponse << 300;
        QTest::newRow("the beam does not answer, no noise") << "flat" << Fault::NoResponse << 1;
        QTest::newRow("rise and fall disagree") << "disagree" << Fault::NoResponse << 1;
        QTest::newRow("step of 0") << "step 0" << Fault::BadInput << 1;
        QTest::newRow("step below 0") << "step -0.1" << Fault::BadInput << 1;
        QTest::newRow("no sample rate") << "rate 0" << Fault::BadInput << 1;
        QTest::newRow("too few samples") << "short" << Fault::BadInput << 1;
    }

    void recordsWithoutAResult()
    {
        QFETCH(QString, record);
        QFETCH(Fault, fault);
        QFETCH(int, seeds);
        // Many seeds run in the shares of the many-seed cases, the rest beside them.
        const Share share = Share::fromEnvironment();
        if (share.none != (seeds == 1))
            QSKIP("run in another share");
        for (int seed = 1; seed <= seeds; ++seed) {
            if (seeds > 1 && !share.takes(seed))
                continue;
            const StepResponseResult r = recordWithoutAResult(record, unsigned(seed));
            QVERIFY2(r.fault == fault,
                     qPrintable(QStringLiteral("seed %1: fault %2, K %3").arg(seed).arg(int(r.fault)).arg(r.gain)));
            QVERIFY(!r.valid());
        }
    }

    // Many seeds of each kind of record, with the plant's own disturbances:
    // every figure shown lies within 5 % (K), 0.3 ms (Tdead) and 1.5 ms (Tset)
    // of the record's own model, the rest is refused; a beam that does not
    // answer never gives a result.
    void manySeedsWithinToleranceOrRefused_data()
    {
        QTest::addColumn<int>("index");
        const Share share = Share::fromEnvironment();
        if (share.none) {
            QTest::newRow("run in shares of their own") << -1;
            return;
        }
        const std::vector<StepAnalysisCase> cases = stepAnalysisCases();
        for (int i = 0; i < int(cases.size()); ++i)
            if (share.takes(i))
                QTest::newRow(cases[size_t(i)].name.c_str()) << i;
    }

    void manySeedsWithinToleranceOrRefused()
    {
        QFETCH(int, index);
        if (index < 0)
            QSKIP("the cases run in shares of their own");
        const StepAnalysisCase c = stepAnalysisCases()[size_t(index)];
        // More seeds offline: VORN_STEP_SEEDS=1000.
        const int seeds = qEnvironmentVariableIntValue("VORN_STEP_SEEDS") > 0
                              ? qEnvironmentVariableIntValue("VORN_STEP_SEEDS")
                              : SEEDS_PER_CASE;
        int counts[3] = {0, 0, 0};
        QStringList wrong;
        QElapsedTimer timer;
        timer.start();
        for (int seed = 1; seed <= seeds; ++seed) {
            SyntheticStepRecord record = c.record;
            record.seed = (unsigned long long)(seed) * 7919ULL + unsigned(index);
            const StepResponseResult r =
                analyseStepResponse(record.stimulus(), record.response(), record.bias, record.step, record.sampleRate);
            const StepOutcome outcome = judgeStepResult(record, r);
            ++counts[int(outcome)];
            if (outcome == StepOutcome::Outside)
                wrong << QStringLiteral("seed %1: K %2 (true %3), Tdead %4 ms (true %5), Tset %6 ms (true %7)")
                             .arg(seed)
                             .arg(r.gain)
                             .arg(record.trueGain())
                             .arg(1e3 * r.deadTime)
                             .arg(1e3 * record.trueDeadTime())
                             .arg(1e3 * r.settlingTime)
                             .arg(1e3 * record.trueSettlingTime());
        }
        qInfo("%s: %d within the tolerances, %d refused, %d outside, of %d seeds (%.1f ms a record)", c.name.c_str(),
              counts[int(StepOutcome::Within)], counts[int(StepOutcome::Refused)], counts[int(StepOutcome::Outside)],
              seeds, double(timer.elapsed()) / seeds);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        // A tool that refuses everything measures nothing.
        QVERIFY2(100 * counts[int(StepOutcome::Within)] >= c.shownAtLeastPercent * seeds,
                 qPrintable(QStringLiteral("%1 of %2 shown, at least %3 % wanted")
                                .arg(counts[int(StepOutcome::Within)])
                                .arg(seeds)
                                .arg(c.shownAtLeastPercent)));
    }

    void inputsItCannotHandle_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<Fault>("fault");
        // Times of samples at 1e11 per second no longer fit a line period in an int.
        QTest::newRow("sample rate 1e11") << "rate 1e11" << Fault::BadInput;
        QTest::newRow("sample rate 1e300") << "rate 1e300" << Fault::BadInput;
        QTest::newRow("infinite sample rate") << "rate inf" << Fault::BadInput;
        QTest::newRow("sample rate not a number") << "rate nan" << Fault::BadInput;
        QTest::newRow("negative sample rate") << "rate -50000" << Fault::BadInput;
        QTest::newRow("under 4 samples a line period") << "rate 150" << Fault::BadInput;
        QTest::newRow("step not a number") << "step nan" << Fault::BadInput;
        QTest::newRow("infinite step") << "step inf" << Fault::BadInput;
        QTest::newRow("empty records") << "empty" << Fault::BadInput;
        QTest::newRow("bias not a number") << "bias nan" << Fault::NotFinite;
        QTest::newRow("a response sample not a number") << "response nan" << Fault::NotFinite;
        QTest::newRow("an infinite response sample") << "response inf" << Fault::NotFinite;
        QTest::newRow("an infinite stimulus sample") << "stimulus inf" << Fault::NotFinite;
    }

    void inputsItCannotHandle()
    {
        QFETCH(QString, input);
        QFETCH(Fault, fault);
        Synthetic s;
        s.noise = 2e-4;
        std::vector<double> u = s.stimulus(), y = s.response();
        double bias = s.bias, step = s.step, rate = RATE;
        const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
        if (input.startsWith("rate "))
            rate = input == "rate nan" ? nan : input == "rate inf" ? inf : input.mid(5).toDouble();
        else if (input == "step nan")
            step = nan;
        else if (input == "step inf")
            step = inf;
        else if (input == "empty")
            u.clear(), y.clear();
        else if (input == "bias nan")
            bias = nan;
        else if (input == "response nan")
            y[7000] = nan;
        else if (input == "response inf")
            y[100] = -inf;
        else if (input == "stimulus inf")
            u[4000] = inf;
        const StepResponseResult r = analyseStepResponse(u, y, bias, step, rate);
        QCOMPARE(r.fault, fault);
        QVERIFY(!r.valid());
        QCOMPARE(r.gain, 0.0);
    }

    // Fits that the record cannot support: a time constant below one sample,
    // and rise and fall that no one first-order plant gives.
    void unsupportedFitsAreRefused_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<Fault>("fault");
        // A collapsed time constant is refused as such, or as no fit at all.
        QTest::newRow("the response jumps within a sample") << "instant" << Fault::None;
        QTest::newRow("the fall returns half the rise") << "half fall" << Fault::EdgesDisagree;
        QTest::newRow("the fall three times slower") << "slow fall" << Fault::EdgesDisagree;
        QTest::newRow("the fall answers 2 ms later") << "late fall answer" << Fault::EdgesDisagree;
        QTest::newRow("a step of 0.2 % of the noise") << "tiny" << Fault::NoResponse;
        QTest::newRow("a step of 60 % of the noise per sample") << "small" << Fault::None;
        QTest::newRow("the response goes on up at the fall") << "on up" << Fault::None;
    }

    void unsupportedFitsAreRefused()
    {
        QFETCH(QString, record);
        QFETCH(Fault, fault);
        for (unsigned seed = 1; seed <= 5; ++seed) {
            Synthetic s;
            s.noise = 2e-4;
            s.line = 4e-4;
            s.seed = seed;
            std::vector<double> y = s.response();
            const double delta = s.gain * s.step;
            auto g = [](double t, double tau) { return t > 0.0 ? 1.0 - std::exp(-t / tau) : 0.0; };
            if (record == "instant") {
                s.tau = 0.2;
                y = s.response();
            } else if (record == "tiny" || record == "small") {
                s.gain = record == "tiny" ? 4e-7 / s.step : 1.2e-4 / s.step;
                y = s.response();
            } else if (record == "on up") {
                for (int k = s.fall; k < COUNT; ++k)
                    y[size_t(k)] += 2.0 * delta;
            } else {
                for (int k = 0; k < COUNT; ++k) {
                    const double t = k - s.fallAt() - s.delay;
                    double fall = g(t, s.tau);
                    if (record == "half fall")
                        fall *= 0.5;
                    else if (record == "slow fall")
                        fall = g(t, 3.0 * s.tau);
                    else
                        fall = g(t - 100.0, s.tau);
                    y[size_t(k)] += delta * (g(t, s.tau) - fall);
                }
            }
            const StepResponseResult r = analyseStepResponse(s.stimulus(), y, s.bias, s.step, RATE);
            // None here: any refusal will do, never a result.
            if (fault == Fault::None) {
                QVERIFY2(!r.valid(), qPrintable(QStringLiteral("seed %1: K %2").arg(seed).arg(r.gain)));
                continue;
            }
            QVERIFY2(r.fault == fault, qPrintable(QStringLiteral("seed %1: fault %2, K %3, tau %4 ms")
                                                      .arg(seed)
                                                      .arg(int(r.fault))
                                                      .arg(r.gain)
                                                      .arg(1e3 * r.timeConstant)));
        }
    }

    // What a figure's uncertainty is based on: over many seeds the scatter of
    // each figure matches the standard error the fit claims, neither
    // overstated (a refusal for nothing) nor understated (a wrong figure shown).
    void standardErrorsMatchTheScatter_data()
    {
        QTest::addColumn<double>("tau");
        QTest::addColumn<int>("fall");
        QTest::newRow("the plant's time constant") << 265.25 << 8300;
        QTest::newRow("a slow loop, 22 ms") << 1100.0 << 8300;
    }

    void standardErrorsMatchTheScatter()
    {
        QFETCH(double, tau);
        QFETCH(int, fall);
        const int seeds = 60;
        double squares[3] = {0.0, 0.0, 0.0};
        int counted = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            Synthetic s;
            s.tau = tau;
            s.fall = fall;
            s.noise = 4e-4;
            s.line = 4e-4;
            s.seed = unsigned(seed) + 1000u;
            const StepResponseResult r = s.analyse();
            QVERIFY2(r.gainError > 0.0, qPrintable(QString::number(int(r.fault))));
            const double z[3] = {(r.gain - s.gain) / r.gainError, (r.deadTime - s.deadTime()) / r.deadTimeError,
                                 (r.settlingTime - s.settlingTime()) / r.settlingTimeError};
            for (int i = 0; i < 3; ++i)
                squares[i] += z[i] * z[i];
            ++counted;
        }
        const char* names[3] = {"K", "Tdead", "Tset"};
        for (int i = 0; i < 3; ++i) {
            const double rms = std::sqrt(squares[i] / counted);
            qInfo("%s: rms of error over claimed error %.3f", names[i], rms);
            QVERIFY2(rms > 0.7 && rms < 1.4, qPrintable(QStringLiteral("%1: %2").arg(names[i]).arg(rms)));
        }
    }

    // A slow loop is measured when the record resolves it, whether or not it
    // settles while the step stands or before the record ends.
    void slowLoopsAndLateFalls_data()
    {
        QTest::addColumn<double>("tau");
        QTest::addColumn<int>("fall");
        QTest::newRow("30 ms, 3.3 time constants high") << 1500.0 << 8300;
        QTest::newRow("a fall 24 ms before the record's end") << 265.25 << COUNT - 1200;
        QTest::newRow("100 ms, as long as the high phase, 1 V") << 5000.0 << 8300;
    }

    void slowLoopsAndLateFalls()
    {
        QFETCH(double, tau);
        QFETCH(int, fall);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            Synthetic s;
            s.tau = tau;
            s.fall = fall;
            s.noise = 2e-4;
            s.line = 4e-4;
            s.seed = seed;
            if (tau > 2000.0)
                s.step = 1.0;
            const StepResponseResult r = s.analyse();
            QVERIFY2(r.valid(), qPrintable(QStringLiteral("seed %1: fault %2").arg(seed).arg(int(r.fault))));
            QVERIFY(qAbs(r.gain / s.gain - 1.0) <= 0.02);
            QVERIFY(qAbs(r.settlingTime - s.settlingTime()) <= std::max(1.5e-3, 0.05 * s.settlingTime()));
            QVERIFY(qAbs(r.deadTime - s.deadTime()) <= std::max(0.3e-3, 0.05 * s.deadTime()));
        }
    }

    // Each line the record holds is fitted at its own frequency: mains away
    // from 50 Hz, its harmonics and a line that is not the mains cost the
    // figures almost nothing, and their errors stay those of the noise.
    void linesAtTheirOwnFrequency_data()
    {
        QTest::addColumn<double>("mainsHz");
        QTest::addColumn<double>("otherHz");
        QTest::newRow("mains at 49.6 Hz") << 49.6 << 0.0;
        QTest::newRow("mains at 50.4 Hz with a 23 Hz line") << 50.4 << 23.0;
        QTest::newRow("mains at 50 Hz with a line at 350 Hz") << 50.0 << 350.0;
    }

    void linesAtTheirOwnFrequency()
    {
        QFETCH(double, mainsHz);
        QFETCH(double, otherHz);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            Synthetic quiet;
            quiet.noise = 2e-4;
            quiet.seed = seed;
            const StepResponseResult reference = quiet.analyse();
            Synthetic s = quiet;
            s.line = 4e-4;
            s.lineHz = mainsHz;
            // The 2nd and 3rd harmonics, a quarter of the step each.
            s.otherLines = {{2.0 * mainsHz, 1e-3}, {3.0 * mainsHz, 1e-3}};
            if (otherHz > 0.0)
                s.otherLines.push_back({otherHz, 4e-4});
            const StepResponseResult r = s.analyse();
            QVERIFY2(r.valid(), qPrintable(QStringLiteral("seed %1: fault %2").arg(seed).arg(int(r.fault))));
            for (const double hz : {mainsHz, 2.0 * mainsHz, 3.0 * mainsHz, otherHz}) {
                if (hz <= 0.0)
                    continue;
                const bool found = std::any_of(r.linesHz.begin(), r.linesHz.end(),
                                               [hz](double l) { return qAbs(l - hz) < 0.2; });
                QVERIFY2(found, qPrintable(QStringLiteral("no line at %1 Hz").arg(hz)));
            }
            QVERIFY(qAbs(r.gain / s.gain - 1.0) <= 0.01);
            QVERIFY(qAbs(r.deadTime - s.deadTime()) <= 0.05e-3);
            QVERIFY(qAbs(r.settlingTime - s.settlingTime()) <= 0.3e-3);
            // The lines do not swell the errors.
            QVERIFY2(r.gainError <= 2.5 * reference.gainError,
                     qPrintable(QStringLiteral("%1 against %2").arg(r.gainError).arg(reference.gainError)));
            QVERIFY(r.settlingTimeError <= 2.5 * reference.settlingTimeError);
        }
    }

    // A glitch, one sample or a short run of them, anywhere and of any size,
    // is left out: the figures are those of the record without it.
    void glitchesAreLeftOut_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("length");
        QTest::newRow("500 um on the rise, one sample") << 0.5 << 3360 << 1;
        QTest::newRow("-50 um at 10 % of the rise, two samples") << -0.05 << 3378 << 2;
        QTest::newRow("50 um on the fall, three samples") << 0.05 << 8400 << 3;
        QTest::newRow("20 noise rms before the rise") << 4e-3 << 1000 << 1;
    }

    void glitchesAreLeftOut()
    {
        QFETCH(double, size);
        QFETCH(int, at);
        QFETCH(int, length);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            Synthetic s;
            s.noise = 2e-4;
            s.line = 4e-4;
            s.seed = seed;
            const StepResponseResult clean = s.analyse();
            s.glitch = size;
            s.glitchAt = at;
            s.glitchLength = length;
            const StepResponseResult r = s.analyse();
            QVERIFY2(r.valid(), qPrintable(QStringLiteral("seed %1: fault %2").arg(seed).arg(int(r.fault))));
            QVERIFY(r.glitchSamples >= length);
            // Within a third of their own errors of the clean record's figures
            // (what the samples left out told); a glitch left in would move
            // them by many.
            QVERIFY2(qAbs(r.deadTime - clean.deadTime) <= 0.3 * clean.deadTimeError,
                     qPrintable(QStringLiteral("%1 ms against %2 ms").arg(1e3 * r.deadTime).arg(1e3 * clean.deadTime)));
            QVERIFY(qAbs(r.gain - clean.gain) <= 0.3 * clean.gainError);
            QVERIFY(qAbs(r.settlingTime - clean.settlingTime) <= 0.3 * clean.settlingTimeError);
            // Whatever its size.
            s.glitch = 3.0 * size;
            const StepResponseResult larger = s.analyse();
            QVERIFY(qAbs(larger.deadTime - r.deadTime) <= 0.1 * clean.deadTimeError);
            QVERIFY(qAbs(larger.gain - r.gain) <= 0.1 * clean.gainError);
        }
    }

    // What a refusal for imprecision suggests: a larger step where the noise
    // is what stands in the way, and one that then gives figures; none where
    // the response is not the model's.
    void largerStepOnlyWhereItHelps()
    {
        Synthetic s;
        s.noise = 4e-3;
        s.line = 4e-4;
        s.seed = 7;
        const StepResponseResult r = s.analyse();
        QCOMPARE(r.fault, Fault::Imprecise);
        QCOMPARE(r.misfit, 0.0);
        QVERIFY2(r.largerStep > s.step, qPrintable(QString::number(r.largerStep)));
        // The same noise, the step suggested.
        Synthetic larger = s;
        larger.step = r.largerStep;
        const StepResponseResult again = larger.analyse();
        QVERIFY2(again.valid(), qPrintable(QString::number(int(again.fault))));

        // An overshoot no first-order plant has, at a step that leaves the noise small.
        Synthetic ringing;
        ringing.noise = 2e-5;
        ringing.seed = 7;
        std::vector<double> y = ringing.response();
        for (int k = 0; k < COUNT; ++k)
            for (const double edge : {ringing.riseAt(), ringing.fallAt()}) {
                const double t = double(k) - edge - ringing.delay;
                if (t > 0.0)
                    y[size_t(k)] += (edge == ringing.riseAt() ? 1.0 : -1.0) * 0.3 * ringing.gain * ringing.step *
                                    std::exp(-t / 600.0) * std::sin(2.0 * PI * t / 400.0);
            }
        const StepResponseResult rung = analyseStepResponse(ringing.stimulus(), y, ringing.bias, ringing.step, RATE);
        QCOMPARE(rung.fault, Fault::NotFirstOrder);
        QVERIFY(rung.misfit > 0.01);
        QCOMPARE(rung.largerStep, 0.0);
    }

private:
    static StepResponseResult recordWithoutAResult(const QString& record, unsigned seed)
    {
        Synthetic s;
        s.noise = 2e-4;
        s.seed = seed;
        std::vector<double> u = s.stimulus(), y = s.response();
        double step = s.step, rate = RATE;
        if (record == "starts high") {
            s.rise = 0;
            u = s.stimulus();
        } else if (record == "no step") {
            u.assign(COUNT, s.bias);
        } else if (record == "no fall") {
            s.fall = COUNT;
            u = s.stimulus();
        } else if (record == "two steps") {
            for (int k = 11000; k < 11100; ++k)
                u[size_t(k)] = s.bias + s.step;
        } else if (record == "off the bias") {
            for (int k = 0; k < 2000; ++k)
                u[size_t(k)] = s.bias - 0.02;
        } else if (record == "clipped") {
            for (int k = s.rise; k < s.fall; ++k)
                u[size_t(k)] = s.bias + 0.85 * s.step;
        } else if (record == "short before") {
            s.rise = 900;
            u = s.stimulus();
            y = s.response();
        } else if (record == "far too slow") {
            s.tau = 50000.0;
            y = s.response();
        } else if (record == "noise only") {
            s.gain = 0.0;
            y = s.response();
        } else if (record == "flat") {
            y.assign(COUNT, 0.01);
        } else if (record == "disagree") {
            // The response goes up at the rise and on up at the fall.
            for (int k = s.fall; k < COUNT; ++k)
                y[size_t(k)] += 2.0 * s.gain * s.step;
        } else if (record == "step 0") {
            step = 0.0;
        } else if (record == "step -0.1") {
            step = -0.1;
        } else if (record == "rate 0") {
            rate = 0.0;
        } else {
            u.resize(3000);
        }
        return analyseStepResponse(u, y, s.bias, step, rate);
    }
};

QTEST_GUILESS_MAIN(TestStepResponseAnalysis)
#include "tst_stepresponseanalysis.moc"
