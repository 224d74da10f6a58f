// Whether a sweep point can be shown: the judgement of a record's fit, when
// a longer record is worth taking, and the lines a sweep keeps from one record
// to the next with how far they may have wandered since.
#include <QtTest>

#include <cmath>
#include <optional>

#include "SweepPoint.h"

using SweepPoint::Verdict;
Q_DECLARE_METATYPE(SweepPoint::Verdict)
Q_DECLARE_METATYPE(LockInFit::Fit)
Q_DECLARE_METATYPE(std::optional<SweepPoint::LongerRecord>)

namespace {

// A fit of a response of 1 at -30 degrees over 0.91 s at 10 kHz, with errors of 0.3 %.
LockInFit::Fit goodFit()
{
    LockInFit::Fit f;
    f.ok = true;
    f.inPhase = std::cos(-30.0 * 3.14159265358979 / 180.0);
    f.quadrature = std::sin(-30.0 * 3.14159265358979 / 180.0);
    f.varInPhase = f.varQuadrature = 0.003 * 0.003;
    f.durationS = 0.91;
    f.rateHz = 10000.0;
    f.parts = 4;
    f.partsDof = 6;
    f.partsChi2 = 5.0;
    f.partsSpread = 0.01;
    f.noiseDof = 40.0;
    return f;
}

LockInFit::Line line(double hz, double amplitude, int harmonic = 1, double hzError = 0.002, bool known = true)
{
    return {hz, amplitude, hzError, known, harmonic};
}

// 14.3 s at 1 kHz, the line having wandered by 5 mHz by its middle.
const SweepPoint::LongerRecord LONGER{14.336, 1000.0, 0.005};

}  // namespace

class TestSweepPoint : public QObject
{
    Q_OBJECT

private slots:
    void negligibleLineMovesThePointByAThirdOfTheLimits()
    {
        const double share = SweepPoint::negligibleLineShare();
        QVERIFY(20.0 * std::log10(1.0 + share) <= SweepPoint::MAX_ERROR_DB / 3.0 + 1e-12);
        QVERIFY(std::asin(share) * 180.0 / 3.14159265358979 <= SweepPoint::MAX_ERROR_DEGREES / 3.0 + 1e-9);
        QVERIFY(share > 0.017);
    }

    // Noise alone passes the limit once in a thousand records; more so when the
    // noise it is measured in is itself only estimated.
    void partsLimit_data()
    {
        QTest::addColumn<int>("dof");
        QTest::addColumn<double>("noiseDof");
        QTest::addColumn<double>("limit");
        QTest::newRow("chi-square, 2") << 2 << 0.0 << 13.816;
        QTest::newRow("chi-square, 6") << 6 << 0.0 << 22.458;
        QTest::newRow("chi-square, 14") << 14 << 0.0 << 36.123;
        // 6 times the F distribution's 0.999 quantile of (6, 30): 5.12.
        QTest::newRow("noise known with 30 degrees of freedom") << 6 << 30.0 << 6.0 * 5.122;
        QTest::newRow("noise known with 1000") << 6 << 1000.0 << 22.67;
    }
    void partsLimit()
    {
        QFETCH(int, dof);
        QFETCH(double, noiseDof);
        QFETCH(double, limit);
        const double got = SweepPoint::partsLimit(dof, noiseDof);
        QVERIFY2(qAbs(got - limit) < 0.01 * limit, qPrintable(QString::number(got)));
    }

    void assess_data()
    {
        QTest::addColumn<LockInFit::Fit>("fit");
        QTest::addColumn<double>("excitationHz");
        QTest::addColumn<std::optional<SweepPoint::LongerRecord>>("longer");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("reason");  // the start of it
        const std::optional<SweepPoint::LongerRecord> none;
        const LockInFit::Fit good = goodFit();
        QTest::newRow("clean") << good << 50.12 << std::optional(LONGER) << Verdict::Measured << "";

        LockInFit::Fit nearLine = good;
        nearLine.unresolved = {line(50.0, 0.3)};
        QTest::newRow("a line of 30 % 0.12 Hz away: a longer record resolves it")
            << nearLine << 50.12 << std::optional(LONGER) << Verdict::NeedsLongerRecord
            << "a disturbance line at 50.00 Hz lies 0.120 Hz from it";
        QTest::newRow("the same on the longest record")
            << nearLine << 50.12 << none << Verdict::Unreliable
            << "a disturbance line at 50.00 Hz (30 % of the response) lies 0.120 Hz from the excitation, closer than "
               "a record of 0.9 s can tell apart (1.099 Hz)";
        QTest::newRow("a line of 30 % right on the excitation")
            << nearLine << 50.0 << std::optional(LONGER) << Verdict::Unreliable
            << "a disturbance line at 50.00 Hz (30 % of the response) lies 0.000 Hz from the excitation, closer "
               "than a record of 14.3 s can tell apart (0.070 Hz)";
        // 0.1 Hz away, known to 40 mHz: it may lie 0.06 Hz away, under a resolution of 14 s.
        LockInFit::Fit uncertain = good;
        uncertain.unresolved = {line(50.0, 0.3, 1, 0.04)};
        QTest::newRow("a line whose place the longer record may not resolve")
            << uncertain << 50.1 << std::optional(LONGER) << Verdict::Unreliable
            << "a disturbance line at 50.00 Hz (30 % of the response) lies 0.100 Hz from the excitation, but may "
               "wander closer than a record of 14.3 s can tell apart (0.070 Hz) while it is taken";
        // A second harmonic wanders twice as far: 0.1 - 2 * 0.02 < 0.07 < 0.1 - 0.02.
        LockInFit::Fit harmonic = good;
        harmonic.unresolved = {line(100.0, 0.3, 2, 0.002)};
        const SweepPoint::LongerRecord wandering{14.336, 1000.0, 0.02};
        QTest::newRow("a harmonic wanders as far as its number says")
            << harmonic << 100.1 << std::optional(wandering) << Verdict::Unreliable << "a disturbance line at 100.00";
        LockInFit::Fit fundamental = harmonic;
        fundamental.unresolved.front().harmonic = 1;
        QTest::newRow("the fundamental, as far away, does not") << fundamental << 100.1 << std::optional(wandering)
                                                                 << Verdict::NeedsLongerRecord << "";
        LockInFit::Fit smallLine = good;
        smallLine.unresolved = {line(50.0, 0.01)};
        QTest::newRow("a line of 1 % changes nothing") << smallLine << 50.12 << std::optional(LONGER)
                                                        << Verdict::Measured << "";
        LockInFit::Fit unknownSize = good;
        unknownSize.unresolved = {line(50.0, 0.001, 1, 0.002, false)};
        QTest::newRow("a line of unknown size") << unknownSize << 50.12 << std::optional(LONGER)
                                                << Verdict::NeedsLongerRecord << "";
        // Folded at 1 kHz: a line at 950 Hz lies at 50 Hz.
        LockInFit::Fit folded = good;
        folded.unresolved = {line(950.0, 0.3)};
        QTest::newRow("a line that folds onto the excitation at the longer record's rate")
            << folded << 50.0 << std::optional(LONGER) << Verdict::Unreliable << "a disturbance line at 950.00 Hz";

        LockInFit::Fit changed = good;
        changed.partsChi2 = 600.0;
        changed.partsSpread = 0.1;
        QTest::newRow("the response changed") << changed << 50.12 << std::optional(LONGER) << Verdict::Unreliable
                                              << "the response changed during the record: its parts differ by up to "
                                                 "10.0 % of it, 10.0 times what the noise allows";
        // A record without noise: parts apart by what the arithmetic leaves.
        LockInFit::Fit rounding = changed;
        rounding.partsSpread = 1e-4;
        rounding.varInPhase = rounding.varQuadrature = 1e-12;
        QTest::newRow("a change too small to matter") << rounding << 50.12 << std::optional(LONGER)
                                                     << Verdict::Measured << "";
        // Parts twice as far apart as their errors say: the errors doubled.
        LockInFit::Fit scattered = good;
        scattered.partsChi2 = 24.0;
        scattered.partsSpread = 0.03;
        QTest::newRow("parts that scatter widen the errors") << scattered << 50.12 << std::optional(LONGER)
                                                             << Verdict::Measured << "";
        // Over eight parts, apart beyond the noise but by less than twice their errors.
        LockInFit::Fit scatteredNoisy = scattered;
        scatteredNoisy.parts = 8;
        scatteredNoisy.partsDof = 14;
        scatteredNoisy.partsChi2 = 52.0;
        scatteredNoisy.varInPhase = scatteredNoisy.varQuadrature = 0.011 * 0.011;
        QTest::newRow("... beyond the limits") << scatteredNoisy << 50.12 << std::optional(LONGER)
                                              << Verdict::Unreliable
                                              << "the response changed during the record: its parts differ by up to "
                                                 "3.0 % of it, more than the noise allows, which leaves it uncertain "
                                                 "by \u00b10.55 dB, \u00b13.6\u00b0";

        LockInFit::Fit noisy = good;
        noisy.varInPhase = noisy.varQuadrature = 0.03 * 0.03;
        QTest::newRow("noisy") << noisy << 50.12 << std::optional(LONGER) << Verdict::Unreliable
                               << "the response stands too little above the noise: \u00b10.78 dB, \u00b15.2\u00b0";
        LockInFit::Fit silent = good;
        silent.inPhase = silent.quadrature = 0.0;
        QTest::newRow("no response") << silent << 50.12 << std::optional(LONGER) << Verdict::Unreliable
                                     << "the measured position does not follow the output";
        LockInFit::Fit broken = good;
        broken.ok = false;
        QTest::newRow("no fit") << broken << 50.12 << std::optional(LONGER) << Verdict::Unreliable
                                << "the record does not determine the response";
    }
    void assess()
    {
        QFETCH(LockInFit::Fit, fit);
        QFETCH(double, excitationHz);
        QFETCH(std::optional<SweepPoint::LongerRecord>, longer);
        QFETCH(Verdict, verdict);
        QFETCH(QString, reason);
        const SweepPoint::Assessment a = SweepPoint::assess(fit, excitationHz, longer);
        QCOMPARE(a.verdict, verdict);
        // Only a point shown as measured comes without a reason.
        if (verdict == Verdict::Measured)
            QVERIFY2(a.reason.isEmpty(), qPrintable(a.reason));
        else
            QVERIFY2(!reason.isEmpty() ? a.reason.startsWith(reason) : !a.reason.isEmpty(), qPrintable(a.reason));
    }

    // A family's fundamental as last measured, its error grown by how far it may
    // have wandered since; every line's size as last known.
    void linesFollowTheirFundamental()
    {
        SweepPoint::Lines lines;
        QVERIFY(lines.empty());
        LockInFit::Family mains{50.0, 0.001, true, {{1, 0.4, true}, {3, 0.24, false}}};
        lines.merge({mains}, 0, 0.0);
        QCOMPARE(lines.at(0.0).size(), size_t(1));
        QCOMPARE(lines.at(0.0).front().hzError, 0.001);
        // Until two measurements tell, the least wander: about 10 mHz in 10 s.
        QVERIFY(qAbs(lines.wanderHz(10.0) - 0.01) < 1e-9);
        QVERIFY(qAbs(lines.at(10.0).front().hzError - std::hypot(0.001, 0.01)) < 1e-9);

        // Measured again 10 s and 20 s later, 20 mHz further each time: 4e-5 Hz^2 per second.
        LockInFit::Family later = mains;
        later.hz = 50.02;
        later.members = {{1, 0.41, true}, {3, 0.2, true}, {2, 0.1, true}};
        lines.merge({later}, 1, 10.0);
        later.hz = 50.04;
        later.members = {{1, 0.42, true}, {3, 0.0, false}};
        lines.merge({later}, 1, 20.0);
        const double rate = (2 * 0.02 * 0.02 - 4 * 0.001 * 0.001) / 20.0;
        QVERIFY(qAbs(lines.wanderHz(5.0) - std::sqrt(rate * 5.0)) < 1e-9);
        // All three measurements, weighed: the newest counts most, the line having wandered since the others.
        const LockInFit::Family now = lines.at(25.0).front();
        QVERIFY(qAbs(now.hz - 50.04) < 1e-3 && now.hz < 50.04);
        QVERIFY(now.hzError < std::hypot(0.001, std::sqrt(rate * 5.0)));
        QVERIFY(now.hzError > std::sqrt(rate * 5.0));
        QCOMPARE(now.members.size(), size_t(3));
        QCOMPARE(now.member(1)->amplitude, 0.42);
        // Not seen in the last record: the size it had before.
        QCOMPARE(now.member(3)->amplitude, 0.2);
        QVERIFY(now.member(3)->amplitudeKnown);

        // A record that could not measure the frequency leaves it, and its time, as they were.
        LockInFit::Family unmeasured = later;
        unmeasured.hz = 50.5;
        unmeasured.refined = false;
        lines.merge({unmeasured}, 1, 30.0);
        QCOMPARE(lines.at(30.0).front().hz, now.hz);
        // Found again as new, the same family joins what is known of it; another line stays apart.
        LockInFit::Family again = later;
        again.hz = 50.041;
        LockInFit::Family other{137.0, 0.01, true, {{1, 0.1, true}}};
        lines.merge({again, other}, 0, 31.0);
        const std::vector<LockInFit::Family> all = lines.at(31.0);
        QCOMPARE(all.size(), size_t(2));
        QVERIFY(qAbs(all[0].hz - 50.041) < 1e-3);
        QCOMPARE(all[1].hz, 137.0);
    }
};

QTEST_GUILESS_MAIN(TestSweepPoint)
#include "tst_sweeppoint.moc"
